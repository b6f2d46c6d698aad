/*
 * Implements the device on top of a GPU object: it records each call, checks the arguments, keeps
 * the state a draw needs and hands the real work to the GPU. The usual path is Enter, which logs
 * the call and may return a failure to pass straight back, then the checks, then the change, then
 * Leave with the result. Bound objects are held by one set of members while draw_ carries plain
 * pointers to what they own, together with dirty marks, so the two must change together. Reset and
 * the caller's last Release let go of the bindings before the swap chain.
 */
#include "platform/d3d9/core_device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/core_direct3d.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/d3d9/shader_text.h"
#include "platform/d3d9/shader_tokens.h"
#include "platform/d3d9/vertex_layout.h"

namespace D3D9 {
namespace {

// The cast yields null both for a null pointer and for a surface of some other class, so callers
// that allow null have to test the original pointer as well.
eCoreSurface* AsSurface(eSurface9* surface) { return dynamic_cast<eCoreSurface*>(surface); }

// Whether the resource's CPU copy is what callers see (they can lock it).
bool CpuCopyRules(ePool pool, uint32_t usage) { return pool != POOL_DEFAULT || (usage & USAGE_DYNAMIC); }

}  // namespace

// --- Bindings ----------------------------------------------------------------------------------

template <class T>
void eCoreDevice::tHeld<T>::Set(T* object) {
  // Setting the object that is already bound changes no counts.
  if (object == object_) return;
  // The core's side is found once, when bound (finding it takes casts across
  // the object's bases), and kept for the drop.
  eCoreObject* core = object ? CoreObjectOf(object) : nullptr;
  // The new object is held before the old one is dropped, and both members are updated before the
  // drop. Drop may destroy the old object, and whatever that sets off then finds the new binding
  // in place.
  if (core) core->Hold();
  eCoreObject* old = core_;
  object_ = object;
  core_ = core;
  if (old) old->Drop();
}

// --- The device ---------------------------------------------------------------------------

eCoreDevice::eCoreDevice(eCoreDirect3D* owner, std::unique_ptr<eGpu> gpu, const eCaps& caps,
                         const eDisplayMode& desktop, uint32_t behaviour, const ePresentParameters& parameters,
                         eCallLog* log)
    : owner_(owner),  // a reference of the device's own
      gpu_(std::move(gpu)),
      log_(log),
      caps_(caps),
      desktop_(desktop),
      behaviour_(behaviour),
      parameters_(parameters) {
  owner_->lastDevice_ = this;
  // The GPU is configured only if the buffers exist. The states are reset either way: ResetStates
  // accepts an empty back buffer list and binds no colour target then.
  if (CreateSwapChain()) gpu_->ConfigureSwapChain(parameters_);
  ResetStates();
}

// A device made later may have taken the owner's slot, so the slot is emptied only while it still
// names this device.
eCoreDevice::~eCoreDevice() {
  if (owner_->lastDevice_ == this) owner_->lastDevice_ = nullptr;
}

// Only the caller's last reference takes the longer path. The remaining count is saved before
// Drop, because Drop may destroy the device and no member can be read after it.
uint32_t eCoreDevice::Release() {
  if (CallerCount() == 1) {
    // Hold this object while the bindings and swap chain let go of it.
    Hold();
    ReleaseBindings();
    ReleaseSwapChain();
    const uint32_t left = tCoreObject::Release();
    Drop();
    return left;
  }
  return tCoreObject::Release();
}

const eBackEndFacts& eCoreDevice::Facts() const { return owner_->Facts(); }

// The number says how many more times the device answers that it is lost. With 2, the next two
// calls of TestCooperativeLevel return ERR_DEVICELOST and the third ERR_DEVICENOTRESET. With 0 the
// device can be reset at once.
void eCoreDevice::LoseDevice(uint32_t lostAnswers) {
  state_ = lostAnswers > 0 ? eState::Lost : eState::NotReset;
  lostAnswers_ = lostAnswers;
}

// Counts only what the caller still holds. An object kept alive by a binding of the device alone
// does not count.
size_t eCoreDevice::LiveResources(ePool pool) const {
  size_t count = 0;
  for (const auto& [object, objectPool] : resources_) {
    if (objectPool == pool && object->HeldByCaller()) ++count;
  }
  return count;
}

// Resident managed bytes count against the same limit as the default pool. With a limit of 100, 60
// bytes charged and 30 resident, a request for 20 is refused. A refusal leaves the total as it
// was, so it needs no refund.
eResult eCoreDevice::ChargeDefault(uint64_t bytes) {
  if (defaultBytes_ + residentBytes_ + bytes > Facts().videoMemory) return ERR_OUTOFVIDEOMEMORY;
  defaultBytes_ += bytes;
  return OK;
}

// Taking at most what is charged keeps the unsigned total from wrapping round to a huge number,
// after which every charge would fail.
void eCoreDevice::RefundDefault(uint64_t bytes) { defaultBytes_ -= std::min(bytes, defaultBytes_); }

void eCoreDevice::Track(eCoreObject* object, ePool pool) { resources_.insert({object, pool}); }

// Erasing invalidates the iterator, so the loop goes on from the one erase returns. It runs to the
// end and removes each entry of the object.
void eCoreDevice::Untrack(eCoreObject* object) {
  for (auto it = resources_.begin(); it != resources_.end();) {
    it = it->first == object ? resources_.erase(it) : std::next(it);
  }
}

bool eCoreDevice::CreateSwapChain() {
  // The buffers of the swap chain take turns behind one surface: a flip
  // exchanges pixels, not surfaces.
  const bool lockable = (parameters_.flags & PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  eStorageSpec color;
  color.kind = eStorageKind::RenderTarget;
  color.format = parameters_.backBufferFormat;
  color.width = parameters_.backBufferWidth;
  color.height = parameters_.backBufferHeight;
  color.usage = USAGE_RENDERTARGET;
  color.multiSample = parameters_.multiSampleType;
  std::unique_ptr<eGpuStorage> colorStorage = gpu_->MakeStorage(color);
  if (!colorStorage) return false;
  auto* back = new eCoreSurface(this, color.kind, color.format, color.width, color.height, POOL_DEFAULT,
                                USAGE_RENDERTARGET, parameters_.multiSampleType, parameters_.multiSampleQuality,
                                lockable, std::move(colorStorage), 0);
  // This hold is the device's own and is given back in ReleaseSwapChain. The surface is told a
  // size of 0 bytes because swap chain memory does not pass through ChargeDefault.
  back->Hold();
  backBuffers_.push_back(back);
  if (parameters_.enableAutoDepthStencil) {
    // Starting from the colour description gives the depth surface the size and sample type of the
    // back buffer.
    eStorageSpec depth = color;
    depth.kind = eStorageKind::DepthStencil;
    depth.format = parameters_.autoDepthStencilFormat;
    depth.usage = USAGE_DEPTHSTENCIL;
    std::unique_ptr<eGpuStorage> depthStorage = gpu_->MakeStorage(depth);
    if (!depthStorage) {
      // Lets go of the back buffer made above, so a failed call does not leave half a swap chain
      // behind.
      ReleaseSwapChain();
      return false;
    }
    autoDepth_ = new eCoreSurface(this, depth.kind, depth.format, depth.width, depth.height, POOL_DEFAULT,
                                  USAGE_DEPTHSTENCIL, parameters_.multiSampleType, parameters_.multiSampleQuality,
                                  depth.format == FMT_D16_LOCKABLE || depth.format == FMT_D32F_LOCKABLE,
                                  std::move(depthStorage), 0);
    autoDepth_->Hold();
  }
  return true;
}

// Also works on a chain that is empty or only partly built, which CreateSwapChain relies on when
// the depth storage fails.
void eCoreDevice::ReleaseSwapChain() {
  for (eCoreSurface* surface : backBuffers_) surface->Drop();
  backBuffers_.clear();
  if (autoDepth_) autoDepth_->Drop();
  autoDepth_ = nullptr;
}

// Each hold goes together with the plain pointers draw_ has into the same object, as a pointer
// left behind could outlive what it points to. No target is bound afterwards; ResetStates binds
// those of the swap chain again.
void eCoreDevice::ReleaseBindings() {
  for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
    textures_[stage].Set(nullptr);
    draw_.textures[stage] = {};
  }
  for (uint32_t stream = 0; stream < MAX_STREAMS; ++stream) {
    streams_[stream].Set(nullptr);
    draw_.streams[stream] = {};
  }
  indices_.Set(nullptr);
  draw_.indices = nullptr;
  draw_.indexBytes = 0;
  declaration_.Set(nullptr);
  draw_.declaration = nullptr;
  vertexShader_.Set(nullptr);
  draw_.vertexStage = nullptr;
  pixelShader_.Set(nullptr);
  draw_.pixelStage = nullptr;
  renderTarget_.Set(nullptr);
  depthStencil_.Set(nullptr);
  draw_.colorTarget = {};
  draw_.depthTarget = {};
  residentPending_ = RESIDENT_ALL;
  LayoutChanged();
}

// The default states, the scissor and the targets come from parameters_ and the swap chain, so
// both must be up to date before this runs. ReleaseBindings has to come before the targets are
// set, because it clears them.
void eCoreDevice::ResetStates() {
  SetDefaultStates(draw_.states, parameters_);
  ReleaseBindings();
  // ReleaseBindings leaves the vertex format alone, so the format and the layout derived from it
  // are put back here.
  draw_.fvf = 0;
  fvfLayout_ = DeclarationOfFvf(0);
  LayoutChanged();
  draw_.vertexConstants.fill(0.0f);
  draw_.pixelConstants.fill(0.0f);
  draw_.scissor = {0, 0, static_cast<int32_t>(parameters_.backBufferWidth),
                   static_cast<int32_t>(parameters_.backBufferHeight)};
  renderTarget_.Set(backBuffers_.empty() ? nullptr : backBuffers_[0]);
  depthStencil_.Set(autoDepth_);
  BindTargets();
  inScene_ = false;
  // The steps above write most values without a dirty mark of their own, so the whole state is
  // marked at the end.
  draw_.MarkAllDirty();
}

// draw_ gets image references worked out from the held surfaces, so this has to follow each change
// of either target. A missing surface leaves an empty reference.
void eCoreDevice::BindTargets() {
  eCoreSurface* color = AsSurface(renderTarget_.Get());
  eCoreSurface* depth = AsSurface(depthStencil_.Get());
  draw_.colorTarget = color ? color->Ref() : eImageRef{};
  draw_.depthTarget = depth ? depth->Ref() : eImageRef{};
  draw_.dirty |= DIRTY_TARGETS;
  // A texture drawn into is not sampled at the same time.
  for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) BindTexture(stage);
}

// Rebuilds the slot from the bound texture and compares it before writing, so that binding the
// same texture again leaves no dirty mark. An empty stage yields a default entry, which clears the
// slot.
void eCoreDevice::BindTexture(uint32_t stage) {
  eTextureStore* store = textures_[stage] ? TextureStoreOf(textures_[stage].Get()) : nullptr;
  eBoundTexture bound;
  if (store) {
    bound.storage = store->Storage();
    bound.kind = store->Kind();
    bound.format = store->Format();
    eCoreSurface* color = AsSurface(renderTarget_.Get());
    // True when the colour target is a surface of this very texture, which shows in both having
    // the same store. The answer changes with the target as well as with the texture, so
    // SetRenderTarget must refresh it too.
    bound.drawnInto = color && color->Store() == store;
  }
  eBoundTexture& slot = draw_.textures[stage];
  if (slot.storage != bound.storage || slot.kind != bound.kind || slot.drawnInto != bound.drawnInto ||
      slot.format != bound.format) {
    slot = bound;
    draw_.textureDirty |= static_cast<uint8_t>(1u << stage);
  }
}

// An operational device gives OK, which lets TestCooperativeLevel use this as its normal answer.
eResult eCoreDevice::Lost() const {
  return state_ == eState::Lost ? ERR_DEVICELOST : state_ == eState::NotReset ? ERR_DEVICENOTRESET : OK;
}

eResult eCoreDevice::TestCooperativeLevel() {
  if (eResult injected = Enter("TestCooperativeLevel"); Failed(injected)) return injected;
  if (state_ == eState::Lost) {
    if (lostAnswers_ > 0) --lostAnswers_;
    // The call that uses up the last answer still reports the device as lost; the new state shows
    // from the next call on.
    if (lostAnswers_ == 0) state_ = eState::NotReset;
    return Leave(ERR_DEVICELOST);
  }
  return Leave(Lost());
}

// The comparison guards the unsigned subtraction, and the result is capped to 32 bits: 6 GiB free
// is reported as 0xFFFFFFFF. Resident managed bytes are not subtracted, although ChargeDefault
// counts them.
uint32_t eCoreDevice::GetAvailableTextureMem() {
  Enter("GetAvailableTextureMem");
  const uint64_t memory = Facts().videoMemory;
  const uint64_t available = memory > defaultBytes_ ? memory - defaultBytes_ : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(available, 0xFFFFFFFFu));
}

// No texture is visited here. Setting the resident total to zero and raising the eviction count
// are the only effects of the call.
eResult eCoreDevice::EvictManagedResources() {
  if (eResult injected = Enter("EvictManagedResources"); Failed(injected)) return injected;
  residentBytes_ = 0;
  ++evictions_;
  return Leave(OK);
}

eResult eCoreDevice::GetDeviceCaps(eCaps& caps) {
  Enter("GetDeviceCaps");
  caps = caps_;
  return OK;
}

eResult eCoreDevice::GetDisplayMode(uint32_t swapChain, eDisplayMode& mode) {
  Enter("GetDisplayMode", {swapChain});
  // A windowed device runs in the desktop's mode; in full screen the back buffer settings are the
  // mode.
  if (parameters_.windowed) {
    mode = desktop_;
  } else {
    mode = {parameters_.backBufferWidth, parameters_.backBufferHeight, parameters_.fullScreenRefreshRateInHz,
            parameters_.backBufferFormat};
  }
  return OK;
}

// The order of the steps matters. Parameters are checked before anything is let go, so a refusal
// there keeps the bindings, though the device counts as not reset. The bindings go next, then the
// caller's leftovers are looked for, and only then is the swap chain replaced and the state
// rebuilt.
eResult eCoreDevice::Reset(ePresentParameters& parameters) {
  if (eResult injected = Enter(
          "Reset", {parameters.backBufferWidth, parameters.backBufferHeight, parameters.backBufferFormat,
                    parameters.backBufferCount, parameters.multiSampleType, static_cast<uint32_t>(parameters.windowed),
                    parameters.autoDepthStencilFormat, parameters.presentationInterval});
      Failed(injected)) {
    return injected;
  }
  // A lost device cannot be reset yet. The attempt uses up one lost answer, just as
  // TestCooperativeLevel does, so a caller that only retries Reset gets through in the end.
  if (state_ == eState::Lost) {
    if (lostAnswers_ > 0) --lostAnswers_;
    if (lostAnswers_ == 0) state_ = eState::NotReset;
    return Leave(ERR_DEVICELOST);
  }
  // Parameters without a window are checked against the window the device already has.
  const eWindowHandle window = parameters.deviceWindow ? parameters.deviceWindow : parameters_.deviceWindow;
  if (Failed(owner_->CheckParameters(caps_.adapterOrdinal, caps_.deviceType, window, parameters))) {
    state_ = eState::NotReset;
    return Leave(ERR_INVALIDCALL);
  }
  // The device lets go of what is bound; the caller must have released every
  // default-pool object (the back buffers and depth surface it fetched too).
  ReleaseBindings();
  // The device's own bindings are gone by now, so a default-pool object that still has a caller's
  // reference is one the caller forgot. This refusal comes after ReleaseBindings, so the bindings
  // are not restored.
  for (const auto& [object, pool] : resources_) {
    if (pool == POOL_DEFAULT && object->HeldByCaller()) {
      state_ = eState::NotReset;
      return Leave(ERR_INVALIDCALL);
    }
  }
  // The old buffers are let go before new ones are made, so memory need not hold both sets. If the
  // new chain fails, the old parameters come back but the old buffers do not. The not-reset state
  // then makes Present return before it reaches the empty buffer list.
  ReleaseSwapChain();
  const ePresentParameters old = parameters_;
  parameters_ = parameters;
  if (!CreateSwapChain()) {
    parameters_ = old;
    state_ = eState::NotReset;
    return Leave(ERR_INVALIDCALL);
  }
  gpu_->ConfigureSwapChain(parameters_);
  // Bindings, shader constants and the scissor set before Reset are gone after this; the caller
  // has to set them again.
  ResetStates();
  state_ = eState::Operational;
  return Leave(OK);
}

eResult eCoreDevice::Present(const eRect* source, const eRect* destination, eWindowHandle window) {
  if (eResult injected = Enter("Present", {PointerWord(source), PointerWord(destination), window}); Failed(injected)) {
    return injected;
  }
  // Lost and not reset give the same answer here. TestCooperativeLevel is the call that tells them
  // apart.
  if (state_ != eState::Operational) return Leave(ERR_DEVICELOST);
  if (inScene_) return Leave(ERR_INVALIDCALL);
  gpu_->Present(backBuffers_[0]->Ref());
  ++presents_;
  return Leave(OK);
}

eResult eCoreDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, eBackBufferType type, tRef<eSurface9>& surface) {
  if (eResult injected = Enter("GetBackBuffer", {swapChain, index, type}); Failed(injected)) return injected;
  // An index below the number of buffers asked for is accepted, and each one yields the same
  // surface, since one surface stands for all of them.
  if (swapChain != 0 || index >= parameters_.backBufferCount || backBuffers_.empty()) return Leave(ERR_INVALIDCALL);
  surface = tRef<eSurface9>(backBuffers_[0]);
  return Leave(OK);
}

// --- Resources ----------------------------------------------------------------------------------

eResult eCoreDevice::CheckTextureArguments(eStorageKind kind, uint32_t width, uint32_t height, uint32_t depth,
                                           uint32_t& levels, uint32_t usage, eFormat format, ePool pool) const {
  // levels is an input and an output: 0 becomes the full chain, or 1 when the GPU makes the mip
  // maps. Callers must therefore fill in their storage description after this check. The log keeps
  // the number as it was asked for, because Enter has already run.
  const eBackEndFacts& facts = Facts();
  const uint32_t full = FullMipLevelCount(width, height, depth);
  if (width == 0 || height == 0 || depth == 0 || levels > full || pool > POOL_SCRATCH) return ERR_INVALIDCALL;
  // One extent limits all three sides of a volume, and a volume cannot be a colour or depth
  // target.
  if (kind == eStorageKind::Volume) {
    if (!(caps_.textureCaps & PTEXTURECAPS_VOLUMEMAP) || width > caps_.maxVolumeExtent ||
        height > caps_.maxVolumeExtent || depth > caps_.maxVolumeExtent ||
        (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) || !FormatListed(facts.volumeFormats, format)) {
      return ERR_INVALIDCALL;
    }
  } else {
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return ERR_INVALIDCALL;
    if (kind == eStorageKind::Cube && !(caps_.textureCaps & PTEXTURECAPS_CUBEMAP)) return ERR_INVALIDCALL;
    // Depth usage is tested first, then target usage, then plain textures, each against its own
    // list of formats. A format can thus pass as a plain texture and be refused as a target. Both
    // kinds of target are confined to the default pool.
    if (usage & USAGE_DEPTHSTENCIL) {
      if (kind != eStorageKind::Flat || pool != POOL_DEFAULT || !FormatListed(facts.depthTextureFormats, format)) {
        return ERR_INVALIDCALL;
      }
    } else if (usage & USAGE_RENDERTARGET) {
      if (pool != POOL_DEFAULT || !FormatListed(facts.renderTargetFormats, format)) return ERR_INVALIDCALL;
    } else if (!FormatListed(facts.textureFormats, format)) {
      return ERR_INVALIDCALL;
    }
  }
  if ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED) return ERR_INVALIDCALL;
  if (usage & USAGE_AUTOGENMIPMAP) {
    // The chain below level 0 is the GPU's to make: callers see one level.
    if (!(caps_.caps2 & CAPS2_CANAUTOGENMIPMAP) || levels > 1 || pool == POOL_SYSTEMMEM || pool == POOL_SCRATCH) {
      return ERR_INVALIDCALL;
    }
    levels = 1;
  } else if (levels == 0) {
    levels = full;
  }
  return OK;
}

// A texture's GPU storage: none for system memory and scratch; in the
// default pool charged to the video memory first.
eResult eCoreDevice::MakeTextureStorage(const eStorageSpec& spec, uint32_t faces, ePool pool,
                                        std::unique_ptr<eGpuStorage>& storage) {
  // OK does not promise storage: outside the default and managed pools the pointer stays null.
  if (pool != POOL_DEFAULT && pool != POOL_MANAGED) return OK;
  const uint64_t bytes = eTextureStore::Size(spec.format, faces, spec.levels, spec.width, spec.height, spec.depth);
  // Managed textures get storage without being charged here; only the default pool is.
  if (pool == POOL_DEFAULT) {
    if (eResult charged = ChargeDefault(bytes); Failed(charged)) return charged;
  }
  storage = gpu_->MakeStorage(spec);
  // The charge came before the attempt, so a failure has to give it back, or the bytes would count
  // as used for good.
  if (!storage) {
    if (pool == POOL_DEFAULT) RefundDefault(bytes);
    return ERR_OUTOFVIDEOMEMORY;
  }
  return OK;
}

// The three texture creators work alike: check, describe, make storage, then wrap it in an object.
// The caller's reference is assigned only at the end, so a failure leaves it as it was.
eResult eCoreDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                                   ePool pool, tRef<eTexture9>& texture) {
  if (eResult injected = Enter("CreateTexture", {width, height, levels, usage, format, pool}); Failed(injected)) {
    return injected;
  }
  if (Failed(CheckTextureArguments(eStorageKind::Flat, width, height, 1, levels, usage, format, pool))) {
    return Leave(ERR_INVALIDCALL);
  }
  eStorageSpec spec{eStorageKind::Flat,
                    format,
                    width,
                    height,
                    1,
                    levels,
                    usage,
                    MULTISAMPLE_NONE,
                    (usage & USAGE_AUTOGENMIPMAP) != 0};
  std::unique_ptr<eGpuStorage> storage;
  if (eResult made = MakeTextureStorage(spec, 1, pool, storage); Failed(made)) return Leave(made);
  texture = tRef<eTexture9>(new eCoreTexture(this, spec, pool, std::move(storage)));
  return Leave(OK);
}

eResult eCoreDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                         uint32_t usage, eFormat format, ePool pool, tRef<eVolumeTexture9>& texture) {
  if (eResult injected = Enter("CreateVolumeTexture", {width, height, depth, levels, usage, format, pool});
      Failed(injected)) {
    return injected;
  }
  if (Failed(CheckTextureArguments(eStorageKind::Volume, width, height, depth, levels, usage, format, pool))) {
    return Leave(ERR_INVALIDCALL);
  }
  eStorageSpec spec{eStorageKind::Volume, format, width, height, depth, levels, usage, MULTISAMPLE_NONE, false};
  std::unique_ptr<eGpuStorage> storage;
  if (eResult made = MakeTextureStorage(spec, 1, pool, storage); Failed(made)) return Leave(made);
  texture = tRef<eVolumeTexture9>(new eCoreVolumeTexture(this, spec, pool, std::move(storage)));
  return Leave(OK);
}

// A cube passes its edge as both width and height. Its six faces enter through the size that
// MakeTextureStorage charges, while the description names only the kind.
eResult eCoreDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, eFormat format, ePool pool,
                                       tRef<eCubeTexture9>& texture) {
  if (eResult injected = Enter("CreateCubeTexture", {edgeLength, levels, usage, format, pool}); Failed(injected)) {
    return injected;
  }
  if (Failed(CheckTextureArguments(eStorageKind::Cube, edgeLength, edgeLength, 1, levels, usage, format, pool))) {
    return Leave(ERR_INVALIDCALL);
  }
  eStorageSpec spec{eStorageKind::Cube,
                    format,
                    edgeLength,
                    edgeLength,
                    1,
                    levels,
                    usage,
                    MULTISAMPLE_NONE,
                    (usage & USAGE_AUTOGENMIPMAP) != 0};
  std::unique_ptr<eGpuStorage> storage;
  if (eResult made = MakeTextureStorage(spec, 6, pool, storage); Failed(made)) return Leave(made);
  texture = tRef<eCubeTexture9>(new eCoreCubeTexture(this, spec, pool, std::move(storage)));
  return Leave(OK);
}

eResult eCoreDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, ePool pool,
                                        tRef<eVertexBuffer9>& buffer) {
  if (eResult injected = Enter("CreateVertexBuffer", {length, usage, fvf, pool}); Failed(injected)) return injected;
  // The comparison admits the default, managed and system memory pools and shuts out scratch,
  // which comes last in the pool order. Dynamic usage and the managed pool exclude each other, as
  // they do for textures.
  if (length == 0 || pool > POOL_SYSTEMMEM || ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED)) {
    return Leave(ERR_INVALIDCALL);
  }
  // Only the default pool is charged, by the length in bytes. The charge comes before the object
  // is made, so a refusal leaves nothing to undo.
  if (pool == POOL_DEFAULT) {
    if (eResult charged = ChargeDefault(length); Failed(charged)) return Leave(charged);
  }
  buffer = tRef<eVertexBuffer9>(new eCoreVertexBuffer(this, length, usage, fvf, pool));
  return Leave(OK);
}

eResult eCoreDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, eFormat format, ePool pool,
                                       tRef<eIndexBuffer9>& buffer) {
  if (eResult injected = Enter("CreateIndexBuffer", {length, usage, format, pool}); Failed(injected)) return injected;
  // Just two formats are allowed, because SetIndices later tells the index width by comparing the
  // buffer's format with FMT_INDEX32.
  if (length == 0 || pool > POOL_SYSTEMMEM || (format != FMT_INDEX16 && format != FMT_INDEX32) ||
      ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED)) {
    return Leave(ERR_INVALIDCALL);
  }
  if (pool == POOL_DEFAULT) {
    if (eResult charged = ChargeDefault(length); Failed(charged)) return Leave(charged);
  }
  buffer = tRef<eIndexBuffer9>(new eCoreIndexBuffer(this, length, usage, format, pool));
  return Leave(OK);
}

eResult eCoreDevice::CreateRenderTarget(uint32_t width, uint32_t height, eFormat format, eMultiSampleType multiSample,
                                        uint32_t multiSampleQuality, bool lockable, tRef<eSurface9>& surface) {
  if (eResult injected = Enter("CreateRenderTarget", {width, height, format, multiSample, multiSampleQuality,
                                                      static_cast<uint64_t>(lockable)});
      Failed(injected)) {
    return injected;
  }
  uint32_t qualities = 0;
  // OffersMultiSample fills in the number of quality levels. A count of 0 is treated as 1, so
  // quality 0 passes this test; with 4 levels, qualities 0 to 3 pass and 4 is refused. A lockable
  // target must be single-sampled.
  if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight ||
      !FormatListed(Facts().renderTargetFormats, format) || !owner_->OffersMultiSample(multiSample, &qualities) ||
      multiSampleQuality >= std::max(qualities, 1u) || (lockable && multiSample != MULTISAMPLE_NONE)) {
    return Leave(ERR_INVALIDCALL);
  }
  const eStorageSpec spec{eStorageKind::RenderTarget, format,      width, height, 1, 1,
                          USAGE_RENDERTARGET,         multiSample, false};
  // The same number of bytes is charged, refunded on failure and handed to the surface, so the
  // three must stay equal. The sample type does not enter into it.
  const uint64_t bytes = eTextureStore::Size(format, 1, 1, width, height, 1);
  if (eResult charged = ChargeDefault(bytes); Failed(charged)) return Leave(charged);
  std::unique_ptr<eGpuStorage> storage = gpu_->MakeStorage(spec);
  if (!storage) {
    RefundDefault(bytes);
    return Leave(ERR_OUTOFVIDEOMEMORY);
  }
  surface = tRef<eSurface9>(new eCoreSurface(this, spec.kind, format, width, height, POOL_DEFAULT, USAGE_RENDERTARGET,
                                             multiSample, multiSampleQuality, lockable, std::move(storage), bytes));
  return Leave(OK);
}

// The discard flag is recorded in the log and has no other effect. Whether the surface can be
// locked follows from its format, since there is no parameter for it.
eResult eCoreDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, eFormat format,
                                               eMultiSampleType multiSample, uint32_t multiSampleQuality, bool discard,
                                               tRef<eSurface9>& surface) {
  if (eResult injected = Enter("CreateDepthStencilSurface", {width, height, format, multiSample, multiSampleQuality,
                                                             static_cast<uint64_t>(discard)});
      Failed(injected)) {
    return injected;
  }
  uint32_t qualities = 0;
  if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight ||
      !FormatListed(Facts().depthFormats, format) || !owner_->OffersMultiSample(multiSample, &qualities) ||
      multiSampleQuality >= std::max(qualities, 1u)) {
    return Leave(ERR_INVALIDCALL);
  }
  const eStorageSpec spec{eStorageKind::DepthStencil, format,      width, height, 1, 1,
                          USAGE_DEPTHSTENCIL,         multiSample, false};
  const uint64_t bytes = eTextureStore::Size(format, 1, 1, width, height, 1);
  if (eResult charged = ChargeDefault(bytes); Failed(charged)) return Leave(charged);
  std::unique_ptr<eGpuStorage> storage = gpu_->MakeStorage(spec);
  if (!storage) {
    RefundDefault(bytes);
    return Leave(ERR_OUTOFVIDEOMEMORY);
  }
  surface = tRef<eSurface9>(new eCoreSurface(
      this, spec.kind, format, width, height, POOL_DEFAULT, USAGE_DEPTHSTENCIL, multiSample, multiSampleQuality,
      format == FMT_D16_LOCKABLE || format == FMT_D32F_LOCKABLE, std::move(storage), bytes));
  return Leave(OK);
}

eResult eCoreDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, eFormat format, ePool pool,
                                                 tRef<eSurface9>& surface) {
  if (eResult injected = Enter("CreateOffscreenPlainSurface", {width, height, format, pool}); Failed(injected)) {
    return injected;
  }
  const eFormatLayout layout = GetFormatLayout(format);
  // Index and depth formats are refused here whatever the pool. The list of texture formats counts
  // only in the default pool, where the GPU has to hold the surface; elsewhere a known layout is
  // enough.
  if (width == 0 || height == 0 || !layout.Known() || layout.index || layout.depth || pool == POOL_MANAGED ||
      pool > POOL_SCRATCH || (pool == POOL_DEFAULT && !FormatListed(Facts().textureFormats, format))) {
    return Leave(ERR_INVALIDCALL);
  }
  const eStorageSpec spec{eStorageKind::Plain, format, width, height, 1, 1, 0, MULTISAMPLE_NONE, false};
  // Outside the default pool the size is 0 and the storage stays null, so the surface is made
  // without GPU memory.
  const uint64_t bytes = pool == POOL_DEFAULT ? eTextureStore::Size(format, 1, 1, width, height, 1) : 0;
  if (eResult charged = ChargeDefault(bytes); Failed(charged)) return Leave(charged);
  std::unique_ptr<eGpuStorage> storage;
  if (pool == POOL_DEFAULT) {
    storage = gpu_->MakeStorage(spec);
    if (!storage) {
      RefundDefault(bytes);
      return Leave(ERR_OUTOFVIDEOMEMORY);
    }
  }
  surface = tRef<eSurface9>(new eCoreSurface(this, spec.kind, format, width, height, pool, 0, MULTISAMPLE_NONE, 0, true,
                                             std::move(storage), bytes));
  return Leave(OK);
}

eResult eCoreDevice::CreateVertexDeclaration(const eVertexElement* elements, tRef<eVertexDeclaration9>& declaration) {
  if (eResult injected = Enter("CreateVertexDeclaration", {PointerWord(elements)}); Failed(injected)) return injected;
  if (!elements) return Leave(ERR_INVALIDCALL);
  std::vector<eVertexElement> list;
  // At most 64 elements before the end element.
  for (size_t i = 0; i <= 64; ++i) {
    list.push_back(elements[i]);
    // The end test has to come before the range checks, because the end element has an unused type
    // and a stream out of range, which they would refuse. It is stored with the others.
    if (elements[i] == DECL_END) {
      declaration = tRef<eVertexDeclaration9>(new eCoreDeclaration(this, std::move(list)));
      return Leave(OK);
    }
    if (elements[i].type >= DECLTYPE_UNUSED || elements[i].usage > DECLUSAGE_SAMPLE ||
        elements[i].stream >= MAX_STREAMS) {
      return Leave(ERR_INVALIDCALL);
    }
  }
  return Leave(ERR_INVALIDCALL);
}

eResult eCoreDevice::CreateVertexShader(const uint32_t* function, tRef<eVertexShader9>& shader) {
  if (eResult injected = Enter("CreateVertexShader", {PointerWord(function)}); Failed(injected)) return injected;
  // A null function and one whose tokens cannot be counted both arrive at 0 and share one refusal
  // below.
  const size_t tokens = function ? ShaderFunctionTokens(function, true) : 0;
  // With software or mixed vertex processing the version limit of the hardware is not applied.
  // Otherwise the major versions are compared and the minor ones ignored.
  const bool software = (behaviour_ & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_MIXED_VERTEXPROCESSING)) != 0;
  if (tokens == 0 || (!software && ShaderVersionMajor(function[0]) > ShaderVersionMajor(caps_.vertexShaderVersion))) {
    return Leave(ERR_INVALIDCALL);
  }
  if (!ShaderFunctionText(function, tokens)) {
    shaderLog_ = "the shader function holds no program text";
    return Leave(ERR_INVALIDCALL);
  }
  std::string log;
  std::unique_ptr<eGpuStage> stage = gpu_->MakeStage(true, function, tokens, log);
  // The messages are kept only when the stage cannot be made. A successful call leaves the text of
  // an earlier failure in shaderLog_.
  if (!stage) {
    shaderLog_ = log;
    NoteShaderTextMessages(log);
    return Leave(ERR_INVALIDCALL);
  }
  shader = tRef<eVertexShader9>(new eCoreVertexShader(this, function, tokens, std::move(stage)));
  return Leave(OK);
}

eResult eCoreDevice::CreatePixelShader(const uint32_t* function, tRef<ePixelShader9>& shader) {
  if (eResult injected = Enter("CreatePixelShader", {PointerWord(function)}); Failed(injected)) return injected;
  const size_t tokens = function ? ShaderFunctionTokens(function, false) : 0;
  // The low 16 bits of a version token hold the major and minor number, so a shader of 0x0300 is
  // refused where the caps say 0x0200. Unlike for vertex shaders, the processing mode makes no
  // exception.
  if (tokens == 0 || (function[0] & 0xFFFF) > (caps_.pixelShaderVersion & 0xFFFF)) return Leave(ERR_INVALIDCALL);
  if (!ShaderFunctionText(function, tokens)) {
    shaderLog_ = "the shader function holds no program text";
    return Leave(ERR_INVALIDCALL);
  }
  std::string log;
  std::unique_ptr<eGpuStage> stage = gpu_->MakeStage(false, function, tokens, log);
  if (!stage) {
    shaderLog_ = log;
    NoteShaderTextMessages(log);
    return Leave(ERR_INVALIDCALL);
  }
  shader = tRef<ePixelShader9>(new eCorePixelShader(this, function, tokens, std::move(stage)));
  return Leave(OK);
}

eResult eCoreDevice::CreateQuery(eQueryType type, tRef<eQuery9>& query) {
  if (eResult injected = Enter("CreateQuery", {type}); Failed(injected)) return injected;
  const eBackEndFacts& facts = Facts();
  const bool offered =
      (type == QUERYTYPE_EVENT && facts.eventQueries) || (type == QUERYTYPE_OCCLUSION && facts.occlusionQueries);
  if (!offered) return Leave(ERR_NOTAVAILABLE);
  // A limit of 0 means no limit. Otherwise the queries still held by the caller are counted afresh
  // among the tracked objects, so releasing one makes room at once. With a limit of 2, a third
  // request fails while two are held.
  if (facts.queryLimit != 0) {
    size_t queries = 0;
    for (const auto& [object, pool] : resources_) {
      if (dynamic_cast<eCoreQuery*>(object) && object->HeldByCaller()) ++queries;
    }
    if (queries >= facts.queryLimit) return Leave(ERR_OUTOFVIDEOMEMORY);
  }
  std::unique_ptr<eGpuQuery> made = gpu_->MakeQuery(type);
  if (!made) return Leave(ERR_NOTAVAILABLE);
  query = tRef<eQuery9>(new eCoreQuery(this, type, std::move(made)));
  return Leave(OK);
}

// --- Copies ----------------------------------------------------------------------------------------

eResult eCoreDevice::UpdateSurface(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                                   const ePoint* destinationPoint) {
  if (eResult injected =
          Enter("UpdateSurface", {PointerWord(source), PointerWord(sourceRect), PointerWord(destination)});
      Failed(injected)) {
    return injected;
  }
  eCoreSurface* from = AsSurface(source);
  eCoreSurface* to = AsSurface(destination);
  // Copies go one way, from system memory into the default pool, and nothing is converted, so the
  // formats must be equal.
  if (!from || !to || from->GetPool() != POOL_SYSTEMMEM || to->GetPool() != POOL_DEFAULT ||
      from->Image().format != to->Image().format || (to->Usage() & USAGE_DEPTHSTENCIL) ||
      to->MultiSample() != MULTISAMPLE_NONE) {
    return Leave(ERR_INVALIDCALL);
  }
  eRect rect;
  if (!ResolveRect(from->Image(), sourceRect, rect)) return Leave(ERR_INVALIDCALL);
  const ePoint point = destinationPoint ? *destinationPoint : ePoint{};
  // The copy is not scaled, so the target area takes its size from the source area: {8, 8, 24, 16}
  // copied to point (4, 0) covers {4, 0, 20, 8}. That area must fit the destination too.
  const eRect target{point.x, point.y, point.x + rect.right - rect.left, point.y + rect.bottom - rect.top};
  eRect checked;
  if (!ResolveRect(to->Image(), &target, checked)) return Leave(ERR_INVALIDCALL);
  // Blocks move as whole images.
  if (GetFormatLayout(from->Image().format).Compressed() &&
      (sourceRect || destinationPoint || from->Image().width != to->Image().width ||
       from->Image().height != to->Image().height)) {
    return Leave(ERR_INVALIDCALL);
  }
  // Callers see a dynamic destination through its CPU copy, so that copy must follow along with
  // the GPU's. For other default-pool surfaces the upload is enough.
  if (CpuCopyRules(to->GetPool(), to->Usage())) CopyRect(from->Image(), rect, to->Image(), target);
  gpu_->UploadFrom(to->Ref(), from->Image(), rect, point);
  return Leave(OK);
}

eResult eCoreDevice::UpdateTexture(eBaseTexture9* source, eBaseTexture9* destination) {
  if (eResult injected = Enter("UpdateTexture", {PointerWord(source), PointerWord(destination)}); Failed(injected))
    return injected;
  eTextureStore* from = source ? TextureStoreOf(source) : nullptr;
  eTextureStore* to = destination ? TextureStoreOf(destination) : nullptr;
  if (!from || !to || from->pool != POOL_SYSTEMMEM || to->pool != POOL_DEFAULT || from->Format() != to->Format() ||
      from->Kind() != to->Kind() || (to->usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL))) {
    return Leave(ERR_INVALIDCALL);
  }
  // Levels are matched by size: the destination may start lower in the chain.
  for (uint32_t face = 0; face < to->Faces(); ++face) {
    for (uint32_t level = 0; level < to->Levels(); ++level) {
      eImage* target = to->Level(face, level);
      for (uint32_t candidate = 0; candidate < from->Levels(); ++candidate) {
        eImage* image = from->Level(face, candidate);
        if (image->width == target->width && image->height == target->height && image->depth == target->depth) {
          if (CpuCopyRules(to->pool, to->usage) || !to->Storage()) target->CopyFrom(*image);
          if (to->Storage()) {
            if (to->Kind() == eStorageKind::Volume) {
              // Upload is given no separate source image, so the texels of a volume pass through
              // the destination's own CPU image. Flat and cube levels go to the GPU straight from
              // the source.
              target->CopyFrom(*image);
              gpu_->Upload(to->Ref(face, level), WholeBox(*target));
            } else {
              gpu_->UploadFrom(to->Ref(face, level), *image,
                               {0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height)}, {});
            }
          }
          break;
        }
      }
    }
  }
  return Leave(OK);
}

eResult eCoreDevice::GetRenderTargetData(eSurface9* renderTarget, eSurface9* destination) {
  if (eResult injected = Enter("GetRenderTargetData", {PointerWord(renderTarget), PointerWord(destination)});
      Failed(injected)) {
    return injected;
  }
  eCoreSurface* from = AsSurface(renderTarget);
  eCoreSurface* to = AsSurface(destination);
  // The two surfaces must agree in size and format because the image is copied as a whole, and a
  // multisampled target has to be resolved into another one first.
  if (!from || !to || !(from->Usage() & USAGE_RENDERTARGET) || to->GetPool() != POOL_SYSTEMMEM ||
      from->Image().format != to->Image().format || from->Image().width != to->Image().width ||
      from->Image().height != to->Image().height || from->MultiSample() != MULTISAMPLE_NONE) {
    return Leave(ERR_INVALIDCALL);
  }
  // The read must come before the copy: the copy takes its pixels from the target's CPU image,
  // which holds the drawn picture only after ReadBack.
  gpu_->ReadBack(from->Ref());
  to->Image().CopyFrom(from->Image());
  return Leave(OK);
}

eResult eCoreDevice::StretchRect(eSurface9* source, const eRect* sourceRect, eSurface9* destination,
                                 const eRect* destinationRect, eTextureFilter filter) {
  if (eResult injected = Enter("StretchRect", {PointerWord(source), PointerWord(sourceRect), PointerWord(destination),
                                               PointerWord(destinationRect), filter});
      Failed(injected)) {
    return injected;
  }
  eCoreSurface* from = AsSurface(source);
  eCoreSurface* to = AsSurface(destination);
  if (!from || !to || from == to || from->GetPool() != POOL_DEFAULT || to->GetPool() != POOL_DEFAULT ||
      !(to->Usage() & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL))) {
    return Leave(ERR_INVALIDCALL);
  }
  const bool depth = (from->Usage() & USAGE_DEPTHSTENCIL) != 0;
  // Depth and colour do not mix, and depth takes no rectangles, not even ones that cover the whole
  // surface.
  if (depth != ((to->Usage() & USAGE_DEPTHSTENCIL) != 0) || (depth && (sourceRect || destinationRect))) {
    return Leave(ERR_INVALIDCALL);
  }
  // Depth copies whole surfaces of one size and format; colour goes into a
  // single-sampled target, from a target or from a plain surface of a format
  // a target could have.
  if (depth ? from->Image().format != to->Image().format || from->Image().width != to->Image().width ||
                  from->Image().height != to->Image().height
            : to->MultiSample() != MULTISAMPLE_NONE ||
                  (!(from->Usage() & USAGE_RENDERTARGET) &&
                   !FormatListed(Facts().renderTargetFormats, from->Image().format))) {
    return Leave(ERR_INVALIDCALL);
  }
  eRect fromRect, toRect;
  if (!ResolveRect(from->Image(), sourceRect, fromRect) || !ResolveRect(to->Image(), destinationRect, toRect)) {
    return Leave(ERR_INVALIDCALL);
  }
  // Anisotropic filtering is treated as linear. All other filters, none included, take the nearest
  // pixel.
  const bool linear = filter == TEXF_LINEAR || filter == TEXF_ANISOTROPIC;
  // Blit can still turn down surfaces that passed the checks above; the caller sees that as an
  // invalid call.
  if (!gpu_->Blit(from->Ref(), fromRect, to->Ref(), toRect, linear)) return Leave(ERR_INVALIDCALL);
  return Leave(OK);
}

eResult eCoreDevice::ColorFill(eSurface9* surface, const eRect* rect, uint32_t color) {
  if (eResult injected = Enter("ColorFill", {PointerWord(surface), PointerWord(rect), color}); Failed(injected))
    return injected;
  eCoreSurface* target = AsSurface(surface);
  // A surface inside a texture can be filled only if it is a render target, while one that stands
  // alone can also be plain.
  if (!target || target->GetPool() != POOL_DEFAULT || (target->Usage() & USAGE_DEPTHSTENCIL) ||
      (target->Container() && !(target->Usage() & USAGE_RENDERTARGET)) ||
      !FormatListed(Facts().renderTargetFormats, target->Image().format)) {
    return Leave(ERR_INVALIDCALL);
  }
  eRect area;
  if (!ResolveRect(target->Image(), rect, area)) return Leave(ERR_INVALIDCALL);
  gpu_->Fill(target->Ref(), area, color);
  return Leave(OK);
}

// --- Targets and the scene ------------------------------------------------------------------------------

eResult eCoreDevice::SetRenderTarget(uint32_t index, eSurface9* surface) {
  if (eResult injected = Enter("SetRenderTarget", {index, PointerWord(surface)}); Failed(injected)) return injected;
  eCoreSurface* target = AsSurface(surface);
  // Target 0 cannot be null, but higher ones can, which is how a caller unbinds them. The limit is
  // at least 1, so index 0 is in range whatever the caps say. From here on target is set whenever
  // index is 0.
  if (index >= std::max(caps_.numSimultaneousRTs, 1u) || (index == 0 && !target) || (surface && !target) ||
      (target && !(target->Usage() & USAGE_RENDERTARGET))) {
    return Leave(ERR_INVALIDCALL);
  }
  // Only the first target is kept; the engine draws into one at a time.
  if (index == 0) {
    renderTarget_.Set(surface);
    // A new target resets the viewport and scissor to its full size, so a caller that wants a
    // smaller area must set it after this call. BindTargets comes last, as it works from the
    // surface now held.
    draw_.states.viewport = {0, 0, target->Image().width, target->Image().height, 0.0f, 1.0f};
    draw_.scissor = {0, 0, static_cast<int32_t>(target->Image().width), static_cast<int32_t>(target->Image().height)};
    draw_.dirty |= DIRTY_VIEWPORT | DIRTY_SCISSOR;
    BindTargets();
  }
  return Leave(OK);
}

eResult eCoreDevice::GetRenderTarget(uint32_t index, tRef<eSurface9>& surface) {
  if (eResult injected = Enter("GetRenderTarget", {index}); Failed(injected)) return injected;
  // Targets above 0 are accepted when set but not kept, so asking for one finds nothing.
  if (index != 0 || !renderTarget_) return Leave(ERR_NOTFOUND);
  surface = tRef<eSurface9>(renderTarget_.Get());
  return Leave(OK);
}

eResult eCoreDevice::SetDepthStencilSurface(eSurface9* surface) {
  if (eResult injected = Enter("SetDepthStencilSurface", {PointerWord(surface)}); Failed(injected)) return injected;
  eCoreSurface* depth = AsSurface(surface);
  // Null is allowed and unbinds the depth surface. The viewport and scissor stay as they are,
  // unlike in SetRenderTarget.
  if (surface && (!depth || !(depth->Usage() & USAGE_DEPTHSTENCIL))) return Leave(ERR_INVALIDCALL);
  depthStencil_.Set(surface);
  BindTargets();
  return Leave(OK);
}

eResult eCoreDevice::GetDepthStencilSurface(tRef<eSurface9>& surface) {
  if (eResult injected = Enter("GetDepthStencilSurface"); Failed(injected)) return injected;
  if (!depthStencil_) return Leave(ERR_NOTFOUND);
  surface = tRef<eSurface9>(depthStencil_.Get());
  return Leave(OK);
}

eResult eCoreDevice::BeginScene() {
  if (eResult injected = Enter("BeginScene"); Failed(injected)) return injected;
  // Scenes do not nest. The flag also makes Present refuse until EndScene, and ResetStates clears
  // it, so a scene left open does not outlast a Reset.
  if (inScene_) return Leave(ERR_INVALIDCALL);
  inScene_ = true;
  return Leave(OK);
}

eResult eCoreDevice::EndScene() {
  if (eResult injected = Enter("EndScene"); Failed(injected)) return injected;
  if (!inScene_) return Leave(ERR_INVALIDCALL);
  inScene_ = false;
  return Leave(OK);
}

eResult eCoreDevice::Clear(uint32_t count, const eRect* rects, uint32_t flags, uint32_t color, float z,
                           uint32_t stencil) {
  if (eResult injected = Enter("Clear", {count, PointerWord(rects), flags, color, FloatBits(z), stencil});
      Failed(injected)) {
    return injected;
  }
  // The count and the pointer must agree: both empty for the whole viewport, or both given.
  if ((count != 0) != (rects != nullptr)) return Leave(ERR_INVALIDCALL);
  eCoreSurface* depth = AsSurface(depthStencil_.Get());
  if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depth) return Leave(ERR_INVALIDCALL);
  // The check above has already refused a missing depth surface, so depth can be used here. The
  // four formats listed are the ones accepted for a stencil clear.
  if ((flags & CLEAR_STENCIL) && depth->Image().format != FMT_D24S8 && depth->Image().format != FMT_D15S1 &&
      depth->Image().format != FMT_D24X4S4 && depth->Image().format != FMT_D24FS8) {
    return Leave(ERR_INVALIDCALL);
  }
  // Arguments are checked before this, so wrong ones are reported even on a lost device. Correct
  // ones then return OK without any work, which lets a frame run on until Present reports the
  // loss.
  if (state_ != eState::Operational) return Leave(OK);
  const eViewport& viewport = draw_.states.viewport;
  const eRect whole{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                    static_cast<int32_t>(viewport.x + viewport.width),
                    static_cast<int32_t>(viewport.y + viewport.height)};
  std::vector<eRect> areas;
  if (count == 0) {
    areas.push_back(whole);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      // Rectangles are cut to the viewport and empty ones dropped. In a 100 x 100 viewport, {50,
      // 50, 150, 80} becomes {50, 50, 100, 80}, and one that starts at x = 120 disappears.
      const eRect area{std::max(rects[i].left, whole.left), std::max(rects[i].top, whole.top),
                       std::min(rects[i].right, whole.right), std::min(rects[i].bottom, whole.bottom)};
      if (area.right > area.left && area.bottom > area.top) areas.push_back(area);
    }
  }
  // If every rectangle fell away there is nothing to clear, and the GPU is not called with an
  // empty list.
  if (!areas.empty()) gpu_->Clear(draw_, areas, flags, color, z, stencil);
  return Leave(OK);
}

eResult eCoreDevice::SetViewport(const eViewport& viewport) {
  if (eResult injected = Enter("SetViewport", {viewport.x, viewport.y, viewport.width, viewport.height,
                                               FloatBits(viewport.minZ), FloatBits(viewport.maxZ)});
      Failed(injected)) {
    return injected;
  }
  eCoreSurface* target = AsSurface(renderTarget_.Get());
  // The sums use 64 bits because in 32 bits an x of 0xFFFFFFFF with a width of 2 would wrap to 1
  // and pass. Without a target there is no size to compare with.
  if (viewport.width == 0 || viewport.height == 0 ||
      (target && (static_cast<uint64_t>(viewport.x) + viewport.width > target->Image().width ||
                  static_cast<uint64_t>(viewport.y) + viewport.height > target->Image().height))) {
    return Leave(ERR_INVALIDCALL);
  }
  draw_.states.viewport = viewport;
  draw_.dirty |= DIRTY_VIEWPORT;
  return Leave(OK);
}

eResult eCoreDevice::GetViewport(eViewport& viewport) {
  Enter("GetViewport");
  viewport = draw_.states.viewport;
  return OK;
}

eResult eCoreDevice::SetScissorRect(const eRect& rect) {
  // Going through 32 bits keeps the logged word short for a negative edge: -1 is recorded as
  // 0xffffffff and not extended to 64 bits. The stored rectangle keeps its sign.
  if (eResult injected =
          Enter("SetScissorRect", {static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                                   static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)});
      Failed(injected)) {
    return injected;
  }
  draw_.scissor = rect;
  draw_.dirty |= DIRTY_SCISSOR;
  return Leave(OK);
}

// --- States --------------------------------------------------------------------------------------------

eResult eCoreDevice::SetTransform(uint32_t state, const eMatrix& matrix) {
  // The argument list is built only when there is a log, as it takes an allocation per call. It
  // holds the state number and then the matrix row by row as float bits.
  if (log_) {
    std::vector<uint64_t> args{state};
    for (const auto& row : matrix.m) {
      for (float value : row) args.push_back(FloatBits(value));
    }
    if (eResult injected = log_->Enter("SetTransform", std::move(args)); Failed(injected)) return injected;
  }
  if (state >= TRANSFORM_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  draw_.states.transforms[state] = matrix;
  draw_.dirty |= DIRTY_TRANSFORMS;
  return Leave(OK);
}

eResult eCoreDevice::GetTransform(uint32_t state, eMatrix& matrix) {
  Enter("GetTransform", {state});
  if (state >= TRANSFORM_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  matrix = draw_.states.transforms[state];
  return OK;
}

eResult eCoreDevice::SetMaterial(const eMaterial& material) {
  // The log gets the diffuse colour and the power only, while the whole material is stored below.
  // Materials share their dirty mark with the lights.
  if (eResult injected = Enter(
          "SetMaterial", {FloatBits(material.diffuse.r), FloatBits(material.diffuse.g), FloatBits(material.diffuse.b),
                          FloatBits(material.diffuse.a), FloatBits(material.power)});
      Failed(injected)) {
    return injected;
  }
  draw_.states.material = material;
  draw_.dirty |= DIRTY_LIGHTS;
  return Leave(OK);
}

eResult eCoreDevice::SetLight(uint32_t index, const eLight& light) {
  if (eResult injected = Enter("SetLight", {index, light.type}); Failed(injected)) return injected;
  // The type is checked by range, which relies on the light types being consecutive numbers from
  // LIGHT_POINT to LIGHT_DIRECTIONAL.
  if (index >= MAX_LIGHTS || light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL) {
    return Leave(ERR_INVALIDCALL);
  }
  draw_.states.lights[index] = light;
  draw_.dirty |= DIRTY_LIGHTS;
  return Leave(OK);
}

eResult eCoreDevice::LightEnable(uint32_t index, bool enable) {
  if (eResult injected = Enter("LightEnable", {index, static_cast<uint64_t>(enable)}); Failed(injected)) {
    return injected;
  }
  if (index >= MAX_LIGHTS) return Leave(ERR_INVALIDCALL);
  draw_.states.lightsOn[index] = enable;
  draw_.dirty |= DIRTY_LIGHTS;
  return Leave(OK);
}

eResult eCoreDevice::SetClipPlane(uint32_t index, const float plane[4]) {
  // All four floats are read for the log before the index is checked, so plane must be valid even
  // in a call that will be refused.
  if (eResult injected = Enter(
          "SetClipPlane", {index, FloatBits(plane[0]), FloatBits(plane[1]), FloatBits(plane[2]), FloatBits(plane[3])});
      Failed(injected)) {
    return injected;
  }
  // Two limits apply: the one the caps announce to callers and the size of the array written to.
  if (index >= caps_.maxUserClipPlanes || index >= MAX_CLIP_PLANES) return Leave(ERR_INVALIDCALL);
  std::copy(plane, plane + 4, draw_.states.clipPlanes[index].begin());
  draw_.dirty |= DIRTY_CLIP_PLANES;
  return Leave(OK);
}

eResult eCoreDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (eResult injected = Enter("SetRenderState", {state, value}); Failed(injected)) return injected;
  if (state >= RENDER_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  // Each call is logged, but only a new value marks the state dirty, so setting a state to what it
  // already is costs the next draw nothing.
  if (draw_.states.renderStates[state] != value) {
    draw_.states.renderStates[state] = value;
    draw_.renderDirty.set(state);
  }
  return Leave(OK);
}

eResult eCoreDevice::GetRenderState(uint32_t state, uint32_t& value) {
  Enter("GetRenderState", {state});
  // An index out of range leaves the caller's value unwritten, so the result has to be looked at
  // first.
  if (state >= RENDER_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  value = draw_.states.renderStates[state];
  return OK;
}

eResult eCoreDevice::SetTexture(uint32_t stage, eBaseTexture9* texture) {
  if (eResult injected = Enter("SetTexture", {stage, PointerWord(texture)}); Failed(injected)) return injected;
  if (stage >= MAX_TEXTURE_STAGES) return Leave(ERR_INVALIDCALL);
  // A texture made by another device has storage of that device's kind:
  // binding it here would draw from memory this device does not own.
  if (texture) {
    const eTextureStore* store = TextureStoreOf(texture);
    if (!store || store->device != this) return Leave(ERR_INVALIDCALL);
  }
  // BindTexture reads the texture from textures_, so it has to follow Set. The pending bit is
  // raised even if the same texture is bound again.
  textures_[stage].Set(texture);
  residentPending_ |= 1u << stage;
  BindTexture(stage);
  return Leave(OK);
}

eResult eCoreDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (eResult injected = Enter("SetTextureStageState", {stage, type, value}); Failed(injected)) return injected;
  if (stage >= MAX_TEXTURE_STAGES || type >= TEXTURE_STAGE_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  // One dirty bit covers all states of a stage, so it tells which stage changed but not which
  // state.
  if (draw_.states.stageStates[stage][type] != value) {
    draw_.states.stageStates[stage][type] = value;
    draw_.stageDirty |= static_cast<uint8_t>(1u << stage);
  }
  return Leave(OK);
}

eResult eCoreDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) {
  Enter("GetTextureStageState", {stage, type});
  if (stage >= MAX_TEXTURE_STAGES || type >= TEXTURE_STAGE_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  value = draw_.states.stageStates[stage][type];
  return OK;
}

eResult eCoreDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (eResult injected = Enter("SetSamplerState", {sampler, type, value}); Failed(injected)) return injected;
  if (sampler >= MAX_TEXTURE_STAGES || type >= SAMPLER_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  if (draw_.states.samplerStates[sampler][type] != value) {
    draw_.states.samplerStates[sampler][type] = value;
    draw_.samplerDirty |= static_cast<uint8_t>(1u << sampler);
  }
  return Leave(OK);
}

eResult eCoreDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) {
  Enter("GetSamplerState", {sampler, type});
  if (sampler >= MAX_TEXTURE_STAGES || type >= SAMPLER_STATE_SLOTS) return Leave(ERR_INVALIDCALL);
  value = draw_.states.samplerStates[sampler][type];
  return OK;
}

eResult eCoreDevice::ValidateDevice(uint32_t& passes) {
  if (eResult injected = Enter("ValidateDevice"); Failed(injected)) return injected;
  // Lost and not reset are reported alike. An operational device answers one pass without looking
  // at the states.
  if (state_ != eState::Operational) return Leave(ERR_DEVICELOST);
  passes = 1;
  return Leave(OK);
}

// --- Vertex input and shaders ----------------------------------------------------------------------------

eResult eCoreDevice::SetVertexDeclaration(eVertexDeclaration9* declaration) {
  if (eResult injected = Enter("SetVertexDeclaration", {PointerWord(declaration)}); Failed(injected)) return injected;
  auto* ours = dynamic_cast<eCoreDeclaration*>(declaration);
  if (declaration && !ours) return Leave(ERR_INVALIDCALL);
  declaration_.Set(declaration);
  // This points into the declaration object itself, which the hold taken just before keeps alive.
  // Clearing the one without the other would leave the pointer dangling.
  draw_.declaration = ours ? &ours->elements : nullptr;
  // A declaration and a vertex format exclude each other, and the one set last wins. A null
  // declaration leaves the format as it is.
  if (declaration) draw_.fvf = 0;
  draw_.dirty |= DIRTY_LAYOUT;
  LayoutChanged();
  return Leave(OK);
}

eResult eCoreDevice::SetFVF(uint32_t fvf) {
  if (eResult injected = Enter("SetFVF", {fvf}); Failed(injected)) return injected;
  // The comparison needs the old format and the old declaration, so it must come before both are
  // changed below.
  if (draw_.fvf != fvf || (fvf && draw_.declaration)) draw_.dirty |= DIRTY_LAYOUT;
  // The layout is worked out only for a format that differs. SetVertexDeclaration sets the format
  // to 0, so returning to the earlier format after a declaration builds the layout again.
  if (draw_.fvf != fvf) fvfLayout_ = DeclarationOfFvf(fvf);
  draw_.fvf = fvf;
  // Format 0 does not unbind a declaration; only a real format takes its place.
  if (fvf) {
    declaration_.Set(nullptr);
    draw_.declaration = nullptr;
  }
  LayoutChanged();
  return Leave(OK);
}

eResult eCoreDevice::SetStreamSource(uint32_t stream, eVertexBuffer9* buffer, uint32_t offset, uint32_t stride) {
  if (eResult injected = Enter("SetStreamSource", {stream, PointerWord(buffer), offset, stride}); Failed(injected)) {
    return injected;
  }
  auto* ours = dynamic_cast<eCoreVertexBuffer*>(buffer);
  // An offset equal to the buffer's size is still accepted; one byte more is refused.
  if (stream >= MAX_STREAMS || (buffer && !ours) || stride > caps_.maxStreamStride ||
      (ours && offset > ours->store.Bytes())) {
    return Leave(ERR_INVALIDCALL);
  }
  streams_[stream].Set(buffer);
  // Stream bits lie above the texture bits in the same word, starting at RESIDENT_STREAMS.
  residentPending_ |= 1u << (RESIDENT_STREAMS + stream);
  eBoundStream bound;
  if (ours) bound = {ours->store.Gpu(), offset, stride, ours->store.Bytes()};
  eBoundStream& slot = draw_.streams[stream];
  // The size is left out of the comparison, but the slot is written in any case, so it stays
  // current. A null buffer gives an empty slot, with offset and stride cleared as well.
  if (slot.buffer != bound.buffer || slot.offset != bound.offset || slot.stride != bound.stride) {
    draw_.streamDirty |= static_cast<uint16_t>(1u << stream);
  }
  slot = bound;
  return Leave(OK);
}

eResult eCoreDevice::SetIndices(eIndexBuffer9* buffer) {
  if (eResult injected = Enter("SetIndices", {PointerWord(buffer)}); Failed(injected)) return injected;
  auto* ours = dynamic_cast<eCoreIndexBuffer*>(buffer);
  if (buffer && !ours) return Leave(ERR_INVALIDCALL);
  indices_.Set(buffer);
  residentPending_ |= RESIDENT_INDICES;
  eGpuBuffer* gpu = ours ? ours->store.Gpu() : nullptr;
  // Only another GPU buffer raises the mark. The size and the index width are refreshed on each
  // call, so they always belong to the buffer bound now.
  if (draw_.indices != gpu) draw_.dirty |= DIRTY_INDICES;
  draw_.indices = gpu;
  draw_.indexBytes = ours ? ours->store.Bytes() : 0;
  draw_.wideIndices = ours && ours->format == FMT_INDEX32;
  return Leave(OK);
}

eResult eCoreDevice::SetVertexShader(eVertexShader9* shader) {
  if (eResult injected = Enter("SetVertexShader", {PointerWord(shader)}); Failed(injected)) return injected;
  auto* ours = dynamic_cast<eCoreVertexShader*>(shader);
  if (shader && !ours) return Leave(ERR_INVALIDCALL);
  vertexShader_.Set(shader);
  eGpuStage* stage = ours ? ours->Stage() : nullptr;
  // The shader object owns the stage and vertexShader_ holds the shader, so the plain pointer
  // stays good while it is bound. A null shader clears it.
  if (draw_.vertexStage != stage) draw_.dirty |= DIRTY_VERTEX_STAGE;
  draw_.vertexStage = stage;
  return Leave(OK);
}

eResult eCoreDevice::SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
  // Passes its own registers and changed range, so one routine serves both stages and their ranges
  // stay independent.
  return SetShaderConstants("SetVertexShaderConstantF", startRegister, data, count, draw_.vertexConstants.data(),
                            MAX_VERTEX_SHADER_CONSTANTS, draw_.vertexConstantsLow, draw_.vertexConstantsHigh);
}

eResult eCoreDevice::SetPixelShader(ePixelShader9* shader) {
  if (eResult injected = Enter("SetPixelShader", {PointerWord(shader)}); Failed(injected)) return injected;
  auto* ours = dynamic_cast<eCorePixelShader*>(shader);
  if (shader && !ours) return Leave(ERR_INVALIDCALL);
  pixelShader_.Set(shader);
  eGpuStage* stage = ours ? ours->Stage() : nullptr;
  if (draw_.pixelStage != stage) draw_.dirty |= DIRTY_PIXEL_STAGE;
  draw_.pixelStage = stage;
  return Leave(OK);
}

eResult eCoreDevice::SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
  return SetShaderConstants("SetPixelShaderConstantF", startRegister, data, count, draw_.pixelConstants.data(),
                            MAX_PIXEL_SHADER_CONSTANTS, draw_.pixelConstantsLow, draw_.pixelConstantsHigh);
}

// Both stages' registers: the values are kept, and the range of registers
// that changed since the last draw grows to take them in.
eResult eCoreDevice::SetShaderConstants(const char* method, uint32_t startRegister, const float* data, uint32_t count,
                                        float* registers, uint32_t registerCount, uint32_t& changedLow,
                                        uint32_t& changedHigh) {
  if (log_) {
    std::vector<uint64_t> args{startRegister, count};
    // The values are copied for the log before the checks, four floats to a register. The test of
    // data in the loop condition lets a null pointer be logged with no values and refused
    // afterwards.
    for (uint32_t i = 0; data && i < count * 4; ++i) args.push_back(FloatBits(data[i]));
    if (eResult injected = log_->Enter(method, std::move(args)); Failed(injected)) return injected;
  }
  // The 64-bit sum keeps a huge start register from wrapping round to a small one and passing.
  if (!data || static_cast<uint64_t>(startRegister) + count > registerCount) return Leave(ERR_INVALIDCALL);
  if (count == 0) return Leave(OK);
  float* to = registers + static_cast<size_t>(startRegister) * 4;
  // A register is four floats, 16 bytes. Comparing bytes means that 0.0 and -0.0 differ while an
  // unchanged NaN counts as equal, which a comparison of floats would get the other way round.
  if (std::memcmp(to, data, static_cast<size_t>(count) * 16) != 0) {
    std::memcpy(to, data, static_cast<size_t>(count) * 16);
    // Equal bounds mean an empty range, and the upper bound is exclusive. Setting registers 4 and
    // 5 gives 4 to 6; setting register 10 then widens it to 4 to 11, which takes in the unchanged
    // registers 6 to 9 as well.
    if (changedLow == changedHigh) {
      changedLow = startRegister;
      changedHigh = startRegister + count;
    } else {
      changedLow = std::min(changedLow, startRegister);
      changedHigh = std::max(changedHigh, startRegister + count);
    }
  }
  return Leave(OK);
}

}  // namespace D3D9
