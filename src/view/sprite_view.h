// The sprite view: one sprite (a textured quad with its frame animation and
// FX animator) shown at its owner bone: lamps, flames, muzzle flashes,
// markers, glows. It adds an offset, six orientations (the bone's rotation,
// its rotation with two rows exchanged, facing the camera, or stretched
// along the bone's x axis), an auto-visible mode in which the view shows
// only while its sprite's timers run, and halos.
//
// A halo fades in and out with the visibility of its position: with
// hardware occlusion queries a box of half size 2 around it is tested each
// frame and the result of the previous test is the target; without them a
// line trace to the camera's eye runs every 66 ms of game time (the first
// at once, then at a random phase). The factor moves toward the target by
// at most r_haloScaleSpeed per drawn frame, so a halo never pops. A
// constant-size halo keeps about its frame width in pixels whatever the
// distance, and shrinks away while its centre leaves the screen.
//
//   SpriteView lamp {Sprite "/fx/glow.dds"} {Offset 0 0 12} {Halo {ConstantSize}}
//
// The decal view (decal_view.h) derives from it.
#pragma once

#include <cstdint>
#include <memory>

#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"
#include "view/view.h"

namespace Render {
class eOcclusionTest;
}

class eSpriteView : public eView {
 public:
  // Orientations (mode bits 0-3).
  enum eOrientation : uint32_t {
    OrientationNone = 0,
    OrientationNormal = 1,
    OrientationBillboard = 2,
    OrientationTrace = 3,
    OrientationNormalXY = 4,
    OrientationNormalXZ = 5,
    OrientationNormalYZ = 6,
  };
  static constexpr uint32_t ModeOrientation = 0xF;
  static constexpr uint32_t ModeUseDirection = 0x10;
  static constexpr uint32_t ModeProjectOnMeshes = 0x20;  // decal views

  // A halo's visibility fade.
  struct HaloState {
    static constexpr uint8_t ConstantSize = 0x1;
    static constexpr uint8_t UseDirection = 0x2;

    HaloState() = default;
    ~HaloState();
    HaloState(const HaloState&) = delete;
    HaloState& operator=(const HaloState&) = delete;

    float factor = 0.0f;
    float target = 0.0f;
    int32_t nextCheck = 0;  // game ms; 0: not started
    // The hardware test of the halo's box; null without occlusion queries.
    Render::eOcclusionTest* occlusion = nullptr;
    uint8_t flags = 0;
  };

  // Bounds of a halo's occlusion box, and how far bounds are pushed out.
  static constexpr float kHaloBoxHalfSize = 2.0f;
  static constexpr float kBoundsMargin = 2.0f;
  // The halo's line-trace period (game ms) and its trace flags.
  static constexpr int32_t kHaloCheckPeriod = 66;
  static constexpr uint32_t kHaloTraceFlags = 0x600F;

  // The kind bit set.
  eSpriteView();
  ~eSpriteView() override;

  // --- Slots ------------------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The view's fields, the sprite (a private copy when it asks for one, its
  // timers restarted), offset and mode; a halo starts again with its flags.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The sprite material's textures restarted.
  void Restart() override;
  int GetKind() const override { return KindSprite; }
  // The base, then the sprite's timers: restarted (command bit 2), run
  // (activated), paused (deactivated).
  uint32_t SetActive(uint32_t command) override;
  // The sprite's first texture rewritten to the chosen variant.
  void ApplyTexMod(eTexModContext& context) override;
  // The sprite's box in world space, pushed out by 2; nothing without a
  // sprite or for an auto-visible view whose timers are not running.
  int GetBounds(Box3& box, const Mat34& world) override;
  void Draw(Render::eContext& context, const Mat34& world) override;
  // Decal views project on meshes or lie flat; a sprite view ignores it.
  virtual void SetProjectOnMeshes(bool on) { (void)on; }

  // --- The rest ---------------------------------------------------------------------
  // Turns the quad about z (radians) through the sprite's "turn" channel;
  // a change of 0.001 degree or less does nothing once the quad exists.
  void Turn(float angle);

  eSprite* GetSprite() const { return sprite_.Get(); }
  void SetSprite(tRef<eSprite> sprite) { sprite_ = std::move(sprite); }
  const Vec3& GetOffset() const { return offset_; }
  void SetOffset(const Vec3& offset) { offset_ = offset; }
  uint32_t GetMode() const { return mode_; }
  void SetMode(uint32_t mode) { mode_ = mode; }
  uint32_t GetOrientation() const { return mode_ & ModeOrientation; }
  void SetOrientation(uint32_t orientation) { mode_ = (mode_ & ~ModeOrientation) | (orientation & ModeOrientation); }
  float GetTurnAngle() const { return turnAngle_; }
  // Moves the cached turn so that the next Turn rebuilds the quad.
  void NudgeTurnAngle(float degrees) { turnAngle_ += degrees; }
  HaloState* GetHalo() const { return halo_.get(); }
  // Makes a halo with the flags (or drops it, null): Billboard on the halo
  // layer.
  void MakeHalo(uint8_t flags);
  // Whether either of the sprite's timers runs (an auto-visible view shows
  // only then).
  bool AreTimersRunning() const;

 protected:
  // The sprite drawn on the view's layer with the world matrix by the
  // orientation (no halo fade, no visibility test); decal views that lie as
  // plain sprites draw through it.
  void DrawSprite(Render::eContext& context, const Mat34& world, float factor);

 private:
  // The halo factor of this frame; false when nothing is to be drawn.
  bool UpdateHalo(const Mat34& world, float& factor);
  // Whether the line from the point to the camera's eye is free.
  bool IsPointVisibleByTrace(const Vec3& point) const;
  // The sprite's trace matrix from the origin to the frame width along the
  // direction.
  Mat34 MakeTraceMatrix(const Vec3& direction) const;

  Vec3 offset_;
  float turnAngle_ = 0.0f;
  tRef<eSprite> sprite_;
  std::unique_ptr<HaloState> halo_;
  uint32_t mode_ = 0;
};
