// The entity manager's bars: "se_map_entity_manager" in the map editor and
// "se_mission_entity_manager" in the mission editor, both bound to the mode
// "entity_manager". Each holds the entity-type picker (choosing a row
// chooses what a click spawns: a breed spawns the key "editor/human_model"
// with that breed) and, below it, the property browser of the first
// selected entity (or of game control's selection or active unit). CTRL+Z
// undoes and CTRL+Y redoes one operation of the history.
//
// The map bar adds the rotation lock (a check box and the angle in degrees)
// and the season ("scene/map/season"; the choices are the children of the
// key "editor/seasons", filled at creation and on event 1011). Its desktop
// state node "map_entity_manager" keeps `lock_enable` and `lock_angle`
// (radians); the mission bar's node is "mission_entity_manager".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/desktop_state.h"
#include "editor/entities/entity_manager.h"
#include "editor/scene_control_bar.h"

class eCheckbox;
class eCombobox;
class eInputLine;
class eStaticText;

namespace SceneEditor {

class eEntityBrowser;
class ePropertyBrowser;

class eEntityManagerBar : public eSceneControlBar<eEntityManager> {
 public:
  // Commands.
  static constexpr int32_t kCommandChosen = 4;
  static constexpr int32_t kCommandRelayout = 5;
  static constexpr int32_t kCommandLock = 6;
  static constexpr int32_t kCommandLockAngle = 7;
  static constexpr int32_t kCommandSeason = 8;
  static constexpr int32_t kCommandUndo = 9;
  static constexpr int32_t kCommandRedo = 10;
  static constexpr int kEventRelayout = 1028;
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int32_t kRowHeight = 18;

  eEntityManagerBar(const char* stateName, bool map);
  ~eEntityManagerBar() override;

  void Create() override;
  void OnSize() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // Command 4: the picker's row chosen.
  void OnChosen();
  // Command 5: the picker and the property browser fitted to the bar.
  void Relayout();
  // The season list from the key tree.
  void FillSeasons();
  // The lock controls from the mode.
  void RefreshLock();

  eEntityBrowser* GetPicker() const { return picker_; }
  ePropertyBrowser* GetBrowser() const { return browser_; }
  eCheckbox* GetLockBox() const { return lockBox_; }
  eInputLine* GetLockLine() const { return lockLine_; }
  eStaticText* GetSeasonLabel() const { return seasonLabel_; }
  eCombobox* GetSeasons() const { return seasons_; }
  State::eSerializer& GetState() { return state_; }

 private:
  class eBarState : public State::eSerializer {
   public:
    eBarState(eEntityManagerBar& bar, const char* name) : bar_(bar), name_(name) {}
    const char* GetServerName() const override { return name_; }
    void DDA_Handle() override;
    void Notify(int phase) override;

    bool lockEnable = false;
    float lockAngle = eEntityManager::kDefaultLockAngle;

   private:
    eEntityManagerBar& bar_;
    const char* name_;
  };

  bool map_;
  eEntityBrowser* picker_ = nullptr;
  // The picker's tree as handed to the mode as its focus target.
  eDialog* focusTree_ = nullptr;
  ePropertyBrowser* browser_ = nullptr;
  eCheckbox* lockBox_ = nullptr;
  eInputLine* lockLine_ = nullptr;
  eStaticText* seasonLabel_ = nullptr;
  eCombobox* seasons_ = nullptr;
  eBarState state_;
};

}  // namespace SceneEditor
