// The scene view: the full-screen dialog in which the 3D scene is drawn,
// during play and in the editors. It owns the user's camera: scrolling when
// the mouse pushes against the screen's edge and with game control's camera
// keys, panning with Space and the left button, turning and tilting with the
// middle button, zooming with the wheel, gliding to a point, following an
// entity (keeping its offset, or looking at it), the automatic lift that
// raises the camera smoothly over high ground, and the eyes view through the
// active unit's visor. Everything else it hands to the current scene-control
// mode: mouse moves, buttons and keys, drag and drop, the per-frame drawing
// over the scene, the cursor and the hint. It also shows the arrow toward the
// current objective, and game control's view holds the cinematic bands as
// its child "shutter".
//
// The camera steps once per drawn frame (UpdateCamera, which the core's
// render step asks for through "eSceneView::UpdateFollowCamera"); its step
// factor k is the time since the previous step in units of 10 ms, at most
// 10, read from the platform's monotonic counter (a test's fake clock).
// Speeds are per such unit. What the camera reads of game control (its
// camera keys, the active unit's eyes, the unit under manual control) comes
// through the editor's group "Game control (for the editors)", and game
// control hands in the two options it reads from the profile (the scroll
// speed and the inverted wheel).
//
// While a scene view exists it is the desktop's scene view: it answers the
// GUI's "eSceneView::GetFocusTarget" (GUI::GetDefaultFocusDialog) and
// "eSceneView::Draw" (the frame beneath the dialogs), the renderer's
// "eSceneView::GetBounds", the editor's "eSceneView::CenterOn" and the
// animation's following entries. It owns the camera's console variables
// (`cam_clip`, which the camera clip regions look up by name and the editor
// manager sets; the lift's `cam_lift...`).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"
#include "core/soft_link.h"
#include "editor/control/moving_average.h"
#include "gui/dialog.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eEntity;
class eSprite;

namespace Render {
class eContext;
}

class eSceneView : public eDialog {
 public:
  // View flags.
  static constexpr uint8_t kEyesView = 0x01;
  static constexpr uint8_t kReapplyTarget = 0x04;
  static constexpr uint8_t kCameraMoved = 0x08;
  static constexpr uint8_t kListenerStale = 0x10;
  static constexpr uint8_t kLocked = 0x20;
  static constexpr uint8_t kPanning = 0x40;
  static constexpr uint8_t kRetakeMouse = 0x80;
  static constexpr uint8_t kInitialFlags = kReapplyTarget | kRetakeMouse;

  // A camera path moved the camera (its playback's step).
  static constexpr int kEventCameraTrajectory = 108;

  // Follow modes: keep the offset to the entity, or look at it.
  static constexpr int32_t kFollowOffset = 0;
  static constexpr int32_t kFollowLookAt = 1;

  // Timers: the sound listener (first after 300 ms, then every 50 ms), and
  // the objectives arrow's end (2 s after it was shown).
  static constexpr int kTimerListener = 1;
  static constexpr int kTimerArrow = 3;
  static constexpr int kListenerFirstMs = 300;
  static constexpr int kListenerPeriodMs = 50;
  static constexpr int kArrowShownMs = 2000;

  // The camera keys of game control's key word.
  enum eCameraKey : uint32_t {
    kKeyScrollUp = 0x01,
    kKeyScrollDown = 0x02,
    kKeyScrollLeft = 0x04,
    kKeyScrollRight = 0x08,
    kKeyZoomIn = 0x10,
    kKeyZoomOut = 0x20,
    kKeyTurnLeft = 0x40,
    kKeyTurnRight = 0x80,
    kKeyTiltUp = 0x100,
    kKeyTiltDown = 0x200,
  };

  // The automatic lift: its velocity, its height (the camera target's) and
  // the height it moves to.
  struct eLift {
    float velocity = 0.0f;
    float height = 0.0f;
    float target = 0.0f;
  };

  // A running glide of the camera target, all zero when none.
  struct eGlide {
    Vec2 start;
    Vec2 end;
    float duration = 0.0f;
    float elapsed = 0.0f;
  };

  // Becomes the desktop's scene view; the lift's sample pattern is built.
  eSceneView();
  // Stops being it.
  ~eSceneView() override;

  // The scene view, or null.
  static eSceneView* Instance();

  // --- The dialog ---------------------------------------------------------------------------
  void HandleEvent(eEvent& event) override;
  void OnTimer(int key) override;
  // Named "scene_view", subscribed to its events, the listener's timer
  // started, the lift taken from the camera, the mouse reference taken, the
  // arrow loaded, and the unit under manual control followed.
  void Create() override;
  int OnDrag(int phase) override;
  void OnMouseMove(const eInputEvent& message) override;
  bool OnMouseDown(const eInputEvent& message) override;
  bool OnMouseUp(const eInputEvent& message) override;
  bool OnInput(eInputEvent& message) override;
  void OnWheel(int32_t steps) override;
  bool UpdateCursor() override;
  void GetHint(std::string& out) override;
  // The arrow released and the view no longer the desktop's.
  void Detach() override;
  // The dialog's properties, then the group "shutter" of the child dialog
  // named "shutter" (nothing while there is none).
  void DDA_Handle() override;
  // Ends a glide and the camera path that plays.
  virtual void StopCamera();

  // --- The frame ----------------------------------------------------------------------------
  // The scene while it is ready, the lift's samples when
  // `v_camAutoLiftingVolume` is on, the objectives arrow outside shutter
  // mode, then DrawOverlay.
  void Draw(Render::eContext& context);
  // The current mode's drawing over the scene, and the mission's helpers.
  void DrawOverlay(Render::eContext& context);
  // Nothing while the objective lies inside the view; else the arrow at the
  // view's edge, turned toward it.
  void DrawObjectiveArrow(Render::eContext& context);

  // --- The camera ---------------------------------------------------------------------------
  // One camera step (skip: a quant's call, which does nothing).
  void UpdateCamera(bool skip);
  // The camera keys held for one step of factor k.
  void MoveByKeys(uint32_t keys, float k);
  // One step of the lift; whether its height moved.
  bool StepLift(float k);
  // The highest ground (water counts at its surface) over the lift's sample
  // pattern scaled by the radius around the point.
  float GetGroundUnder(const Vec3& point, float radius) const;
  // The ground displacement of a push of so many screen pixels (x right, y
  // down) times the factor.
  Vec2 ScreenToGround(const tPoint2<int>& offset, float factor) const;
  // The camera's target; with the lift on its height is the lift's.
  void SetTarget(const Vec3& point);
  // Scroll offset (0, 0), the target on the point, and a followed entity's
  // offset computed again.
  void CenterOn(const Vec3& point);
  // Follows the entity (null: none) in the mode.
  void SetFollow(eEntity* entity, int32_t mode);
  eEntity* GetFollowed() const;
  bool IsFollowing(const eEntity* entity) const;
  int32_t GetFollowMode() const { return followMode_; }
  const Vec3& GetFollowOffset() const { return followOffset_; }
  // Quick: a glide of 0.01 to the point; else a one-key camera path of two
  // seconds that moves the view over it.
  void GlideTo(const Vec2& point, bool quick);
  const eGlide& GetGlide() const { return glide_; }
  // A different offset stops the camera.
  void SetScrollOffset(const tPoint2<int>& offset);
  const tPoint2<int>& GetScrollOffset() const { return scrollOffset_; }
  // The middle button's turn and tilt (the filters' means) applied.
  void ApplyRotation();
  // Shown: the arrow's animation played and hidden again in 2 s; hidden:
  // its animation back at its start.
  void ShowObjectiveArrow(bool on);
  eSprite* GetObjectiveArrow() const { return arrow_.Get(); }

  // The options game control reads from the profile: "game/camera_scroll_speed"
  // (0.2 until then) and "game/invert_mouse_wheel".
  void SetScrollSpeed(float speed) { scrollSpeed_ = speed; }
  float GetScrollSpeed() const { return scrollSpeed_; }
  void SetInvertWheel(bool invert) { invertWheel_ = invert; }

  // Game control's view-mode key: the eyes view on or off (on starts its
  // averages afresh).
  void SetEyesView(bool on);
  // The lock while the shutter or the in-game menu holds the camera.
  void SetLocked(bool locked);
  uint8_t GetViewFlags() const { return viewFlags_; }

  const eLift& GetLift() const { return lift_; }
  void SetLift(const eLift& lift) { lift_ = lift; }
  // The lift's pattern: rings at 0, 0.2 ... 1 of 1, 7, 13, 19, 25 and 30
  // points below a unit circle, spread five times as wide.
  const std::vector<Vec3>& GetLiftSamples() const { return liftSamples_; }

 private:
  // The step factor from the time since the previous step.
  float TakeStepFactor();
  // Re-takes the mouse reference and resets the turn filters.
  void RetakeMouseReference();
  void ResetFilters();
  // The lift at the camera target's height, at rest.
  void ResetLiftFromCamera();
  void LoadObjectiveArrow();
  // Shutter mode ended: the field of view of "camera/perspective/fov", the
  // distance and angles clamped again, and event 108.
  void ApplyPerspectiveSettings();

  SoftLink<eEntity> followed_;
  uint8_t viewFlags_ = kInitialFlags;
  int32_t followMode_ = kFollowOffset;
  tPoint2<int> scrollOffset_{0, 0};
  Vec3 followOffset_;
  eLift lift_;
  std::vector<Vec3> liftSamples_;
  tPoint2<int> mouseReference_{0, 0};
  tMovingAverage<float, 3> pitchFilter_;
  tMovingAverage<float, 3> yawFilter_;
  tMovingAverage<Vec2, 3> edgeFilter_;
  eGlide glide_;
  tRef<eSprite> arrow_;
  bool arrowShown_ = false;

  float scrollSpeed_ = 0.2f;
  bool invertWheel_ = false;
  // The step clock: the counter at the previous step, none before the first.
  int64_t lastStep_ = -1;
  // The eyes view's averages and the unit they follow.
  tMovingAverage<Vec3, 25> eyesPosition_;
  tMovingAverage<Vec3, 25> eyesTarget_;
  const eEntity* eyesUnit_ = nullptr;
};

namespace GUI {

// The dialog that takes a cleared keyboard focus: the scenario window
// (registered as "scenario") while it is shown and enabled, else the scene
// view while it is; null when neither is.
eDialog* GetDefaultFocusDialog();

}  // namespace GUI
