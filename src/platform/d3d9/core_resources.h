// The resources of the core of the Direct3D layer: images (textures of the
// three kinds with their level surfaces and volumes, and surfaces of their
// own), vertex and index buffers, shaders, declarations and queries. Each is
// one class for every back end; what a GPU keeps for it (storage, a compiled
// stage, a query object) hangs off it.
//
// Counting: each object counts the references its callers hold apart from
// those the device keeps (bindings, a texture's levels, the swap chain), so
// that a reset can tell whether a caller still holds a default-pool
// resource, as the platform requires, without the device's own bookkeeping
// counting against it.
//
// CPU copies: images and buffers that a caller can lock (managed, system
// memory and scratch pools, dynamic default-pool resources, lockable render
// targets) keep a CPU copy that locks hand out; an unlock that may have
// written sends the locked part to the GPU. Default-pool images that cannot
// be locked live in their GPU storage only (the null GPU keeps them in the
// CPU copy, which is then its storage).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/cpu_image.h"
#include "platform/d3d9/gpu.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9 {

class eCoreDevice;

// The two counts of every object of the core. The object is deleted when
// both reach 0.
class eCoreObject {
 public:
  eCoreObject() = default;
  eCoreObject(const eCoreObject&) = delete;
  eCoreObject& operator=(const eCoreObject&) = delete;

  // A reference the device keeps.
  void Hold() { ++held_; }
  void Drop();
  uint32_t CallerCount() const { return callers_; }
  // Whether a caller holds the object (or, for a texture, one of its levels).
  virtual bool HeldByCaller() const { return callers_ > 0; }

 protected:
  virtual ~eCoreObject() = default;
  uint32_t AddCaller() { return ++callers_; }
  uint32_t ReleaseCaller();

 private:
  uint32_t callers_ = 0;
  uint32_t held_ = 0;
};

// The caller's AddRef and Release on an interface of the core.
template <class I>
class tCoreObject : public I, public eCoreObject {
 public:
  uint32_t AddRef() override { return AddCaller(); }
  uint32_t Release() override { return ReleaseCaller(); }
};

// The core's side of an object of this device: found from any of its
// interfaces; for a texture level, its texture (what a binding must keep
// alive). Null for an object the core did not make.
eCoreObject* CoreObjectOf(eObject9* object);

// Whether a managed resource is in video memory: it is from its creation,
// from PreLoad and from being drawn with, until the managed resources are
// evicted.
struct eResidency {
  uint64_t bytes = 0;
  uint64_t epoch = UINT64_MAX;  // the device's eviction count when it came in
  void Make(eCoreDevice& device);
  void Leave(eCoreDevice& device);
};

// Why a lock of a texture level of this pool and usage is refused, or OK.
eResult CheckLockable(ePool pool, uint32_t usage, eFormat format);

class eTextureStore;

class eCoreSurface final : public tCoreObject<eSurface9> {
 public:
  // A level of a texture, which it shares its counts with and which owns it.
  eCoreSurface(eCoreDevice* device, eCoreObject* container, eTextureStore* store, uint32_t face, uint32_t level);
  // A surface of its own, with its image and storage (none for system
  // memory). `charged` is what the device took from video memory for it;
  // the surface gives it back when it goes.
  eCoreSurface(eCoreDevice* device, eStorageKind kind, eFormat format, uint32_t width, uint32_t height, ePool pool,
               uint32_t usage, eMultiSampleType multiSample, uint32_t quality, bool lockable,
               std::unique_ptr<eGpuStorage> storage, uint64_t charged);
  ~eCoreSurface() override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  eResourceType GetType() const override { return RTYPE_SURFACE; }
  void PreLoad() override;
  eResult GetDevice(tRef<eDevice9>& device) override;
  ePool GetPool() const override { return pool_; }
  eResult GetDesc(eSurfaceDesc& desc) const override;
  eResult LockRect(eLockedRect& locked, const eRect* rect, uint32_t flags) override;
  eResult UnlockRect() override;

  eImage& Image() { return *image_; }
  eImageRef Ref();
  uint32_t Usage() const { return usage_; }
  eMultiSampleType MultiSample() const { return multiSample_; }
  eCoreObject* Container() const { return container_; }
  eTextureStore* Store() const { return store_; }
  uint32_t LevelRefs() const { return levelRefs_; }
  bool HeldByCaller() const override { return container_ ? levelRefs_ > 0 : CallerCount() > 0; }

 private:
  eCoreDevice* device_;
  eCoreObject* container_ = nullptr;
  eTextureStore* store_ = nullptr;
  uint32_t face_ = 0, level_ = 0;
  std::unique_ptr<eImage> ownImage_;
  std::unique_ptr<eGpuStorage> ownStorage_;
  eImage* image_;
  ePool pool_;
  uint32_t usage_;
  eMultiSampleType multiSample_ = MULTISAMPLE_NONE;
  uint32_t quality_ = 0;
  bool lockable_ = false;
  uint64_t charged_ = 0;
  uint32_t levelRefs_ = 0;  // callers' references to a texture level
};

class eCoreVolume final : public tCoreObject<eVolume9> {
 public:
  eCoreVolume(eCoreDevice* device, eCoreObject* container, eTextureStore* store, uint32_t level);
  uint32_t AddRef() override;
  uint32_t Release() override;
  eResult GetDesc(eVolumeDesc& desc) const override;
  eResult LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) override;
  eResult UnlockBox() override;
  uint32_t LevelRefs() const { return levelRefs_; }
  eCoreObject* Container() const { return container_; }

 private:
  eCoreDevice* device_;
  eCoreObject* container_;
  eTextureStore* store_;
  uint32_t level_;
  uint32_t levelRefs_ = 0;
};

// What the three texture kinds share: levels (per face) in CPU memory and
// in the GPU's storage, residency and memory accounting.
class eTextureStore {
 public:
  eTextureStore(eCoreDevice* device, const eStorageSpec& spec, ePool pool, uint32_t faces,
                std::unique_ptr<eGpuStorage> storage);
  // The bytes of every level of every face.
  static uint64_t Size(eFormat format, uint32_t faces, uint32_t levels, uint32_t width, uint32_t height,
                       uint32_t depth);
  ~eTextureStore();
  eTextureStore(const eTextureStore&) = delete;
  eTextureStore& operator=(const eTextureStore&) = delete;

  // Registers the texture that owns the store with the device.
  void Attach(eCoreObject* owner);
  eCoreObject* Owner() const { return owner_; }
  eImage* Level(uint32_t face, uint32_t level);
  eImageRef Ref(uint32_t face, uint32_t level);
  uint32_t Levels() const { return levels_; }
  uint32_t Faces() const { return faces_; }
  eStorageKind Kind() const { return kind_; }
  eFormat Format() const { return format_; }
  eGpuStorage* Storage() const { return storage_.get(); }
  eSurfaceDesc Desc(uint32_t level) const;
  eResult Lock(uint32_t face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags);
  eResult LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags);
  eResult Unlock(uint32_t face, uint32_t level);
  // A level was written on the CPU: the GPU takes the box of it.
  void Sent(uint32_t face, uint32_t level, const eBox& box);
  void MakeResident();
  bool LevelsHeld() const;
  // The level's surface (made on first use) and volume.
  eCoreSurface* Surface(uint32_t face, uint32_t level);
  eCoreVolume* Volume(uint32_t level);

  eCoreDevice* device;
  ePool pool;
  uint32_t usage;

 private:
  eStorageKind kind_;
  eFormat format_;
  uint32_t faces_;
  uint32_t levels_;
  std::vector<std::unique_ptr<eImage>> images_;  // face-major
  std::vector<std::unique_ptr<eCoreSurface>> surfaces_;
  std::vector<std::unique_ptr<eCoreVolume>> volumes_;
  std::unique_ptr<eGpuStorage> storage_;
  uint64_t bytes_ = 0;
  eResidency residency_;
  eCoreObject* owner_ = nullptr;
};

class eCoreTexture final : public tCoreObject<eTexture9> {
 public:
  eCoreTexture(eCoreDevice* device, const eStorageSpec& spec, ePool pool, std::unique_ptr<eGpuStorage> storage);
  eResourceType GetType() const override { return RTYPE_TEXTURE; }
  void PreLoad() override;
  eResult GetDevice(tRef<eDevice9>& device) override;
  ePool GetPool() const override { return store.pool; }
  uint32_t GetLevelCount() const override { return store.Levels(); }
  eResult GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const override;
  eResult GetSurfaceLevel(uint32_t level, tRef<eSurface9>& surface) override;
  eResult LockRect(uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) override;
  eResult UnlockRect(uint32_t level) override;

  bool HeldByCaller() const override { return CallerCount() > 0 || store.LevelsHeld(); }

  eTextureStore store;
};

class eCoreCubeTexture final : public tCoreObject<eCubeTexture9> {
 public:
  eCoreCubeTexture(eCoreDevice* device, const eStorageSpec& spec, ePool pool, std::unique_ptr<eGpuStorage> storage);
  eResourceType GetType() const override { return RTYPE_CUBETEXTURE; }
  void PreLoad() override;
  eResult GetDevice(tRef<eDevice9>& device) override;
  ePool GetPool() const override { return store.pool; }
  uint32_t GetLevelCount() const override { return store.Levels(); }
  eResult GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const override;
  eResult GetCubeMapSurface(eCubeFace face, uint32_t level, tRef<eSurface9>& surface) override;
  eResult LockRect(eCubeFace face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) override;
  eResult UnlockRect(eCubeFace face, uint32_t level) override;

  bool HeldByCaller() const override { return CallerCount() > 0 || store.LevelsHeld(); }

  eTextureStore store;
};

class eCoreVolumeTexture final : public tCoreObject<eVolumeTexture9> {
 public:
  eCoreVolumeTexture(eCoreDevice* device, const eStorageSpec& spec, ePool pool, std::unique_ptr<eGpuStorage> storage);
  eResourceType GetType() const override { return RTYPE_VOLUMETEXTURE; }
  void PreLoad() override;
  eResult GetDevice(tRef<eDevice9>& device) override;
  ePool GetPool() const override { return store.pool; }
  uint32_t GetLevelCount() const override { return store.Levels(); }
  eResult GetLevelDesc(uint32_t level, eVolumeDesc& desc) const override;
  eResult GetVolumeLevel(uint32_t level, tRef<eVolume9>& volume) override;
  eResult LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) override;
  eResult UnlockBox(uint32_t level) override;

  bool HeldByCaller() const override { return CallerCount() > 0 || store.LevelsHeld(); }

  eTextureStore store;
};

// The texture store behind any texture of the core; null for anything else.
eTextureStore* TextureStoreOf(eBaseTexture9* texture);

// The bytes of a vertex or index buffer, and its GPU buffer (none for
// system memory).
class eBufferStore {
 public:
  eBufferStore(eCoreDevice* device, uint32_t length, uint32_t usage, ePool pool, bool index);
  ~eBufferStore();
  eBufferStore(const eBufferStore&) = delete;
  eBufferStore& operator=(const eBufferStore&) = delete;
  eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags);
  eResult Unlock();
  void Attach(eCoreObject* owner);
  void MakeResident();
  uint32_t Bytes() const { return static_cast<uint32_t>(bytes_.size()); }
  eGpuBuffer* Gpu() const { return gpu_.get(); }
  bool Locked() const { return locks_ > 0; }

  eCoreDevice* device;
  uint32_t usage;
  ePool pool;

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<eGpuBuffer> gpu_;
  uint32_t locks_ = 0;
  // What the locks since the last upload may have written, as [begin, end).
  uint32_t dirtyBegin_ = UINT32_MAX, dirtyEnd_ = 0;
  bool discard_ = false;
  // A lock since the last upload wrote without promising to spare what
  // draws already given read (no LOCK_NOOVERWRITE).
  bool overwrite_ = false;
  eResidency residency_;
  eCoreObject* owner_ = nullptr;
};

class eCoreVertexBuffer final : public tCoreObject<eVertexBuffer9> {
 public:
  eCoreVertexBuffer(eCoreDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, ePool pool);
  eResourceType GetType() const override { return RTYPE_VERTEXBUFFER; }
  void PreLoad() override;
  eResult GetDevice(tRef<eDevice9>& device) override;
  ePool GetPool() const override { return store.pool; }
  eResult GetDesc(eVertexBufferDesc& desc) const override;
  eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) override;
  eResult Unlock() override;

  eBufferStore store;
  uint32_t fvf;
};

class eCoreIndexBuffer final : public tCoreObject<eIndexBuffer9> {
 public:
  eCoreIndexBuffer(eCoreDevice* device, uint32_t length, uint32_t usage, eFormat format, ePool pool);
  eResourceType GetType() const override { return RTYPE_INDEXBUFFER; }
  void PreLoad() override;
  eResult GetDevice(tRef<eDevice9>& device) override;
  ePool GetPool() const override { return store.pool; }
  eResult GetDesc(eIndexBufferDesc& desc) const override;
  eResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) override;
  eResult Unlock() override;

  eBufferStore store;
  eFormat format;
};

// A shader keeps its function and the GPU's compiled stage.
template <class I>
class tCoreShader final : public tCoreObject<I> {
 public:
  tCoreShader(eCoreDevice* device, const uint32_t* tokens, size_t count, std::unique_ptr<eGpuStage> stage);
  ~tCoreShader() override;
  eResult GetFunction(void* data, uint32_t& size) const override;
  eGpuStage* Stage() const { return stage_.get(); }
  const std::vector<uint32_t>& Function() const { return function_; }

 private:
  eCoreDevice* device_;
  std::vector<uint32_t> function_;
  std::unique_ptr<eGpuStage> stage_;
};
using eCoreVertexShader = tCoreShader<eVertexShader9>;
using eCorePixelShader = tCoreShader<ePixelShader9>;

class eCoreDeclaration final : public tCoreObject<eVertexDeclaration9> {
 public:
  eCoreDeclaration(eCoreDevice* device, std::vector<eVertexElement> elements);
  ~eCoreDeclaration() override;
  eResult GetDeclaration(eVertexElement* elements, uint32_t& count) const override;
  std::vector<eVertexElement> elements;  // with the end element

 private:
  eCoreDevice* device_;
};

class eCoreQuery final : public tCoreObject<eQuery9> {
 public:
  eCoreQuery(eCoreDevice* device, eQueryType type, std::unique_ptr<eGpuQuery> query);
  ~eCoreQuery() override;
  eQueryType GetType() const override { return type_; }
  uint32_t GetDataSize() const override { return 4; }
  eResult Issue(uint32_t flags) override;
  eResult GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  eCoreDevice* device_;
  eQueryType type_;
  std::unique_ptr<eGpuQuery> query_;
  bool begun_ = false;
  bool issued_ = false;
};

}  // namespace D3D9
