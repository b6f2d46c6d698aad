// The texture holder of one material slot: it binds a bitmap to the surface
// the device samples, keeps the texture matrix that maps the slot's
// coordinates onto the bitmap's first frame, and runs the bitmap's frame
// animation (one texture per frame) on the sprites' animation clock and
// timers (sprite_animation.h). Every material embeds one for slot 0;
// kinds with more textures embed more. Holders are embedded by value and
// never shared; the bitmap and the surface they point to are counted.
//
// Lifecycle: empty; given a bitmap by Read (a material file's texture
// value), Load (by name) or SetBitmap; restored at once or, with the
// deferred flag, on first use; updated on every first pass of a draw;
// released before a device reset and restored after it; cleared by its
// owner's destructor. Holders belong to the thread that renders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/referenced.h"
#include "math/mat44.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite_animation.h"
#include "render/surface.h"

class eBitmap;
class eSDLReader;

namespace Render {

class eMaterialTexture {
 public:
  // Load flags.
  static constexpr uint32_t LoadFitFrame = 0x1;  // fit the matrix to the bitmap's first frame
  static constexpr uint32_t LoadDeferred = 0x2;  // do not build the textures now
  // Holder flags.
  static constexpr uint8_t FlagFitFrame = 0x1;
  static constexpr uint8_t FlagRealTime = 0x2;  // the animation runs on real time, not game time

  eMaterialTexture();
  // Releases nothing of the device: the owner calls Clear first.
  virtual ~eMaterialTexture();
  eMaterialTexture(const eMaterialTexture&) = delete;
  eMaterialTexture& operator=(const eMaterialTexture&) = delete;

  // Takes the other holder's bitmap and surface (one more reference each),
  // its animation, a private copy of its matrix and its fit-frame flag.
  virtual void CopyFrom(const eMaterialTexture& other);
  // Before a device reset: the bitmap lets go of its textures and images,
  // the holder of its surface. A surface without a bitmap is kept.
  virtual void Release();
  // After a device reset or on first use: builds the bitmap's textures,
  // fits the matrix, starts the animation, selects the surface.
  virtual void Restore();
  // Selects the current surface: the animation's frame, or the bitmap's
  // one texture.
  virtual void Update();
  // Lets go of the bitmap, the surface and the matrix.
  virtual void Clear();

  // Binds a bitmap (one more reference) built with the surface creation
  // kind `format`; flags LoadFitFrame and LoadDeferred.
  void SetBitmap(eBitmap* bitmap, uint32_t format, uint32_t flags);
  // Clear, then the bitmap of the name (the checker for a missing one); an
  // empty name leaves the holder empty.
  void Load(const std::string& name, uint32_t format, uint32_t flags);
  // A texture value of a material file: a string naming the bitmap (with
  // the suffix when such a bitmap exists), then optionally the bitmap's own
  // keyword blocks up to the end of the block. The folder of the key
  // "common_textures" is on the bitmap search path meanwhile.
  void Read(eSDLReader& reader, uint32_t format, uint32_t flags, const char* suffix = nullptr);
  // The matrix that maps the slot's coordinates onto the first frame; none
  // when the frame covers the whole texture or for texture animations.
  void FitFrameMatrix();
  // The frame of the animation for a timer state at the animation time
  // (Sprite::GetAnimationTime, which the caller sets from the sprite clock);
  // false when the animation has run out (or there is no bitmap). Sprites
  // ask with their own frame timer; Update asks with the holder's.
  bool GetAnimationFrame(const Sprite::eTimerState& state, size_t& index) const;

  // The current surface, or null.
  eSurface* GetSurface() const { return surface_.Get(); }
  // The current surface, restored first when the holder has a bitmap but
  // no surface; null when it has neither.
  eSurface* GetRestoredSurface() {
    if (!surface_ && bitmap_) Restore();
    return surface_.Get();
  }
  // Whether the holder has a bitmap or a surface.
  bool IsFilled() const { return bitmap_ || surface_; }
  eBitmap* GetBitmap() const { return bitmap_.Get(); }
  // Makes a surface current without touching the bitmap.
  void SetSurface(tRef<eSurface> surface) { surface_ = std::move(surface); }
  // The texture matrix, or null (identity).
  const Mat44* GetMatrix() const { return matrix_.get(); }
  // Both clear the fit-frame flag: the owner's matrix wins.
  void SetMatrix(const Mat44& matrix);
  void ClearMatrix();
  uint8_t GetFlags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  // The frame animation's timer state and description (the bitmap's
  // total duration and its Reverse, Loop and PingPong flags).
  Sprite::eTimerState& AnimationState() { return state_; }
  const Sprite::eTimer& Animation() const { return animation_; }
  // Players set the direction and looping of the run here.
  Sprite::eTimer& Animation() { return animation_; }

 private:
  bool IsRealTime() const { return (flags_ & FlagRealTime) != 0; }

  tRef<eBitmap> bitmap_;
  tRef<eSurface> surface_;
  std::unique_ptr<Mat44> matrix_;
  Sprite::eTimerState state_;
  Sprite::eTimer animation_;
  uint8_t flags_ = 0;
  bool restoring_ = false;
};

}  // namespace Render
