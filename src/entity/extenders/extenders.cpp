/*
 * Keeps an entity's extenders in attach order and passes events, owner changes and property
 * declarations on to them. Add fills the vector, the quick slots and, when asked, the combined
 * mask. Whoever adds with recompute off must call RecomputeMask afterwards, as Clone does, because
 * Wants tests that mask alone.
 */
#include "entity/extenders/extenders.h"

#include "dda/dispatcher.h"
#include "entity/game_entity/game_entity.h"

namespace Entity {

eExtenders::~eExtenders() { Destroy(); }

// Never destroyed: an entity released late still finds it.
eExtenders& eExtenders::Empty() {
  static auto* empty = new eExtenders;
  return *empty;
}

void eExtenders::Add(eExtender* extender, bool recompute) {
  if (!extender) return;
  extenders_.emplace_back(extender);
  const int32_t slot = extender->GetQuickSlot();
  // The slot is a bare pointer; the reference is the vector's. A later extender asking for the
  // same slot takes it over, while the earlier one stays in the list.
  if (slot >= 0 && slot < kQuickSlots) quick_[slot] = extender;
  if (recompute) RecomputeMask();
}

eExtender* eExtenders::Find(const eTag& kind) const {
  for (const tRef<eExtender>& extender : extenders_) {
    if (extender->GetName() == kind) return extender.Get();
  }
  return nullptr;
}

uint8_t eExtenders::IndexOf(const eTag& kind) const {
  // Stops at 255 so that a real position (0 to 254) cannot be mistaken for kNotFound.
  for (size_t i = 0; i < extenders_.size() && i < kNotFound; ++i) {
    if (extenders_[i]->GetName() == kind) return static_cast<uint8_t>(i);
  }
  return kNotFound;
}

void eExtenders::HandleEvent(const eExtenderEvent& event) {
  // By position: a handler may attach extenders, and the vector with them.
  const size_t count = extenders_.size();
  for (size_t i = 0; i < count; ++i) {
    eExtender* extender = extenders_[i].Get();
    if (extender->HasMaskBit(event.kind)) extender->HandleEvent(event);
  }
}

std::unique_ptr<eExtenders> eExtenders::Clone() const {
  auto copy = std::make_unique<eExtenders>();
  for (const tRef<eExtender>& source : extenders_) {
    if (!(source->GetMask() & eExtender::MaskShared) && source->WantsCopy(eResource::CopyFlag)) {
      // Holds the new object until Add has taken the list's own reference.
      const tRef<eResource> instance = source->New();
      auto* extender = dynamic_cast<eExtender*>(instance.Get());
      if (!extender) continue;  // a kind that makes no extender copies nothing
      extender->CopyFrom(*source, eResource::CopyFlag);
      copy->Add(extender, false);
    } else {
      copy->Add(source.Get(), false);
    }
  }
  copy->RecomputeMask();
  return copy;
}

void eExtenders::SetOwner(eGameEntity* entity) {
  for (const tRef<eExtender>& extender : extenders_) {
    // Skipping an unchanged owner keeps OnAttach from running again when the same entity is set
    // twice.
    if ((extender->GetMask() & eExtender::MaskShared) || extender->GetOwner() == entity) continue;
    extender->SetOwner(entity);
    extender->OnAttach();
  }
}

void eExtenders::DeclareProperties() {
  for (size_t i = 0; i < extenders_.size(); ++i) {
    eExtender* extender = extenders_[i].Get();
    const uint32_t mask = extender->GetMask();
    if (!(mask & eExtender::MaskListed)) continue;
    if (!(mask & eExtender::MaskGrouped)) {
      extender->DDA_Handle();
    } else if (DDA::BeginGroup(extender->GetName().GetText().c_str())) {
      extender->DDA_Handle();
      DDA::EndGroup();
    }
  }
}

void eExtenders::RecomputeMask() {
  uint32_t mask = 0;
  for (const tRef<eExtender>& extender : extenders_) mask |= extender->GetMask();
  mask_ = mask;
}

void eExtenders::Destroy() {
  // Released last first: an extender may still look at the ones attached
  // before it while it goes.
  while (!extenders_.empty()) extenders_.pop_back();
  // These pointers hold no reference, so they would dangle once the vector has let its extenders
  // go.
  for (eExtender*& slot : quick_) slot = nullptr;
  mask_ = 0;
}

}  // namespace Entity
