/*
 * Implements the lifetimes, memory accounting and lock rules of the back end's resources. Textures
 * and buffers leave their work to a store, which holds the device, charges managed memory and,
 * when it goes, refunds what is owed; the smaller objects hold the device themselves. Texture
 * levels are made on demand, share the texture's images, and pass their references on to the
 * texture. Lock calls enter the device's log first, and a failure injected there ends the call
 * before any state changes. An object that holds the device untracks itself before it drops the
 * device, since that drop may be the device's last.
 */
#include "platform/d3d9/recording_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/recording_device.h"
#include "platform/d3d9/shader_tokens.h"

namespace D3D9 {

// --- Counting ---------------------------------------------------------------------

void eRecordedBase::Drop() {
  // The test keeps a surplus Drop from wrapping the unsigned count, which would leave the object
  // with a huge count and never let it go.
  if (held_ > 0) --held_;
  if (held_ == 0 && callers_ == 0) delete this;
}

uint32_t eRecordedBase::ReleaseCaller() {
  if (callers_ == 0) return 0;  // a release too many: the platform ignores it too
  // The count is copied before the delete, because callers_ can't be read once the object is gone.
  const uint32_t left = --callers_;
  if (left == 0 && held_ == 0) delete this;
  return left;
}

// Levels are looked for first because their own held_ count must stay unused: a Hold and Drop on a
// level itself would bring both its counts to 0 and delete an object that the store's unique_ptr
// owns. A surface without a container falls through to the last cast, and a null object gives
// null.
eRecordedBase* RecordedOf(eObject9* object) {
  if (auto* surface = dynamic_cast<eRecordingSurface*>(object); surface && surface->Container()) {
    return surface->Container();
  }
  if (auto* volume = dynamic_cast<eRecordingVolume*>(object); volume && volume->Container()) return volume->Container();
  return dynamic_cast<eRecordedBase*>(object);
}

// The epoch stands for "resident since this eviction count". Charged at count 3, a resource costs
// nothing more while the count stays 3; once an eviction makes it 4, the epochs differ and the
// next call charges it again. This way an eviction needn't visit each resource.
void eResidency::Make(eRecordingDevice& device) {
  if (epoch == device.EvictionCount()) return;
  epoch = device.EvictionCount();
  device.ChargeResident(bytes);
}

void eResidency::Leave(eRecordingDevice& device) {
  // Bytes are given back only if no eviction came since they were charged. A resource that was
  // never resident still has UINT64_MAX here, so nothing is refunded for it.
  if (epoch == device.EvictionCount()) device.RefundResident(bytes);
  epoch = UINT64_MAX;
}

// Slots nobody has asked for are null and are skipped. The textures' HeldByCaller needs this,
// since a caller may have released the texture itself and still hold one of its levels.
bool eTextureStore::LevelsHeld() const {
  for (const auto& surface : surfaces) {
    if (surface && surface->LevelRefs() > 0) return true;
  }
  for (const auto& volume : volumes) {
    if (volume && volume->LevelRefs() > 0) return true;
  }
  return false;
}

// --- Images ---------------------------------------------------------------------------

void eImage::Allocate(eFormat imageFormat, uint32_t imageWidth, uint32_t imageHeight, uint32_t imageDepth) {
  format = imageFormat;
  width = imageWidth;
  height = imageHeight;
  depth = imageDepth;
  const uint32_t row = RowBytes(format, width);
  // Rows of uncompressed images are padded to 16 bytes, so that callers that
  // take the pitch for the width are caught by their first test.
  pitch = GetFormatLayout(format).Compressed() ? row : (row + 15) & ~15u;
  slicePitch = pitch * RowCount(format, height);
  // Dropping the old bytes makes the next Data() see a size mismatch and allocate zeroed memory
  // for the new dimensions.
  bytes_.clear();
}

uint8_t* eImage::Data() {
  // Allocates on the first access only. Later calls find the size right and keep the contents, so
  // addresses handed out by At stay good until the next Allocate.
  if (bytes_.size() != Size()) bytes_.assign(Size(), 0);
  return bytes_.data();
}

uint8_t* eImage::At(uint32_t x, uint32_t y, uint32_t z) {
  const eFormatLayout layout = GetFormatLayout(format);
  size_t offset = static_cast<size_t>(z) * slicePitch;
  if (layout.Compressed()) {
    // Compressed formats are addressed by blocks of 4 by 4 pixels: pixel (5, 9) lies in block
    // column 1 of block row 2, so its offset is 2 * pitch + blockBytes. Pixels of one block share
    // one address.
    offset += static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * layout.blockBytes;
  } else {
    // The product is taken before the division by 8, so that the bits of all the pixels to the
    // left are summed before they are turned into bytes: x = 3 at 32 bits gives 12.
    offset += static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * layout.bitsPerPixel / 8;
  }
  return Data() + offset;
}

// The tests go from the strictest usage down. Render targets are refused in every pool, depth
// buffers depend on their format alone, and only then does the pool count: default-pool resources
// need USAGE_DYNAMIC, those of other pools pass.
eResult CheckLockable(ePool pool, uint32_t usage, eFormat format) {
  if (usage & USAGE_RENDERTARGET) return ERR_INVALIDCALL;
  if (usage & USAGE_DEPTHSTENCIL) {
    return format == FMT_D16_LOCKABLE || format == FMT_D32F_LOCKABLE ? OK : ERR_INVALIDCALL;
  }
  if (pool == POOL_DEFAULT && !(usage & USAGE_DYNAMIC)) return ERR_INVALIDCALL;
  return OK;
}

namespace {

// An image takes one lock at a time, whichever interface asks for it, because the flag lives in
// the image that a texture and its level surface share. A refused lock leaves both the flag and
// the output untouched.
eResult LockImage(eImage& image, eLockedRect& locked, const eRect* rect) {
  if (image.locked) return ERR_INVALIDCALL;
  uint32_t left = 0, top = 0;
  if (rect) {
    // Right and bottom are exclusive, so an empty rectangle is refused while one that ends exactly
    // at the image's width passes. The sign tests come first, and with them the casts to unsigned
    // can't turn a negative edge into a large one.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<uint32_t>(rect->right) > image.width || static_cast<uint32_t>(rect->bottom) > image.height) {
      return ERR_INVALIDCALL;
    }
    left = static_cast<uint32_t>(rect->left);
    top = static_cast<uint32_t>(rect->top);
  }
  image.locked = true;
  locked.pitch = static_cast<int32_t>(image.pitch);
  // The pitch stays that of the whole image even for a partial lock; only the start address moves,
  // to the rectangle's top left corner.
  locked.bits = image.At(left, top);
  return OK;
}

eResult UnlockImage(eImage& image) {
  if (!image.locked) return ERR_INVALIDCALL;
  image.locked = false;
  return OK;
}


}  // namespace

// --- Surfaces and volumes ---------------------------------------------------------------

eRecordingSurface::eRecordingSurface(eRecordingDevice* device, eRecordedBase* container, eImage* image, ePool pool,
                                     uint32_t usage, eMultiSampleType multiSample, uint32_t quality, bool lockable)
    : device_(device),
      container_(container),
      image_(image),
      pool_(pool),
      usage_(usage),
      multiSample_(multiSample),
      quality_(quality),
      lockable_(lockable) {
  // A level neither holds the device nor is tracked: its texture's store does both, and the level
  // can't outlive the texture.
  if (!container_) {
    device_->Hold();
    device_->Track(this, pool_);
  }
}

// The surface comes back with both counts at 0, so whoever receives it has to take a reference,
// through AddRef or Hold; it is deleted when the last one is given up.
eRecordingSurface* eRecordingSurface::Make(eRecordingDevice* device, eFormat format, uint32_t width, uint32_t height,
                                           ePool pool, uint32_t usage, eMultiSampleType multiSample, uint32_t quality,
                                           bool lockable, uint64_t charged) {
  auto image = std::make_unique<eImage>();
  image->Allocate(format, width, height);
  auto* surface = new eRecordingSurface(device, nullptr, image.get(), pool, usage, multiSample, quality, lockable);
  // Moving the unique_ptr doesn't move the image, so the raw pointer given to the constructor
  // stays valid.
  surface->ownImage = std::move(image);
  surface->charged_ = charged;
  return surface;
}

eRecordingSurface::~eRecordingSurface() {
  // Mirrors the constructor: a level took nothing from the device and gives nothing back. Drop
  // comes last because it may delete the device that the two calls before it use.
  if (!container_) {
    device_->RefundDefault(charged_);
    device_->Untrack(this);
    device_->Drop();
  }
}

uint32_t eRecordingSurface::AddRef() {
  if (!container_) return tRecorded::AddRef();
  // A level lives as long as its texture: holding the level holds the texture.
  container_->Hold();
  return ++levelRefs_;
}

uint32_t eRecordingSurface::Release() {
  if (!container_) return tRecorded::Release();
  // Without this test a surplus release would wrap levelRefs_ and also drop a hold on the texture
  // that belongs to someone else.
  if (levelRefs_ == 0) return 0;
  const uint32_t left = --levelRefs_;
  container_->Drop();  // may delete the texture, and this surface with it
  return left;
}

eResult eRecordingSurface::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(device_);
  return OK;
}

void eRecordingSurface::PreLoad() { device_->Log().Enter("PreLoad", {reinterpret_cast<uintptr_t>(this)}); }

eResult eRecordingSurface::GetDesc(eSurfaceDesc& desc) const {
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

eResult eRecordingSurface::LockRect(eLockedRect& locked, const eRect* rect, uint32_t flags) {
  eCallLog& log = device_->Log();
  if (eResult injected = log.Enter("LockRect", {reinterpret_cast<uintptr_t>(this), flags}); Failed(injected)) {
    return injected;
  }
  eResult allowed = OK;
  // Three cases: a level follows the rules of its texture's pool and usage, a render target or
  // depth surface of its own follows the flag it was created with, and any other surface of its
  // own can be locked.
  if (container_) {
    allowed = CheckLockable(pool_, usage_, image_->format);
  } else if (usage_ & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) {
    allowed = lockable_ ? OK : ERR_INVALIDCALL;
  }
  if (Failed(allowed)) return log.Leave(allowed);
  return log.Leave(LockImage(*image_, locked, rect));
}

eResult eRecordingSurface::UnlockRect() {
  device_->Log().Enter("UnlockRect", {reinterpret_cast<uintptr_t>(this)});
  return device_->Log().Leave(UnlockImage(*image_));
}

eRecordingVolume::eRecordingVolume(eRecordingDevice* device, eRecordedBase* container, eImage* image, ePool pool,
                                   uint32_t usage)
    : device_(device), container_(container), image_(image), pool_(pool), usage_(usage) {}

// Works as for a surface level, but without a test for the container: a volume exists only as a
// level of a volume texture, so container_ must not be null.
uint32_t eRecordingVolume::AddRef() {
  container_->Hold();
  return ++levelRefs_;
}

uint32_t eRecordingVolume::Release() {
  if (levelRefs_ == 0) return 0;
  // The count is kept in a local because the Drop that follows may delete the texture and this
  // volume with it.
  const uint32_t left = --levelRefs_;
  container_->Drop();
  return left;
}

eResult eRecordingVolume::GetDesc(eVolumeDesc& desc) const {
  desc.format = image_->format;
  desc.type = RTYPE_VOLUME;
  desc.usage = usage_;
  desc.pool = pool_;
  desc.width = image_->width;
  desc.height = image_->height;
  desc.depth = image_->depth;
  return OK;
}

eResult eRecordingVolume::LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) {
  eCallLog& log = device_->Log();
  if (eResult injected = log.Enter("LockBox", {reinterpret_cast<uintptr_t>(this), flags}); Failed(injected)) {
    return injected;
  }
  // An image already locked is refused here, as LockImage does for rectangles; the flag is the
  // same one, so UnlockImage serves both.
  if (Failed(CheckLockable(pool_, usage_, image_->format)) || image_->locked) return log.Leave(ERR_INVALIDCALL);
  uint32_t left = 0, top = 0, front = 0;
  if (box) {
    // The far edges are exclusive: in a volume 8 slices deep, front 2 and back 8 is accepted, back
    // 9 is not.
    if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front || box->right > image_->width ||
        box->bottom > image_->height || box->back > image_->depth) {
      return log.Leave(ERR_INVALIDCALL);
    }
    left = box->left;
    top = box->top;
    front = box->front;
  }
  image_->locked = true;
  locked.rowPitch = static_cast<int32_t>(image_->pitch);
  locked.slicePitch = static_cast<int32_t>(image_->slicePitch);
  // Starts at the box's near corner, so a front of 2 skips two whole slices. A null box starts at
  // the first byte.
  locked.bits = image_->At(left, top, front);
  return log.Leave(OK);
}

eResult eRecordingVolume::UnlockBox() {
  device_->Log().Enter("UnlockBox", {reinterpret_cast<uintptr_t>(this)});
  return device_->Log().Leave(UnlockImage(*image_));
}

// --- Textures ----------------------------------------------------------------------------

eTextureStore::eTextureStore(eRecordingDevice* owner, ePool texturePool, uint32_t textureUsage, uint32_t faces,
                             uint32_t levels, eFormat format, uint32_t width, uint32_t height, uint32_t depth)
    : device(owner), pool(texturePool), usage(textureUsage), faces_(faces), levels_(levels) {
  images_.reserve(static_cast<size_t>(faces) * levels);
  // Images are laid out face by face, each with all its levels, and Level computes its index from
  // this order.
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < levels; ++level) {
      auto image = std::make_unique<eImage>();
      image->Allocate(format, MipLevelSize(width, level), MipLevelSize(height, level), MipLevelSize(depth, level));
      bytes_ += image->Size();
      images_.push_back(std::move(image));
    }
  }
  // One empty slot per image, under the same index. A texture fills only the vector that fits its
  // kind, when a level is first asked for.
  surfaces.resize(images_.size());
  volumes.resize(images_.size());
  device->Hold();
  residency_.bytes = bytes_;
  // Only managed textures are charged here. For the default pool, whoever creates the texture must
  // have charged the same bytes already, since the destructor refunds them.
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

// Gives the figure that bytes_ will have without creating a texture, so the memory can be checked
// or charged beforehand. One face is summed and multiplied by the number of faces, as all faces
// have equal levels.
uint64_t eTextureStore::Size(eFormat format, uint32_t faces, uint32_t levels, uint32_t width, uint32_t height,
                             uint32_t depth) {
  uint64_t total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint32_t row = RowBytes(format, MipLevelSize(width, level));
    const uint32_t pitch = GetFormatLayout(format).Compressed() ? row : (row + 15) & ~15u;
    total += static_cast<uint64_t>(pitch) * RowCount(format, MipLevelSize(height, level)) * MipLevelSize(depth, level);
  }
  return total * faces;
}

eTextureStore::~eTextureStore() {
  // The levels point into images_, which is declared after them and would otherwise be destroyed
  // first.
  surfaces.clear();
  volumes.clear();
  if (pool == POOL_DEFAULT) device->RefundDefault(bytes_);
  // Does nothing for a texture that isn't managed, because its epoch was never set; the
  // default-pool refund above and this one therefore never both apply.
  residency_.Leave(*device);
  device->Untrack(owner_);
  device->Drop();
}

// Kept apart from the constructor because the store is a member of its owner: the owner passes
// itself in from its constructor's body, when its bases and the store are complete. The destructor
// untracks the same pointer.
void eTextureStore::Attach(eRecordedBase* owner) {
  owner_ = owner;
  device->Track(owner, pool);
}

eImage* eTextureStore::Level(uint32_t face, uint32_t level) {
  if (face >= faces_ || level >= levels_) return nullptr;
  // With 4 levels per face, face 2 at level 1 is image 2 * 4 + 1 = 9. The range check above
  // matters for each part, as a level of 4 on face 0 would otherwise land on face 1.
  return images_[static_cast<size_t>(face) * levels_ + level].get();
}

// Reads face 0, which stands for the other faces because they are the same size. The level isn't
// checked, so callers must compare it with Levels() first.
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

eResult eTextureStore::Lock(uint32_t face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t) {
  eImage* image = Level(face, level);
  if (!image) return ERR_INVALIDCALL;
  // The flags play no part in the decision; the texture's LockRect has already logged them.
  if (eResult allowed = CheckLockable(pool, usage, image->format); Failed(allowed)) return allowed;
  return LockImage(*image, locked, rect);
}

eResult eTextureStore::Unlock(uint32_t face, uint32_t level) {
  eImage* image = Level(face, level);
  return image ? UnlockImage(*image) : ERR_INVALIDCALL;
}

// After an eviction this charges the bytes again; while the texture is still resident it costs
// nothing.
void eTextureStore::MakeResident() {
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

eRecordingTexture::eRecordingTexture(eRecordingDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, eFormat format, ePool pool)
    : store(device, pool, usage, 1, levels, format, width, height, 1) {
  store.Attach(this);
}

eResult eRecordingTexture::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eRecordingTexture::PreLoad() {
  store.device->Log().Enter("PreLoad", {reinterpret_cast<uintptr_t>(this)});
  store.MakeResident();
}

eResult eRecordingTexture::GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  desc = store.Desc(level);
  return OK;
}

eResult eRecordingTexture::GetSurfaceLevel(uint32_t level, tRef<eSurface9>& surface) {
  eImage* image = store.Level(0, level);
  if (!image) return ERR_INVALIDCALL;
  // The slot keeps the surface after the caller releases it, so asking again for the same level
  // gives the same object. It is indexed by level alone because the texture has one face.
  std::unique_ptr<eRecordingSurface>& slot = store.surfaces[level];
  if (!slot) {
    slot = std::make_unique<eRecordingSurface>(store.device, this, image, store.pool, store.usage, MULTISAMPLE_NONE, 0,
                                               false);
  }
  surface = tRef<eSurface9>(slot.get());
  return OK;
}

eResult eRecordingTexture::LockRect(uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) {
  eCallLog& log = store.device->Log();
  if (eResult injected = log.Enter("LockRect", {reinterpret_cast<uintptr_t>(this), level, flags}); Failed(injected)) {
    return injected;
  }
  return log.Leave(store.Lock(0, level, locked, rect, flags));
}

eResult eRecordingTexture::UnlockRect(uint32_t level) {
  store.device->Log().Enter("UnlockRect", {reinterpret_cast<uintptr_t>(this), level});
  return store.device->Log().Leave(store.Unlock(0, level));
}

eRecordingCubeTexture::eRecordingCubeTexture(eRecordingDevice* device, uint32_t edge, uint32_t levels, uint32_t usage,
                                             eFormat format, ePool pool)
    : store(device, pool, usage, 6, levels, format, edge, edge, 1) {
  store.Attach(this);
}

eResult eRecordingCubeTexture::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eRecordingCubeTexture::PreLoad() {
  store.device->Log().Enter("PreLoad", {reinterpret_cast<uintptr_t>(this)});
  store.MakeResident();
}

eResult eRecordingCubeTexture::GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  desc = store.Desc(level);
  return OK;
}

eResult eRecordingCubeTexture::GetCubeMapSurface(eCubeFace face, uint32_t level, tRef<eSurface9>& surface) {
  eImage* image = store.Level(face, level);
  if (!image) return ERR_INVALIDCALL;
  // The same face-major index as in Level, whose range check has to pass before the slot may be
  // touched.
  std::unique_ptr<eRecordingSurface>& slot = store.surfaces[static_cast<size_t>(face) * store.Levels() + level];
  if (!slot) {
    slot = std::make_unique<eRecordingSurface>(store.device, this, image, store.pool, store.usage, MULTISAMPLE_NONE, 0,
                                               false);
  }
  surface = tRef<eSurface9>(slot.get());
  return OK;
}

eResult eRecordingCubeTexture::LockRect(eCubeFace face, uint32_t level, eLockedRect& locked, const eRect* rect,
                                        uint32_t flags) {
  eCallLog& log = store.device->Log();
  if (eResult injected = log.Enter("LockRect", {reinterpret_cast<uintptr_t>(this), face, level, flags});
      Failed(injected)) {
    return injected;
  }
  return log.Leave(store.Lock(face, level, locked, rect, flags));
}

eResult eRecordingCubeTexture::UnlockRect(eCubeFace face, uint32_t level) {
  store.device->Log().Enter("UnlockRect", {reinterpret_cast<uintptr_t>(this), face, level});
  return store.device->Log().Leave(store.Unlock(face, level));
}

eRecordingVolumeTexture::eRecordingVolumeTexture(eRecordingDevice* device, uint32_t width, uint32_t height,
                                                 uint32_t depth, uint32_t levels, uint32_t usage, eFormat format,
                                                 ePool pool)
    : store(device, pool, usage, 1, levels, format, width, height, depth) {
  store.Attach(this);
}

eResult eRecordingVolumeTexture::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eRecordingVolumeTexture::PreLoad() {
  store.device->Log().Enter("PreLoad", {reinterpret_cast<uintptr_t>(this)});
  store.MakeResident();
}

eResult eRecordingVolumeTexture::GetLevelDesc(uint32_t level, eVolumeDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  const eSurfaceDesc surface = store.Desc(level);
  desc.format = surface.format;
  desc.type = RTYPE_VOLUME;
  desc.usage = surface.usage;
  desc.pool = surface.pool;
  desc.width = surface.width;
  desc.height = surface.height;
  // eSurfaceDesc carries no depth, so it is derived from that of level 0. The const_cast is needed
  // only because Level isn't const; nothing is changed through it.
  desc.depth = MipLevelSize(const_cast<eTextureStore&>(store).Level(0, 0)->depth, level);
  return OK;
}

eResult eRecordingVolumeTexture::GetVolumeLevel(uint32_t level, tRef<eVolume9>& volume) {
  eImage* image = store.Level(0, level);
  if (!image) return ERR_INVALIDCALL;
  std::unique_ptr<eRecordingVolume>& slot = store.volumes[level];
  if (!slot) slot = std::make_unique<eRecordingVolume>(store.device, this, image, store.pool, store.usage);
  volume = tRef<eVolume9>(slot.get());
  return OK;
}

eResult eRecordingVolumeTexture::LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) {
  // The lock goes through the level's volume, which does the checks and the logging, so the log
  // shows the volume's address. The lock state sits in the shared image, hence it outlasts this
  // local reference and UnlockBox finds it again.
  tRef<eVolume9> volume;
  if (Failed(GetVolumeLevel(level, volume))) return ERR_INVALIDCALL;
  return volume->LockBox(locked, box, flags);
}

eResult eRecordingVolumeTexture::UnlockBox(uint32_t level) {
  tRef<eVolume9> volume;
  if (Failed(GetVolumeLevel(level, volume))) return ERR_INVALIDCALL;
  return volume->UnlockBox();
}

// --- Buffers --------------------------------------------------------------------------------

eBufferStore::eBufferStore(eRecordingDevice* owner, uint32_t length, uint32_t bufferUsage, ePool bufferPool)
    : device(owner), usage(bufferUsage), pool(bufferPool), bytes(length, 0) {
  device->Hold();
  residency_.bytes = length;
  // As with textures, only the managed pool is charged here; the default-pool charge is the
  // creator's, and the destructor refunds it.
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

eBufferStore::~eBufferStore() {
  if (pool == POOL_DEFAULT) device->RefundDefault(bytes.size());
  residency_.Leave(*device);
  device->Untrack(owner_);
  device->Drop();
}

eResult eBufferStore::Lock(const char* method, uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  eCallLog& log = device->Log();
  if (eResult injected = log.Enter(method, {reinterpret_cast<uintptr_t>(this), offset, size, flags});
      Failed(injected)) {
    return injected;
  }
  // In a buffer of 100 bytes, offset 60 with size 40 fits and size 41 doesn't. The sum is taken in
  // 64 bits, because offset 16 with size 0xFFFFFFF0 would wrap to 0 in 32 bits and pass. A size of
  // 0 sets no end, so only the offset is checked.
  if (offset > bytes.size() || (size != 0 && static_cast<uint64_t>(offset) + size > bytes.size())) {
    return log.Leave(ERR_INVALIDCALL);
  }
  // Buffers may be locked again while locked (each lock needs its unlock).
  ++locks;
  data = bytes.data() + offset;
  return log.Leave(OK);
}

eResult eBufferStore::Unlock(const char* method) {
  device->Log().Enter(method, {reinterpret_cast<uintptr_t>(this)});
  // An unlock without a matching lock is refused, which also keeps the count from wrapping below
  // 0.
  if (locks == 0) return device->Log().Leave(ERR_INVALIDCALL);
  --locks;
  return device->Log().Leave(OK);
}

void eBufferStore::Attach(eRecordedBase* owner) {
  owner_ = owner;
  device->Track(owner, pool);
}

void eBufferStore::MakeResident() {
  if (pool == POOL_MANAGED) residency_.Make(*device);
}

eRecordingVertexBuffer::eRecordingVertexBuffer(eRecordingDevice* device, uint32_t length, uint32_t usage,
                                               uint32_t vertexFormat, ePool pool)
    : store(device, length, usage, pool), fvf(vertexFormat) {
  store.Attach(this);
}

eResult eRecordingVertexBuffer::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eRecordingVertexBuffer::PreLoad() {
  store.device->Log().Enter("PreLoad", {reinterpret_cast<uintptr_t>(this)});
  store.MakeResident();
}

eResult eRecordingVertexBuffer::GetDesc(eVertexBufferDesc& desc) const {
  desc.format = FMT_UNKNOWN;
  desc.type = RTYPE_VERTEXBUFFER;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.size = static_cast<uint32_t>(store.bytes.size());
  desc.fvf = fvf;
  return OK;
}

eResult eRecordingVertexBuffer::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  // The store does the logging and is given the method's name, so vertex and index buffers share
  // one implementation.
  return store.Lock("Lock", offset, size, data, flags);
}

eResult eRecordingVertexBuffer::Unlock() { return store.Unlock("Unlock"); }

eRecordingIndexBuffer::eRecordingIndexBuffer(eRecordingDevice* device, uint32_t length, uint32_t usage,
                                             eFormat indexFormat, ePool pool)
    : store(device, length, usage, pool), format(indexFormat) {
  store.Attach(this);
}

eResult eRecordingIndexBuffer::GetDevice(tRef<eDevice9>& device) {
  device = tRef<eDevice9>(store.device);
  return OK;
}

void eRecordingIndexBuffer::PreLoad() {
  store.device->Log().Enter("PreLoad", {reinterpret_cast<uintptr_t>(this)});
  store.MakeResident();
}

eResult eRecordingIndexBuffer::GetDesc(eIndexBufferDesc& desc) const {
  desc.format = format;
  desc.type = RTYPE_INDEXBUFFER;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.size = static_cast<uint32_t>(store.bytes.size());
  return OK;
}

eResult eRecordingIndexBuffer::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
  return store.Lock("Lock", offset, size, data, flags);
}

eResult eRecordingIndexBuffer::Unlock() { return store.Unlock("Unlock"); }

// --- Shaders, declarations, queries ------------------------------------------------------------

eRecordingVertexShader::eRecordingVertexShader(eRecordingDevice* device, const uint32_t* tokens, size_t count)
    : function(tokens, tokens + count), device_(device) {
  device_->Hold();
  // Tracked under the managed pool, so that a shader a caller still holds isn't counted among the
  // default-pool objects that a reset needs released.
  device_->Track(this, POOL_MANAGED);
}

eRecordingVertexShader::~eRecordingVertexShader() {
  device_->Untrack(this);
  device_->Drop();
}

eResult eRecordingVertexShader::GetFunction(void* data, uint32_t& size) const {
  return CopyShaderFunction(function, data, size);
}

eRecordingPixelShader::eRecordingPixelShader(eRecordingDevice* device, const uint32_t* tokens, size_t count)
    : function(tokens, tokens + count), device_(device) {
  device_->Hold();
  device_->Track(this, POOL_MANAGED);
}

eRecordingPixelShader::~eRecordingPixelShader() {
  device_->Untrack(this);
  device_->Drop();
}

eResult eRecordingPixelShader::GetFunction(void* data, uint32_t& size) const {
  return CopyShaderFunction(function, data, size);
}

eRecordingDeclaration::eRecordingDeclaration(eRecordingDevice* device, std::vector<eVertexElement> list)
    : elements(std::move(list)), device_(device) {
  device_->Hold();
  device_->Track(this, POOL_MANAGED);
}

eRecordingDeclaration::~eRecordingDeclaration() {
  device_->Untrack(this);
  device_->Drop();
}

// A null `out` asks only for the number of elements. With four elements, a count of 3 is refused
// and left unchanged, and a count of 4 or more copies them all and comes back as 4.
eResult eRecordingDeclaration::GetDeclaration(eVertexElement* out, uint32_t& count) const {
  if (out) {
    if (count < elements.size()) return ERR_INVALIDCALL;
    std::copy(elements.begin(), elements.end(), out);
  }
  count = static_cast<uint32_t>(elements.size());
  return OK;
}

eRecordingQuery::eRecordingQuery(eRecordingDevice* device, eQueryType type) : device_(device), type_(type) {
  device_->Hold();
  // Queries are default-pool objects: a reset needs them released.
  device_->Track(this, POOL_DEFAULT);
}

eRecordingQuery::~eRecordingQuery() {
  device_->Untrack(this);
  device_->Drop();
}

eResult eRecordingQuery::Issue(uint32_t flags) {
  eCallLog& log = device_->Log();
  if (eResult injected = log.Enter("Issue", {reinterpret_cast<uintptr_t>(this), flags}); Failed(injected)) {
    return injected;
  }
  if (flags & ISSUE_BEGIN) {
    // Event queries have no beginning, only an end, so BEGIN is refused before any state changes,
    // even if END is set in the same call.
    if (type_ == QUERYTYPE_EVENT) return log.Leave(ERR_INVALIDCALL);
    begun_ = true;
  }
  // END is handled after BEGIN, so a call with both flags leaves the query ended. Each END
  // restarts the wait, even if an earlier result was never collected.
  if (flags & ISSUE_END) {
    begun_ = false;
    pendingPolls_ = device_->Script().queryLatency;
  }
  return log.Leave(OK);
}

eResult eRecordingQuery::GetData(void* data, uint32_t size, uint32_t flags) {
  eCallLog& log = device_->Log();
  if (eResult injected = log.Enter("GetData", {reinterpret_cast<uintptr_t>(this), size, flags}); Failed(injected)) {
    return injected;
  }
  // The order decides which error a caller sees, and each refusal comes before the countdown, so a
  // failed call uses up no poll.
  if (device_->IsLost()) return log.Leave(ERR_DEVICELOST);
  if (data && size < GetDataSize()) return log.Leave(ERR_INVALIDCALL);
  if (begun_) return log.Leave(ERR_INVALIDCALL);
  // With a queryLatency of 2, the first two polls return S_FALSE and the third delivers. Polls
  // with null data count as well.
  if (pendingPolls_ > 0) {
    --pendingPolls_;
    return log.Leave(S_FALSE);
  }
  if (data) {
    // An event reports 1, meaning it was reached; other types report the script's sample count.
    // The value is the 4 bytes that GetDataSize promises, and the size test above ensures they
    // fit.
    const uint32_t value = type_ == QUERYTYPE_EVENT ? 1u : device_->Script().occlusionSamples;
    std::memcpy(data, &value, sizeof value);
  }
  return log.Leave(OK);
}

}  // namespace D3D9
