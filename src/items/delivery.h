// The delivery link: how an item, a target, a squad or a sensor hears that
// a world entity goes away. Every game entity is a sender; a receiver
// subscribes with a mask and hears the notifications that share a bit with
// it:
//   1 the entity dies, revives, changes side or leaves the scene,
//   2 it leaves the scene,
//   4 the sender itself is being destroyed.
// The entities (below this area) send through Entity::ItemCalls()
// notifyReceivers (mask 3 when an entity is hidden, 7 when it leaves), which
// Notify answers from the sender kept here for the entity.
//
// A receiver may unsubscribe while a notification runs: its entry is only
// cleared then and compacted afterwards, so the walk stays valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eGameEntity;

namespace Entity::Delivery {

class eSender;

struct eNotification {
  uint32_t bits = 0;
  eSender* sender = nullptr;
  eGameEntity* entity = nullptr;
};

class eReceiver {
 public:
  virtual ~eReceiver() = default;
  virtual void OnSenderLost(const eNotification& notification) = 0;
};

class eSender {
 public:
  enum : uint8_t { FlagNotifying = 0x1, FlagDestructionAnnounced = 0x2, FlagCompact = 0x4 };

  eSender() = default;
  // Frees the list without notifying.
  ~eSender() = default;
  eSender(const eSender&) = delete;
  eSender& operator=(const eSender&) = delete;

  void Subscribe(uint32_t mask, eReceiver* receiver);
  void Unsubscribe(eReceiver* receiver);
  // Calls every receiver whose mask shares a bit, the last subscribed first.
  void Notify(uint32_t bits, eGameEntity* entity = nullptr);

  uint8_t GetFlags() const { return flags_; }
  size_t Count() const;

 private:
  struct eEntry {
    uint32_t mask;
    eReceiver* receiver;
  };
  std::vector<eEntry> entries_;
  uint8_t flags_ = 0;
};

// The sender of the game entity, made on first use; it goes with the
// entity's last notification with bit 4, or when the entity is gone.
eSender& SenderOf(eGameEntity* entity);
// The sender of the entity when it has one, else null.
eSender* FindSender(const eGameEntity* entity);
// Notifies the entity's receivers (what the entities' notifyReceivers
// entry runs).
void Notify(eGameEntity* entity, uint32_t bits);

}  // namespace Entity::Delivery
