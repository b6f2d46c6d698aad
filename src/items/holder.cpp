/*
 * Keeps the one item mounted in a holder and sends the owner an event, with the holder's address
 * as its parameter, when that item is set, removed or announced again; a clone takes over the
 * settings but neither the item nor the owner.
 */
#include "items/box.h"
#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "items/item.h"

namespace Inventory {

namespace {

enum : int32_t { kHolderMask = 1 };

eSDLKeyword* g_holderKeywords = nullptr;
const eSDLKeyword g_mask(g_holderKeywords, "Mask", kHolderMask);

}  // namespace

void eHolder::SetItem(eItem* item, bool on) {
  item_ = on ? item : nullptr;
  ChangedEvent();
}

// Empties the holder whichever item is passed; the argument serves overriding classes.
void eHolder::RemoveItem(eItem* item) {
  (void)item;
  item_ = nullptr;
  ChangedEvent();
}

void eHolder::NotifyOwner() {
  if (item_) ChangedEvent();
}

void eHolder::ChangedEvent() {
  if (owner_) owner_->SendEvent(eGameEntity::EventInventoryChangedToo, reinterpret_cast<intptr_t>(this));
}

void eHolder::ReadBlock(eSDLReader& reader) {
  reader.PushKeywordList(g_holderKeywords);
  const int32_t id = reader.GetKeywordId();
  reader.PopKeywordList();
  if (id == kHolderMask) mask_.Load(reader, false);
}

std::unique_ptr<eHolder> eHolder::Clone() const {
  auto copy = std::make_unique<eHolder>();
  copy->CopySettings(*this);
  return copy;
}

void eHolder::CopySettings(const eHolder& source) {
  kind_ = source.kind_;
  name_ = source.name_;
  tag_ = source.tag_;
  mask_ = source.mask_;
}

}  // namespace Inventory
