// The sprite: a textured, coloured quad. It holds a material with the
// texture, one frame of that texture (a rectangle and an origin, the hot
// spot), a visible part of the frame, four cached vertices, and two timers:
// one drives its FX animator (colour, alpha, scale, turn, offset over
// time), the other the texture's frame animation. Sprites are loaded by
// name (a material file or a bitmap), or made blank with a texture of their
// own that the program draws into (text pages, the minimap, targets).
//
// Every 2D picture of the GUI, the interface and the text goes through
// here: a draw appends the sprite's quad to the shared quad mesh
// (sprite_mesh.h) and queues one primitive over that stretch of it, so a
// frame of sprites costs one vertex buffer and no allocation per sprite.
//
// The cached quad is refilled only when stale. SetColor, SetAlpha and
// ApplyBlockParam change the cached quad directly and last until the next
// refill; an animator that is not wholly constant refills on every draw.
//
// Sprites belong to the thread that builds the frame: filling the quad of
// an animated sprite swaps the program's random generator for a scratch one
// seeded by the sprite's random phase.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/rect.h"
#include "io/resource.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "render/sprite/sprite_animation.h"

class eSDLReader;

namespace Render {
class eContext;
class ePrimitive;
class eSurface;
class eTarget;
}  // namespace Render

// One vertex of the quad, flexible vertex format 0x152.
struct eSpriteVertex {
  Vec3 position;
  Vec3 normal{0.0f, 0.0f, 1.0f};
  uint32_t colour = 0xFFFFFFFF;
  float u = 0.0f;
  float v = 0.0f;
};
static_assert(sizeof(eSpriteVertex) == 36, "a sprite vertex is 36 bytes");

class eSprite : public eResource {
 public:
  static constexpr uint32_t VertexFormat = 0x152;

  // Flags.
  static constexpr uint32_t FlagOpaque = 0x10;         // own texture opaque; never lit
  static constexpr uint32_t FlagMipmapped = 0x20;      // own texture with a mip chain
  static constexpr uint32_t FlagAlpha = 0x40;          // own texture with full alpha
  static constexpr uint32_t FlagRealTime = 0x80;       // timers on real time
  static constexpr uint32_t FlagLoaderOption = 0x100;  // Load only: the material loader's flag 2
  static constexpr uint32_t FlagModulate = 0x200;      // sprite modulation; may be lit
  static constexpr uint32_t BlendField = 0x30000;      // blend of the material (GetBlendMode)
  static constexpr uint32_t FlagHalfPixel = 0x100000;  // without a matrix, positions shift by -0.5
  static constexpr uint32_t FlagTexelInset = 0x200000;
  static constexpr uint32_t FlagWholeSurface = 0x400000;
  static constexpr uint32_t FlagBillboard = 0x800000;
  static constexpr uint32_t FlagColourOnly = 0x1000000;

  // Load kinds of the material loader.
  static constexpr uint32_t KindSprite = 1;
  static constexpr uint32_t KindInterface = 145;

  // The first 28 bytes of a bitmap frame's record.
  struct eFrameRecord {
    int32_t duration = 0;
    tPoint2<int32_t> origin;
    Rect rect;
  };

  eSprite() = default;
  ~eSprite() override;

  // --- Creation ----------------------------------------------------------------
  // (Re)loads from a resource name: a ".mtl" material or a bitmap.
  using eResource::Load;
  void Load(const std::string& name, uint32_t kind, uint32_t flags);
  // A sprite read from a data file: its name, then optionally the blocks of
  // an FX animator.
  static tRef<eSprite> LoadFromSDL(eSDLReader& reader, uint32_t flags);
  // A texture of its own of that size (colour-only sprites record the size).
  void CreateTexture(const tPoint2<int>& size, uint32_t creationKind, uint32_t flags);
  // A 1 x 1 colour-only sprite, blended.
  static tRef<eSprite> CreateBlank();
  // Stores the flags and makes a fresh material ("simple", or "vertex_color"
  // for colour-only sprites) in SPRITE vertex mode.
  void CreateMaterial(uint32_t flags);
  // Takes over the caller's reference.
  void SetMaterial(tRef<Render::eMaterial> material);

  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- State -------------------------------------------------------------------
  // Reads the current frame's record from the material; false (nothing
  // changed) without a texture surface.
  virtual bool Refresh();
  void Invalidate() { quadValid_ = false; }
  // 0: the device was lost (the material lets go of its textures); 1: it
  // was reset (the material builds them again; the origin is kept).
  void OnDeviceEvent(int event);

  void SetColor(uint32_t argb);
  void SetAlpha(uint8_t alpha);
  void CenterOrigin();
  void SetAnimator(tRef<Sprite::eFXAnimator> animator);
  // A timer command (Sprite::eTimerState) to each enabled timer.
  void ControlTimers(uint8_t command);
  // Advances the texture's frame while the frame timer runs.
  void UpdateFrame();
  // Shows that frame of the texture's frame list (its record read again)
  // when it is not the one shown.
  void SetCurrentFrame(int16_t frame);
  // Scales (channels 7, 8, 9) or turns (11, degrees) the cached corners;
  // any other channel is a fatal error.
  void ApplyBlockParam(int32_t channel, float value);

  // --- Geometry ------------------------------------------------------------------
  void GetVertices(eSpriteVertex* out, const Mat34* matrix);
  void GetBounds(Box3& box);
  void GetLocalMatrix(Mat34& out);
  void MakeProjectionMatrix(Mat34& out, float scale);
  void MakeTraceMatrix(const Vec3& from, const Vec3& to, Mat34& out) const;

  // --- Drawing and pixels ----------------------------------------------------------
  void Draw(Render::eContext& context, int32_t layer, const Mat34& matrix, const Mat34* vertexMatrix);
  // The frame rectangle of the own surface filled with the value.
  void Fill(uint32_t value);
  // Copies this sprite's shown image into the target's texture, this
  // origin on the point relative to the target's origin, clipped to both.
  // Into a render target (a Render::eTarget) the image is drawn instead,
  // through DrawToTarget.
  void Blit(eSprite& target, const tPoint2<int>& point);
  // Draws this sprite's quad with its material into the render target, this
  // origin on the point relative to the target's origin, clipped to the
  // target's shown rectangle (image/target.cpp).
  void DrawToTarget(Render::eTarget& target, const tPoint2<int>& point);

  // --- Fields -------------------------------------------------------------------------
  uint32_t GetFlags() const { return flags_; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  Render::eMaterial* GetMaterial() const { return material_.Get(); }
  Render::eSurface* GetSurface() const;
  const eFrameRecord& GetFrame() const { return frame_; }
  const Rect& GetVisible() const { return visible_; }
  void SetVisible(const Rect& rect) { visible_ = rect; }
  void SetFrameRect(const Rect& rect) { frame_.rect = rect; }
  void SetOrigin(const tPoint2<int32_t>& origin) { frame_.origin = origin; }
  bool IsQuadValid() const { return quadValid_; }
  Sprite::eFXAnimator* GetAnimator() const { return animator_.Get(); }
  uint32_t GetRandomPhase() const { return randomPhase_; }
  int16_t GetCurrentFrame() const { return currentFrame_; }
  const Sprite::eTimerState& GetEffectTimer() const { return effectTimer_; }
  const Sprite::eTimerState& GetFrameTimer() const { return frameTimer_; }
  // For players that seek: moving its start time moves the shown frame.
  Sprite::eTimerState& GetFrameTimer() { return frameTimer_; }

 private:
  // A render target makes its own textures and frame.
  friend class Render::eTarget;

  void FillVertices(const Sprite::eTimerState& state, uint32_t seed, eSpriteVertex* out, const Sprite::eTimer* timer);
  void SetupPrimitive(Render::ePrimitive& primitive, int32_t layer, const Mat34& matrix) const;
  // The shown rectangle and the origin moved by what was cut away.
  Rect GetShown(tPoint2<int32_t>& origin) const;
  tPoint2<int32_t> GetTextureSize() const;
  bool IsRealTime() const { return (flags_ & FlagRealTime) != 0; }
  void ForceSpriteMode();

  uint32_t flags_ = 0;
  bool quadValid_ = false;
  eFrameRecord frame_;
  Rect visible_;
  tRef<Render::eMaterial> material_;
  std::array<eSpriteVertex, 4> quad_{};
  Sprite::eTimerState effectTimer_;
  tRef<Sprite::eFXAnimator> animator_;
  uint32_t randomPhase_ = 0;
  Sprite::eTimerState frameTimer_;
  int16_t currentFrame_ = -1;
};
