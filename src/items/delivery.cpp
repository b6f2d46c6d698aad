/*
 * Keeps one sender per game entity in a map and passes the entity's notifications on to that
 * sender's subscribers. SenderOf creates the sender, FindSender drops one whose entity is gone,
 * and Notify erases it after a final notification. While a walk runs, the notifying flag holds
 * back the removal of entries and, in Notify, of the sender itself, so receivers may call back in.
 */
#include "items/delivery.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/soft_link.h"
#include "entity/game_entity/game_entity.h"
#include "items/services.h"

namespace Entity::Delivery {

namespace {

// A sender per entity, with a link that tells whether the entity at that
// address is still the one the sender was made for.
struct eKeptSender {
  SoftLink<eEntity> entity;
  std::unique_ptr<eSender> sender;
};

std::map<const eGameEntity*, eKeptSender>& Senders() {
  static auto* senders = new std::map<const eGameEntity*, eKeptSender>;
  return *senders;
}

}  // namespace

void eSender::Subscribe(uint32_t mask, eReceiver* receiver) { entries_.push_back({mask, receiver}); }

// Takes away one subscription, the first found for the receiver.
void eSender::Unsubscribe(eReceiver* receiver) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [receiver](const eEntry& entry) { return entry.receiver == receiver; });
  if (it == entries_.end()) return;
  if (flags_ & FlagNotifying) {
    it->receiver = nullptr;
    flags_ |= FlagCompact;
  } else {
    entries_.erase(it);
  }
}

void eSender::Notify(uint32_t bits, eGameEntity* entity) {
  const bool nested = (flags_ & FlagNotifying) != 0;
  flags_ |= FlagNotifying;
  if (bits & 4) flags_ |= FlagDestructionAnnounced;
  // Entries added during the walk are not reached: the walk starts at the
  // last entry there was.
  for (size_t i = entries_.size(); i-- > 0;) {
    if (i >= entries_.size()) continue;
    // Copied, because the receiver may subscribe others and so reallocate the vector.
    const eEntry entry = entries_[i];
    if (entry.receiver && (entry.mask & bits)) entry.receiver->OnSenderLost({bits, this, entity});
  }
  // Only the outermost call compacts, since an outer walk still depends on the entries' indices.
  if (nested) return;
  if (flags_ & FlagCompact) {
    std::erase_if(entries_, [](const eEntry& entry) { return entry.receiver == nullptr; });
  }
  flags_ &= static_cast<uint8_t>(~(FlagNotifying | FlagCompact));
}

size_t eSender::Count() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const eEntry& entry) { return entry.receiver != nullptr; }));
}

eSender* FindSender(const eGameEntity* entity) {
  auto& senders = Senders();
  const auto it = senders.find(entity);
  if (it == senders.end()) return nullptr;
  // A new entity can take a freed one's address; the link tells them apart, and the old
  // subscriptions are dropped.
  if (it->second.entity.Get() != entity) {
    senders.erase(it);
    return nullptr;
  }
  return it->second.sender.get();
}

eSender& SenderOf(eGameEntity* entity) {
  if (eSender* sender = FindSender(entity)) return *sender;
  eKeptSender& kept = Senders()[entity];
  kept.entity.Set(entity);
  kept.sender = std::make_unique<eSender>();
  return *kept.sender;
}

void Notify(eGameEntity* entity, uint32_t bits) {
  eSender* sender = FindSender(entity);
  if (!sender) return;
  // The actors' service may change the bits, so this comes before both the mask tests and the test
  // of bit 4 below.
  if (entity->GetKind() & eEntity::KindActor) bits = Inventory::ActorCalls().deliveryBits(entity, bits);
  sender->Notify(bits, entity);
  // Erasing destroys the sender, so a nested call must not do it under the outer walk.
  if ((bits & 4) && !(sender->GetFlags() & eSender::FlagNotifying)) Senders().erase(entity);
}

}  // namespace Entity::Delivery
