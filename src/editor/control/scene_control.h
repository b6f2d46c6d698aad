// Scene-control modes: the object that interprets the user's input in the 3D
// scene view at a given time (game control while a mission is played, or one
// of the editing modes). eSceneControl is their common base: it keeps the
// rubber-band drag every mode inherits (press, move more than 20 pixels,
// release; drawn over the scene while it runs) with its press and current
// points on the screen and on the ground, and the hover cursor a mode chooses
// for what lies under the mouse.
//
// Modes are made by name on first use through the scene-mode registry, which
// static initialisers fill (one eSceneControl::eRegistration beside each
// mode's class), kept for the program's life and found again by the same
// name in any letter case. Exactly one mode or none is current: SetCurrent
// deactivates the previous mode and activates the named one, and the scene
// view forwards its input, drawing, cursor and hint calls to the current
// mode. The modes share one blank sprite that fills the band of those that
// fill it (game control's): InitAll makes it at start-up, ShutdownAll
// releases it with the modes at shut-down (the start-up's
// "GameControl::InitSharedSprite" and "GameControl::Shutdown").
//
// Main thread only (input, events and the frame draw of the scene view).
#pragma once

#include <cstdint>
#include <string>

#include "core/eventable.h"
#include "core/rect.h"
#include "core/tag.h"
#include "device/input_event.h"
#include "math/box3.h"
#include "math/vec3.h"

class eSprite;

namespace Render {
class eContext;
}

namespace SceneEditor {
class eSelectionAbstract;
}

class eSceneControl : public eEventable {
 public:
  using eInputEvent = Device::Input::eInputEvent;
  using eCreator = eSceneControl* (*)();

  // Events the base handles.
  static constexpr int kEventCameraChanged = 107;
  static constexpr int kEventWorldDestroyed = 1010;
  // The rubber band turns from pressed (1) into drawn (2) past this many
  // pixels in x or in y.
  static constexpr int kDragThreshold = 20;

  // One entry of the scene-mode registry, appended by a static initialiser.
  struct eRegistration {
    eRegistration(const char* modeName, eCreator modeCreator);
    eRegistration(const eRegistration&) = delete;
    eRegistration& operator=(const eRegistration&) = delete;

    const char* name;
    eCreator creator;
    // Mutable: the records are const objects, and the record registered
    // after one writes this link in it.
    mutable eRegistration* next = nullptr;
  };

  // The rest state, subscribed to events 107 and 1010.
  eSceneControl();
  ~eSceneControl() override;

  void HandleEvent(eEvent& event) override;

  virtual void Activate(bool active) { (void)active; }
  // Starts the rubber band at the mouse: state 1, both points there, the
  // mouse captured by the scene view.
  virtual void OnPress();
  // Ends it: state 0, the rest points, the capture released.
  virtual void OnRelease();
  virtual void ResetDrag() {}
  virtual bool OnDragDrop(int phase) {
    (void)phase;
    return false;
  }
  // Clears the hover cursor, takes the point, and turns state 1 into 2 once
  // the mouse is more than 20 pixels from the press point in x or in y.
  virtual void OnMouseMove(const tPoint2<int>& point);
  virtual bool OnInputDown(const eInputEvent& event) {
    (void)event;
    return false;
  }
  virtual bool OnInputUp(const eInputEvent& event) {
    (void)event;
    return false;
  }
  // Applies the hover cursor when there is one.
  virtual bool UpdateCursor();
  virtual void UpdateHover() {}
  // Once per drawn frame: the rubber band while it is drawn, filled with
  // the shared sprite when the mode fills it.
  virtual void OnFrame(Render::eContext& context);
  virtual void GetTooltip(std::string& text) { (void)text; }
  // The mode's selection set; the base's is one shared empty set.
  virtual SceneEditor::eSelectionAbstract& GetSelection();
  // The current screen point and the ground point under it (kept when the
  // pick finds no ground).
  virtual void SetDragPoint(const tPoint2<int>& point);
  // Whether the rubber band is filled; editing modes draw a frame only.
  virtual bool FillsDragRect() { return false; }

  // The band as integer screen pixels (left <= right, top <= bottom): both
  // ground points projected through the scene camera.
  Rect GetDragRect() const;
  // The band in projected space: x and y sorted, z from 0 to 1.
  Box3 GetDragBox() const;

  int GetDragState() const { return dragState_; }
  void SetDragState(int state) { dragState_ = state; }
  const tPoint2<int>& GetPressPoint() const { return pressPoint_; }
  const tPoint2<int>& GetCurrentPoint() const { return currentPoint_; }
  const Vec3& GetPressGround() const { return pressGround_; }
  const Vec3& GetCurrentGround() const { return currentGround_; }
  eSprite* GetHoverCursor() const { return hoverCursor_; }
  void SetHoverCursor(eSprite* cursor) { hoverCursor_ = cursor; }

  // --- The registry ------------------------------------------------------------------------
  // The mode of that name, made on first use; null for the empty name. An
  // unknown name is the recoverable error "Unknown scene control object -
  // '<name>'": nothing is made.
  static eSceneControl* Get(const eTag& name);
  static eSceneControl* Get(const char* name) { return Get(eTag(name)); }
  // Deactivates the current mode and activates the named one (the empty
  // name leaves none current).
  static void SetCurrent(const eTag& name);
  static void SetCurrent(const char* name) { SetCurrent(eTag(name)); }
  static eSceneControl* Current();
  // Whether a mode of that name can be made.
  static bool IsRegistered(const eTag& name);
  // Destroys the named mode; no Activate(false) is sent.
  static void Remove(const eTag& name);
  // Makes the band's shared fill sprite, once.
  static void InitAll();
  // Releases the fill sprite and destroys every mode in name order; none is
  // current afterwards.
  static void ShutdownAll();
  // The band's fill sprite, or null outside InitAll and ShutdownAll.
  static eSprite* GetFillSprite();

 protected:
  // Drops the drag's points back to the rest state.
  void ResetPoints();

  tPoint2<int> pressPoint_{0, 0};
  tPoint2<int> currentPoint_{0, 0};
  Vec3 pressGround_ = Vec3::Zero;
  Vec3 currentGround_ = Vec3::Zero;
  int dragState_ = 0;
  eSprite* hoverCursor_ = nullptr;
};
