/*
 * Collects coloured line segments in a vertex buffer and draws them as one batch. The first
 * AddLine locks the buffer and later ones append to it; Flush unlocks it, submits a primitive with
 * the line count and starts an empty batch, and Bind issues the draw for that primitive. A lost
 * device drops the pending lines along with the buffer. One shared mesh, made on first use, takes
 * debug lines that name no mesh.
 */
#include "view/line_mesh.h"

#include <algorithm>
#include <cstring>

#include "core/service.h"
#include "geometry/physics_calls.h"
#include "platform/d3d9/enumerations.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace {

// Lines carry their colour per vertex and no texture.
tRef<Render::eMaterial> CreateLineMaterial() { return Render::eMaterial::Create("vertex_color"); }

eLineMesh* g_debugLineMesh = nullptr;

// The volumes' debug lines go to the mesh they name, or to the shared one.
const Core::tBinding g_addDebugLine(Physics::ViewCalls().addDebugLine,
                                    [](eLineMesh* mesh, const Vec3& from, const Vec3& to, uint32_t argb) {
                                      return (mesh ? *mesh : eLineMesh::GetDebug()).AddLine(from, to, argb);
                                    });

}  // namespace

eLineMesh::eLineMesh(int32_t capacity, int32_t layer)
    : eVideoMesh(false, true),
      capacity_(std::clamp(capacity, 0, kMaxLines)),
      layer_(layer == -1 ? Render::LAYER_GROUND : layer),
      material_(CreateLineMaterial()) {
  // Each line needs two vertices, so a capacity of 100 makes 200. A negative capacity has been
  // raised to 0, and AddLine then returns false.
  Create(kVertexFormat, 2 * capacity_, 0);
  Subscribe(kEventDeviceLost);
  Subscribe(kEventDeviceReset);
}

eLineMesh::~eLineMesh() { Unlock(); }

bool eLineMesh::AddLine(const Vec3& from, const Vec3& to, uint32_t argb) {
  if (lineCount_ >= capacity_) return false;
  // Discarding gives up the buffer's old contents, so the lines of one batch all have to be
  // written under this single lock.
  if (!locked_) locked_ = static_cast<uint8_t*>(LockVertices(LockDiscard, 0, 0));
  if (!locked_) return false;
  uint8_t* out = locked_ + static_cast<size_t>(lineCount_) * 2 * kVertexSize;
  const auto put = [&out, argb](const Vec3& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(out, xyz, sizeof xyz);
    std::memcpy(out + 12, &argb, sizeof argb);
    out += kVertexSize;
  };
  put(from);
  put(to);
  ++lineCount_;
  return true;
}

void eLineMesh::Unlock() {
  if (!locked_) return;
  locked_ = nullptr;
  UnlockVertices();
}

int eLineMesh::Flush(Render::eContext& context) {
  Unlock();
  if (lineCount_ == 0) return 0;
  auto* primitive = new Render::ePrimitive();
  primitive->layer = layer_;
  primitive->primitiveCount = lineCount_;
  primitive->mesh = tRef<eMesh>(this);
  primitive->flags &= static_cast<uint16_t>(~Render::ePrimitive::UsesDeclaration);
  primitive->vertexFormat = kVertexFormat;
  primitive->SetMaterial(material_.Get());
  primitive->shaderKey = material_->GetShaderKey(0);
  material_->PreparePrimitive(*primitive);
  primitive->Submit(context);
  // The primitive carries its own count, which Bind uses, so the batch can be emptied here.
  lineCount_ = 0;
  return 1;
}

void eLineMesh::Bind(Render::eContext&, const Render::ePrimitive& primitive) {
  Render::eDevice* device = Render::GetDevice();
  if (!device || !GetVertexBuffer()) return;
  device->SetStreamSource(GetVertexBuffer(), kVertexSize, 0);
  device->DrawPrimitive(D3D9::PT_LINELIST, 0, static_cast<uint32_t>(primitive.primitiveCount));
}

void eLineMesh::HandleEvent(eEvent& event) {
  if (event.id == kEventDeviceLost) {
    // Comes before the release, or locked_ would go on pointing into a buffer that is gone.
    Unlock();
    lineCount_ = 0;
    ReleaseBuffers();
  } else if (event.id == kEventDeviceReset) {
    lineCount_ = 0;
    CreateVertexBuffer(CopyVertices);
  }
}

eLineMesh& eLineMesh::GetDebug() {
  // Kept until ReleaseDebug: it may be drawn into from anywhere, up to the
  // end of the run.
  if (!g_debugLineMesh) g_debugLineMesh = new eLineMesh(kMaxLines, Render::LAYER_DEBUG);
  return *g_debugLineMesh;
}

void eLineMesh::ReleaseDebug() {
  if (!g_debugLineMesh) return;
  // Gives up the reference held since creation; a later GetDebug makes a new mesh.
  g_debugLineMesh->Release();
  g_debugLineMesh = nullptr;
}
