// The trigger mode's bar "se_trigger_manager": a property tree over the
// mission's triggers and, in a folder "[waypoint]", the waypoints that have
// arrival commands; below it the chosen trigger's "Autoreset" switch, its
// condition (the condition wizard) and its command block, or the chosen
// waypoint's or helper function's command block alone.
//
// The bar has no editing mode of its own: showing it makes the plain game
// control mode "game_manager" current (none while nobody registered it).
// It keeps no pointer into the mission between notifications: the chosen
// trigger is looked up again from the tree's chosen row on every tree
// change, on event 1074 (the mission logic changed) and when the bar is
// shown, so a trigger deleted from the tree is never reached afterwards.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dda/templated_vector.h"
#include "editor/control/scene_control.h"
#include "editor/scene_control_bar.h"
#include "mission/waypoints/waypoint.h"

class eCheckbox;
class eGroup;

namespace GUI {
class eDDAEditor;
}
namespace Helper {
class eTrigger;
}

namespace SceneEditor {

class eConditionWizard;

class eTriggerManagerBar : public eSceneControlBar<eSceneControl> {
 public:
  static constexpr const char* kModeName = "game_manager";
  static constexpr const char* kWaypointPrefix = "[waypoint]/";
  static constexpr const char* kFunctionPrefix = "[function]/";
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kEventMissionChanged = 1074;
  static constexpr int32_t kCommandRefresh = 3;
  static constexpr int32_t kCommandAutoreset = 4;
  static constexpr int32_t kCommandActivate = 5;
  // The tree or the command editor changed the mission (their code 4).
  static constexpr int32_t kCommandTreeEdited = 6;
  static constexpr int32_t kCommandCommandsEdited = 7;

  // The waypoints with commands, in the order the collection registers
  // them; held, never owned. A new element asked for by the tree is a new
  // waypoint with an automatic name.
  class eFakeWaypoints : public DDA::eTemplatedVector<Helper::eWaypoint> {
   public:
    ~eFakeWaypoints() override { ClearItems(); }
    // "[waypoint]/" and the name.
    void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
    // Neither renamed nor deleted here: the waypoint mode does that.
    void GetItemFlags(DDA::eServer* item, int32_t& flags) override;
    DDA::eServer* CreateItem(const char* name) override;
    void DeleteItem(DDA::eServer* item) override { (void)item; }
  };

  // What the tree shows, as one list: the mission's triggers (added,
  // renamed, deleted and turned on and off here as in the trigger list),
  // then the fake waypoint list.
  class eCollage : public DDA::eGenericVector {
   public:
    eCollage();
    ~eCollage() override;
    const char* GetServerName() const override { return "triggers"; }
    // Collects the waypoints with commands; true when the list changed.
    bool RefreshWaypoints();

    void GetItemFlags(DDA::eServer* item, int32_t& flags) override;
    void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
    bool SetItemName(DDA::eServer* item, const char* name) override;
    void DeleteItem(DDA::eServer* item) override;
    // A "[waypoint]/" name makes a waypoint, any other a trigger.
    DDA::eServer* CreateItem(const char* name) override;
    void SetItemEnabled(DDA::eServer* item, bool enabled) override;
    bool IsItemEnabled(DDA::eServer* item) override;
    size_t ItemCount() const override;
    DDA::eServer* ItemAt(size_t index) const override;
    void AppendItem(DDA::eServer* item) override;
    void EraseItem(size_t index) override;
    void SwapItems(size_t a, size_t b) override;
    // Neither list is emptied: they are the mission's.
    void ClearItems() override {}

    eFakeWaypoints waypoints;

   private:
    bool IsWaypoint(DDA::eServer* item) const;
    std::vector<Helper::eWaypoint*> scratch_;
  };

  eTriggerManagerBar();
  ~eTriggerManagerBar() override;

  void Create() override;
  void OnVisibilityChanged() override;
  // 1011: Rebuild. 1010 (the mission's objects deleted): nothing shown.
  // 1074: with its data word pointing at a property path's
  // text, that row is selected; without, the panel is refreshed.
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // The waypoint list refreshed, the tree over the collage, the panel.
  void Rebuild();
  // The lower half for the tree's chosen row.
  void RefreshPanel();
  // Selects the row of the property path, opening its folders.
  void SelectPath(const std::string& path);

  Helper::eTrigger* GetCurrentTrigger() const { return current_; }
  GUI::eDDAEditor* GetTree() const { return tree_; }
  GUI::eDDAEditor* GetCommands() const { return commands_; }
  eConditionWizard* GetWizard() const { return wizard_; }
  eCheckbox* GetAutoreset() const { return autoreset_; }
  eGroup* GetLowerGroup() const { return lower_; }
  eCollage& GetCollage() { return collage_; }

 private:
  // The tree's chosen row's path; empty without one.
  DDA::ePath ChosenPath() const;
  void ShowTriggerControls(bool show);
  void ShowBlock(DDA::eServer* block);

  GUI::eDDAEditor* tree_ = nullptr;
  eGroup* lower_ = nullptr;
  eCheckbox* autoreset_ = nullptr;
  eConditionWizard* wizard_ = nullptr;
  eGroup* conditionGroup_ = nullptr;
  GUI::eDDAEditor* commands_ = nullptr;
  Helper::eTrigger* current_ = nullptr;
  eCollage collage_;
};

}  // namespace SceneEditor
