/*
 * Acts as a Direct3D 9 device that logs calls, checks their arguments and keeps bindings and
 * states, with real pixel work for clears and copies but none for draws. The usual path of a
 * method is log_->Enter, which can hand back an injected failure that ends the call, then the
 * checks, the change of state, and Record with the result. The constructor builds the swap chain
 * and then the default states, and Reset repeats that pair once the caller has let go of
 * default-pool objects. state_ moves from Lost to NotReset to Operational through
 * TestCooperativeLevel and Reset.
 */
#include "platform/d3d9/recording_device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/default_states.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3d9/shader_tokens.h"

namespace D3D9 {
namespace {

// The log takes 64-bit words, so a pointer is noted by its address and what it points to is not
// read.
uint64_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Needed for the float depth format, whose stored word is the bit pattern of the float and not a
// scaled integer.
uint32_t Bits(float value) { return static_cast<uint32_t>(FloatBits(value)); }

// Gives null for a null pointer and for a surface of another class alike, so one null test in the
// caller covers both cases.
eRecordingSurface* AsSurface(eSurface9* surface) { return dynamic_cast<eRecordingSurface*>(surface); }

// The rectangle of an image a caller's rectangle stands for (null: all of
// it); false when it does not fit.
bool Resolve(const eImage& image, const eRect* rect, eRect& out) {
  if (!rect) {
    out = {0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
    return true;
  }
  out = *rect;
  // The rectangle is refused, not clipped, when it sticks out. left and top are tested against 0
  // first, so right and bottom are positive by the time they are cast to unsigned.
  return out.left >= 0 && out.top >= 0 && out.right > out.left && out.bottom > out.top &&
         static_cast<uint32_t>(out.right) <= image.width && static_cast<uint32_t>(out.bottom) <= image.height;
}

// The rectangle must already lie inside the image, as nothing is clipped here. The format needs a
// pixel codec, or WritePixel leaves the pixels as they were.
void FillColor(eImage& image, const eRect& rect, uint32_t color) {
  const uint32_t bytes = GetFormatLayout(image.format).bitsPerPixel / 8;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* row = image.At(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(y));
    for (int32_t x = rect.left; x < rect.right; ++x, row += bytes) WritePixel(image.format, row, color);
  }
}

// The flags pick which part of each pixel changes, and the format decides where that part sits.
// Like FillColor it expects a rectangle that has already been fitted to the image.
void FillDepth(eImage& image, const eRect& rect, uint32_t flags, float z, uint32_t stencil) {
  const eFormatLayout layout = GetFormatLayout(image.format);
  // Depth outside 0 to 1 would overflow the integer formats once scaled, so it is held to that
  // range before the loops.
  const double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* p = image.At(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(y));
    for (int32_t x = rect.left; x < rect.right; ++x, p += layout.bitsPerPixel / 8) {
      if (layout.bitsPerPixel == 16) {
        if (flags & CLEAR_ZBUFFER) {
          // Rounded to the nearest step: 0.5 gives 32767.5 + 0.5 = 32768, and 1.0 gives 65535, the
          // largest value that fits.
          const uint16_t depth = static_cast<uint16_t>(clamped * 65535.0 + 0.5);
          std::memcpy(p, &depth, 2);
        }
        continue;
      }
      uint32_t word = 0;
      // The old word is read first because a clear of depth alone must keep the stencil bits, and
      // the other way round.
      std::memcpy(&word, p, 4);
      if (image.format == FMT_D32 || image.format == FMT_D32F_LOCKABLE) {
        if (flags & CLEAR_ZBUFFER) {
          if (image.format == FMT_D32) {
            // Double holds 4294967295 exactly, which float does not, so a depth of 1.0 comes out
            // as 0xFFFFFFFF.
            word = static_cast<uint32_t>(clamped * 4294967295.0);
          } else {
            word = Bits(static_cast<float>(clamped));
          }
        }
      } else {
        // 24 bits of depth above 8 bits of stencil (or padding).
        if (flags & CLEAR_ZBUFFER) word = (word & 0xFFu) | (static_cast<uint32_t>(clamped * 16777215.0 + 0.5) << 8);
        // Depth 1.0 with stencil 0x80 makes the word 0xFFFFFF00 plus its old low byte first, and
        // 0xFFFFFF80 after this step.
        if (flags & CLEAR_STENCIL) word = (word & ~0xFFu) | (stencil & 0xFF);
      }
      std::memcpy(p, &word, 4);
    }
  }
}

// Copies a rectangle between images, scaling by nearest pixel and converting
// the format when both have a pixel codec; identical formats copy bytes.
bool CopyRect(eImage& source, const eRect& from, eImage& target, const eRect& to) {
  const bool sameFormat = source.format == target.format;
  // The formats are judged before a pixel is written, so a refused copy leaves the target
  // untouched.
  if (!sameFormat && !(HasPixelCodec(source.format) && HasPixelCodec(target.format))) return false;
  const eFormatLayout layout = GetFormatLayout(source.format);
  const int32_t fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
  const int32_t toWidth = to.right - to.left, toHeight = to.bottom - to.top;
  if (layout.Compressed()) {
    // Blocks move whole, without scaling.
    if (!sameFormat || fromWidth != toWidth || fromHeight != toHeight) return false;
    // A compressed row is a row of 4 x 4 blocks, while At takes pixel coordinates; that is why row
    // is multiplied by 4 below. A rectangle 16 pixels high has block rows at offsets 0, 4, 8 and
    // 12.
    const uint32_t rows = RowCount(source.format, static_cast<uint32_t>(fromHeight));
    const uint32_t rowBytes = RowBytes(source.format, static_cast<uint32_t>(fromWidth));
    for (uint32_t row = 0; row < rows; ++row) {
      // memmove and not memcpy, because source and target may be the same image and a row may then
      // overlap itself.
      std::memmove(target.At(static_cast<uint32_t>(to.left), static_cast<uint32_t>(to.top) + row * 4),
                   source.At(static_cast<uint32_t>(from.left), static_cast<uint32_t>(from.top) + row * 4), rowBytes);
    }
    return true;
  }
  const uint32_t sourceBytes = layout.bitsPerPixel / 8;
  const uint32_t targetBytes = GetFormatLayout(target.format).bitsPerPixel / 8;
  for (int32_t y = 0; y < toHeight; ++y) {
    // Maps a target row back to a source row, rounding down: 4 rows stretched to 8 are read as 0,
    // 0, 1, 1, 2, 2, 3, 3. The product is taken in 64 bits so that large sizes do not overflow,
    // and the result stays below from.bottom.
    const uint32_t sy = static_cast<uint32_t>(from.top + static_cast<int64_t>(y) * fromHeight / toHeight);
    for (int32_t x = 0; x < toWidth; ++x) {
      const uint32_t sx = static_cast<uint32_t>(from.left + static_cast<int64_t>(x) * fromWidth / toWidth);
      const uint8_t* in = source.At(sx, sy);
      uint8_t* out = target.At(static_cast<uint32_t>(to.left + x), static_cast<uint32_t>(to.top + y));
      if (sameFormat) {
        std::memmove(out, in, sourceBytes);
      } else {
        // Converted pixels pass through a colour word of 8 bits a channel, so a copy from R32F to
        // R16F keeps no more than 256 levels of red. Copies within one format keep their full
        // precision.
        WritePixel(target.format, out, ReadPixel(source.format, in));
      }
    }
    (void)targetBytes;
  }
  return true;
}

}  // namespace

// --- Binding slots -----------------------------------------------------------------------

template <class T>
void eRecordingDevice::tSlot<T>::Set(T* object) {
  // Binding the same object again must not touch its count, and it ends here.
  if (object == object_) return;
  // The new object is held before the old one is dropped, and object_ is changed in between. If
  // the drop destroys the old object, the slot no longer points at it. Hold and Drop are the
  // device's own hold, apart from the references that HeldByCaller asks about.
  if (object) RecordedOf(object)->Hold();
  T* old = object_;
  object_ = object;
  if (old) RecordedOf(old)->Drop();
}

// --- The device ---------------------------------------------------------------------------

eRecordingDevice::eRecordingDevice(eRecordingDirect3D* owner, const eCaps& caps, const eDisplayMode& desktop,
                                   uint32_t behaviour, const ePresentParameters& parameters)
    : owner_(owner),  // a reference of the device's own
      log_(owner->SharedLog()),
      script_(owner->Script()),
      caps_(caps),
      desktop_(desktop),
      behaviour_(behaviour),
      parameters_(parameters) {
  // The owner remembers the newest device; the destructor takes this entry back.
  owner_->lastDevice_ = this;
  // The swap chain has to exist before ResetStates, which binds its first back buffer and its
  // depth surface.
  CreateSwapChain();
  ResetStates();
}

eRecordingDevice::~eRecordingDevice() {
  // A device made later may have taken the entry over, and that one must stay when this one goes.
  if (owner_->lastDevice_ == this) owner_->lastDevice_ = nullptr;
}

uint32_t eRecordingDevice::Release() {
  // This is the caller's last reference, so the device gives up its bindings before it goes. With
  // more references left, the call just counts down.
  if (CallerCount() == 1) {
    // Hold this object while the bindings and swap chain let go of it.
    Hold();
    for (auto& texture : textures_) texture.Set(nullptr);
    for (auto& stream : streams_) stream.Set(nullptr);
    indices_.Set(nullptr);
    declaration_.Set(nullptr);
    vertexShader_.Set(nullptr);
    pixelShader_.Set(nullptr);
    renderTarget_.Set(nullptr);
    depthStencil_.Set(nullptr);
    // Comes after the target slots are emptied, so the surfaces are not still bound when the swap
    // chain drops its own hold on them.
    ReleaseSwapChain();
    // The count is saved before Drop, which may destroy this object; after it no member may be
    // touched.
    const uint32_t left = tRecorded::Release();
    Drop();
    return left;
  }
  return tRecorded::Release();
}

void eRecordingDevice::LoseDevice(uint32_t lostAnswers) {
  // With lostAnswers at 2, the next two calls of TestCooperativeLevel or Reset answer that the
  // device is lost, and the one after finds it ready for a reset. With 0 the lost phase is
  // skipped.
  state_ = lostAnswers > 0 ? eState::Lost : eState::NotReset;
  lostAnswers_ = lostAnswers;
}

size_t eRecordingDevice::LiveResources(ePool pool) const {
  size_t count = 0;
  for (const auto& [object, objectPool] : resources_) {
    // An object that lives on just because it is bound is not counted, so the number shows what
    // the caller has yet to release.
    if (objectPool == pool && object->HeldByCaller()) ++count;
  }
  return count;
}

eResult eRecordingDevice::ChargeDefault(uint64_t bytes) {
  // Resident bytes count against the same limit as default-pool bytes. With a limit of 100, 60
  // default and 30 resident, a charge of 10 passes and one of 11 fails. A failed charge adds
  // nothing, so there is nothing to refund.
  if (defaultBytes_ + residentBytes_ + bytes > script_.videoMemory) return ERR_OUTOFVIDEOMEMORY;
  defaultBytes_ += bytes;
  return OK;
}

// The refund is capped at what is charged, since the unsigned total would otherwise wrap to a huge
// number and block later charges.
void eRecordingDevice::RefundDefault(uint64_t bytes) { defaultBytes_ -= std::min(bytes, defaultBytes_); }

void eRecordingDevice::Track(eRecordedBase* object, ePool pool) { resources_.insert({object, pool}); }

void eRecordingDevice::Untrack(eRecordedBase* object) {
  for (auto it = resources_.begin(); it != resources_.end();) {
    // erase gives the iterator after the removed entry; stepping on from the erased one would not
    // be valid.
    it = it->first == object ? resources_.erase(it) : std::next(it);
  }
}

void eRecordingDevice::CreateSwapChain() {
  // A request for 0 back buffers still makes one, so ResetStates has a target to bind.
  const uint32_t count = std::max(parameters_.backBufferCount, 1u);
  const bool lockable = (parameters_.flags & PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Swap chain surfaces do not go through ChargeDefault, so creating them takes nothing from the
    // script's video memory and cannot fail for lack of it.
    eRecordingSurface* surface = eRecordingSurface::Make(
        this, parameters_.backBufferFormat, parameters_.backBufferWidth, parameters_.backBufferHeight, POOL_DEFAULT,
        USAGE_RENDERTARGET, parameters_.multiSampleType, parameters_.multiSampleQuality, lockable);
    // This hold belongs to the swap chain and is paired with the Drop in ReleaseSwapChain; it
    // keeps the surface alive when the caller has no reference to it.
    surface->Hold();
    backBuffers_.push_back(surface);
  }
  // The depth surface copies the size and multisampling of the back buffers, so that the two fit
  // together as targets. Without the flag autoDepth_ stays null and no depth surface is bound by
  // default.
  if (parameters_.enableAutoDepthStencil) {
    autoDepth_ = eRecordingSurface::Make(this, parameters_.autoDepthStencilFormat, parameters_.backBufferWidth,
                                         parameters_.backBufferHeight, POOL_DEFAULT, USAGE_DEPTHSTENCIL,
                                         parameters_.multiSampleType, parameters_.multiSampleQuality,
                                         parameters_.autoDepthStencilFormat == FMT_D16_LOCKABLE);
    autoDepth_->Hold();
  }
}

void eRecordingDevice::ReleaseSwapChain() {
  for (eRecordingSurface* surface : backBuffers_) surface->Drop();
  // The list is emptied and autoDepth_ set to null because CreateSwapChain appends to the one and
  // may leave the other alone. Old pointers would then be bound again by ResetStates.
  backBuffers_.clear();
  if (autoDepth_) autoDepth_->Drop();
  autoDepth_ = nullptr;
}

void eRecordingDevice::ResetStates() {
  // The default render states depend on whether there is an automatic depth surface, so
  // parameters_ must be up to date before this runs.
  SetDefaultRenderStates(renderStates_, parameters_.enableAutoDepthStencil);
  for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
    SetDefaultStageStates(stageStates_[stage], stage);
    SetDefaultSamplerStates(samplerStates_[stage]);
    textures_[stage].Set(nullptr);
  }
  transforms_.fill(eMatrix::Identity());
  for (auto& stream : streams_) stream.Set(nullptr);
  strides_.fill(0);
  indices_.Set(nullptr);
  declaration_.Set(nullptr);
  vertexShader_.Set(nullptr);
  pixelShader_.Set(nullptr);
  fvf_ = 0;
  lightsOn_.fill(false);
  // The targets come from the swap chain as it stands now. They are bound through the slots, which
  // adds a hold beside the swap chain's own.
  renderTarget_.Set(backBuffers_.empty() ? nullptr : backBuffers_[0]);
  depthStencil_.Set(autoDepth_);
  // The viewport covers the whole back buffer and the full depth range, matching the target that
  // was just bound.
  viewport_ = {0, 0, parameters_.backBufferWidth, parameters_.backBufferHeight, 0.0f, 1.0f};
  inScene_ = false;
}

// Turns the state into the platform's error codes; an operational device gives OK. It neither logs
// nor counts down.
eResult eRecordingDevice::Lost() const {
  return state_ == eState::Lost ? ERR_DEVICELOST : state_ == eState::NotReset ? ERR_DEVICENOTRESET : OK;
}

eResult eRecordingDevice::TestCooperativeLevel() {
  if (eResult injected = log_->Enter("TestCooperativeLevel"); Failed(injected)) return injected;
  if (state_ == eState::Lost) {
    // The answer is still lost on the call that brings the count to 0; the caller sees the change
    // to NotReset on its next call.
    if (lostAnswers_ > 0) --lostAnswers_;
    if (lostAnswers_ == 0) state_ = eState::NotReset;
    return Record(ERR_DEVICELOST);
  }
  return Record(Lost());
}

uint32_t eRecordingDevice::GetAvailableTextureMem() {
  log_->Enter("GetAvailableTextureMem");
  const uint64_t used = defaultBytes_;
  // Charges can exceed the limit if the script lowers it later, so the difference is guarded
  // against wrapping below 0.
  const uint64_t available = script_.videoMemory > used ? script_.videoMemory - used : 0;
  // The result has 32 bits: without the cap, 6 GiB free would be reported as 2 GiB.
  return static_cast<uint32_t>(std::min<uint64_t>(available, 0xFFFFFFFFu));
}

eResult eRecordingDevice::EvictManagedResources() {
  if (eResult injected = log_->Enter("EvictManagedResources"); Failed(injected)) return injected;
  // Clearing this total gives ChargeDefault that much room again, while the bytes of the default
  // pool stay charged.
  residentBytes_ = 0;
  ++evictions_;
  return Record(OK);
}

eResult eRecordingDevice::GetDeviceCaps(eCaps& caps) {
  // The result of Enter is not looked at, so this call is logged but an injected failure does not
  // change its outcome.
  log_->Enter("GetDeviceCaps");
  caps = caps_;
  return OK;
}

eResult eRecordingDevice::GetDisplayMode(uint32_t swapChain, eDisplayMode& mode) {
  log_->Enter("GetDisplayMode", {swapChain});
  // A windowed device shows the desktop's mode. Full screen, the mode follows from the back buffer
  // size, format and refresh rate of the present parameters. The swap chain number is logged and
  // otherwise ignored.
  if (parameters_.windowed) {
    mode = desktop_;
  } else {
    mode = {parameters_.backBufferWidth, parameters_.backBufferHeight, parameters_.fullScreenRefreshRateInHz,
            parameters_.backBufferFormat};
  }
  return OK;
}

// Rebuilds the device in a fixed order: refuse while lost, check the parameters, unbind, look for
// default-pool objects the caller still holds, then replace the swap chain. A refusal after the
// lost test leaves the device in NotReset, so it takes no draws until a later Reset succeeds.
eResult eRecordingDevice::Reset(ePresentParameters& parameters) {
  if (eResult injected = log_->Enter(
          "Reset", {parameters.backBufferWidth, parameters.backBufferHeight, parameters.backBufferFormat,
                    parameters.backBufferCount, parameters.multiSampleType, static_cast<uint32_t>(parameters.windowed),
                    parameters.autoDepthStencilFormat, parameters.presentationInterval});
      Failed(injected)) {
    return injected;
  }
  // A reset tried too early uses up one of the lost answers, just as TestCooperativeLevel does.
  if (state_ == eState::Lost) {
    if (lostAnswers_ > 0) --lostAnswers_;
    if (lostAnswers_ == 0) state_ = eState::NotReset;
    return Record(ERR_DEVICELOST);
  }
  if (Failed(owner_->CheckParameters(caps_.adapterOrdinal, caps_.deviceType, parameters))) {
    // The old parameters_ and swap chain stay in place, so a later call with good parameters can
    // still go through.
    state_ = eState::NotReset;
    return Record(ERR_INVALIDCALL);
  }
  // The device lets go of what is bound; the caller must have released every
  // default-pool object (the back buffers and depth surface it fetched too).
  ResetStates();
  // ResetStates has just bound the old back buffer and depth surface again, so these two slots are
  // emptied by hand before the swap chain is released.
  renderTarget_.Set(nullptr);
  depthStencil_.Set(nullptr);
  for (const auto& [object, pool] : resources_) {
    // Holds by the device and its swap chain do not count here, so just a reference left with the
    // caller stops the reset. Objects of other pools survive it and are passed over.
    if (pool == POOL_DEFAULT && object->HeldByCaller()) {
      state_ = eState::NotReset;
      return Record(ERR_INVALIDCALL);
    }
  }
  ReleaseSwapChain();
  // The new parameters go in first because CreateSwapChain reads the sizes, formats and count from
  // them.
  parameters_ = parameters;
  CreateSwapChain();
  // This second pass binds the new surfaces and sizes the viewport to them; the first one worked
  // with the old swap chain.
  ResetStates();
  state_ = eState::Operational;
  return Record(OK);
}

eResult eRecordingDevice::Present(const eRect* source, const eRect* destination, eWindowHandle window) {
  if (eResult injected = log_->Enter("Present", {Word(source), Word(destination), window}); Failed(injected)) {
    return injected;
  }
  // A device that waits for a reset answers here as lost too, so the caller has to ask
  // TestCooperativeLevel which of the two it is.
  if (state_ != eState::Operational) return Record(ERR_DEVICELOST);
  // The scene must be closed with EndScene first. presents_ counts just the calls that get past
  // both tests, and no pixels are moved.
  if (inScene_) return Record(ERR_INVALIDCALL);
  ++presents_;
  return Record(OK);
}

eResult eRecordingDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType type,
                                        tRef<eSurface9>& surface) {
  if (eResult injected = log_->Enter("GetBackBuffer", {swapChain, index, type}); Failed(injected)) return injected;
  // There is a single swap chain, number 0. Valid indices run from 0 to one below the number of
  // back buffers.
  if (swapChain != 0 || index >= backBuffers_.size()) return Record(ERR_INVALIDCALL);
  // The caller now holds the back buffer as well, and Reset fails until that reference is
  // released.
  surface = tRef<eSurface9>(backBuffers_[index]);
  return Record(OK);
}

// --- Resources ----------------------------------------------------------------------------------

eResult eRecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        eFormat format, ePool pool, tRef<eTexture9>& texture) {
  if (eResult injected = log_->Enter("CreateTexture", {width, height, levels, usage, format, pool}); Failed(injected)) {
    return injected;
  }
  const eFormatLayout layout = GetFormatLayout(format);
  // The length of the full chain down to 1 x 1: a 256 x 64 texture has 9 levels, so asking for 10
  // is refused.
  const uint32_t full = FullMipLevelCount(width, height);
  if (width == 0 || height == 0 || !layout.Known() || layout.index || levels > full || pool == POOL_SCRATCH + 1 ||
      width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
    return Record(ERR_INVALIDCALL);
  }
  // A texture to be drawn into must lie in the default pool and have a format the script offers,
  // with separate lists for depth and colour. A depth format without either usage is refused in
  // the other branch.
  if (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) {
    if (pool != POOL_DEFAULT) return Record(ERR_INVALIDCALL);
    const auto& allowed = (usage & USAGE_DEPTHSTENCIL) ? script_.depthTextureFormats : script_.renderTargetFormats;
    if (!FormatListed(allowed, format)) return Record(ERR_INVALIDCALL);
  } else if (layout.depth) {
    return Record(ERR_INVALIDCALL);
  }
  // A managed texture cannot be dynamic; the buffer methods hold to the same rule.
  if ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED) return Record(ERR_INVALIDCALL);
  // A request for 0 levels means the full chain. It is resolved before the size is computed, so
  // that the charge covers the levels that are really made.
  if (levels == 0) levels = full;
  if (pool == POOL_DEFAULT) {
    // The charge comes after the other checks, so a refused call leaves no bytes behind in the
    // account.
    if (eResult charged = ChargeDefault(eTextureStore::Size(format, 1, levels, width, height, 1)); Failed(charged)) {
      return Record(charged);
    }
  }
  texture = tRef<eTexture9>(new eRecordingTexture(this, width, height, levels, usage, format, pool));
  return Record(OK);
}

eResult eRecordingDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                              uint32_t usage, eFormat format, ePool pool,
                                              tRef<eVolumeTexture9>& texture) {
  if (eResult injected = log_->Enter("CreateVolumeTexture", {width, height, depth, levels, usage, format, pool});
      Failed(injected)) {
    return injected;
  }
  const eFormatLayout layout = GetFormatLayout(format);
  // Depth counts towards the chain as well, so a volume that is deeper than it is wide can have
  // more levels than its width alone would give.
  const uint32_t full = FullMipLevelCount(width, height, depth);
  // Volumes are not offered as targets here, so either target usage or a depth format is an
  // invalid call, as is a device whose caps have no volume maps.
  if (width == 0 || height == 0 || depth == 0 || !layout.Known() || layout.index || layout.depth || levels > full ||
      (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) || !(caps_.textureCaps & PTEXTURECAPS_VOLUMEMAP)) {
    return Record(ERR_INVALIDCALL);
  }
  if (levels == 0) levels = full;
  if (pool == POOL_DEFAULT) {
    if (eResult charged = ChargeDefault(eTextureStore::Size(format, 1, levels, width, height, depth));
        Failed(charged)) {
      return Record(charged);
    }
  }
  texture = tRef<eVolumeTexture9>(new eRecordingVolumeTexture(this, width, height, depth, levels, usage, format, pool));
  return Record(OK);
}

eResult eRecordingDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, eFormat format,
                                            ePool pool, tRef<eCubeTexture9>& texture) {
  if (eResult injected = log_->Enter("CreateCubeTexture", {edgeLength, levels, usage, format, pool});
      Failed(injected)) {
    return injected;
  }
  const eFormatLayout layout = GetFormatLayout(format);
  // The faces are square, so the edge length stands for both width and height.
  const uint32_t full = FullMipLevelCount(edgeLength, edgeLength);
  if (edgeLength == 0 || !layout.Known() || layout.index || layout.depth || levels > full ||
      !(caps_.textureCaps & PTEXTURECAPS_CUBEMAP)) {
    return Record(ERR_INVALIDCALL);
  }
  // A cube map to be drawn into follows the same two rules as a flat one: default pool and a
  // format from the script's list.
  if ((usage & USAGE_RENDERTARGET) && (pool != POOL_DEFAULT || !FormatListed(script_.renderTargetFormats, format))) {
    return Record(ERR_INVALIDCALL);
  }
  if (levels == 0) levels = full;
  if (pool == POOL_DEFAULT) {
    // The 6 is the number of faces: the charge is for six full chains, not one.
    if (eResult charged = ChargeDefault(eTextureStore::Size(format, 6, levels, edgeLength, edgeLength, 1));
        Failed(charged)) {
      return Record(charged);
    }
  }
  texture = tRef<eCubeTexture9>(new eRecordingCubeTexture(this, edgeLength, levels, usage, format, pool));
  return Record(OK);
}

eResult eRecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                             tRef<eVertexBuffer9>& buffer) {
  if (eResult injected = log_->Enter("CreateVertexBuffer", {length, usage, fvf, pool}); Failed(injected)) {
    return injected;
  }
  // An empty buffer, the scratch pool and a dynamic managed buffer are refused before memory is
  // charged. The vertex format is passed on without a check.
  if (length == 0 || pool == POOL_SCRATCH || ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED)) {
    return Record(ERR_INVALIDCALL);
  }
  if (pool == POOL_DEFAULT) {
    // A buffer costs its length in bytes, with no rounding up, and pools other than the default
    // one cost nothing.
    if (eResult charged = ChargeDefault(length); Failed(charged)) return Record(charged);
  }
  buffer = tRef<eVertexBuffer9>(new eRecordingVertexBuffer(this, length, usage, fvf, pool));
  return Record(OK);
}

eResult eRecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                            tRef<eIndexBuffer9>& buffer) {
  if (eResult injected = log_->Enter("CreateIndexBuffer", {length, usage, format, pool}); Failed(injected)) {
    return injected;
  }
  // The two index formats are the ones accepted; a colour format here would be a mistake of the
  // caller.
  if (length == 0 || pool == POOL_SCRATCH || (format != FMT_INDEX16 && format != FMT_INDEX32) ||
      ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED)) {
    return Record(ERR_INVALIDCALL);
  }
  if (pool == POOL_DEFAULT) {
    if (eResult charged = ChargeDefault(length); Failed(charged)) return Record(charged);
  }
  buffer = tRef<eIndexBuffer9>(new eRecordingIndexBuffer(this, length, usage, format, pool));
  return Record(OK);
}

eResult eRecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format,
                                             eMultiSampleType multiSample, uint32_t multiSampleQuality, bool lockable,
                                             tRef<eSurface9>& surface) {
  if (eResult injected = log_->Enter("CreateRenderTarget", {width, height, format, multiSample, multiSampleQuality,
                                                            static_cast<uint64_t>(lockable)});
      Failed(injected)) {
    return injected;
  }
  // The format must be one the script lists, and the Direct3D object decides whether it can be
  // multisampled. A lockable target must not be multisampled.
  if (width == 0 || height == 0 || !FormatListed(script_.renderTargetFormats, format) ||
      Failed(owner_->CheckDeviceMultiSampleType(caps_.adapterOrdinal, caps_.deviceType, format, true, multiSample,
                                                nullptr)) ||
      (lockable && multiSample != MULTISAMPLE_NONE)) {
    return Record(ERR_INVALIDCALL);
  }
  // The same number is charged to the account and handed to the surface, so both agree on what it
  // costs.
  const uint64_t bytes = eTextureStore::Size(format, 1, 1, width, height, 1);
  if (eResult charged = ChargeDefault(bytes); Failed(charged)) return Record(charged);
  surface = tRef<eSurface9>(eRecordingSurface::Make(this, format, width, height, POOL_DEFAULT, USAGE_RENDERTARGET,
                                                    multiSample, multiSampleQuality, lockable, bytes));
  return Record(OK);
}

eResult eRecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                                    eMultiSampleType multiSample, uint32_t multiSampleQuality,
                                                    bool discard, tRef<eSurface9>& surface) {
  if (eResult injected = log_->Enter("CreateDepthStencilSurface", {width, height, format, multiSample,
                                                                   multiSampleQuality, static_cast<uint64_t>(discard)});
      Failed(injected)) {
    return injected;
  }
  // Surfaces are checked against depthFormats, while depth textures have a list of their own. The
  // discard flag goes into the log and has no other effect.
  if (width == 0 || height == 0 || !FormatListed(script_.depthFormats, format)) return Record(ERR_INVALIDCALL);
  const uint64_t bytes = eTextureStore::Size(format, 1, 1, width, height, 1);
  if (eResult charged = ChargeDefault(bytes); Failed(charged)) return Record(charged);
  surface = tRef<eSurface9>(eRecordingSurface::Make(this, format, width, height, POOL_DEFAULT, USAGE_DEPTHSTENCIL,
                                                    multiSample, multiSampleQuality,
                                                    format == FMT_D16_LOCKABLE || format == FMT_D32F_LOCKABLE, bytes));
  return Record(OK);
}

eResult eRecordingDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                                      tRef<eSurface9>& surface) {
  if (eResult injected = log_->Enter("CreateOffscreenPlainSurface", {width, height, format, pool}); Failed(injected)) {
    return injected;
  }
  const eFormatLayout layout = GetFormatLayout(format);
  // Managed memory is not allowed for plain surfaces, and index, depth and unknown formats are
  // refused as for a colour texture.
  if (width == 0 || height == 0 || !layout.Known() || layout.index || layout.depth || pool == POOL_MANAGED) {
    return Record(ERR_INVALIDCALL);
  }
  // A surface in system or scratch memory has a size of 0 for the account, which lets one charge
  // call below serve the pools alike.
  const uint64_t bytes = pool == POOL_DEFAULT ? eTextureStore::Size(format, 1, 1, width, height, 1) : 0;
  if (eResult charged = ChargeDefault(bytes); Failed(charged)) return Record(charged);
  surface =
      tRef<eSurface9>(eRecordingSurface::Make(this, format, width, height, pool, 0, MULTISAMPLE_NONE, 0, true, bytes));
  return Record(OK);
}

eResult eRecordingDevice::CreateVertexDeclaration(const eVertexElement* elements,
                                                  tRef<eVertexDeclaration9>& declaration) {
  if (eResult injected = log_->Enter("CreateVertexDeclaration", {Word(elements)}); Failed(injected)) return injected;
  if (!elements) return Record(ERR_INVALIDCALL);
  std::vector<eVertexElement> list;
  // At most 64 elements before the end element.
  for (size_t i = 0; i <= 64; ++i) {
    // Stored before it is examined, so the end element is part of the list that the declaration
    // receives.
    list.push_back(elements[i]);
    // The end element has to be looked for first, since its unused type and its stream number
    // would fail the range tests that follow.
    if (elements[i] == DECL_END) {
      declaration = tRef<eVertexDeclaration9>(new eRecordingDeclaration(this, std::move(list)));
      return Record(OK);
    }
    if (elements[i].type >= DECLTYPE_UNUSED || elements[i].usage > DECLUSAGE_SAMPLE ||
        elements[i].stream >= MAX_STREAMS) {
      return Record(ERR_INVALIDCALL);
    }
  }
  // Reached after 65 elements without an end. The limit keeps the loop from reading on through
  // memory when a caller forgets the end element.
  return Record(ERR_INVALIDCALL);
}

eResult eRecordingDevice::CreateVertexShader(const uint32_t* function, tRef<eVertexShader9>& shader) {
  if (eResult injected = log_->Enter("CreateVertexShader", {Word(function)}); Failed(injected)) return injected;
  const size_t tokens = ShaderFunctionTokens(function, true);
  // Software and mixed vertex processing run shaders on the CPU, so the version in the caps does
  // not limit them.
  const bool software = (behaviour_ & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_MIXED_VERTEXPROCESSING)) != 0;
  // The token count is tested first, because function[0] may be read only when a valid function
  // was found. For vertex shaders just the major version is compared.
  if (tokens == 0 || (!software && ShaderVersionMajor(function[0]) > ShaderVersionMajor(caps_.vertexShaderVersion))) {
    return Record(ERR_INVALIDCALL);
  }
  shader = tRef<eVertexShader9>(new eRecordingVertexShader(this, function, tokens));
  return Record(OK);
}

eResult eRecordingDevice::CreatePixelShader(const uint32_t* function, tRef<ePixelShader9>& shader) {
  if (eResult injected = log_->Enter("CreatePixelShader", {Word(function)}); Failed(injected)) return injected;
  const size_t tokens = ShaderFunctionTokens(function, false);
  // Major and minor version are compared together, the major one in the higher byte: a 1.4 shader
  // is 0x0104 and is refused where the caps say 0x0103.
  if (tokens == 0 || (function[0] & 0xFFFF) > (caps_.pixelShaderVersion & 0xFFFF)) return Record(ERR_INVALIDCALL);
  shader = tRef<ePixelShader9>(new eRecordingPixelShader(this, function, tokens));
  return Record(OK);
}

eResult eRecordingDevice::CreateQuery(eQueryType type, tRef<eQuery9>& query) {
  if (eResult injected = log_->Enter("CreateQuery", {type}); Failed(injected)) return injected;
  // The script switches the two kinds of query on separately. A kind that is not offered gives
  // ERR_NOTAVAILABLE, which a caller can tell apart from the limit on live queries below.
  const bool offered =
      (type == QUERYTYPE_EVENT && script_.eventQueries) || (type == QUERYTYPE_OCCLUSION && script_.occlusionQueries);
  if (!offered) return Record(ERR_NOTAVAILABLE);
  // A limit of 0 means there is none. Otherwise the count covers queries the caller still holds,
  // so releasing one makes room for another.
  if (script_.queryLimit != 0 && LiveResources(POOL_DEFAULT) >= script_.queryLimit) {
    size_t queries = 0;
    for (const auto& [object, pool] : resources_) {
      if (dynamic_cast<eRecordingQuery*>(object) && object->HeldByCaller()) ++queries;
    }
    if (queries >= script_.queryLimit) return Record(ERR_OUTOFVIDEOMEMORY);
  }
  query = tRef<eQuery9>(new eRecordingQuery(this, type));
  return Record(OK);
}

// --- Copies ----------------------------------------------------------------------------------------

eResult eRecordingDevice::UpdateSurface(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                                        const ePoint* destinationPoint) {
  if (eResult injected = log_->Enter("UpdateSurface", {Word(source), Word(sourceRect), Word(destination)});
      Failed(injected)) {
    return injected;
  }
  eRecordingSurface* from = AsSurface(source);
  eRecordingSurface* to = AsSurface(destination);
  // The copy goes one way, from system memory to the default pool, and does not convert. The null
  // tests stand first because the later ones read through both pointers.
  if (!from || !to || from->GetPool() != POOL_SYSTEMMEM || to->GetPool() != POOL_DEFAULT ||
      from->Image().format != to->Image().format) {
    return Record(ERR_INVALIDCALL);
  }
  eRect rect;
  if (!Resolve(from->Image(), sourceRect, rect)) return Record(ERR_INVALIDCALL);
  const ePoint point = destinationPoint ? *destinationPoint : ePoint{};
  // The target has the size of the source rectangle: {4, 4, 12, 8} sent to (16, 0) lands in {16,
  // 0, 24, 4}. A missing point means the top left corner.
  const eRect target{point.x, point.y, point.x + rect.right - rect.left, point.y + rect.bottom - rect.top};
  eRect checked;
  // The target must fit as it is. A rectangle reaching past the edge makes the whole call fail and
  // no pixel is copied.
  if (!Resolve(to->Image(), &target, checked)) return Record(ERR_INVALIDCALL);
  return Record(CopyRect(from->Image(), rect, to->Image(), target) ? OK : ERR_INVALIDCALL);
}

eResult eRecordingDevice::UpdateTexture(eBaseTexture9* source, eBaseTexture9* destination) {
  if (eResult injected = log_->Enter("UpdateTexture", {Word(source), Word(destination)}); Failed(injected)) {
    return injected;
  }
  auto* from = dynamic_cast<eRecordingTexture*>(source);
  auto* to = dynamic_cast<eRecordingTexture*>(destination);
  // Both textures must exist before their stores are read, so the order of these tests matters.
  // The format of the top level stands for the whole texture.
  if (!from || !to || from->store.pool != POOL_SYSTEMMEM || to->store.pool != POOL_DEFAULT ||
      from->store.Level(0, 0)->format != to->store.Level(0, 0)->format) {
    return Record(ERR_INVALIDCALL);
  }
  // Levels are matched by size: the destination may start lower in the chain.
  for (uint32_t level = 0; level < to->store.Levels(); ++level) {
    eImage* target = to->store.Level(0, level);
    // With source levels of 256, 128 and 64 and a destination that begins at 128, destination
    // level 0 is filled from source level 1. A destination level with no equal in the source keeps
    // its old pixels.
    for (uint32_t candidate = 0; candidate < from->store.Levels(); ++candidate) {
      eImage* image = from->store.Level(0, candidate);
      if (image->width == target->width && image->height == target->height) {
        target->CopyFrom(*image);
        break;
      }
    }
  }
  return Record(OK);
}

eResult eRecordingDevice::GetRenderTargetData(eSurface9* renderTarget, eSurface9* destination) {
  if (eResult injected = log_->Enter("GetRenderTargetData", {Word(renderTarget), Word(destination)});
      Failed(injected)) {
    return injected;
  }
  eRecordingSurface* from = AsSurface(renderTarget);
  eRecordingSurface* to = AsSurface(destination);
  // CopyFrom takes the whole image with no scaling or conversion, so size and format have to be
  // equal.
  if (!from || !to || !(from->Usage() & USAGE_RENDERTARGET) || to->GetPool() != POOL_SYSTEMMEM ||
      from->Image().format != to->Image().format || from->Image().width != to->Image().width ||
      from->Image().height != to->Image().height) {
    return Record(ERR_INVALIDCALL);
  }
  eSurfaceDesc desc;
  from->GetDesc(desc);
  // The image itself was compared above; the multisample type has to come from the surface
  // description. A multisampled target cannot be read back directly.
  if (desc.multiSampleType != MULTISAMPLE_NONE) return Record(ERR_INVALIDCALL);
  to->Image().CopyFrom(from->Image());
  return Record(OK);
}

eResult eRecordingDevice::StretchRect(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                                      const eRect* destinationRect, eTextureFilter filter) {
  if (eResult injected = log_->Enter(
          "StretchRect", {Word(source), Word(sourceRect), Word(destination), Word(destinationRect), filter});
      Failed(injected)) {
    return injected;
  }
  eRecordingSurface* from = AsSurface(source);
  eRecordingSurface* to = AsSurface(destination);
  // Source and target must be different surfaces, the source in the default pool and the target
  // one that can be drawn into. The filter is logged, but CopyRect picks the nearest pixel
  // whatever it says.
  if (!from || !to || from == to || from->GetPool() != POOL_DEFAULT || !(to->Usage() & USAGE_RENDERTARGET)) {
    return Record(ERR_INVALIDCALL);
  }
  eRect fromRect, toRect;
  // Null rectangles stand for the whole surfaces, so two nulls with different sizes scale one onto
  // the other.
  if (!Resolve(from->Image(), sourceRect, fromRect) || !Resolve(to->Image(), destinationRect, toRect)) {
    return Record(ERR_INVALIDCALL);
  }
  return Record(CopyRect(from->Image(), fromRect, to->Image(), toRect) ? OK : ERR_INVALIDCALL);
}

eResult eRecordingDevice::ColorFill(eSurface9* surface, const eRect* rect, uint32_t color) {
  if (eResult injected = log_->Enter("ColorFill", {Word(surface), Word(rect), color}); Failed(injected)) {
    return injected;
  }
  eRecordingSurface* target = AsSurface(surface);
  // A surface that belongs to a container must be a render target to be filled, while one that
  // stands alone need not be. The codec test is made here because FillColor relies on it.
  if (!target || target->GetPool() != POOL_DEFAULT || (target->Usage() & USAGE_DEPTHSTENCIL) ||
      (target->Container() && !(target->Usage() & USAGE_RENDERTARGET)) || !HasPixelCodec(target->Image().format)) {
    return Record(ERR_INVALIDCALL);
  }
  eRect area;
  if (!Resolve(target->Image(), rect, area)) return Record(ERR_INVALIDCALL);
  FillColor(target->Image(), area, color);
  return Record(OK);
}

// --- Targets and the scene ------------------------------------------------------------------------------

eResult eRecordingDevice::SetRenderTarget(uint32_t index, eSurface9* surface) {
  if (eResult injected = log_->Enter("SetRenderTarget", {index, Word(surface)}); Failed(injected)) return injected;
  eRecordingSurface* target = AsSurface(surface);
  // Caps that report 0 targets still allow index 0. That first target can be replaced but not
  // removed, while null is accepted for the higher ones.
  if (index >= std::max(caps_.numSimultaneousRTs, 1u) || (index == 0 && !target) ||
      (target && !(target->Usage() & USAGE_RENDERTARGET))) {
    return Record(ERR_INVALIDCALL);
  }
  // Only the first target is kept; the engine draws into one at a time.
  if (index == 0) {
    renderTarget_.Set(surface);
    // A new target resets the viewport to its full size, so a caller that wants its own viewport
    // must set it after the target, not before.
    viewport_ = {0, 0, target->Image().width, target->Image().height, 0.0f, 1.0f};
  }
  return Record(OK);
}

eResult eRecordingDevice::GetRenderTarget(uint32_t index, tRef<eSurface9>& surface) {
  if (eResult injected = log_->Enter("GetRenderTarget", {index}); Failed(injected)) return injected;
  // Targets other than the first are not stored, so asking for one gives the same answer as having
  // none.
  if (index != 0 || !renderTarget_.Get()) return Record(ERR_NOTFOUND);
  surface = tRef<eSurface9>(renderTarget_.Get());
  return Record(OK);
}

eResult eRecordingDevice::SetDepthStencilSurface(eSurface9* surface) {
  if (eResult injected = log_->Enter("SetDepthStencilSurface", {Word(surface)}); Failed(injected)) return injected;
  eRecordingSurface* depth = AsSurface(surface);
  // Null is allowed and unbinds the depth surface. A surface that is not null but fails the cast
  // or lacks the depth usage is refused.
  if (surface && (!depth || !(depth->Usage() & USAGE_DEPTHSTENCIL))) return Record(ERR_INVALIDCALL);
  depthStencil_.Set(surface);
  return Record(OK);
}

eResult eRecordingDevice::GetDepthStencilSurface(tRef<eSurface9>& surface) {
  if (eResult injected = log_->Enter("GetDepthStencilSurface"); Failed(injected)) return injected;
  if (!depthStencil_.Get()) return Record(ERR_NOTFOUND);
  surface = tRef<eSurface9>(depthStencil_.Get());
  return Record(OK);
}

eResult eRecordingDevice::BeginScene() {
  if (eResult injected = log_->Enter("BeginScene"); Failed(injected)) return injected;
  // Scenes do not nest: a second begin without an end fails and leaves the open scene as it is.
  if (inScene_) return Record(ERR_INVALIDCALL);
  inScene_ = true;
  return Record(OK);
}

eResult eRecordingDevice::EndScene() {
  if (eResult injected = log_->Enter("EndScene"); Failed(injected)) return injected;
  // An end without a begin is an error, and a scene left open makes Present fail.
  if (!inScene_) return Record(ERR_INVALIDCALL);
  inScene_ = false;
  return Record(OK);
}

eResult eRecordingDevice::Clear(uint32_t count, const eRect* rects, uint32_t flags, uint32_t color, float z,
                                uint32_t stencil) {
  if (eResult injected = log_->Enter("Clear", {count, Word(rects), flags, color, FloatBits(z), stencil});
      Failed(injected)) {
    return injected;
  }
  // A count without rectangles and rectangles without a count are both refused; the loop below may
  // then index rects freely.
  if ((count != 0) != (rects != nullptr)) return Record(ERR_INVALIDCALL);
  auto* depth = AsSurface(depthStencil_.Get());
  if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depth) return Record(ERR_INVALIDCALL);
  // depth can be read here without a test, because a stencil clear with no depth surface has
  // already been turned away. The listed formats are the ones that have stencil bits.
  if ((flags & CLEAR_STENCIL) && depth->Image().format != FMT_D24S8 && depth->Image().format != FMT_D15S1 &&
      depth->Image().format != FMT_D24X4S4 && depth->Image().format != FMT_D24FS8) {
    return Record(ERR_INVALIDCALL);
  }
  // The arguments are checked before the state, so a wrong call fails on a lost device too, while
  // a right one is accepted and touches no pixels.
  if (state_ != eState::Operational) return Record(OK);
  const eRect viewport{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
                       static_cast<int32_t>(viewport_.x + viewport_.width),
                       static_cast<int32_t>(viewport_.y + viewport_.height)};
  std::vector<eRect> areas;
  if (count == 0) {
    areas.push_back(viewport);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      // Rectangles are cut to the viewport: {600, 400, 700, 500} in a 640 x 480 viewport becomes
      // {600, 400, 640, 480}. One that lies outside turns empty and is dropped by the test that
      // follows.
      eRect area{std::max(rects[i].left, viewport.left), std::max(rects[i].top, viewport.top),
                 std::min(rects[i].right, viewport.right), std::min(rects[i].bottom, viewport.bottom)};
      if (area.right > area.left && area.bottom > area.top) areas.push_back(area);
    }
  }
  auto* target = AsSurface(renderTarget_.Get());
  for (const eRect& area : areas) {
    if ((flags & CLEAR_TARGET) && target) {
      eRect clipped;
      // Resolve turns down an area that is not wholly inside the image, so FillColor gets no
      // coordinates beyond it. A target whose format has no codec is passed over without an error.
      if (Resolve(target->Image(), &area, clipped) && HasPixelCodec(target->Image().format)) {
        FillColor(target->Image(), clipped, color);
      }
    }
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && depth) {
      eRect clipped;
      // Depth is fitted on its own, as its surface may have another size than the colour target.
      if (Resolve(depth->Image(), &area, clipped)) FillDepth(depth->Image(), clipped, flags, z, stencil);
    }
  }
  return Record(OK);
}

eResult eRecordingDevice::SetViewport(const eViewport& viewport) {
  if (eResult injected = log_->Enter("SetViewport", {viewport.x, viewport.y, viewport.width, viewport.height,
                                                     FloatBits(viewport.minZ), FloatBits(viewport.maxZ)});
      Failed(injected)) {
    return injected;
  }
  auto* target = AsSurface(renderTarget_.Get());
  // The viewport is measured against the target bound now, so the order of calls counts: target
  // first, then viewport. It may touch the right and bottom edges but not pass them.
  if (viewport.width == 0 || viewport.height == 0 ||
      (target && (viewport.x + viewport.width > target->Image().width ||
                  viewport.y + viewport.height > target->Image().height))) {
    return Record(ERR_INVALIDCALL);
  }
  viewport_ = viewport;
  return Record(OK);
}

eResult eRecordingDevice::GetViewport(eViewport& viewport) {
  log_->Enter("GetViewport");
  viewport = viewport_;
  return OK;
}

eResult eRecordingDevice::SetScissorRect(const eRect& rect) {
  // The rectangle is logged and not stored, so Clear takes no account of it. A negative edge shows
  // in the log as a 32-bit word: -1 is 0xFFFFFFFF.
  log_->Enter("SetScissorRect", {static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                                 static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)});
  return Record(OK);
}

// --- States --------------------------------------------------------------------------------------------

eResult eRecordingDevice::SetTransform(uint32_t state, const eMatrix& matrix) {
  // The log entry has 17 words, the state and then the 16 matrix values row by row. It is built
  // before the range test, so a call with a bad state is logged in full.
  std::vector<uint64_t> args{state};
  for (const auto& row : matrix.m) {
    for (float value : row) args.push_back(FloatBits(value));
  }
  if (eResult injected = log_->Enter("SetTransform", std::move(args)); Failed(injected)) return injected;
  if (state >= TRANSFORM_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  transforms_[state] = matrix;
  return Record(OK);
}

eResult eRecordingDevice::GetTransform(uint32_t state, eMatrix& matrix) {
  log_->Enter("GetTransform", {state});
  // A state out of range leaves the caller's matrix unchanged, and this failure is recorded while
  // a good answer is not.
  if (state >= TRANSFORM_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  matrix = transforms_[state];
  return OK;
}

eResult eRecordingDevice::SetMaterial(const eMaterial& material) {
  // Five values of the material are logged, the diffuse colour and the power. The device keeps no
  // copy, since nothing here is lit.
  log_->Enter("SetMaterial", {FloatBits(material.diffuse.r), FloatBits(material.diffuse.g),
                              FloatBits(material.diffuse.b), FloatBits(material.diffuse.a), FloatBits(material.power)});
  return Record(OK);
}

eResult eRecordingDevice::SetLight(uint32_t index, const eLight& light) {
  if (eResult injected = log_->Enter("SetLight", {index, light.type}); Failed(injected)) return injected;
  // Just the type is examined, which must lie between point and directional; the light itself is
  // not kept.
  return Record(light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL ? ERR_INVALIDCALL : OK);
}

eResult eRecordingDevice::LightEnable(uint32_t index, bool enable) {
  if (eResult injected = log_->Enter("LightEnable", {index, static_cast<uint64_t>(enable)}); Failed(injected)) {
    return injected;
  }
  // An index past the array is accepted and dropped, because the call itself is not treated as an
  // error.
  if (index < MAX_LIGHTS) lightsOn_[index] = enable;
  return Record(OK);
}

eResult eRecordingDevice::SetClipPlane(uint32_t index, const float plane[4]) {
  // The four values are read for the log before anything is checked, so plane must point to four
  // floats even when the index turns out to be bad.
  if (eResult injected = log_->Enter(
          "SetClipPlane", {index, FloatBits(plane[0]), FloatBits(plane[1]), FloatBits(plane[2]), FloatBits(plane[3])});
      Failed(injected)) {
    return injected;
  }
  return Record(index < caps_.maxUserClipPlanes ? OK : ERR_INVALIDCALL);
}

eResult eRecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (eResult injected = log_->Enter("SetRenderState", {state, value}); Failed(injected)) return injected;
  // The state number is the index into the array and has to be checked; the value is stored as it
  // comes, without a look at what it means.
  if (state >= RENDER_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  renderStates_[state] = value;
  return Record(OK);
}

eResult eRecordingDevice::GetRenderState(uint32_t state, uint32_t& value) {
  log_->Enter("GetRenderState", {state});
  if (state >= RENDER_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  value = renderStates_[state];
  return OK;
}

eResult eRecordingDevice::SetTexture(uint32_t stage, eBaseTexture9* texture) {
  if (eResult injected = log_->Enter("SetTexture", {stage, Word(texture)}); Failed(injected)) return injected;
  // tSlot::Set holds the object through RecordedOf without a test of its own, so a texture this
  // back end does not know must be stopped here. Null is fine and empties the stage.
  if (stage >= MAX_TEXTURE_STAGES || (texture && !RecordedOf(texture))) return Record(ERR_INVALIDCALL);
  textures_[stage].Set(texture);
  return Record(OK);
}

eResult eRecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (eResult injected = log_->Enter("SetTextureStageState", {stage, type, value}); Failed(injected)) {
    return injected;
  }
  // Both numbers index an array, stage first and type second, so both need their bound. The getter
  // below makes the same test.
  if (stage >= MAX_TEXTURE_STAGES || type >= TEXTURE_STAGE_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  stageStates_[stage][type] = value;
  return Record(OK);
}

eResult eRecordingDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) {
  log_->Enter("GetTextureStageState", {stage, type});
  if (stage >= MAX_TEXTURE_STAGES || type >= TEXTURE_STAGE_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  value = stageStates_[stage][type];
  return OK;
}

eResult eRecordingDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (eResult injected = log_->Enter("SetSamplerState", {sampler, type, value}); Failed(injected)) return injected;
  // Samplers share the limit of the texture stages, because samplerStates_ has one row for each
  // stage.
  if (sampler >= MAX_TEXTURE_STAGES || type >= SAMPLER_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  samplerStates_[sampler][type] = value;
  return Record(OK);
}

eResult eRecordingDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) {
  log_->Enter("GetSamplerState", {sampler, type});
  if (sampler >= MAX_TEXTURE_STAGES || type >= SAMPLER_STATE_SLOTS) return Record(ERR_INVALIDCALL);
  value = samplerStates_[sampler][type];
  return OK;
}

eResult eRecordingDevice::ValidateDevice(uint32_t& passes) {
  if (eResult injected = log_->Enter("ValidateDevice"); Failed(injected)) return injected;
  // passes is written on success alone; a device that is lost or waits for its reset leaves it
  // alone.
  if (state_ != eState::Operational) return Record(ERR_DEVICELOST);
  passes = 1;
  return Record(OK);
}

// --- Vertex input and shaders ----------------------------------------------------------------------------

eResult eRecordingDevice::SetVertexDeclaration(eVertexDeclaration9* declaration) {
  if (eResult injected = log_->Enter("SetVertexDeclaration", {Word(declaration)}); Failed(injected)) return injected;
  declaration_.Set(declaration);
  // A declaration and a vertex format code replace each other, and the last one set counts.
  // Setting null leaves fvf_ as it is.
  if (declaration) fvf_ = 0;
  return Record(OK);
}

eResult eRecordingDevice::SetFVF(uint32_t fvf) {
  if (eResult injected = log_->Enter("SetFVF", {fvf}); Failed(injected)) return injected;
  fvf_ = fvf;
  // The counterpart of SetVertexDeclaration: a code other than 0 drops the bound declaration,
  // while 0 clears the code alone. With both gone, DrawCheck refuses to draw.
  if (fvf) declaration_.Set(nullptr);
  return Record(OK);
}

eResult eRecordingDevice::SetStreamSource(uint32_t stream, eVertexBuffer9* buffer, uint32_t offset, uint32_t stride) {
  if (eResult injected = log_->Enter("SetStreamSource", {stream, Word(buffer), offset, stride}); Failed(injected)) {
    return injected;
  }
  // As in SetTexture, a buffer from elsewhere must not reach the slot. A null buffer is allowed
  // and empties the stream.
  if (stream >= MAX_STREAMS || (buffer && !RecordedOf(buffer))) return Record(ERR_INVALIDCALL);
  streams_[stream].Set(buffer);
  // The stride is kept beside the slot, while the offset goes no further than the log.
  strides_[stream] = stride;
  return Record(OK);
}

eResult eRecordingDevice::SetIndices(eIndexBuffer9* buffer) {
  if (eResult injected = log_->Enter("SetIndices", {Word(buffer)}); Failed(injected)) return injected;
  indices_.Set(buffer);
  return Record(OK);
}

eResult eRecordingDevice::SetVertexShader(eVertexShader9* shader) {
  if (eResult injected = log_->Enter("SetVertexShader", {Word(shader)}); Failed(injected)) return injected;
  vertexShader_.Set(shader);
  return Record(OK);
}

eResult eRecordingDevice::SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
  std::vector<uint64_t> args{startRegister, count};
  // A register is four floats, so a count of 2 logs 8 values after the two leading words. Null
  // data skips the loop and is refused afterwards. The values are read before the range is
  // checked, so data must hold them all in either case.
  for (uint32_t i = 0; data && i < count * 4; ++i) args.push_back(FloatBits(data[i]));
  if (eResult injected = log_->Enter("SetVertexShaderConstantF", std::move(args)); Failed(injected)) return injected;
  // The last register written is startRegister + count - 1, so a sum equal to the limit is still
  // allowed. The constants live on in the log alone.
  return Record(!data || startRegister + count > MAX_VERTEX_SHADER_CONSTANTS ? ERR_INVALIDCALL : OK);
}

eResult eRecordingDevice::SetPixelShader(ePixelShader9* shader) {
  if (eResult injected = log_->Enter("SetPixelShader", {Word(shader)}); Failed(injected)) return injected;
  pixelShader_.Set(shader);
  return Record(OK);
}

eResult eRecordingDevice::SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
  std::vector<uint64_t> args{startRegister, count};
  for (uint32_t i = 0; data && i < count * 4; ++i) args.push_back(FloatBits(data[i]));
  if (eResult injected = log_->Enter("SetPixelShaderConstantF", std::move(args)); Failed(injected)) return injected;
  // Pixel shaders have a register limit of their own; in other respects this follows the vertex
  // version.
  return Record(!data || startRegister + count > MAX_PIXEL_SHADER_CONSTANTS ? ERR_INVALIDCALL : OK);
}

// --- Draws -------------------------------------------------------------------------------------------------

void eRecordingDevice::MakeBoundResident() {
  // Calls PreLoad on the bound textures, vertex streams and indices, as a real draw would need
  // their data on the card. Empty slots are skipped.
  for (const auto& texture : textures_) {
    if (texture.Get()) texture.Get()->PreLoad();
  }
  for (const auto& stream : streams_) {
    if (stream.Get()) stream.Get()->PreLoad();
  }
  if (indices_.Get()) indices_.Get()->PreLoad();
}

// Holds the conditions shared by the draw methods: an open scene and a vertex layout from either
// source. Stream 0 is left to the callers, because DrawPrimitiveUP brings its own vertices. The
// result is not recorded here, so a refused draw is recorded once, by its caller.
eResult eRecordingDevice::DrawCheck() {
  if (!inScene_) return ERR_INVALIDCALL;
  if (!declaration_.Get() && fvf_ == 0) return ERR_INVALIDCALL;
  return OK;
}

eResult eRecordingDevice::DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  if (eResult injected = log_->Enter("DrawPrimitive", {type, startVertex, primitiveCount}); Failed(injected)) {
    return injected;
  }
  // A lost device takes draws quietly, as the platform does.
  if (state_ != eState::Operational) return Record(OK);
  // Stream 0 is the one that must be bound; the other streams are optional.
  if (Failed(DrawCheck()) || !streams_[0].Get()) return Record(ERR_INVALIDCALL);
  // The preloading is the device's own work, so recording is off meanwhile and the log shows what
  // the caller did. No return may be placed before recording is switched on again, or later calls
  // would go missing from the log.
  log_->SetRecording(false);
  MakeBoundResident();
  log_->SetRecording(true);
  return Record(OK);
}

eResult eRecordingDevice::DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  // A negative base index is widened with its sign, so -1 is logged as a 64-bit word of all ones.
  if (eResult injected = log_->Enter("DrawIndexedPrimitive", {type, static_cast<uint64_t>(baseVertexIndex), minIndex,
                                                              vertexCount, startIndex, primitiveCount});
      Failed(injected)) {
    return injected;
  }
  if (state_ != eState::Operational) return Record(OK);
  // An indexed draw needs an index buffer on top of what DrawPrimitive asks for. The index and
  // vertex ranges are logged but not compared with the sizes of the buffers.
  if (Failed(DrawCheck()) || !streams_[0].Get() || !indices_.Get()) return Record(ERR_INVALIDCALL);
  log_->SetRecording(false);
  MakeBoundResident();
  log_->SetRecording(true);
  return Record(OK);
}

eResult eRecordingDevice::DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                          uint32_t stride) {
  if (eResult injected = log_->Enter("DrawPrimitiveUP", {type, primitiveCount, Word(vertexData), stride});
      Failed(injected)) {
    return injected;
  }
  // A device that is not operational returns before stream 0 is emptied, so the binding survives a
  // draw in that state.
  if (state_ != eState::Operational) return Record(OK);
  // The vertices come from the caller's memory, so the pointer and stride are tested in place of a
  // bound stream. The data itself is not read.
  if (Failed(DrawCheck()) || !vertexData || stride == 0) return Record(ERR_INVALIDCALL);
  // The caller's vertices replace stream 0, which is empty afterwards.
  streams_[0].Set(nullptr);
  // The stride goes with the buffer. A DrawPrimitive after this fails until SetStreamSource has
  // bound stream 0 again.
  strides_[0] = 0;
  return Record(OK);
}

}  // namespace D3D9
