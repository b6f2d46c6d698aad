// The clipping mode's bar "se_clipping_manager": the scene's clip presets in
// a property editor ("presets"), and the group "current" (captioned with
// the chosen preset's name, " ? " for none) whose panel "frame" holds the
// preset's four camera limits, each an input line ("minD", "maxD", "minA",
// "maxA") with a "Set" button that takes the scene camera's distance or
// view angle.
//
// A typed limit is taken when the line's editing is accepted (Enter):
// angles are held within 0 .. 90 degrees and distances at 0 or more, then
// the range is kept in order: a min distance above the max pushes the max
// to min + 100, a max distance below the min pulls the min to max - 100
// (not below 0), a min angle above the max pushes the max to min + 1 (not
// above 90), a max angle below the min pulls the min to max - 1 (not below
// 0). Text that is no number changes nothing; the kept values show again,
// as they do when editing is cancelled (Escape, a click outside).
//
// Choosing a row in the preset list makes the preset it belongs to current
// (the row's names joined with "/", shortened from the end down to a
// preset's own row); a row of no preset leaves none current, and the
// collection then answers with its common region. Events 1008 and 1011 (a
// scene set up anew, loaded or reset) show the collection and the values
// again.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "editor/camera/clipping_manager.h"
#include "editor/scene_control_bar.h"

class eGroup;
class eInputLine;

namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

class eClippingManagerBar : public eSceneControlBar<eClippingManager> {
 public:
  static constexpr const char* kBarName = "se_clipping_manager";
  static constexpr int kEventSceneSetUp = 1008;
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int32_t kListHeight = 250;
  static constexpr int32_t kGroupHeight = 150;
  static constexpr int32_t kInputWidth = 45;
  static constexpr const char* kNoPreset = " ? ";
  // The limits, in row order.
  enum eLimit : int32_t { kMinDistance = 0, kMaxDistance = 1, kMinAngle = 2, kMaxAngle = 3, kLimitCount = 4 };
  // Commands.
  static constexpr int32_t kCommandRefreshAll = 3;
  static constexpr int32_t kCommandChoose = 4;
  // Per limit i: Set 5 + 3i, typed 6 + 3i, show the kept value 7 + 3i.
  static constexpr int32_t kCommandFirstRow = 5;
  // The preset list's code 4: a preset or a value of it edited.
  static constexpr int32_t kCommandPresetsEdited = 30;
  static constexpr int32_t SetCommand(int32_t limit) { return kCommandFirstRow + 3 * limit; }
  static constexpr int32_t TypedCommand(int32_t limit) { return kCommandFirstRow + 3 * limit + 1; }
  static constexpr int32_t ShowCommand(int32_t limit) { return kCommandFirstRow + 3 * limit + 2; }

  eClippingManagerBar();

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // The collection in the list (the rows made say nothing); a chosen name
  // that no preset has any more is let go.
  void ShowPresets();
  // The chosen row's preset becomes current.
  void ChoosePreset();
  // The four values of the current preset kept and shown.
  void Refresh();
  // The kept values shown again.
  void ShowKept();
  // The line's text as the limit; false (nothing changed, the kept values
  // shown) when it is no number.
  bool TakeTyped(int32_t limit);
  // The camera's value into the line, then taken as typed.
  void SetFromCamera(int32_t limit);

  // The limit of the preset ordered as described above.
  static void ApplyLimit(Scene::eClipper& preset, int32_t limit, float value);

  GUI::eDDAEditor* GetPresetList() const { return presets_; }
  eGroup* GetCurrentGroup() const { return current_; }
  eInputLine* GetInput(int32_t limit) const { return inputs_[static_cast<size_t>(limit)]; }
  float GetKept(int32_t limit) const { return kept_[static_cast<size_t>(limit)]; }

 private:
  GUI::eDDAEditor* presets_ = nullptr;
  eGroup* current_ = nullptr;
  std::array<eInputLine*, kLimitCount> inputs_{};
  std::array<float, kLimitCount> kept_{};
};

}  // namespace SceneEditor
