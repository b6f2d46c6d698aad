// A particle batch: one vertex buffer and one material through which many
// particles are drawn with one draw call. The particle manager keeps a list
// of them (batch 0 draws the point particles; the others are made by sprite
// texture and render layer as particles need them); the weather effects of
// the scene fill batches of their own.
//
// A batch fills its locked vertices particle by particle during a frame,
// submits ranges of them as render primitives, and is unlocked and reset
// after the frame. When a frame had more particles than room, the surplus
// was not drawn and the batch grows by 2000 particles before the next frame,
// up to 16000; beyond that the surplus is never drawn. The first frame of a
// new batch makes its mesh with 2000. On device loss the mesh goes and the
// batch starts again at its next frame.
#pragma once

#include <cstdint>
#include <memory>

#include "core/rect.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "render/video_mesh.h"

class eSprite;

namespace Render {
class eContext;
}

class eParticleBatch {
 public:
  static constexpr int32_t kGrowth = 2000;
  static constexpr int32_t kMaxCapacity = 16000;

  // Blend kinds of a key.
  static constexpr int32_t BlendAlpha = 1;
  static constexpr int32_t BlendLight = 2;

  struct eKey {
    eSprite* sprite = nullptr;  // not counted: the batch keeps its own reference
    int32_t blend = BlendAlpha;
    int32_t layer = 4;
  };

  // A quad vertex: position, normal, ARGB, u, v (36 bytes).
  static constexpr uint32_t kQuadFormat = 0x152;
  // A point vertex: position, ARGB (16 bytes).
  static constexpr uint32_t kPointFormat = 0x42;

  // A batch of sprite quads for the key.
  explicit eParticleBatch(const eKey& key);
  // The point batch: material "vertex_color" blended, points.
  static std::unique_ptr<eParticleBatch> MakePointBatch();
  ~eParticleBatch();
  eParticleBatch(const eParticleBatch&) = delete;
  eParticleBatch& operator=(const eParticleBatch&) = delete;

  // The key of a sprite: layer 13 (alpha-sorted) for the shared texture
  // pages "alpha" (blend 1) and "light" (blend 2), else layer 4, blend 1.
  static eKey MakeKey(const eSprite* sprite);
  // Both sprites' materials on one texture surface (or both no sprite) and
  // the same layer.
  static bool KeysEqual(const eKey& a, const eKey& b);

  // Before a frame: an overflowed batch below the largest capacity grows
  // and gets a new mesh.
  void PrepareFrame();
  // Room for one more particle; false (and the overflow flag set) when the
  // batch holds capacity - 1 or overflowed already.
  bool Reserve();
  // Appends one point, or one quad of four vertices (each: position, then
  // u, v), all of one colour. Reserve first.
  void AppendPoint(const Vec3& position, uint32_t argb);
  void AppendQuad(const Vec3 (&corners)[4], const float (&uv)[4][2], uint32_t argb);
  // Appends one sprite frame as a quad: the frame rectangle of the texture
  // surface (texel centres at its edges), its hot spot at the origin, turned
  // by the animation's local matrix when there is one, then placed.
  void AppendSpriteQuad(const Render::eSurface* surface, const Rect& rect, const tPoint2<int32_t>& hot,
                        const Mat34* local, const Mat34& placement, uint32_t argb);
  // Submits the particles appended since the last submission; nothing when
  // there are none.
  void Submit(Render::eContext& context);
  // After the frame: unlocked, count reset.
  void EndFrame();
  // The device is lost: mesh released, capacity 0, overflowed.
  void ReleaseMesh();

  const eKey& GetKey() const { return key_; }
  Render::eMaterial* GetMaterial() const { return material_.Get(); }
  eVideoMesh* GetMesh() const { return mesh_.Get(); }
  bool IsPointMode() const { return pointMode_; }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetCount() const { return count_; }
  bool HasOverflowed() const { return overflow_; }
  // The material's blend is ADD or MOD2X.
  bool IsLight() const;

 private:
  eParticleBatch() = default;
  bool Lock();

  eKey key_;
  tRef<eSprite> sprite_;
  tRef<Render::eMaterial> material_;
  bool pointMode_ = false;
  tRef<eVideoMesh> mesh_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t submitted_ = 0;  // particles already submitted this frame
  bool overflow_ = true;   // a new batch gets its mesh at its first frame
  uint8_t* locked_ = nullptr;
};
