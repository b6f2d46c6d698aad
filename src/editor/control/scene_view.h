// The scene view: the dialog in which the 3D scene is drawn in the editor. It
// hands what happens inside it to the current scene-control mode: mouse moves,
// buttons and keys, the per-frame drawing over the scene (OnFrame), the
// cursor and the hint. What the mode does not take goes to the dialog base.
// The camera's own behaviour (edge scrolling, keys, panning, following)
// belongs to game control's view, which derives from this one later.
//
// While a scene view exists it is the desktop's scene view: it answers the
// GUI's "eSceneView::GetFocusTarget" (the dialog that takes a cleared
// keyboard focus, when it is visible and enabled) and the renderer's
// "eSceneView::GetBounds" (its screen rectangle). It owns the console
// variable `cam_clip`, which the camera clip regions look up by name and the
// editor manager sets.
//
// Main thread only.
#pragma once

#include <string>

#include "gui/dialog.h"

namespace Render {
class eContext;
}

class eSceneView : public eDialog {
 public:
  // Becomes the desktop's scene view.
  eSceneView();
  // Stops being it.
  ~eSceneView() override;

  // The scene view, or null.
  static eSceneView* Instance();

  void OnMouseMove(const eInputEvent& message) override;
  bool OnMouseDown(const eInputEvent& message) override;
  bool OnMouseUp(const eInputEvent& message) override;
  bool OnInput(eInputEvent& message) override;
  bool UpdateCursor() override;
  void GetHint(std::string& out) override;

  // Once per drawn frame, after the scene: the current mode's drawing.
  void DrawOverlay(Render::eContext& context);
};
