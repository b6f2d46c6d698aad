// The direction picker: a unit direction pointing downwards (a light's, for
// example) chosen by a click on a picture of a half sphere seen from above,
// or, in angle mode, a compass angle in the horizontal plane. The picture
// maps x and y of the direction onto its square; a click further than 0.98
// from the centre is pulled in to 0.98, so z never reaches 0.
//
// Every stored direction is normalised and rounded to three decimals half
// away from zero (Apply), so what the property receives reads back the
// same. The boxes "direction_browser" and "direction_browser_with_update"
// carry the picker for the property editor's browse button; the second
// reports every change at once and keeps the last one on Cancel.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/dialog_box.h"
#include "gui/widgets/picture_dialog.h"
#include "math/vec3.h"

namespace SceneEditor {

// Half away from zero, to three decimals.
float RoundDirectionComponent(float value);

class eBrowserDirection : public ePictureDialog {
 public:
  static constexpr int32_t kModeDirection = 0;
  static constexpr int32_t kModeAngle = 1;

  ~eBrowserDirection() override;

  // Shows "/interface/editor/pickdir" and takes its size.
  void Create() override;
  void OnMouseMove(const eInputEvent& message) override;
  void DrawContent(GUI::eDrawContext& context) override;
  void OnLeftPress(const eInputEvent& message) override;
  void OnLeftRelease(const eInputEvent& message) override;
  bool UpdateCursor() override;

  // --- Added operations, in this order ------------------------------------------------
  // Normalises and rounds the direction ((0, 0, 1) when it has no length),
  // places the marker and raises 3.
  virtual void Apply();

  // The picture's width (the picture is square); 0 without one.
  int32_t PictureWidth() const;
  // The picture's pixel, 0xAARRGGBB; black outside or without a picture.
  uint32_t PixelAt(int32_t x, int32_t y);

  Vec3 direction;
  int32_t markerX = 0;
  int32_t markerY = 0;
  int32_t mode = kModeDirection;

 private:
  void Track();
  void ReadPicture();
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
};

class eBrowserDirectionBox : public eDialogBox {
 public:
  static constexpr int32_t kCommandChanged = 9;

  eBrowserDirectionBox();
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void DDA_Handle() override;

  eBrowserDirection* picker = nullptr;
};

// Every change reaches the opener at once; Cancel keeps the last one.
class eBrowserDirectionBoxWithUpdate : public eBrowserDirectionBox {
 public:
  void OnNotify(eNotifyInfo& info) override;
};

}  // namespace SceneEditor
