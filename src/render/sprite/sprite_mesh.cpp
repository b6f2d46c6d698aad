/*
 * Hands out room for quads in mapped vertex buffers and chains further meshes as they fill. A draw
 * gets room from AllocChainedQuads, writes its vertices there, then calls SubmitQuads on the mesh
 * it was given. Only SubmitQuads advances used_, so a second allocation before it returns the same
 * room. Reset unmaps the whole chain and makes its head the filling mesh again.
 */
#include "render/sprite/sprite_mesh.h"

#include <cstring>

#include "core/log_message.h"
#include "render/common_mesh.h"
#include "render/operation.h"
#include "render/primitive.h"
#include "render/sprite/sprite.h"

eSpriteMesh::~eSpriteMesh() { Reset(); }

uint8_t* eSpriteMesh::EnsureVertexBuffer() {
  if (!locked_) {
    locked_ = static_cast<uint8_t*>(LockVertices(used_ == 0 ? LockDiscard : LockAppend, 0, 0));
  }
  return locked_;
}

void* eSpriteMesh::AllocQuads(int32_t n) {
  if (!GetVertexBuffer()) {
    Create(eSprite::VertexFormat, kVertices, kIndices);
    if (auto* indices = static_cast<uint16_t*>(LockIndices(LockWrite, 0, 0))) {
      for (int32_t q = 0; q < kVertices / 4; ++q) {
        // The highest index is 4 x 1023 + 3 = 4095, so 16 bits are enough.
        const auto base = static_cast<uint16_t>(4 * q);
        const uint16_t quad[6] = {
            base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
        std::memcpy(indices + 6 * q, quad, sizeof quad);
      }
      UnlockIndices();
    }
    used_ = 0;
  }
  // The last quad stays unused: at used_ 4088 one more quad fits, at 4092 none does.
  if (n <= 0 || used_ + 4 * n >= kVertices) return nullptr;
  uint8_t* mapped = EnsureVertexBuffer();
  return mapped ? mapped + static_cast<ptrdiff_t>(used_) * static_cast<ptrdiff_t>(sizeof(eSpriteVertex)) : nullptr;
}

void* eSpriteMesh::AllocChainedQuads(int32_t n, eSpriteMesh*& mesh) {
  mesh = nullptr;
  // Without this test a request too big for an empty mesh would build the whole chain and still
  // fail.
  if (n <= 0 || 4 * n >= kVertices) return nullptr;
  for (;;) {
    if (void* room = filling_->AllocQuads(n)) {
      mesh = filling_;
      return room;
    }
    if (fillingDepth_ + 1 >= kChainLength) break;
    if (!filling_->overflow_) filling_->overflow_ = tRef<eSpriteMesh>(new eSpriteMesh(), kAdoptRef);
    filling_ = filling_->overflow_.Get();
    ++fillingDepth_;
  }
  if (!warned_) {
    warned_ = true;
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "The sprite quad meshes are full: sprites past " << (kChainLength * (kVertices / 4 - 1))
        << " in one frame are not drawn\n";
  }
  return nullptr;
}

void eSpriteMesh::SubmitQuads(Render::eContext& context, Render::ePrimitive* primitive, int32_t n, bool submit) {
  // The indices already count from vertex 0. Four vertices make two triangles, so with used_ at 12
  // the primitive starts at triangle 6.
  primitive->baseVertex = 0;
  primitive->firstPrimitive = used_ / 2;
  primitive->primitiveCount = 2 * n;
  primitive->minVertex = used_;
  primitive->vertexCount = 4 * n;
  primitive->mesh = tRef<eMesh>(this);
  used_ += 4 * n;
  if (submit) primitive->Submit(context);
}

void eSpriteMesh::Reset() {
  for (eSpriteMesh* mesh = this; mesh; mesh = mesh->overflow_.Get()) {
    if (mesh->locked_) {
      mesh->UnlockVertices();
      mesh->locked_ = nullptr;
    }
    mesh->used_ = 0;
  }
  filling_ = this;
  fillingDepth_ = 0;
}

namespace Render {
namespace {

tRef<eSpriteMesh>& CommonSpriteMesh() {
  static tRef<eSpriteMesh> mesh;
  return mesh;
}

}  // namespace

void CreateCommonSpriteMesh() {
  CommonSpriteMesh() = tRef<eSpriteMesh>(new eSpriteMesh(), kAdoptRef);
  SetCommonMesh(CommonSpriteMesh().Get());
}

void ReleaseCommonSpriteMesh() {
  // Compare before dropping the reference; a different common mesh set since then stays.
  if (GetCommonMesh() == CommonSpriteMesh().Get()) SetCommonMesh(nullptr);
  CommonSpriteMesh().Reset();
}

}  // namespace Render
