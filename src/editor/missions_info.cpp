/*
 * Keeps one camera view per map and per mission, and swaps it as levels come and go. Desktop
 * phases and level events share one path: Notify turns phase 1 or 2 into the level event, and
 * HandleEvent passes it to Enter or Leave. Enter stores the keys of the level in mapName_ and
 * missionKey_, and Leave files the view under those stored keys, so it relies on the last Enter.
 */
#include "editor/missions_info.h"

#include "dda/handlers.h"
#include "dda/object_id_type.h"
#include "dda/param_hints.h"
#include "scene/files/scene_manager.h"
#include "scene/play_flag.h"
#include "scene/players.h"

namespace SceneEditor::State {

void eMissionInfo::DDA_Handle() {
  camera.DDA_Handle();
  DDA::eParamHints hints;
  hints.SetEditor(4);
  hints.SetListFunction("gih_player", 0);
  hints.SetListMode(2);
  hints.SetFlag(DDA::eParamHints::FlagBound, true);
  hints.SetFlag(DDA::eParamHints::FlagFreeText, false);
  // Recomputed on each call, so an entry without a player writes no "user" property.
  hints.SetFlag(DDA::eParamHints::FlagWrite, !player.IsNone());
  DDA::Parameter<eObjectId<unsigned char, 255, 0>>::Handle("user", player, hints);
}

eMissionsInfo::eMissionsInfo() { Subscribe(kEventLevelCamera); }

eMissionsInfo::~eMissionsInfo() { Subscribe(kEventLevelCamera, false); }

eSerializer* eMissionsInfo::CreateItem(const std::string&) { return new eMissionInfo(); }

eMissionInfo* eMissionsInfo::FindEntry(const std::string& key) const {
  const int index = FindByName(key);
  return index < 0 ? nullptr : dynamic_cast<eMissionInfo*>(GetChild(static_cast<size_t>(index)));
}

void eMissionsInfo::Notify(int phase) {
  if (phase != 1 && phase != 2) return;
  eEvent event;
  event.id = kEventLevelCamera;
  event.param = phase == 1 ? 1 : 0;
  eEvent::Send(event, this);
}

void eMissionsInfo::HandleEvent(eEvent& event) {
  if (event.id != kEventLevelCamera) return;
  if (event.param == 1) {
    Enter();
  } else if (event.param == 0) {
    Leave();
  }
}

void eMissionsInfo::Enter() {
  const Scene::eLevelLocation& level = Scene::GetLevelLocation();
  mapName_ = level.mapName;
  const bool simulating = Scene::IsPlayRunning();
  if (!level.missionName.empty()) {
    // Map "harbour" with mission "raid" gives the key "harbour:raid", apart from the map's own
    // "harbour".
    missionKey_ = mapName_ + ":" + level.missionName;
    bool created = false;
    auto* entry = dynamic_cast<eMissionInfo*>(FindOrCreate(missionKey_, &created));
    if (!entry) return;
    // A new entry holds nothing to restore, so it is filled from the present view instead of being
    // applied.
    if (created) {
      entry->camera.Capture();
      entry->player = Scene::GetCurrentPlayer();
    } else if (!simulating) {
      entry->camera.Apply(false);
      Scene::SetCurrentPlayer(entry->player);
    }
    return;
  }
  // An empty key sends Leave to the map's entry; a stale one would overwrite the previous
  // mission's view.
  missionKey_.clear();
  if (mapName_.empty()) return;
  bool created = false;
  auto* entry = dynamic_cast<eMissionInfo*>(FindOrCreate(mapName_, &created));
  if (!entry) return;
  if (created) {
    entry->camera.Capture();
  } else if (!simulating) {
    entry->camera.Apply(false);
  }
}

void eMissionsInfo::Leave() {
  if (!missionKey_.empty()) {
    if (auto* entry = dynamic_cast<eMissionInfo*>(FindOrCreate(missionKey_))) {
      entry->camera.Capture();
      entry->player = Scene::GetCurrentPlayer();
    }
  } else if (!mapName_.empty()) {
    if (auto* entry = dynamic_cast<eMissionInfo*>(FindOrCreate(mapName_))) entry->camera.Capture();
  }
}

eMissionsInfo& MissionsNode() {
  static eMissionsInfo* node = [] {
    auto* made = new eMissionsInfo();
    eSerializer::Register(made, "missions");
    return made;
  }();
  return *node;
}

namespace {
// Calling the accessor from a static initializer registers the node without waiting for a first
// user.
const bool g_missionsRegistered = (MissionsNode(), true);
}  // namespace

}  // namespace SceneEditor::State
