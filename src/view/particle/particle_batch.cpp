/*
 * Writes points and sprite frames as vertices into a locked mesh and submits them in ranges. In a
 * frame the calls run PrepareFrame, then a successful Reserve before each append, Submit as often
 * as the draw order needs, and EndFrame last. count_ is the next free slot and submitted_ the
 * start of the range not yet submitted, so submitted_ does not pass count_. Capacity and both
 * counters are in particles; for quads they are multiplied by four for vertices and by six for
 * indices.
 */
#include "view/particle/particle_batch.h"

#include <algorithm>
#include <cstring>

#include "core/service.h"
#include "platform/d3d9/enumerations.h"
#include "render/context.h"
#include "render/image/bitmap_manager.h"
#include "render/layer_registry.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"
#include "view/particle/point_mesh.h"

namespace {

// The strides by which the append methods find a slot. A quad vertex has 24 bytes of position and
// normal, 4 of colour and 8 of texture coordinates; the layout has to agree with the vertex format
// that Submit sets.
constexpr int32_t kBatchQuadVertexSize = 36;
constexpr int32_t kBatchPointVertexSize = 16;

// The surface of the shared texture page of a group ("alpha", "light"), or
// null when no such page is built.
const Render::eSurface* CommonPageSurface(const char* group) {
  const eTag tag(group);
  for (const Bitmap::eCommonPage& page : Bitmap::GetCommonPages()) {
    if (page.group == tag) return page.surface;
  }
  return nullptr;
}

}  // namespace

// Without a sprite the material stays null, and Submit then draws nothing.
eParticleBatch::eParticleBatch(const eKey& key) : key_(key), sprite_(key.sprite) {
  if (key.sprite != nullptr) material_ = tRef<Render::eMaterial>(key.sprite->GetMaterial());
}

std::unique_ptr<eParticleBatch> eParticleBatch::MakePointBatch() {
  // The default constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<eParticleBatch> batch(new eParticleBatch());
  batch->pointMode_ = true;
  batch->key_.layer = Render::LAYER_ENTITY_ALPHATEST;
  batch->material_ = Render::eMaterial::Create("vertex_color");
  batch->material_->SetBlend(Render::eMaterial::BlendBlend);
  return batch;
}

eParticleBatch::~eParticleBatch() {
  if (locked_ != nullptr && mesh_) mesh_->UnlockVertices();
}

eParticleBatch::eKey eParticleBatch::MakeKey(const eSprite* sprite) {
  eKey key;
  key.sprite = const_cast<eSprite*>(sprite);
  key.blend = BlendAlpha;
  key.layer = Render::LAYER_ENTITY_ALPHATEST;
  const Render::eSurface* surface = sprite != nullptr ? sprite->GetSurface() : nullptr;
  // This return also keeps a missing shared page from matching: CommonPageSurface gives null for
  // it, which would equal the null surface of such a sprite.
  if (surface == nullptr) return key;
  if (surface == CommonPageSurface("alpha")) {
    key.layer = Render::LAYER_ALPHASORT;
  } else if (surface == CommonPageSurface("light")) {
    key.layer = Render::LAYER_ALPHASORT;
    key.blend = BlendLight;
  }
  return key;
}

// The blend is not compared, since MakeKey derives it from the surface, and equal surfaces give
// equal blends. Null sprites are settled first because the last line calls through both pointers.
bool eParticleBatch::KeysEqual(const eKey& a, const eKey& b) {
  if (a.layer != b.layer) return false;
  if (a.sprite == nullptr || b.sprite == nullptr) return a.sprite == b.sprite;
  return a.sprite == b.sprite || a.sprite->GetSurface() == b.sprite->GetSurface();
}

// Asks the material and not the key's blend, so a batch without a material is not light.
bool eParticleBatch::IsLight() const {
  if (!material_) return false;
  const uint32_t blend = material_->GetBlend();
  return blend == Render::eMaterial::BlendAdd || blend == Render::eMaterial::BlendMod2x;
}

void eParticleBatch::PrepareFrame() {
  if (!overflow_ || capacity_ >= kMaxCapacity) return;
  if (locked_ != nullptr && mesh_) mesh_->UnlockVertices();
  locked_ = nullptr;
  // A new batch goes from 0 to 2000 particles, which takes 8000 vertices and 12000 indices; the
  // next overflow brings it to 4000. The old mesh is dropped whole, so this must run before the
  // frame's first append.
  capacity_ = std::min(capacity_ + kGrowth, kMaxCapacity);
  overflow_ = false;
  if (pointMode_) {
    mesh_ = tRef<eVideoMesh>(new ParticleSystem::ePointMesh(capacity_), kAdoptRef);
    return;
  }
  mesh_ = tRef<eVideoMesh>(new eVideoMesh(false, true), kAdoptRef);
  mesh_->Create(kQuadFormat, 4 * capacity_, 6 * capacity_);
  // Two triangles per quad, sharing the quad's middle edge.
  if (auto* indices = static_cast<uint16_t*>(mesh_->LockIndices(eVideoMesh::LockWrite, 0, 0))) {
    for (int32_t i = 0; i < capacity_; ++i) {
      // The indices have 16 bits, which bounds the capacity: at 16000 quads the highest vertex is
      // 63999, and more than 16384 quads would wrap around.
      const auto base = static_cast<uint16_t>(4 * i);
      uint16_t* quad = indices + 6 * i;
      // Quad 1 gets 4, 5, 6 and 5, 6, 7. The corner order of AppendSpriteQuad, left top, left
      // bottom, right top, right bottom, must stay in step with this.
      quad[0] = base;
      quad[1] = static_cast<uint16_t>(base + 1);
      quad[2] = static_cast<uint16_t>(base + 2);
      quad[3] = static_cast<uint16_t>(base + 1);
      quad[4] = static_cast<uint16_t>(base + 2);
      quad[5] = static_cast<uint16_t>(base + 3);
    }
    mesh_->UnlockIndices();
  }
}

// The vertices are locked at the first Reserve of a frame and stay so until EndFrame. A second
// discarding lock in between would give up what was already written.
bool eParticleBatch::Lock() {
  if (locked_ != nullptr) return true;
  if (!mesh_) return false;
  locked_ = static_cast<uint8_t*>(mesh_->LockVertices(eVideoMesh::LockDiscard, 0, 0));
  return locked_ != nullptr;
}

bool eParticleBatch::Reserve() {
  // One slot stays free: a capacity of 2000 takes 1999 particles. The flag turns away the rest of
  // the frame's particles and tells PrepareFrame to grow. A failed lock returns false without
  // setting it.
  if (overflow_ || count_ >= capacity_ - 1) {
    overflow_ = true;
    return false;
  }
  return Lock();
}

void eParticleBatch::AppendPoint(const Vec3& position, uint32_t argb) {
  uint8_t* out = locked_ + static_cast<size_t>(count_) * kBatchPointVertexSize;
  const float xyz[3] = {position.x, position.y, position.z};
  std::memcpy(out, xyz, sizeof xyz);
  std::memcpy(out + 12, &argb, sizeof argb);
  ++count_;
}

void eParticleBatch::AppendQuad(const Vec3 (&corners)[4], const float (&uv)[4][2], uint32_t argb) {
  // A quad takes 4 * 36 = 144 bytes, so the third one, with count_ at 2, starts at byte 288. The
  // pointer is null or past the end unless Reserve has just returned true.
  uint8_t* out = locked_ + static_cast<size_t>(count_) * 4 * kBatchQuadVertexSize;
  for (int i = 0; i < 4; ++i) {
    const float vertex[6] = {corners[i].x, corners[i].y, corners[i].z, 0.0f, 0.0f, 1.0f};
    std::memcpy(out, vertex, sizeof vertex);
    std::memcpy(out + 24, &argb, sizeof argb);
    std::memcpy(out + 28, uv[i], 2 * sizeof(float));
    out += kBatchQuadVertexSize;
  }
  ++count_;
}

void eParticleBatch::AppendSpriteQuad(const Render::eSurface* surface, const Rect& rect, const tPoint2<int32_t>& hot,
                                      const Mat34* local, const Mat34& placement, uint32_t argb) {
  const float w = static_cast<float>(rect.right - rect.left);
  const float h = static_cast<float>(rect.bottom - rect.top);
  const tPoint2<int32_t> size = surface != nullptr ? surface->GetSize() : tPoint2<int32_t>{1, 1};
  const float texW = size.x != 0 ? static_cast<float>(size.x) : 1.0f;
  const float texH = size.y != 0 ? static_cast<float>(size.y) : 1.0f;
  // Half a texel is taken off at each side so that filtering does not pull in neighbouring frames.
  // For a frame from 0 to 32 on a texture 64 wide, u runs from 0.5 / 64 to 31.5 / 64.
  const float uL = (static_cast<float>(rect.left) + 0.5f) / texW;
  const float uR = (static_cast<float>(rect.right) - 0.5f) / texW;
  const float vT = (static_cast<float>(rect.top) + 0.5f) / texH;
  const float vB = (static_cast<float>(rect.bottom) - 0.5f) / texH;
  const float hx = static_cast<float>(hot.x);
  const float hy = static_cast<float>(hot.y);
  Vec3 corners[4] = {Vec3(-hx, -hy, 0.0f), Vec3(-hx, h - hy, 0.0f), Vec3(w - hx, -hy, 0.0f),
                     Vec3(w - hx, h - hy, 0.0f)};
  const float uv[4][2] = {{uL, vT}, {uL, vB}, {uR, vT}, {uR, vB}};
  for (Vec3& corner : corners) {
    // The local matrix comes first, while the hot spot is still at the origin, so the animation
    // turns the sprite about its hot spot.
    if (local != nullptr) TransformPoint(corner, corner, *local);
    TransformPoint(corner, corner, placement);
  }
  AppendQuad(corners, uv, argb);
}

void eParticleBatch::Submit(Render::eContext& context) {
  const int32_t count = count_ - submitted_;
  if (count <= 0 || !mesh_ || !material_) return;
  auto* primitive = new Render::ePrimitive();
  primitive->mesh = tRef<eMesh>(mesh_.Get());
  primitive->flags &= static_cast<uint16_t>(~Render::ePrimitive::UsesDeclaration);
  primitive->SetMaterial(material_.Get());
  if (pointMode_) {
    primitive->layer = Render::LAYER_ENTITY_ALPHATEST;
    primitive->vertexFormat = kPointFormat;
    primitive->minVertex = submitted_;
    primitive->vertexCount = count;
    primitive->primitiveCount = count;
  } else {
    primitive->layer = key_.layer;
    primitive->vertexFormat = kQuadFormat;
    // With 5 quads appended and 2 already submitted, the range is 3 quads: first primitive 4, 6
    // primitives, first vertex 8 and 12 vertices.
    primitive->firstPrimitive = 2 * submitted_;
    primitive->primitiveCount = 2 * count;
    primitive->minVertex = 4 * submitted_;
    primitive->vertexCount = 4 * count;
  }
  primitive->shaderKey = material_->GetShaderKey(Render::eMaterial::KeyVertexColour);
  material_->PreparePrimitive(*primitive);
  primitive->Submit(context);
  submitted_ = count_;
}

// The mesh, the capacity and the overflow flag are kept, because the next PrepareFrame decides
// from the flag whether to grow.
void eParticleBatch::EndFrame() {
  if (locked_ != nullptr && mesh_) mesh_->UnlockVertices();
  locked_ = nullptr;
  count_ = 0;
  submitted_ = 0;
}

void eParticleBatch::ReleaseMesh() {
  if (locked_ != nullptr && mesh_) mesh_->UnlockVertices();
  locked_ = nullptr;
  mesh_.Reset();
  capacity_ = 0;
  count_ = 0;
  submitted_ = 0;
  // Set so that the next PrepareFrame builds a mesh again, starting from 2000 and not from the
  // size reached before.
  overflow_ = true;
}
