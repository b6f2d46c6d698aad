#include "platform/d3d9/core_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/core_device.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/shader_tokens.h"

namespace D3D9 {
// --- Counting ---------------------------------------------------------------------

void eCoreObject::Drop() {
  if (held_ > 0) --held_;
  if (held_ == 0 && callers_ == 0) delete this;
}

uint32_t eCoreObject::ReleaseCaller() {
  if (callers_ == 0) return 0;  // a release too many: the platform ignores it too
  const uint32_t left = --callers_;
  if (left == 0 && held_ == 0) delete this;
  return left;
}

eCoreObject* CoreObjectOf(eObject9* object) {
  if (auto* surface = dynamic_cast<eCoreSurface*>(object); surface && surface->Container()) {
    return surface->Container();
  }
  if (auto* volume = dynamic_cast<eCoreVolume*>(object); volume && volume->Container()) return volume->Container();
  return dynamic_cast<eCoreObject*>(object);
}

void eResidency::Make(eCoreDevice& device) {
  if (epoch == device.EvictionCount()) return;
  epoch = device.EvictionCount();
  device.ChargeResident(bytes);
}

void eResidency::Leave(eCoreDevice& device) {
  if (epoch == device.EvictionCount()) device.RefundResident(bytes);
  epoch = UINT64_MAX;
}

eResult CheckLockable(ePool pool, uint32_t usage, eFormat format) {
  if (usage & USAGE_RENDERTARGET) return ERR_INVALIDCALL;
  if (usage & USAGE_DEPTHSTENCIL) {
    return format == FMT_D16_LOCKABLE || format == FMT_D32F_LOCKABLE ? OK : ERR_INVALIDCALL;
  }
  if (pool == POOL_DEFAULT && !(usage & USAGE_DYNAMIC)) return ERR_INVALIDCALL;
  return OK;
}

// --- Surfaces and volumes ---------------------------------------------------------------

eCoreSurface::eCoreSurface(eCoreDevice* device, eCoreObject* container, eTextureStore* store, uint32_t face,
                           uint32_t level)
    : device_(device),
      container_(container),
      store_(store),
      face_(face),
      level_(level),
      image_(store->Level(face, level)),
      pool_(store->pool),
      usage_(store->usage) {}

eCoreSurface::eCoreSurface(eCoreDevice* device, eStorageKind, eFormat format, uint32_t width, uint32_t height,
                           ePool pool, uint32_t usage, eMultiSampleType multiSample, uint32_t quality, bool lockable,
                           std::unique_ptr<eGpuStorage> storage, uint64_t charged)
    : device_(device),
      ownImage_(std::make_unique<eImage>()),
      ownStorage_(std::move(storage)),
      image_(ownImage_.get()),
      pool_(pool),
      usage_(usage),
      multiSample_(multiSample),
      quality_(quality),
      lockable_(lockable),
      charged_(charged) {
  image_->Allocate(format, width, height);
  device_->Hold();
  device_->Track(this, pool_);
}

eCoreSurface::~eCoreSurface() {
  if (container_) return;
  ownStorage_.reset();
  device_->RefundDefault(charged_);
  device_->Untrack(this);
  device_->Drop();
}

eImageRef eCoreSurface::Ref() {
  if (store_) return store_->Ref(face_, level_);
  return {ownStorage_.get(), 0, 0, image_};
}

uint32_t eCoreSurface::AddRef() {
  if (!container_) return tCoreObject::AddRef();
  // A level lives as long as its texture: holding the level holds the texture.
  container_->Hold();
  return ++levelRefs_;
}

uint32_t eCoreSurface::Release() {
  if (!container_) return tCoreObject::Release();
  if (levelRefs_ == 0) return 0;
  const uint32_t left = --levelRefs_;
  container_->Drop();  // may delete the texture, and this surface with it
  return left;
}

eResult eCoreSurface::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(device_);
  return OK;
}

void eCoreSurface::PreLoad() { device_->Enter("PreLoad", {PointerWord(this)}); }

eResult eCoreSurface::GetDesc(eSurfaceDesc& desc) const {
  desc.format = image_->format;
  desc.type = RTYPE_SURFACE;
  desc.usage = usage_;
  desc.pool = pool_;
  desc.multiSampleType = multiSample_;
  desc.multiSampleQuality = quality_;
  desc.width = image_->width;
  desc.height = image_->height;
  return OK;
}

eResult eCoreSurface::LockRect(eLockedRect& locked, const eRect* rect, uint32_t flags) {
  if (eResult injected = device_->Enter("LockRect", {PointerWord(this), flags}); Failed(injected)) return injected;
  if (store_) return device_->Leave(store_->Lock(face_, level_, locked, rect, flags));
  if ((usage_ & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) && !lockable_) return device_->Leave(ERR_INVALIDCALL);
  if (image_->locked) return device_->Leave(ERR_INVALIDCALL);
  // The pixels of a lockable target are the GPU's: they come back first.
  if (ownStorage_) device_->Gpu().ReadBack(Ref());
  return device_->Leave(LockImage(*image_, locked, rect, flags));
}

eResult eCoreSurface::UnlockRect() {
  device_->Enter("UnlockRect", {PointerWord(this)});
  if (store_) return device_->Leave(store_->Unlock(face_, level_));
  const bool wrote = image_->locked && !image_->lockedReadOnly;
  const eResult result = UnlockImage(*image_);
  if (Succeeded(result) && wrote && ownStorage_) device_->Gpu().Upload(Ref(), image_->lockedBox);
  return device_->Leave(result);
}

eCoreVolume::eCoreVolume(eCoreDevice* device, eCoreObject* container, eTextureStore* store, uint32_t level)
    : device_(device), container_(container), store_(store), level_(level) {}

uint32_t eCoreVolume::AddRef() {
  container_->Hold();
  return ++levelRefs_;
}

uint32_t eCoreVolume::Release() {
  if (levelRefs_ == 0) return 0;
  const uint32_t left = --levelRefs_;
  container_->Drop();
  return left;
}

eResult eCoreVolume::GetDesc(eVolumeDesc& desc) const {
  const eImage& image = *store_->Level(0, level_);
  desc.format = image.format;
  desc.type = RTYPE_VOLUME;
  desc.usage = store_->usage;
  desc.pool = store_->pool;
  desc.width = image.width;
  desc.height = image.height;
  desc.depth = image.depth;
  return OK;
}

eResult eCoreVolume::LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) {
  if (eResult injected = device_->Enter("LockBox", {PointerWord(this), flags}); Failed(injected)) return injected;
  return device_->Leave(store_->LockBox(level_, locked, box, flags));
}

eResult eCoreVolume::UnlockBox() {
  device_->Enter("UnlockBox", {PointerWord(this)});
  return device_->Leave(store_->Unlock(0, level_));
}

// --- Textures ----------------------------------------------------------------------------

eTextureStore::eTextureStore(eCoreDevice* owner, const eStorageSpec& spec, ePool texturePool, uint32_t faces,
                             std::unique_ptr<eGpuStorage> storage)
    : device(owner),
      pool(texturePool),
      usage(spec.usage),
      kind_(spec.kind),
      format_(spec.format),
      faces_(faces),
      levels_(spec.levels),
      storage_(std::move(storage)) {
  images_.reserve(static_cast<size_t>(faces) * levels_);
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < levels_; ++level) {
      auto image = std::make_unique<eImage>();
      image->Allocate(format_, MipLevelSize(spec.width, level), MipLevelSize(spec.height, level),
                      MipLevelSize(spec.depth, level));
      bytes_ += image->Size();
      images_.push_back(std::move(image));
    }
  }
  surfaces_.resize(images_.size());
  volumes_.resize(images_.size());
  device->Hold();
  residency_.bytes = bytes_;
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

uint64_t eTextureStore::Size(eFormat format, uint32_t faces, uint32_t levels, uint32_t width, uint32_t height,
                             uint32_t depth) {
  uint64_t total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    total += eImage::Bytes(format, MipLevelSize(width, level), MipLevelSize(height, level), MipLevelSize(depth, level));
  }
  return total * faces;
}

eTextureStore::~eTextureStore() {
  surfaces_.clear();
  volumes_.clear();
  storage_.reset();
  if (pool == POOL_DEFAULT) device->RefundDefault(bytes_);
  residency_.Leave(*device);
  device->Untrack(owner_);
  device->Drop();
}

void eTextureStore::Attach(eCoreObject* owner) {
  owner_ = owner;
  device->Track(owner, pool);
}

eImage* eTextureStore::Level(uint32_t face, uint32_t level) {
  if (face >= faces_ || level >= levels_) return nullptr;
  return images_[static_cast<size_t>(face) * levels_ + level].get();
}

eImageRef eTextureStore::Ref(uint32_t face, uint32_t level) {
  return {storage_.get(), face, level, Level(face, level)};
}

bool eTextureStore::LevelsHeld() const {
  for (const auto& surface : surfaces_) {
    if (surface && surface->LevelRefs() > 0) return true;
  }
  for (const auto& volume : volumes_) {
    if (volume && volume->LevelRefs() > 0) return true;
  }
  return false;
}

eCoreSurface* eTextureStore::Surface(uint32_t face, uint32_t level) {
  if (face >= faces_ || level >= levels_ || kind_ == eStorageKind::Volume) return nullptr;
  std::unique_ptr<eCoreSurface>& slot = surfaces_[static_cast<size_t>(face) * levels_ + level];
  if (!slot) slot = std::make_unique<eCoreSurface>(device, owner_, this, face, level);
  return slot.get();
}

eCoreVolume* eTextureStore::Volume(uint32_t level) {
  if (level >= levels_ || kind_ != eStorageKind::Volume) return nullptr;
  std::unique_ptr<eCoreVolume>& slot = volumes_[level];
  if (!slot) slot = std::make_unique<eCoreVolume>(device, owner_, this, level);
  return slot.get();
}

eSurfaceDesc eTextureStore::Desc(uint32_t level) const {
  const eImage& image = *images_[level];
  eSurfaceDesc desc;
  desc.format = image.format;
  desc.type = RTYPE_SURFACE;
  desc.usage = usage;
  desc.pool = pool;
  desc.width = image.width;
  desc.height = image.height;
  return desc;
}

eResult eTextureStore::Lock(uint32_t face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) {
  eImage* image = Level(face, level);
  if (!image || kind_ == eStorageKind::Volume) return ERR_INVALIDCALL;
  if (eResult allowed = CheckLockable(pool, usage, image->format); Failed(allowed)) return allowed;
  return LockImage(*image, locked, rect, flags);
}

eResult eTextureStore::LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) {
  eImage* image = Level(0, level);
  if (!image || kind_ != eStorageKind::Volume) return ERR_INVALIDCALL;
  if (eResult allowed = CheckLockable(pool, usage, image->format); Failed(allowed)) return allowed;
  return LockImageBox(*image, locked, box, flags);
}

eResult eTextureStore::Unlock(uint32_t face, uint32_t level) {
  eImage* image = Level(face, level);
  if (!image || !image->locked) return ERR_INVALIDCALL;
  const bool wrote = !image->lockedReadOnly;
  image->locked = false;
  if (wrote) Sent(face, level, image->lockedBox);
  return OK;
}

void eTextureStore::Sent(uint32_t face, uint32_t level, const eBox& box) {
  if (storage_) device->Gpu().Upload(Ref(face, level), box);
}

void eTextureStore::MakeResident() {
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

eCoreTexture::eCoreTexture(eCoreDevice* device, const eStorageSpec& spec, ePool pool,
                           std::unique_ptr<eGpuStorage> storage)
    : store(device, spec, pool, 1, std::move(storage)) {
  store.Attach(this);
}

eResult eCoreTexture::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eCoreTexture::PreLoad() {
  store.device->Enter("PreLoad", {PointerWord(this)});
  store.MakeResident();
}

eResult eCoreTexture::GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  desc = store.Desc(level);
  return OK;
}

eResult eCoreTexture::GetSurfaceLevel(uint32_t level, tRef<eSurface9>& surface) {
  eCoreSurface* found = store.Surface(0, level);
  if (!found) return ERR_INVALIDCALL;
  surface = tRef<eSurface9>(found);
  return OK;
}

eResult eCoreTexture::LockRect(uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) {
  if (eResult injected = store.device->Enter("LockRect", {PointerWord(this), level, flags}); Failed(injected)) {
    return injected;
  }
  return store.device->Leave(store.Lock(0, level, locked, rect, flags));
}

eResult eCoreTexture::UnlockRect(uint32_t level) {
  store.device->Enter("UnlockRect", {PointerWord(this), level});
  return store.device->Leave(store.Unlock(0, level));
}

eCoreCubeTexture::eCoreCubeTexture(eCoreDevice* device, const eStorageSpec& spec, ePool pool,
                                   std::unique_ptr<eGpuStorage> storage)
    : store(device, spec, pool, 6, std::move(storage)) {
  store.Attach(this);
}

eResult eCoreCubeTexture::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eCoreCubeTexture::PreLoad() {
  store.device->Enter("PreLoad", {PointerWord(this)});
  store.MakeResident();
}

eResult eCoreCubeTexture::GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  desc = store.Desc(level);
  return OK;
}

eResult eCoreCubeTexture::GetCubeMapSurface(eCubeFace face, uint32_t level, tRef<eSurface9>& surface) {
  eCoreSurface* found = store.Surface(face, level);
  if (!found) return ERR_INVALIDCALL;
  surface = tRef<eSurface9>(found);
  return OK;
}

eResult eCoreCubeTexture::LockRect(eCubeFace face, uint32_t level, eLockedRect& locked, const eRect* rect,
                                   uint32_t flags) {
  if (eResult injected = store.device->Enter("LockRect", {PointerWord(this), face, level, flags}); Failed(injected)) {
    return injected;
  }
  return store.device->Leave(store.Lock(face, level, locked, rect, flags));
}

eResult eCoreCubeTexture::UnlockRect(eCubeFace face, uint32_t level) {
  store.device->Enter("UnlockRect", {PointerWord(this), face, level});
  return store.device->Leave(store.Unlock(face, level));
}

eCoreVolumeTexture::eCoreVolumeTexture(eCoreDevice* device, const eStorageSpec& spec, ePool pool,
                                       std::unique_ptr<eGpuStorage> storage)
    : store(device, spec, pool, 1, std::move(storage)) {
  store.Attach(this);
}

eResult eCoreVolumeTexture::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eCoreVolumeTexture::PreLoad() {
  store.device->Enter("PreLoad", {PointerWord(this)});
  store.MakeResident();
}

eResult eCoreVolumeTexture::GetLevelDesc(uint32_t level, eVolumeDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  const eImage& image = *const_cast<eTextureStore&>(store).Level(0, level);
  desc.format = image.format;
  desc.type = RTYPE_VOLUME;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.width = image.width;
  desc.height = image.height;
  desc.depth = image.depth;
  return OK;
}

eResult eCoreVolumeTexture::GetVolumeLevel(uint32_t level, tRef<eVolume9>& volume) {
  eCoreVolume* found = store.Volume(level);
  if (!found) return ERR_INVALIDCALL;
  volume = tRef<eVolume9>(found);
  return OK;
}

eResult eCoreVolumeTexture::LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) {
  eCoreVolume* volume = store.Volume(level);
  if (!volume) return ERR_INVALIDCALL;
  return volume->LockBox(locked, box, flags);
}

eResult eCoreVolumeTexture::UnlockBox(uint32_t level) {
  eCoreVolume* volume = store.Volume(level);
  if (!volume) return ERR_INVALIDCALL;
  return volume->UnlockBox();
}

eTextureStore* TextureStoreOf(eBaseTexture9* texture) {
  if (auto* flat = dynamic_cast<eCoreTexture*>(texture)) return &flat->store;
  if (auto* cube = dynamic_cast<eCoreCubeTexture*>(texture)) return &cube->store;
  if (auto* volume = dynamic_cast<eCoreVolumeTexture*>(texture)) return &volume->store;
  return nullptr;
}

// --- Buffers --------------------------------------------------------------------------------

eBufferStore::eBufferStore(eCoreDevice* owner, uint32_t length, uint32_t bufferUsage, ePool bufferPool, bool index)
    : device(owner), usage(bufferUsage), pool(bufferPool), bytes_(length, 0) {
  if (pool != POOL_SYSTEMMEM) gpu_ = device->Gpu().MakeBuffer(length, index, (usage & USAGE_DYNAMIC) != 0);
  device->Hold();
  residency_.bytes = length;
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

eBufferStore::~eBufferStore() {
  gpu_.reset();
  if (pool == POOL_DEFAULT) device->RefundDefault(bytes_.size());
  residency_.Leave(*device);
  device->Untrack(owner_);
  device->Drop();
}

eResult eBufferStore::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  if (offset > bytes_.size() || (size != 0 && static_cast<uint64_t>(offset) + size > bytes_.size())) {
    return ERR_INVALIDCALL;
  }
  // Buffers may be locked again while locked (each lock needs its unlock).
  ++locks_;
  const uint32_t end = size == 0 ? static_cast<uint32_t>(bytes_.size()) : offset + size;
  if (!(flags & LOCK_READONLY)) {
    dirtyBegin_ = std::min(dirtyBegin_, offset);
    dirtyEnd_ = std::max(dirtyEnd_, end);
    // A discarding lock of a dynamic buffer says its old contents are done
    // with: the GPU may hand the draws in flight their own copy.
    if ((flags & LOCK_DISCARD) && (usage & USAGE_DYNAMIC)) discard_ = true;
    if (!(flags & LOCK_NOOVERWRITE)) overwrite_ = true;
  }
  data = bytes_.data() + offset;
  return OK;
}

eResult eBufferStore::Unlock() {
  if (locks_ == 0) return ERR_INVALIDCALL;
  if (--locks_ > 0) return OK;
  if (gpu_ && dirtyEnd_ > dirtyBegin_) {
    if (discard_) {
      device->Gpu().WriteBuffer(*gpu_, 0, static_cast<uint32_t>(bytes_.size()), bytes_.data(), eBufferWrite::Orphan);
    } else {
      // Locks of a dynamic buffer that all promised not to overwrite what
      // draws already given read need not wait for those draws.
      const eBufferWrite write =
          !overwrite_ && (usage & USAGE_DYNAMIC) ? eBufferWrite::Unsynchronized : eBufferWrite::Ordered;
      device->Gpu().WriteBuffer(*gpu_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, bytes_.data() + dirtyBegin_, write);
    }
  }
  dirtyBegin_ = UINT32_MAX;
  dirtyEnd_ = 0;
  discard_ = false;
  overwrite_ = false;
  return OK;
}

void eBufferStore::Attach(eCoreObject* owner) {
  owner_ = owner;
  device->Track(owner, pool);
}

void eBufferStore::MakeResident() {
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

eCoreVertexBuffer::eCoreVertexBuffer(eCoreDevice* device, uint32_t length, uint32_t usage, uint32_t vertexFormat,
                                     ePool pool)
    : store(device, length, usage, pool, false), fvf(vertexFormat) {
  store.Attach(this);
}

eResult eCoreVertexBuffer::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eCoreVertexBuffer::PreLoad() {
  store.device->Enter("PreLoad", {PointerWord(this)});
  store.MakeResident();
}

eResult eCoreVertexBuffer::GetDesc(eVertexBufferDesc& desc) const {
  desc.format = FMT_UNKNOWN;
  desc.type = RTYPE_VERTEXBUFFER;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.size = store.Bytes();
  desc.fvf = fvf;
  return OK;
}

eResult eCoreVertexBuffer::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  if (eResult injected = store.device->Enter("Lock", {PointerWord(this), offset, size, flags}); Failed(injected)) {
    return injected;
  }
  return store.device->Leave(store.Lock(offset, size, data, flags));
}

eResult eCoreVertexBuffer::Unlock() {
  store.device->Enter("Unlock", {PointerWord(this)});
  return store.device->Leave(store.Unlock());
}

eCoreIndexBuffer::eCoreIndexBuffer(eCoreDevice* device, uint32_t length, uint32_t usage, eFormat indexFormat,
                                   ePool pool)
    : store(device, length, usage, pool, true), format(indexFormat) {
  store.Attach(this);
}

eResult eCoreIndexBuffer::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eCoreIndexBuffer::PreLoad() {
  store.device->Enter("PreLoad", {PointerWord(this)});
  store.MakeResident();
}

eResult eCoreIndexBuffer::GetDesc(eIndexBufferDesc& desc) const {
  desc.format = format;
  desc.type = RTYPE_INDEXBUFFER;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.size = store.Bytes();
  return OK;
}

eResult eCoreIndexBuffer::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  if (eResult injected = store.device->Enter("Lock", {PointerWord(this), offset, size, flags}); Failed(injected)) {
    return injected;
  }
  return store.device->Leave(store.Lock(offset, size, data, flags));
}

eResult eCoreIndexBuffer::Unlock() {
  store.device->Enter("Unlock", {PointerWord(this)});
  return store.device->Leave(store.Unlock());
}

// --- Shaders, declarations, queries ------------------------------------------------------------

template <class I>
tCoreShader<I>::tCoreShader(eCoreDevice* device, const uint32_t* tokens, size_t count, std::unique_ptr<eGpuStage> stage)
    : device_(device), function_(tokens, tokens + count), stage_(std::move(stage)) {
  device_->Hold();
  device_->Track(this, POOL_MANAGED);
}

template <class I>
tCoreShader<I>::~tCoreShader() {
  stage_.reset();
  device_->Untrack(this);
  device_->Drop();
}

template <class I>
eResult tCoreShader<I>::GetFunction(void* data, uint32_t& size) const {
  return CopyShaderFunction(function_, data, size);
}

template class tCoreShader<eVertexShader9>;
template class tCoreShader<ePixelShader9>;

eCoreDeclaration::eCoreDeclaration(eCoreDevice* device, std::vector<eVertexElement> list)
    : elements(std::move(list)), device_(device) {
  device_->Hold();
  device_->Track(this, POOL_MANAGED);
}

eCoreDeclaration::~eCoreDeclaration() {
  device_->Untrack(this);
  device_->Drop();
}

eResult eCoreDeclaration::GetDeclaration(eVertexElement* out, uint32_t& count) const {
  if (out) {
    if (count < elements.size()) return ERR_INVALIDCALL;
    std::copy(elements.begin(), elements.end(), out);
  }
  count = static_cast<uint32_t>(elements.size());
  return OK;
}

eCoreQuery::eCoreQuery(eCoreDevice* device, eQueryType type, std::unique_ptr<eGpuQuery> query)
    : device_(device), type_(type), query_(std::move(query)) {
  device_->Hold();
  // Queries are default-pool objects: a reset needs them released.
  device_->Track(this, POOL_DEFAULT);
}

eCoreQuery::~eCoreQuery() {
  query_.reset();
  device_->Untrack(this);
  device_->Drop();
}

eResult eCoreQuery::Issue(uint32_t flags) {
  if (eResult injected = device_->Enter("Issue", {PointerWord(this), flags}); Failed(injected)) return injected;
  if ((flags & ISSUE_BEGIN) && type_ == QUERYTYPE_EVENT) return device_->Leave(ERR_INVALIDCALL);
  if (flags & ISSUE_BEGIN) {
    device_->Gpu().Issue(*query_, true);
    begun_ = true;
    issued_ = false;
  }
  if (flags & ISSUE_END) {
    device_->Gpu().Issue(*query_, false);
    begun_ = false;
    issued_ = true;
  }
  return device_->Leave(OK);
}

eResult eCoreQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  if (eResult injected = device_->Enter("GetData", {PointerWord(this), size, flags}); Failed(injected)) return injected;
  if (device_->IsLost()) return device_->Leave(ERR_DEVICELOST);
  if (data && size < GetDataSize()) return device_->Leave(ERR_INVALIDCALL);
  if (begun_) return device_->Leave(ERR_INVALIDCALL);
  uint32_t answer = 1;
  if (issued_) {
    if (!device_->Gpu().Poll(*query_, (flags & GETDATA_FLUSH) != 0, answer)) return device_->Leave(S_FALSE);
  } else if (type_ == QUERYTYPE_OCCLUSION) {
    // An occlusion query never ended has counted nothing to give.
    return device_->Leave(ERR_INVALIDCALL);
  }
  if (data) std::memcpy(data, &answer, sizeof answer);
  return device_->Leave(OK);
}

}  // namespace D3D9
