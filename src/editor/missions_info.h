// The desktop node "missions": for every map and every map-and-mission pair
// the designer entered, the last camera view and (for missions) the player
// that was current. It listens to event 1042, which the scene manager sends
// with 0 before it leaves a level and with 1 after it entered one, and sends
// it to itself around the desktop's reading (1) and writing (0):
//
// - entering: the map's entry, or with a mission the entry "map:mission", is
//   found or made; a new entry takes the camera view and player of that
//   moment, an existing one moves the camera there and makes its player
//   current, unless the editor simulates (then nothing changes, though new
//   entries are still made);
// - leaving: the view and player of that moment go into the entry of the
//   level being left (the mission's when there is one, else the map's).
//
// Entries accumulate over runs; nothing removes them.
//
// Main thread only.
#pragma once

#include <string>

#include "core/eventable.h"
#include "core/object_id.h"
#include "editor/desktop_state.h"
#include "render/camera_state.h"

namespace SceneEditor::State {

inline constexpr int kEventLevelCamera = 1042;

class eMissionInfo : public eSerializer {
 public:
  const char* GetServerName() const override { return "mission info"; }
  // The camera view's properties, then "user": the one-based player, written
  // only while a player is set.
  void DDA_Handle() override;
  void Notify(int) override {}

  eCameraState camera;
  eObjectId<unsigned char, 255, 0> player;
};

class eMissionsInfo : public eSerializer, public eEventable {
 public:
  eMissionsInfo();
  ~eMissionsInfo() override;

  const char* GetServerName() const override { return "missions"; }
  // Phase 1 sends 1042 (1) to itself, phase 2 1042 (0); the entries hear
  // no phases.
  void Notify(int phase) override;
  eSerializer* CreateItem(const std::string& name) override;
  void HandleEvent(eEvent& event) override;

  eMissionInfo* FindEntry(const std::string& key) const;
  const std::string& GetMapName() const { return mapName_; }
  const std::string& GetMissionKey() const { return missionKey_; }

 private:
  void Enter();
  void Leave();

  std::string mapName_;
  std::string missionKey_;
};

// The registered node.
eMissionsInfo& MissionsNode();

}  // namespace SceneEditor::State
