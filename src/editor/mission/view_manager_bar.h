// The view mode's bar "se_view_manager": the speed of the running game in
// eight steps from ten times to a tenth, the properties of the selected
// units, and the camera panel ("camera_dialog", the camera manager's, made
// by name; without it the panel stays empty).
//
// A speed other than "1x" is one request of the bar's at the quant control
// (the factor on the quant period, 1/x), replaced by the next choice and
// removed by "1x" or when the bar goes. The chosen step is kept in the
// editor's desktop state under "view_manager" as "speed" (written only when
// it is not "1x").
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/control/scene_control.h"
#include "editor/desktop_state.h"
#include "editor/scene_control_bar.h"

class eGroup;
class eRadiogroup;

namespace SceneEditor {

class ePropertyBrowser;

class eViewManagerBar : public eSceneControlBar<eSceneControl> {
 public:
  static constexpr const char* kModeName = "game_manager";
  static constexpr const char* kStateName = "view_manager";
  static constexpr int kEventUnitSelectionChanged = 1026;
  static constexpr int32_t kCommandSpeed = 3;
  // The property browser applied an edit to the shown units.
  static constexpr int32_t kCommandPropertiesApplied = 4;
  static constexpr int32_t kNormalSpeed = 3;
  static constexpr int32_t kSpeedCount = 8;

  eViewManagerBar();
  ~eViewManagerBar() override;

  void Create() override;
  // The speed request goes with the bar.
  void Detach() override;
  // 1026: the property browser lists the selected units again.
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // The factor of a radio index ("10x" is 10); 0 outside the table.
  static float SpeedOf(int32_t index);
  // Replaces the bar's request by one for the factor (none for 1x).
  void ApplySpeed(float factor);
  // Checks the radio button, which applies its speed.
  void ChooseSpeed(int32_t index);

  eRadiogroup* GetSpeeds() const { return speeds_; }
  ePropertyBrowser* GetBrowser() const { return browser_; }
  eGroup* GetCameraGroup() const { return camera_; }
  bool HoldsRequest() const { return holdsRequest_ != 0; }

 private:
  // The bar's node of the desktop state: "speed".
  class eSpeedState : public State::eSerializer {
   public:
    explicit eSpeedState(eViewManagerBar& bar) : bar_(bar) {}
    const char* GetServerName() const override { return kStateName; }
    void DDA_Handle() override;
    // 0: "1x" unless the file says otherwise; 1: the step read is chosen;
    // 2: the chosen step is taken.
    void Notify(int phase) override;

    int32_t speed = kNormalSpeed;

   private:
    eViewManagerBar& bar_;
  };

  void RemoveRequest();

  eRadiogroup* speeds_ = nullptr;
  ePropertyBrowser* browser_ = nullptr;
  eGroup* camera_ = nullptr;
  uint8_t holdsRequest_ = 0;
  eSpeedState state_{*this};
};

}  // namespace SceneEditor
