// The GPU mesh: an eMesh that owns a Direct3D vertex buffer and an index
// buffer (16-bit indices unless the mesh asks for 32-bit ones), created on
// demand, grown on demand (a grown buffer loses its contents), locked by
// ranges, and shared or duplicated when a resource instance is copied. The sprite quad batch, line and point meshes,
// grass, decals, multi-meshes and the big map mesh derive from it.
//
// eLock maps a mesh's vertex buffer for writing and tells, from the vertex
// format, where each component of a vertex lies; eVertexRef addresses one
// vertex of a lock. Locks are counted: the first live lock maps the buffer,
// the others share that mapping, and the last one to go unmaps it.
//
// Buffers of the default pool (dynamic meshes) do not survive a video mode
// change: their owners release them on event 103 and create them again on
// 104. Managed and system-memory buffers survive.
#pragma once

#include <cstdint>

#include "platform/d3d9/interfaces.h"
#include "render/mesh.h"

class eVideoMesh : public eMesh {
 public:
  // Mesh flags.
  static constexpr uint8_t SystemMemory = 0x1;
  static constexpr uint8_t Dynamic = 0x2;
  static constexpr uint8_t DerivedFlag = 0x4;  // kept for derived meshes; copied with the buffers
  // The index buffer alone is dynamic (default pool, write-only): for
  // indices rewritten every frame, locked with LockDiscard.
  static constexpr uint8_t DynamicIndices = 0x8;

  // Copy flags: a private vertex buffer, a private index buffer.
  static constexpr uint32_t CopyVertices = 0x4;
  static constexpr uint32_t CopyIndices = 0x8;

  // Lock modes.
  enum eLockMode { LockRead = 0, LockWrite = 1, LockAppend = 2, LockDiscard = 3 };

  class eVertexRef;

  // A view of vertices with the byte offsets of their components.
  class eLock {
   public:
    enum eComponent { Position = 0, Normal, Diffuse, Specular, TexCoord0, TexCoord1, TexCoord2, End, ComponentCount };
    static constexpr uint8_t Absent = 255;

    eLock() = default;
    // A view over `count` vertices at `data` with the layout of another
    // lock, and no mesh.
    eLock(void* data, int32_t count, const eLock& layout);
    // Releases a lock still held.
    ~eLock();
    eLock(const eLock&) = delete;
    eLock& operator=(const eLock&) = delete;

    // Maps the mesh's vertex buffer in write mode with the offsets of `fvf`
    // (0: the mesh's own format) over the mesh's stride.
    void Init(eVideoMesh& mesh, uint32_t fvf);
    // Counts the lock off its mesh; the last one unmaps the buffer. The
    // locks left (0 for a view).
    int32_t Release();
    // The offsets of a format over a stride.
    void SetFormat(int32_t stride, uint32_t fvf);

    // The address of vertex i; null at or past the vertex count, or when
    // nothing is mapped.
    eVertexRef GetVertex(int32_t i) const;

    uint32_t GetFVF() const { return fvf_; }
    uint8_t GetOffset(eComponent component) const { return offsets_[component]; }
    int32_t GetStride() const { return stride_; }
    uint8_t* GetData() const { return data_; }
    int32_t GetVertexCount() const { return vertexCount_; }

   private:
    uint32_t fvf_ = 0;
    uint8_t offsets_[ComponentCount] = {Absent, Absent, Absent, Absent, Absent, Absent, Absent, 0};
    int32_t stride_ = 0;
    eVideoMesh* mesh_ = nullptr;
    uint8_t* data_ = nullptr;
    int32_t vertexCount_ = 0;
  };

  // One vertex of a lock.
  class eVertexRef {
   public:
    eVertexRef(uint8_t* address, const eLock& lock) : address_(address), lock_(&lock) {}
    uint8_t* GetAddress() const { return address_; }
    explicit operator bool() const { return address_ != nullptr; }
    // The address of a component of the vertex; null when the format has no
    // such component.
    uint8_t* GetElement(eLock::eComponent component) const;

   private:
    uint8_t* address_;
    const eLock* lock_;
  };

  // Flags from the two choices; no buffers yet.
  eVideoMesh(bool systemMemory, bool dynamic);
  // Releases the vertex buffer, then the index buffer.
  ~eVideoMesh() override;

  // Triangle lists of the format with these capacities; a buffer is made for
  // each non-zero count.
  void Create(uint32_t fvf, int32_t vertexCount, int32_t indexCount);

  // --- Slots ------------------------------------------------------------------------
  // A new empty GPU mesh.
  tRef<eResource> New() const override;
  // eMesh's copy, then CopyBuffers.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Binds the index buffer with the primitive's base vertex and the vertex
  // buffer as stream 0, and draws the primitive's triangles (a vertex count
  // of 0: the mesh's vertex capacity).
  void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;
  // Grows the capacities to at least these counts; a grown buffer is made
  // anew, empty. Capacities never shrink.
  virtual void ReserveIndices(int32_t vertexCount, int32_t indexCount);
  // Maps stride x count vertices from vertex `first` (count 0: to the end);
  // null when there is no buffer or it cannot be mapped.
  virtual void* LockVertices(int32_t mode, int32_t first, int32_t count);
  virtual void UnlockVertices();
  // The same over the index buffer, GetIndexSize() bytes per index.
  virtual void* LockIndices(int32_t mode, int32_t first, int32_t count);
  virtual void UnlockIndices();
  // With copy flag 4 (8), the vertex (index) buffer is released and made
  // anew at the capacity; other flags do nothing.
  virtual void CreateVertexBuffer(uint32_t copyFlags);
  virtual void CreateIndexBuffer(uint32_t copyFlags);
  // Lets both buffers go, capacities kept (before a device reset, for the
  // default pool's buffers).
  void ReleaseBuffers();
  // Lets the index buffer go, its capacity kept.
  void ReleaseIndexBuffer() { indexBuffer_.Reset(); }

  // The index format of the buffers made from now on: 2 (FMT_INDEX16) or 4
  // bytes (FMT_INDEX32) per index. Lock offsets and sizes follow it.
  void SetIndexSize(int32_t bytes) { indexSize_ = bytes == 4 ? 4 : 2; }
  int32_t GetIndexSize() const { return indexSize_; }
  // Whether the index buffer alone is dynamic (DynamicIndices).
  void SetDynamicIndices(bool on) {
    meshFlags_ = static_cast<uint8_t>(on ? (meshFlags_ | DynamicIndices) : (meshFlags_ & ~DynamicIndices));
  }

  // The mesh flags of the source; its buffers copied with the copy flags,
  // else shared.
  void CopyBuffers(const eVideoMesh& source, uint32_t copyFlags);
  // The address of vertex i while a lock is live; null otherwise or out of
  // range.
  uint8_t* GetLockedVertex(int32_t i) const;

  uint8_t GetMeshFlags() const { return meshFlags_; }
  D3D9::eVertexBuffer9* GetVertexBuffer() const { return vertexBuffer_.Get(); }
  D3D9::eIndexBuffer9* GetIndexBuffer() const { return indexBuffer_.Get(); }
  int32_t GetLockCount() const { return lockCount_; }

  // The Direct3D lock flags of a lock mode.
  static uint32_t GetLockFlags(int32_t mode);

 protected:
  // The flag kept for derived meshes (a multi-mesh's normals-missing mark).
  void SetDerivedFlag(bool on) {
    meshFlags_ = static_cast<uint8_t>(on ? (meshFlags_ | DerivedFlag) : (meshFlags_ & ~DerivedFlag));
  }

 private:
  friend class eLock;
  D3D9::ePool GetPool() const;
  uint32_t GetUsage() const;
  D3D9::ePool GetIndexPool() const;
  uint32_t GetIndexUsage() const;

  uint8_t meshFlags_ = 0;
  int32_t indexSize_ = 2;
  tRef<D3D9::eVertexBuffer9> vertexBuffer_;
  tRef<D3D9::eIndexBuffer9> indexBuffer_;
  int32_t lockCount_ = 0;
  uint8_t* lockedVertices_ = nullptr;  // the mapping the live locks share
};

// Bytes per vertex of a flexible vertex format code.
int32_t GetFVFVertexSize(uint32_t fvf);
