/*
 * Reads and writes each task's properties, announces state changes and keeps the index of the
 * current task within the list. The caller sets a task's state first and then calls Notify, which
 * stamps an active task before it sends the event. One shared collection serves the mission block,
 * the scene-file hooks and GetObjectivePosition, which goes from the current task's point to tags
 * and from those to the mean position of the matching entities.
 */
#include "mission/objects/tasks.h"

#include <algorithm>

#include "core/eventable.h"
#include "core/game_time.h"
#include "core/service.h"
#include "core/tags.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "mission/helper_block.h"
#include "platform/char_table.h"
#include "scene/files/scene_file.h"
#include "scene/scene_object.h"

namespace Helper {

// The order must follow the values of eState, because the hints below store the state as an index
// into this table; the null ends it.
const char* const eTask::kStateNames[] = {"-", "hidden", "completed", "failed", nullptr};

namespace {

const DDA::eParamHints& StateHints(bool write) {
  // Two sets that differ only in the write flag, built once at the first call, so the returned
  // reference stays valid.
  static const DDA::eParamHints hints[2] = {[] {
                                              DDA::eParamHints made;
                                              made.SetEditor(DDA::eParamHints::EditorCombo)
                                                  .SetListMode(DDA::eParamHints::ListIndex)
                                                  .SetStringTable(eTask::kStateNames)
                                                  .SetFlag(DDA::eParamHints::FlagBound, true)
                                                  .SetFlag(DDA::eParamHints::FlagFreeText, false)
                                                  .SetFlag(DDA::eParamHints::FlagWrite, false);
                                              return made;
                                            }(),
                                            [] {
                                              DDA::eParamHints made;
                                              made.SetEditor(DDA::eParamHints::EditorCombo)
                                                  .SetListMode(DDA::eParamHints::ListIndex)
                                                  .SetStringTable(eTask::kStateNames)
                                                  .SetFlag(DDA::eParamHints::FlagBound, true)
                                                  .SetFlag(DDA::eParamHints::FlagFreeText, false)
                                                  .SetFlag(DDA::eParamHints::FlagWrite, true);
                                              return made;
                                            }()};
  return hints[write ? 1 : 0];
}

// The description is the key of a localised text, picked with the text
// browser.
DDA::eParamHints DescriptionHints(bool write) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, "text_browser");
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

DDA::eParamHints WrittenWhen(bool write) {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

}  // namespace

// --- One task ----------------------------------------------------------------------------

void eTask::DDA_Handle() {
  const DDA::eParamHints descHints = DescriptionHints(!desc.empty());
  DDA::Parameter<std::string>("desc", &desc, &descHints);
  DDA::SwitchParameter("primary", &primary);
  DDA::Parameter<int>("state", &state, &StateHints(state != StateActive));
  DDA::NonEmptyStringParameter("point", &point);
  DDA::NonEmptyStringParameter("team", &team);
  // Kept in milliseconds, shown and written as seconds; a value read or set
  // is taken back when it differs.
  float seconds = Core::MsToSeconds(status);
  // The comparison leaves an untouched status exact, as a round trip through float seconds could
  // lose milliseconds.
  const float before = seconds;
  const DDA::eParamHints statusHints = WrittenWhen(status != 0);
  DDA::Parameter<float>("status", &seconds, &statusHints);
  if (seconds != before) status = Core::SecondsToMs(seconds);
}

void eTask::Notify() {
  // Stamped before the event goes out, so listeners see the new time; a task in another state
  // keeps its earlier one.
  if (state == StateActive) status = Core::GetTime();
  eEvent event;
  event.id = kEventTaskChanged;
  // The raw pointer is good only while the task exists, so a listener must not keep it past the
  // task's deletion.
  event.param = reinterpret_cast<intptr_t>(this);
  event.data = state;
  eEvent::Send(event);
}

// --- The collection ----------------------------------------------------------------------

eTasks::eTasks() {
  // Item blocks open with the bare name when it is a plain word.
  SetOptions(GetOptions() | OptBareNames);
  Subscribe(kEventWorldGone);
}

eTasks::~eTasks() { Clear(); }

const char* eTasks::GetName() const { return BlockKeyword(kBlockTasks); }

eTasks& Tasks() {
  // Created at the first call, which lets the static bindings here use it during start-up whatever
  // the order of initialisation.
  static eTasks tasks;
  return tasks;
}

void eTasks::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldGone) {
    Clear();
    // Reset along with the list, since an index kept from the old scene could pick an unrelated
    // task in the next one.
    current_ = -1;
    return;
  }
  eHelpers::HandleEvent(event);
}

namespace {

const eBlockBinding g_tasksBlock(kBlockTasks, VectorBlock(Tasks()));

}  // namespace

int eTasks::FindByName(const char* name) {
  // A null name is looked up as an empty one, and "Guard01" is looked up as "guard01".
  const std::string lower = Platform::ToLowerCopy(name ? name : "");
  return DDA::eNamedVector<eTask>::FindByName(lower.c_str());
}

void eTasks::ClampCurrent() {
  // With three tasks an index of 5 becomes 2 and -4 becomes -1; with no tasks every index becomes
  // -1.
  if (current_ >= 0 && !empty()) {
    current_ = std::min(current_, static_cast<int32_t>(size()) - 1);
  } else {
    current_ = -1;
  }
}

void eTasks::SetCurrent(int32_t index) {
  current_ = index;
  ClampCurrent();
}

eTask* eTasks::CurrentTask() const {
  // The range is tested again here because the list can shrink after the index was last clamped.
  return current_ >= 0 && static_cast<size_t>(current_) < size() ? (*this)[static_cast<size_t>(current_)] : nullptr;
}

namespace {

const Core::tBinding g_getObjective(Scene::SceneFileCalls().getObjective, [] { return Tasks().GetCurrent(); });
// The index is clamped against the tasks present at the call, so they must be loaded before a
// saved objective is restored; on an empty list it would become -1.
const Core::tBinding g_setObjective(Scene::SceneFileCalls().setObjective,
                                    [](int32_t index) { Tasks().SetCurrent(index); });

}  // namespace

}  // namespace Helper

namespace Scene {

bool GetObjectivePosition(Vec3& position) {
  const Helper::eTask* task = Helper::Tasks().CurrentTask();
  eScene* scene = GetCurrent();
  if (!task || !scene) return false;
  eTags tags;
  tags.FromString(task->point, ' ');
  // An empty point would match nothing, so the walk over the entities is skipped.
  if (tags.IsEmpty()) return false;
  Vec3 sum(0.0f, 0.0f, 0.0f);
  int32_t count = 0;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (entity->HasState(eEntity::StateRemoved) || !entity->GetTags().ContainsAny(tags)) continue;
    sum.Add(entity->GetPosition());
    ++count;
  }
  // Guards the division below and leaves the caller's position as it was.
  if (count == 0) return false;
  // Two matches at (0, 0, 0) and (10, 20, 0) give (5, 10, 0); an entity that carries several of
  // the tags still counts once.
  position = sum.Scale(1.0f / static_cast<float>(count));
  return true;
}

}  // namespace Scene
