// The editing-mode base: what every editing mode of the map and mission
// editors adds to a scene-control mode.
//
// - Dragging the selection: a mode presses on a selected object (OnPress,
//   rubber-band state 3, SetState(17)); once the band's screen rectangle
//   grows past 2 x 2 pixels the base switches to 18 and from then on moves
//   the selection by the ground distance the mouse travels (x and y only;
//   each item keeps its height). The step that passes the threshold moves
//   nothing, so the selection follows from where the mouse then is. A mouse
//   over no ground moves nothing.
// - Edge dragging: while the mouse rests on the screen's border (event 109;
//   the view scrolls the camera) each frame of a drag arms timer 1 at 5 ms,
//   whose tick is one more drag step, so the selection keeps up with the
//   camera; event 110 (back 5 pixels inside) kills the pending ticks.
// - Holding: a mode carries a new object under the mouse before placing it
//   (BeginHold); its model is drawn half see-through at the ground point
//   under the mouse and the hold cursor shows. Activating the mode, CancelHold
//   and event 1013 (the scene is being destroyed) drop the hold.
// - Each frame the mode's selection marks are drawn.
//
// Main thread only.
#pragma once

#include "editor/control/scene_control.h"

class eBone;

class eSceneEditor : public eSceneControl {
 public:
  // Sub-states of the base; the modes use others of their own.
  static constexpr int kStateNone = 0;
  static constexpr int kStatePressed = 17;
  static constexpr int kStateDragging = 18;
  // Rubber-band state of a press that never becomes a band.
  static constexpr int kDragPressOnly = 3;
  // Events the base handles beside the scene control's.
  static constexpr int kEventMouseAtEdge = 109;
  static constexpr int kEventMouseInside = 110;
  static constexpr int kEventSceneDestroying = 1013;
  // The edge timer.
  static constexpr int kEdgeTimer = 1;
  static constexpr int kEdgeTimerMs = 5;
  // How the held model is drawn.
  static constexpr uint8_t kHeldOpacity = 160;
  static constexpr uint32_t kHeldDrawFlags = 4;
  // GUI cursor slot of the hold.
  static constexpr int kHoldCursor = 2;

  eSceneEditor();

  void HandleEvent(eEvent& event) override;
  // Timer 1: one drag step at the mouse.
  void OnTimer(int key) override;
  // Activation drops a hold; deactivation does nothing.
  void Activate(bool active) override;
  void OnRelease() override;
  virtual void CancelHold() { holding_ = false; }
  void OnMouseMove(const tPoint2<int>& point) override;
  // The hold cursor while holding; else the hover cursor.
  bool UpdateCursor() override;
  void OnFrame(Render::eContext& context) override;
  virtual void SetState(int state) { subState_ = state; }
  // The model drawn under the mouse while holding; none here.
  virtual eBone* GetHeldModel() { return nullptr; }

  void BeginHold();
  // The right button's press, as the editing modes share it: while holding
  // it starts nothing; otherwise it waits (state 17) to become a click or a
  // drag. The caller passes it by while a band is drawn.
  void PressRightButton();
  // Moves the selection by the ground distance from the grab point to the
  // ground under the pixel.
  void DragStep(const tPoint2<int>& point);
  // Radians from the selection's centre to the ground under the mouse; 0
  // over the centre or over no ground.
  float GetMouseHeading();

  int GetState() const { return subState_; }
  bool IsHolding() const { return holding_; }
  bool IsAtEdge() const { return atEdge_; }
  const Vec3& GetGrabPoint() const { return grabPoint_; }

 protected:
  int subState_ = kStateNone;
  Vec3 grabPoint_;
  float referenceHeading_ = 0.0f;
  bool holding_ = false;
  bool atEdge_ = false;
};
