// The resources of the recording back end: images in CPU memory with real
// locks and pitches, buffers, shaders, declarations and queries. Each object
// counts the references its callers hold apart from those the back end keeps
// (bindings, a texture's levels, the swap chain), so that a reset can tell
// whether the caller still holds a default-pool resource, as the platform
// requires, without the device's own bookkeeping counting against it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/interfaces.h"

namespace D3D9 {

class eRecordingDevice;

// The two counts of every object of the back end. The object is deleted when
// both reach 0.
class eRecordedBase {
 public:
  eRecordedBase() = default;
  eRecordedBase(const eRecordedBase&) = delete;
  eRecordedBase& operator=(const eRecordedBase&) = delete;

  // A reference the back end keeps.
  void Hold() { ++held_; }
  void Drop();
  uint32_t CallerCount() const { return callers_; }
  // Whether a caller holds the object (or, for a texture, one of its levels).
  virtual bool HeldByCaller() const { return callers_ > 0; }

 protected:
  virtual ~eRecordedBase() = default;
  uint32_t AddCaller() { return ++callers_; }
  uint32_t ReleaseCaller();

 private:
  uint32_t callers_ = 0;
  uint32_t held_ = 0;
};

// The caller's AddRef and Release on an interface of the back end.
template <class I>
class tRecorded : public I, public eRecordedBase {
 public:
  uint32_t AddRef() override { return AddCaller(); }
  uint32_t Release() override { return ReleaseCaller(); }
};

// The back end's side of an object: found from any of its interfaces; for a
// texture level, its texture (what a binding must keep alive).
eRecordedBase* RecordedOf(eObject9* object);

// Whether a managed resource is in video memory: it is from its creation,
// from PreLoad and from being drawn with, until the managed resources are
// evicted.
struct eResidency {
  uint64_t bytes = 0;
  uint64_t epoch = UINT64_MAX;  // the device's eviction count when it came in
  void Make(eRecordingDevice& device);
  void Leave(eRecordingDevice& device);
};

// One image: a surface, a texture level or a cube face's level, or a volume.
struct eImage {
  eFormat format = FMT_UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t pitch = 0;       // bytes between rows (of blocks)
  uint32_t slicePitch = 0;  // bytes between slices
  bool locked = false;

  // Sizes the image; its memory, zeroed, comes with the first access, so
  // that render targets nobody reads (the video-memory probe makes many)
  // cost nothing.
  void Allocate(eFormat format, uint32_t width, uint32_t height, uint32_t depth = 1);
  size_t Size() const { return static_cast<size_t>(slicePitch) * depth; }
  uint8_t* Data();
  // The address of a pixel (of the block holding it).
  uint8_t* At(uint32_t x, uint32_t y, uint32_t z = 0);
  void CopyFrom(eImage& other) { std::copy(other.Data(), other.Data() + Size(), Data()); }

 private:
  std::vector<uint8_t> bytes_;
};

// Why a lock of a resource of this pool and usage is refused, or OK.
eResult CheckLockable(ePool pool, uint32_t usage, eFormat format);

class eRecordingSurface final : public tRecorded<eSurface9> {
 public:
  // A surface of its own (container null), or a level of a texture, which it
  // shares its counts with and which owns it.
  eRecordingSurface(eRecordingDevice* device, eRecordedBase* container, eImage* image, ePool pool, uint32_t usage,
                    eMultiSampleType multiSample, uint32_t quality, bool lockable);
  // A surface of its own, with its image. `charged` is what the caller took
  // from video memory for it; the surface gives it back when it goes.
  static eRecordingSurface* Make(eRecordingDevice* device, eFormat format, uint32_t width, uint32_t height, ePool pool,
                                 uint32_t usage, eMultiSampleType multiSample, uint32_t quality, bool lockable,
                                 uint64_t charged = 0);
  ~eRecordingSurface() override;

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
  uint32_t Usage() const { return usage_; }
  eRecordedBase* Container() const { return container_; }
  uint32_t LevelRefs() const { return levelRefs_; }
  bool HeldByCaller() const override { return container_ ? levelRefs_ > 0 : CallerCount() > 0; }
  // The surface's own image when it has no container.
  std::unique_ptr<eImage> ownImage;

 private:
  eRecordingDevice* device_;
  eRecordedBase* container_;
  eImage* image_;
  ePool pool_;
  uint32_t usage_;
  eMultiSampleType multiSample_;
  uint32_t quality_;
  bool lockable_;
  uint64_t charged_ = 0;
  uint32_t levelRefs_ = 0;  // callers' references to a texture level
};

class eRecordingVolume final : public tRecorded<eVolume9> {
 public:
  eRecordingVolume(eRecordingDevice* device, eRecordedBase* container, eImage* image, ePool pool, uint32_t usage);
  uint32_t AddRef() override;
  uint32_t Release() override;
  eResult GetDesc(eVolumeDesc& desc) const override;
  eResult LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) override;
  eResult UnlockBox() override;
  uint32_t LevelRefs() const { return levelRefs_; }
  eRecordedBase* Container() const { return container_; }

 private:
  eRecordingDevice* device_;
  eRecordedBase* container_;
  eImage* image_;
  ePool pool_;
  uint32_t usage_;
  uint32_t levelRefs_ = 0;
};

// What the three texture kinds share: levels (per face), residency and
// memory accounting.
class eTextureStore {
 public:
  eTextureStore(eRecordingDevice* device, ePool pool, uint32_t usage, uint32_t faces, uint32_t levels, eFormat format,
                uint32_t width, uint32_t height, uint32_t depth);
  // The bytes of every level of every face.
  static uint64_t Size(eFormat format, uint32_t faces, uint32_t levels, uint32_t width, uint32_t height,
                       uint32_t depth);
  ~eTextureStore();
  eTextureStore(const eTextureStore&) = delete;
  eTextureStore& operator=(const eTextureStore&) = delete;

  // Registers the texture that owns the store with the device.
  void Attach(eRecordedBase* owner);
  uint64_t Bytes() const { return bytes_; }
  eImage* Level(uint32_t face, uint32_t level);
  uint32_t Levels() const { return levels_; }
  eSurfaceDesc Desc(uint32_t level) const;
  eResult Lock(uint32_t face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags);
  eResult Unlock(uint32_t face, uint32_t level);
  void MakeResident();
  bool LevelsHeld() const;

  eRecordingDevice* device;
  ePool pool;
  uint32_t usage;
  std::vector<std::unique_ptr<eRecordingSurface>> surfaces;  // per face and level, made on demand
  std::vector<std::unique_ptr<eRecordingVolume>> volumes;

 private:
  uint32_t faces_;
  uint32_t levels_;
  std::vector<std::unique_ptr<eImage>> images_;  // face-major
  uint64_t bytes_ = 0;
  eResidency residency_;
  eRecordedBase* owner_ = nullptr;
};

class eRecordingTexture final : public tRecorded<eTexture9> {
 public:
  eRecordingTexture(eRecordingDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                    eFormat format, ePool pool);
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

class eRecordingCubeTexture final : public tRecorded<eCubeTexture9> {
 public:
  eRecordingCubeTexture(eRecordingDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, eFormat format,
                        ePool pool);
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

class eRecordingVolumeTexture final : public tRecorded<eVolumeTexture9> {
 public:
  eRecordingVolumeTexture(eRecordingDevice* device, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                          uint32_t usage, eFormat format, ePool pool);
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

// The bytes of a vertex or index buffer.
class eBufferStore {
 public:
  eBufferStore(eRecordingDevice* device, uint32_t length, uint32_t usage, ePool pool);
  ~eBufferStore();
  eBufferStore(const eBufferStore&) = delete;
  eBufferStore& operator=(const eBufferStore&) = delete;
  eResult Lock(const char* method, uint32_t offset, uint32_t size, void*& data, uint32_t flags);
  eResult Unlock(const char* method);
  void Attach(eRecordedBase* owner);
  void MakeResident();

  eRecordingDevice* device;
  uint32_t usage;
  ePool pool;
  std::vector<uint8_t> bytes;
  uint32_t locks = 0;

 private:
  eResidency residency_;
  eRecordedBase* owner_ = nullptr;
};

class eRecordingVertexBuffer final : public tRecorded<eVertexBuffer9> {
 public:
  eRecordingVertexBuffer(eRecordingDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, ePool pool);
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

class eRecordingIndexBuffer final : public tRecorded<eIndexBuffer9> {
 public:
  eRecordingIndexBuffer(eRecordingDevice* device, uint32_t length, uint32_t usage, eFormat format, ePool pool);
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

class eRecordingVertexShader final : public tRecorded<eVertexShader9> {
 public:
  eRecordingVertexShader(eRecordingDevice* device, const uint32_t* function, size_t tokens);
  ~eRecordingVertexShader() override;
  eResult GetFunction(void* data, uint32_t& size) const override;
  std::vector<uint32_t> function;

 private:
  eRecordingDevice* device_;
};

class eRecordingPixelShader final : public tRecorded<ePixelShader9> {
 public:
  eRecordingPixelShader(eRecordingDevice* device, const uint32_t* function, size_t tokens);
  ~eRecordingPixelShader() override;
  eResult GetFunction(void* data, uint32_t& size) const override;
  std::vector<uint32_t> function;

 private:
  eRecordingDevice* device_;
};

class eRecordingDeclaration final : public tRecorded<eVertexDeclaration9> {
 public:
  eRecordingDeclaration(eRecordingDevice* device, std::vector<eVertexElement> elements);
  ~eRecordingDeclaration() override;
  eResult GetDeclaration(eVertexElement* elements, uint32_t& count) const override;
  std::vector<eVertexElement> elements;  // with the end element

 private:
  eRecordingDevice* device_;
};

class eRecordingQuery final : public tRecorded<eQuery9> {
 public:
  eRecordingQuery(eRecordingDevice* device, eQueryType type);
  ~eRecordingQuery() override;
  eQueryType GetType() const override { return type_; }
  uint32_t GetDataSize() const override { return 4; }
  eResult Issue(uint32_t flags) override;
  eResult GetData(void* data, uint32_t size, uint32_t flags) override;

 private:
  eRecordingDevice* device_;
  eQueryType type_;
  bool begun_ = false;
  uint32_t pendingPolls_ = 0;
};

}  // namespace D3D9
