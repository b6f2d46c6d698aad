/*
 * Works out vertex layouts from Direct3D format codes and creates, maps, draws and copies the two
 * buffers of a mesh. One table of position sizes feeds both the stride and the component offsets,
 * so buffer sizes and vertex addressing agree. Formats and capacities sit in the mesh's fields and
 * must be set before a buffer is created, because creation takes its sizes from them. Without a
 * device or a capacity there is simply no buffer, and mapping then gives null. Vertex locks share
 * one mapping, counted on the mesh, while direct calls to the mapping methods bypass that count.
 */
#include "render/video_mesh.h"

#include <cstring>

#include "platform/d3d9/enumerations.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace {

using Render::eDevice;
using Render::GetDevice;

// Bits 1 to 3 of the code form one number, the position kind; they are not separate flags, so they
// must be compared as a whole.
constexpr uint32_t kPositionMask = 0x00E;

// Bytes of the position with its blend weights, by the position kind: xyz,
// then one float per weight (reciprocal w counts as one). The size and the
// component offsets both come from here.
int32_t PositionSize(uint32_t fvf) {
  // The literal cases continue the series of blend weights: 0x00A has three, 12 + 3 * 4 = 24
  // bytes, and 0x00E has five, 12 + 5 * 4 = 32.
  switch (fvf & kPositionMask) {
    case D3D9::FVF_XYZ:
      return 12;
    case D3D9::FVF_XYZRHW:
    case D3D9::FVF_XYZB1:
      return 16;
    case D3D9::FVF_XYZB2:
      return 20;
    case 0x00A:
      return 24;
    case 0x00C:
      return 28;
    case 0x00E:
      return 32;
    // Zero also tells SetFormat that the format has no position.
    default:
      return 0;
  }
}

// The number of sets is stored as a count in its own bit field, hence the shift.
uint32_t TextureSets(uint32_t fvf) { return (fvf & D3D9::FVF_TEXCOUNT_MASK) >> D3D9::FVF_TEXCOUNT_SHIFT; }

// The first `bytes` of one buffer into another: the source mapped
// read-only, the target for writing, both unmapped afterwards.
template <class Buffer>
void CopyContents(Buffer& from, Buffer& to, size_t bytes) {
  void* in = nullptr;
  void* out = nullptr;
  // Both mappings are tried before anything is copied, and each is undone only if it succeeded, so
  // a failure on one side leaves no buffer mapped.
  const bool readable = D3D9::Succeeded(from.Lock(0, 0, in, D3D9::LOCK_READONLY));
  const bool writable = D3D9::Succeeded(to.Lock(0, 0, out, 0));
  if (readable && writable) std::memcpy(out, in, bytes);
  if (writable) to.Unlock();
  if (readable) from.Unlock();
}

}  // namespace

// Sums the parts present, counting each texture set as two floats. Position xyz, normal, diffuse
// and one set give 12 + 12 + 4 + 8 = 36.
int32_t GetFVFVertexSize(uint32_t fvf) {
  int32_t size = PositionSize(fvf);
  if (fvf & D3D9::FVF_NORMAL) size += 12;
  if (fvf & D3D9::FVF_DIFFUSE) size += 4;
  if (fvf & D3D9::FVF_SPECULAR) size += 4;
  size += 8 * static_cast<int32_t>(TextureSets(fvf));
  return size;
}

// --- eLock ------------------------------------------------------------------------------------

eVideoMesh::eLock::eLock(void* data, int32_t count, const eLock& layout)
    : fvf_(layout.fvf_), stride_(layout.stride_), data_(static_cast<uint8_t*>(data)), vertexCount_(count) {
  // The offsets are copied, so the view does not depend on the other lock staying alive. mesh_
  // stays null, which keeps the view out of the mesh's lock count.
  std::memcpy(offsets_, layout.offsets_, sizeof offsets_);
}

eVideoMesh::eLock::~eLock() {
  if (mesh_) Release();
}

// Walks the components in the fixed order Direct3D stores them. For xyz, normal and two texture
// sets the offsets are 0, 12, 24 and 32, with End at 40. The stride is taken as given and may
// differ from End.
void eVideoMesh::eLock::SetFormat(int32_t stride, uint32_t fvf) {
  stride_ = stride;
  fvf_ = fvf;
  const int32_t position = PositionSize(fvf);
  offsets_[Position] = position > 0 ? 0 : Absent;
  int32_t c = position;
  // An absent component does not move the running offset. Even five weights with every component
  // and eight texture sets end at 116, so an offset fits a byte and cannot collide with Absent.
  auto place = [&c, this](eComponent component, bool present, int32_t size) {
    if (!present) {
      offsets_[component] = Absent;
      return;
    }
    offsets_[component] = static_cast<uint8_t>(c);
    c += size;
  };
  place(Normal, (fvf & D3D9::FVF_NORMAL) != 0, 12);
  place(Diffuse, (fvf & D3D9::FVF_DIFFUSE) != 0, 4);
  place(Specular, (fvf & D3D9::FVF_SPECULAR) != 0, 4);
  const uint32_t sets = TextureSets(fvf);
  place(TexCoord0, sets > 0, 8);
  place(TexCoord1, sets > 1, 8);
  place(TexCoord2, sets > 2, 8);
  // Sets beyond the third have no offset of their own but count in the end.
  if (sets > 3) c += 8 * static_cast<int32_t>(sets - 3);
  offsets_[End] = static_cast<uint8_t>(c);
}

void eVideoMesh::eLock::Init(eVideoMesh& mesh, uint32_t fvf) {
  // A lock that is used again first gives up its old mesh; otherwise that mesh's count would never
  // return to zero.
  if (mesh_) Release();
  // A different format changes only the offsets; the step between vertices remains the mesh's
  // stride.
  SetFormat(mesh.stride, fvf != 0 ? fvf : mesh.fvf);
  mesh_ = &mesh;
  // Only the step from 0 to 1 maps, and it maps from vertex 0. A failed mapping is still counted
  // and leaves data_ null, so Release has to balance it all the same.
  if (mesh.lockCount_++ == 0) mesh.lockedVertices_ = static_cast<uint8_t*>(mesh.LockVertices(LockWrite, 0, 0));
  data_ = mesh.lockedVertices_;
  vertexCount_ = mesh.vertexCount;
}

int32_t eVideoMesh::eLock::Release() {
  if (!mesh_) return 0;
  eVideoMesh& mesh = *mesh_;
  // Clearing the link first makes a second Release, or the destructor after it, a harmless no-op
  // that leaves the count alone.
  mesh_ = nullptr;
  data_ = nullptr;
  if (--mesh.lockCount_ == 0) {
    if (mesh.lockedVertices_) mesh.UnlockVertices();
    mesh.lockedVertices_ = nullptr;
  }
  return mesh.lockCount_;
}

// The reference keeps a pointer to this lock for its offsets, so it must not outlive the lock.
eVideoMesh::eVertexRef eVideoMesh::eLock::GetVertex(int32_t i) const {
  if (!data_ || i < 0 || i >= vertexCount_) return eVertexRef(nullptr, *this);
  return eVertexRef(data_ + static_cast<size_t>(i) * static_cast<size_t>(stride_), *this);
}

uint8_t* eVideoMesh::eVertexRef::GetElement(eLock::eComponent component) const {
  const uint8_t offset = lock_->GetOffset(component);
  if (!address_ || offset == eLock::Absent) return nullptr;
  return address_ + offset;
}

// --- eVideoMesh --------------------------------------------------------------------------------

eVideoMesh::eVideoMesh(bool systemMemory, bool dynamic)
    : meshFlags_(static_cast<uint8_t>((systemMemory ? SystemMemory : 0) | (dynamic ? Dynamic : 0))) {}

eVideoMesh::~eVideoMesh() {
  vertexBuffer_.Reset();
  indexBuffer_.Reset();
}

// The fields come first because the creation calls read stride, format and counts from them.
void eVideoMesh::Create(uint32_t fvfCode, int32_t vertices, int32_t indices) {
  indicesPerPrimitive = 3;
  fvf = fvfCode;
  stride = GetFVFVertexSize(fvfCode);
  vertexCount = vertices;
  indexCount = indices;
  if (vertices != 0) CreateVertexBuffer(CopyVertices);
  if (indices != 0) CreateIndexBuffer(CopyIndices);
}

// The new mesh starts without flags; CopyBuffers later takes over those of the source.
tRef<eResource> eVideoMesh::New() const { return tRef<eResource>(new eVideoMesh(false, false), kAdoptRef); }

eResource* eVideoMesh::CopyFrom(const eResource& source, uint32_t flags) {
  // CopyBuffers sizes private buffers from this mesh's own stride and counts without setting them,
  // so the base copy has to run before it.
  eMesh::CopyFrom(source, flags);
  if (const auto* mesh = dynamic_cast<const eVideoMesh*>(&source)) CopyBuffers(*mesh, flags);
  return this;
}

void eVideoMesh::Bind(Render::eContext&, const Render::ePrimitive& primitive) {
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetIndices(indexBuffer_.Get(), primitive.baseVertex);
  device->SetStreamSource(vertexBuffer_.Get(), static_cast<uint32_t>(stride), 0);
  const int32_t vertices = primitive.vertexCount != 0 ? primitive.vertexCount : vertexCount;
  // The primitive counts triangles but the call wants a start index: with 3 indices per primitive,
  // triangle 10 starts at index 30.
  device->DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, static_cast<uint32_t>(primitive.minVertex),
                               static_cast<uint32_t>(vertices),
                               static_cast<uint32_t>(primitive.firstPrimitive * indicesPerPrimitive),
                               static_cast<uint32_t>(primitive.primitiveCount));
}

// Each buffer grows on its own: with room for 100 vertices and 300 indices, a request for 80 and
// 600 remakes only the index buffer. Pointers mapped earlier belong to the old buffer and must not
// be used afterwards.
void eVideoMesh::ReserveIndices(int32_t vertices, int32_t indices) {
  if (indexCount < indices) {
    indexBuffer_.Reset();
    indexCount = indices;
    CreateIndexBuffer(CopyIndices);
  }
  if (vertexCount < vertices) {
    vertexBuffer_.Reset();
    vertexCount = vertices;
    CreateVertexBuffer(CopyVertices);
  }
}

// LockWrite takes the default, a plain lock that keeps the contents but may wait for the GPU.
// LockAppend promises not to touch data that pending draws use, and LockDiscard gives up the old
// contents; Direct3D allows these two on dynamic buffers only.
uint32_t eVideoMesh::GetLockFlags(int32_t mode) {
  switch (mode) {
    case LockRead:
      return D3D9::LOCK_READONLY;
    case LockAppend:
      return D3D9::LOCK_NOOVERWRITE;
    case LockDiscard:
      return D3D9::LOCK_DISCARD;
    default:
      return 0;
  }
}

void* eVideoMesh::LockVertices(int32_t mode, int32_t first, int32_t count) {
  if (!vertexBuffer_) return nullptr;
  void* data = nullptr;
  // Direct3D wants bytes: with a stride of 36, four vertices from vertex 10 are offset 360 and
  // size 144.
  const auto offset = static_cast<uint32_t>(stride * first);
  const auto size = static_cast<uint32_t>(stride * count);
  if (D3D9::Failed(vertexBuffer_->Lock(offset, size, data, GetLockFlags(mode)))) return nullptr;
  return data;
}

void eVideoMesh::UnlockVertices() {
  if (vertexBuffer_) vertexBuffer_->Unlock();
}

void* eVideoMesh::LockIndices(int32_t mode, int32_t first, int32_t count) {
  if (!indexBuffer_) return nullptr;
  void* data = nullptr;
  // indexSize_ must still be the width the buffer was created with, or the range falls on the
  // wrong indices.
  const auto offset = static_cast<uint32_t>(indexSize_ * first);
  const auto size = static_cast<uint32_t>(indexSize_ * count);
  if (D3D9::Failed(indexBuffer_->Lock(offset, size, data, GetLockFlags(mode)))) return nullptr;
  return data;
}

void eVideoMesh::UnlockIndices() {
  if (indexBuffer_) indexBuffer_->Unlock();
}

// System memory wins over Dynamic. Dynamic buffers go to the default pool because Direct3D 9
// refuses dynamic usage in the managed pool.
D3D9::ePool eVideoMesh::GetPool() const {
  if (meshFlags_ & SystemMemory) return D3D9::POOL_SYSTEMMEM;
  return (meshFlags_ & Dynamic) ? D3D9::POOL_DEFAULT : D3D9::POOL_MANAGED;
}

uint32_t eVideoMesh::GetUsage() const {
  return (meshFlags_ & Dynamic) ? (D3D9::USAGE_WRITEONLY | D3D9::USAGE_DYNAMIC) : 0;
}

D3D9::ePool eVideoMesh::GetIndexPool() const {
  return (meshFlags_ & DynamicIndices) && !(meshFlags_ & SystemMemory) ? D3D9::POOL_DEFAULT : GetPool();
}

// Tests the same condition as GetIndexPool; the two must change together, since pool and usage
// have to be a legal pair.
uint32_t eVideoMesh::GetIndexUsage() const {
  return (meshFlags_ & DynamicIndices) && !(meshFlags_ & SystemMemory) ? (D3D9::USAGE_WRITEONLY | D3D9::USAGE_DYNAMIC)
                                                                       : GetUsage();
}

void eVideoMesh::CreateVertexBuffer(uint32_t copyFlags) {
  if (!(copyFlags & CopyVertices)) return;
  // The old buffer goes before the checks, so a call without a device or capacity leaves the mesh
  // with none.
  vertexBuffer_.Reset();
  eDevice* device = GetDevice();
  if (!device || vertexCount <= 0 || stride <= 0) return;
  device->CreateVertexBuffer(static_cast<uint32_t>(stride * vertexCount), GetUsage(), fvf, GetPool(), vertexBuffer_);
}

void eVideoMesh::CreateIndexBuffer(uint32_t copyFlags) {
  if (!(copyFlags & CopyIndices)) return;
  indexBuffer_.Reset();
  eDevice* device = GetDevice();
  if (!device || indexCount <= 0) return;
  // Byte size and index format both follow indexSize_: 300 indices take 600 bytes as 16-bit and
  // 1200 as 32-bit.
  device->CreateIndexBuffer(static_cast<uint32_t>(indexSize_ * indexCount), GetIndexUsage(),
                            indexSize_ == 4 ? D3D9::FMT_INDEX32 : D3D9::FMT_INDEX16, GetIndexPool(), indexBuffer_);
}

void eVideoMesh::ReleaseBuffers() {
  indexBuffer_.Reset();
  vertexBuffer_.Reset();
}

void eVideoMesh::CopyBuffers(const eVideoMesh& source, uint32_t copyFlags) {
  // Flags and index size are taken over first because they decide the pool, usage and format of
  // the buffers created below.
  meshFlags_ = source.meshFlags_ & (SystemMemory | Dynamic | DerivedFlag | DynamicIndices);
  indexSize_ = source.indexSize_;
  if (source.vertexBuffer_) {
    if (copyFlags & CopyVertices) {
      CreateVertexBuffer(CopyVertices);
      if (vertexBuffer_) {
        // The length comes from this mesh, so its stride and count must not exceed what the source
        // buffer holds.
        CopyContents(*source.vertexBuffer_, *vertexBuffer_,
                     static_cast<size_t>(stride) * static_cast<size_t>(vertexCount));
      }
    } else {
      // Both meshes now hold the same buffer: a write through one shows in the other, until one of
      // them makes its buffer anew.
      vertexBuffer_ = source.vertexBuffer_;
    }
  }
  if (source.indexBuffer_) {
    if (copyFlags & CopyIndices) {
      CreateIndexBuffer(CopyIndices);
      if (indexBuffer_) {
        CopyContents(*source.indexBuffer_, *indexBuffer_,
                     static_cast<size_t>(indexSize_) * static_cast<size_t>(indexCount));
      }
    } else {
      indexBuffer_ = source.indexBuffer_;
    }
  }
}

// Works only on the mapping made by an eLock, which begins at vertex 0; a direct LockVertices call
// does not set it.
uint8_t* eVideoMesh::GetLockedVertex(int32_t i) const {
  if (!lockedVertices_ || i < 0 || i >= vertexCount) return nullptr;
  return lockedVertices_ + static_cast<size_t>(i) * static_cast<size_t>(stride);
}
