#include "mission/objects/triggers.h"

#include <string_view>
#include <vector>

#include "core/quant_control.h"
#include "core/service.h"
#include "dda/value_buffer.h"
#include "entity/game_entity/game_entity.h"
#include "mission/helper_block.h"
#include "mission/search.h"
#include "scene/play_flag.h"
#include "scene/scene_object.h"
#include "scene/services.h"

namespace {

// The quant-control state the mission start runs under.
constexpr uint8_t kMissionStartState = 1;

}  // namespace

namespace Helper {

eTriggers::eTriggers() {
  SetCapabilities(CapExpanded | CapNamed | CapAdd | CapRename | CapDelete | CapEnable | CapConfirmDelete);
  SetOptions(OptBareNames);
  Subscribe(kEventWorldGone);
  Subscribe(kEventMissionStart);
}

eTriggers::~eTriggers() { Clear(); }

void eTriggers::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<eTrigger*>(item)->GetName().GetText().c_str());
}

bool eTriggers::SetItemName(DDA::eServer* item, const char* name) {
  static_cast<eTrigger*>(item)->SetName(name);
  return true;
}

void eTriggers::SetItemEnabled(DDA::eServer* item, bool enabled) {
  static_cast<eTrigger*>(item)->SetFlag(eTrigger::FlagDisabled, !enabled);
}

bool eTriggers::IsItemEnabled(DDA::eServer* item) { return !static_cast<eTrigger*>(item)->IsDisabled(); }

eTrigger* eTriggers::Find(const eTag& name) {
  // Interned names are equal exactly when their texts are.
  const int index = FindByName(name.GetText().c_str());
  return index < 0 ? nullptr : (*this)[static_cast<size_t>(index)];
}

void eTriggers::Update() {
  if (!Scene::IsPlayRunning()) return;
  // By index: a trigger's actions may add triggers (never delete them while
  // the mission runs).
  for (size_t i = 0; i < size(); ++i) (*this)[i]->Update();
}

void eTriggers::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldGone) {
    Clear();
  } else if (event.id == kEventMissionStart && event.param != 0) {
    MissionStart();
  }
}

void eTriggers::MissionStart() {
  eQuantControl& quant = Core::GetQuantControl();
  const eScene* scene = Scene::GetCurrent();
  if (scene && scene->IsMissionUnderway()) {
    // A saved game's mission goes on: its entities are hidden or shown as
    // the game left them and its terms keep their draws; they only find
    // their zones again.
    quant.PushState(kMissionStartState);
    for (eTrigger* trigger : *this) trigger->GetCondition().Resume();
    quant.PopState();
    return;
  }
  quant.PushState(kMissionStartState);
  // The list is refilled by the next search, which an entity's update may
  // make: walk a copy.
  const std::vector<eGameEntity*> hidden = eGameEntity::FindTagged(eTag("hidden"));
  for (eGameEntity* entity : hidden) {
    if (entity->HasState(eEntity::StateHidden)) continue;
    entity->SetState(eEntity::StateHidden, true);
    entity->UpdateState();
  }
  for (eTrigger* trigger : *this) trigger->GetCondition().Start();
  quant.PopState();
}

void eTriggers::Search(eSearch& search) {
  for (eTrigger* trigger : *this) trigger->Search(search);
}

eTriggers& Triggers() {
  static eTriggers triggers;
  return triggers;
}

namespace {

const eBlockBinding g_triggersBlock(kBlockTriggers, VectorBlock(Triggers()));
const Core::tBinding g_updateTriggers(Scene::MissionCalls().updateTriggers, [] { Triggers().Update(); });

}  // namespace

}  // namespace Helper
