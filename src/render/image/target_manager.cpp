#include "render/image/target_manager.h"

#include "core/console.h"
#include "io/active_template.h"
#include "io/resource_name.h"
#include "render/material/material.h"

namespace Render {
namespace {

constexpr int kEventModeChanging = 103;
constexpr int kEventModeApplied = 104;

// Handle ids are never reused within a run.
int32_t g_nextTargetHandleId = 0;

// A target of the shared page, in the page's rectangle `place`.
tRef<eTarget> MakeSharedTarget(eTarget& page, const Rect& place) {
  tRef<eTarget> target(new eTarget(), kAdoptRef);
  target->CreateMaterial(eSprite::FlagHalfPixel);
  eMaterial* material = target->GetMaterial();
  if (eSurface* colour = page.GetSurface()) material->SetSurface(tRef<eSurface>(colour));
  target->SetDepth(tRef<eSurface>(page.GetDepth()));
  material->flags &= ~eMaterial::FlagFiltered;
  material->SetBlend(eMaterial::BlendBlend);
  target->SetShown(place);
  target->SetFrameRect(place);
  return target;
}

void MoveSharedTarget(eTarget& target, const Rect& place) {
  target.SetShown(place);
  target.SetFrameRect(place);
}

void StoreRenderTarget(ActiveTemplate::eParser&) { (void)eTargetManager::Get().StorePage(); }

const Core::eCommandRegistrar g_storeRenderTarget("r_storeRenderTarget", &StoreRenderTarget,
                                                  "stores target manager surface");
// The manager hears the first mode change even when nothing asked for a
// target before it.
const bool g_targetManagerMade = (eTargetManager::Get(), true);

}  // namespace

// --- Handles ---------------------------------------------------------------------

eTargetManager::eHandle::eHandle(const tPoint2<int>& size, bool persistent)
    : width_(size.x), height_(size.y), id_(g_nextTargetHandleId++), persistent_(persistent) {
  if (persistent_) Get().AddPersistent(id_, *this);
}

eTargetManager::eHandle::~eHandle() {
  if (!persistent_) Get().ReleaseShared(id_);
}

eTarget* eTargetManager::eHandle::GetTarget() {
  return persistent_ ? Get().GetPersistent(id_) : Get().GetShared(id_, *this);
}

// --- The manager -----------------------------------------------------------------

eTargetManager& eTargetManager::Get() {
  // Never destroyed: targets hold device objects that must not outlive the
  // device, and the render shut-down has let them go by then.
  static eTargetManager* manager = new eTargetManager();
  return *manager;
}

eTargetManager::eTargetManager() {
  Subscribe(kEventModeChanging);
  Subscribe(kEventModeApplied);
  ResetShared();
}

eTargetManager::~eTargetManager() = default;

void eTargetManager::ResetPacker() { packer_.SetFreeList({Rect(0, 0, kPageSize, kPageSize)}); }

bool eTargetManager::Place(const eRecord& record, Rect& place) {
  place = Rect(0, 0, record.width, record.height);
  return packer_.Place(place);
}

void eTargetManager::AddPersistent(int32_t id, const eHandle& handle) {
  persistent_.push_back({nullptr, id, handle.GetWidth(), handle.GetHeight()});
}

eTarget* eTargetManager::GetPersistent(int32_t id) const {
  for (const eRecord& record : persistent_) {
    if (record.id == id) return record.target.Get();
  }
  return nullptr;
}

eTarget* eTargetManager::GetShared(int32_t id, const eHandle& handle) {
  if (!page_) return nullptr;
  // Asking for the surface brings a lost page back.
  if (eMaterial* material = page_->GetMaterial()) (void)material->GetSurface(0);
  for (const eRecord& record : shared_) {
    if (record.id == id) return record.target.Get();
  }
  eRecord record{nullptr, id, handle.GetWidth(), handle.GetHeight()};
  Rect place;
  // Overlapping another target's rectangle would draw into its picture:
  // without room the request is refused and asked again next time.
  if (!Place(record, place)) return nullptr;
  record.target = MakeSharedTarget(*page_, place);
  shared_.push_back(record);
  return shared_.back().target.Get();
}

void eTargetManager::ReleaseShared(int32_t id) {
  if (shared_.empty()) return;
  ResetPacker();
  std::vector<eRecord> kept;
  kept.reserve(shared_.size());
  for (eRecord& record : shared_) {
    if (record.id == id) continue;  // its target goes with the old list
    Rect place;
    // A rectangle that found room before normally finds it again; one that
    // does not is dropped and placed anew on its handle's next request.
    if (!Place(record, place)) continue;
    if (record.target) MoveSharedTarget(*record.target, place);
    kept.push_back(std::move(record));
  }
  shared_ = std::move(kept);
}

void eTargetManager::ResetShared() {
  shared_.clear();
  ResetPacker();
}

void eTargetManager::ReleaseAll() {
  eTargetManager& manager = Get();
  manager.ResetShared();
  manager.page_.Reset();
  // Persistent targets keep their objects (their handles may be asked again
  // after the next start) and give up only what belongs to the device.
  for (eRecord& record : manager.persistent_) {
    if (record.target) record.target->ReleaseDeviceObjects();
  }
}

void eTargetManager::HandleEvent(eEvent& event) {
  if (event.id == kEventModeChanging) {
    if (page_) page_->ReleaseDeviceObjects();
    for (eRecord& record : persistent_) {
      if (record.target) record.target->ReleaseDeviceObjects();
    }
    ResetShared();
  } else if (event.id == kEventModeApplied) {
    if (page_) {
      page_->Recreate();
    } else {
      page_ = tRef<eTarget>(new eTarget(), kAdoptRef);
      page_->SetExtraSpriteFlags(eSprite::FlagHalfPixel);
      page_->Create({kPageSize, kPageSize}, kPageFlags);
    }
    for (eRecord& record : persistent_) {
      if (record.target) {
        record.target->Recreate();
      } else {
        record.target = tRef<eTarget>(new eTarget(), kAdoptRef);
        record.target->SetExtraSpriteFlags(eSprite::FlagHalfPixel);
        record.target->Create({record.width, record.height}, kPersistentFlags);
      }
    }
  }
}

bool eTargetManager::StorePage() const {
  eSurface* surface = page_ && page_->GetMaterial() ? page_->GetSurface() : nullptr;
  if (!surface) return false;
  return surface->Save(eResourceName("@screenshots/rendertargetmanager.bmp"), nullptr);
}

}  // namespace Render
