/*
 * Keeps an item's links in step: its box cell, its attachment to a box or holder, and its world
 * entity. A change of attachment goes through Detach, which tells the old place before the new one
 * is told, while box_ and cell_ stay, so a mounted item still knows its cell. Attaching ends in
 * StoreEntity, which destroys or hides an unlinked entity; ShowInWorld brings it back or spawns a
 * new one. SetEntity keeps the subscription through which the entity's destruction reaches
 * OnSenderLost, which clears all these links.
 */
#include "items/item.h"

#include <algorithm>
#include <atomic>

#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/spawn.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/location.h"
#include "items/stuff.h"

namespace Inventory {

namespace {

// The item serials of the whole run: never reset, 64 bits so that they
// never wrap.
std::atomic<uint64_t> g_nextItemSerial{1};

// The game-entity flags that keep a world entity while its item is stored.
constexpr uint32_t kKeepEntityFlags = 0x8000 | 0x10000;

// Null for a null entity as well as for one whose quick slot 1 holds no stuff extender, so callers
// need one check.
Entity::eStuffExtender* StuffHolderOf(eGameEntity* entity) {
  return entity ? dynamic_cast<Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1)) : nullptr;
}

}  // namespace

uint64_t eItem::PeekNextSerial() { return g_nextItemSerial.load(); }

eItem::eItem(const eStuffObject& data, eGameEntity* entity) : data_(data), serial_(g_nextItemSerial++) {
  SetEntity(entity);
}

eItem::~eItem() {
  // Detaching comes first, while the item still has its entity, because a holder may have to
  // unlink that entity from the owner's bone.
  Detach();
  ReleaseEntity();
}

void eItem::OnSenderLost(const Entity::Delivery::eNotification&) {
  if (box_) box_->Remove(this);
  // Cleared before the holder is told, so whatever RemoveItem sets off sees an item already out of
  // its box.
  box_ = nullptr;
  cell_ = eCell::None();
  if (holder_) holder_->RemoveItem(this);
  holder_ = nullptr;
  attachment_ = AttachNone;
  SetEntity(nullptr);
}

eGameEntity* eItem::GetEntity() const { return entity_.Get(); }

void eItem::SetEntity(eGameEntity* entity) {
  eGameEntity* old = entity_.Get();
  // Setting the same entity again must not subscribe a second time.
  if (old == entity) return;
  if (old) {
    if (Entity::Delivery::eSender* sender = Entity::Delivery::FindSender(old)) sender->Unsubscribe(this);
  }
  entity_.Set(entity);
  if (entity) Entity::Delivery::SenderOf(entity).Subscribe(4, this);
}

void eItem::ReleaseEntity() {
  if (Entity::eStuffExtender* holder = StuffHolderOf(entity_.Get())) {
    // The entity may hold another item by now; that one is left alone.
    if (holder->GetItem() == this) holder->ReleaseItem();
  }
  SetEntity(nullptr);
}

void eItem::Destroy() {
  eGameEntity* entity = entity_.Get();
  if (!entity) return;
  // The link and subscription go before the entity does. Otherwise its removal would come back
  // through OnSenderLost and pull the item out of its box and holder.
  ReleaseEntity();
  entity->Remove(0);
}

// An item without an entity counts as disposable, which CanStackWith relies on. Otherwise a
// "keepentity" stuff, a keep flag, tags on the entity or its being an actor each forbid destroying
// it.
bool eItem::IsEntityDisposable() const {
  const eGameEntity* entity = entity_.Get();
  if (!entity) return true;
  static const eTag keepEntity("keepentity");
  if (data_.stuff && data_.stuff->GetAllTags().Contains(keepEntity)) return false;
  if (entity->GetFlags() & kKeepEntityFlags) return false;
  if (!entity->GetTags().IsEmpty()) return false;
  return (entity->GetKind() & eEntity::KindActor) == 0;
}

void eItem::StoreEntity() {
  eGameEntity* entity = entity_.Get();
  if (!entity || entity->IsLinked()) return;
  if (IsEntityDisposable()) {
    Destroy();
    return;
  }
  entity->SetState(eEntity::StateHidden, true);
  entity->UpdateState();
}

eGameEntity* eItem::ShowInWorld(eGameEntity* owner) {
  if (eGameEntity* entity = entity_.Get()) {
    entity->Spawn();
    if (entity->GetState() & eEntity::StateHidden) {
      entity->SetState(eEntity::StateHidden, false);
      entity->UpdateState();
    }
    // A kept entity's stuff holder let go of the item when it was picked
    // up: shown again, it holds the item again, or the next pick-up would
    // find nothing there and the item would be lost.
    if (Entity::eStuffExtender* holder = StuffHolderOf(entity); holder && !holder->GetItem()) {
      holder->SetItem(this, true);
    }
    return entity;
  }
  if (!data_.stuff || data_.stuff->GetEntityName().empty()) return nullptr;
  Entity::eSpawn spawn;
  spawn.SetName(data_.stuff->GetEntityName());
  if (owner) spawn.SetSource(owner, true);
  tRef<eEntity> made = spawn.SpawnGameEntity();
  auto* entity = dynamic_cast<eGameEntity*>(made.Get());
  if (!entity) return nullptr;
  SetEntity(entity);
  if (Entity::eStuffExtender* holder = StuffHolderOf(entity)) holder->SetItem(this, true);
  return entity;
}

eItem* eItem::Clone(bool withEntity) const {
  // Data is copied, amount included, but not the box, holder or user: the caller owns the clone
  // and has to place it.
  auto* clone = new eItem(data_);
  eGameEntity* entity = entity_.Get();
  if (withEntity && entity && !IsEntityDisposable()) {
    Entity::eSpawn spawn;
    spawn.SetEntity(entity).SetPosition(entity->GetPosition());
    tRef<eEntity> copy = spawn.SpawnGameEntity();
    if (auto* game = dynamic_cast<eGameEntity*>(copy.Get())) {
      clone->SetEntity(game);
      game->SetState(eEntity::StateHidden, true);
      game->UpdateState();
    }
  }
  return clone;
}

eItem* eItem::ClonePlaceholder() const {
  eStuffObject data = data_;
  data.amount = 0;
  return new eItem(data);
}

// Splitting 10 off a stack of 30 gives a new item of 10 and leaves 20 here. The amount n is not
// checked against the stack, so callers must keep it within range.
eItem* eItem::Split(int32_t n) {
  eItem* part = Clone(true);
  part->data_.amount = n;
  data_.amount -= n;
  return part;
}

void eItem::MoveUnitsTo(eItem& other, int32_t n) {
  StoreEntity();
  // Asked for 50 with 30 left, it moves 30; this item then stays behind with amount 0 and is not
  // deleted.
  const int32_t k = std::min(n, data_.amount);
  other.data_.amount += k;
  data_.amount -= k;
}

bool eItem::CanStackWith(const eItem& other) const {
  if (IsMounted() || other.IsMounted()) return false;
  // An empty item, such as a placeholder, takes any stuff. Otherwise filling amounts must be equal
  // too: a magazine with 7 rounds does not stack with one holding 10.
  if (!other.data_.stuff || other.data_.amount == 0) return true;
  return data_.stuff == other.data_.stuff && data_.filling == other.data_.filling &&
         data_.fillingAmount == other.data_.fillingAmount && IsEntityDisposable() && other.IsEntityDisposable();
}

void eItem::Fill(const eStuff* filling, int32_t amount) {
  if (!data_.stuff) {
    ERROR_WARNING("Inventory Item filling: failed, item has no stuff");
    return;
  }
  data_.filling = filling;
  data_.fillingAmount = amount;
  if (amount > data_.stuff->GetFillingCapacity()) {
    ERROR_WARNING("Inventory Item filling: Filling amount too much, was clipped");
    data_.fillingAmount = data_.stuff->GetFillingCapacity();
  }
  if (filling && !filling->GetAllTags().ContainsAll(data_.stuff->GetFillingTags())) {
    ERROR_WARNING("Inventory Item filling: wrong filling stuff");
  }
}

void eItem::AttachToBox() {
  if (!box_) return;
  // Must precede StoreEntity, which skips a linked entity: the old holder gets its chance to
  // unlink it first.
  Detach();
  attachment_ = AttachBox;
  holder_ = nullptr;
  box_->LinkItem(this, true);
  StoreEntity();
}

void eItem::AttachToHolder(eHolderGeneric* holder) {
  if (!holder) {
    Detach();
    return;
  }
  if (attachment_ == AttachHolder && holder_ == holder) return;
  Detach();
  // Both fields are set before SetItem, so that a holder refusing the item can undo them through
  // ForgetHolder.
  attachment_ = AttachHolder;
  holder_ = holder;
  holder->SetItem(this, true);
  StoreEntity();
}

void eItem::Detach() {
  if (attachment_ == AttachHolder && holder_) {
    // The holder is told while the item still counts as mounted in it; the fields are cleared
    // afterwards.
    holder_->SetItem(this, false);
  } else if (attachment_ == AttachBox && box_) {
    box_->LinkItem(this, false);
  }
  attachment_ = AttachNone;
  holder_ = nullptr;
}

void eItem::AttachToUser(eGameEntity* owner) {
  if (!user_.IsEmpty()) {
    if (eHolder* holder = FindHolder(owner, user_)) {
      AttachToHolder(holder);
    } else {
      ERROR_WARNING_FMT(eFormat("HolderBox: item user \"%1%\"not found for entity %2%")
                        << user_.GetText() << (owner ? Entity::GetDebugName(owner) : std::string()));
    }
  }
  // Also reached when the named holder refused the item, which then falls back to its box.
  if (!IsMounted()) AttachToBox();
  if (Entity::eStuffExtender* holder = StuffHolderOf(entity_.Get()); holder && holder->GetItem() != this) {
    holder->SetItem(this, true);
  }
}

eGameEntity* eItem::DropOut(eGameEntity* owner) {
  Detach();
  if (box_) {
    eLocation location;
    location.InitBoxCell(box_, cell_, GetAmount());
    // Asks for the full amount at the cell. If the box hands over this same object, it is shown
    // below like an item that had no box.
    eItem* taken = location.DetachItem();
    if (taken != this) {
      // The box handed out another object for the units: it carries on,
      // and goes when nothing shows it.
      eGameEntity* shown = taken ? taken->ShowInWorld(owner) : nullptr;
      if (taken && !shown) delete taken;
      return shown;
    }
  }
  return ShowInWorld(owner);
}

float eItem::GetMass() const {
  // While an entity exists its mass wins over the data's.
  if (const eGameEntity* entity = entity_.Get()) return entity->GetMass();
  return data_.GetMass();
}

std::string eItem::ToString() const {
  std::string text =
      (eFormat("[%1%] %2% %3%") << static_cast<int64_t>(serial_) << data_.amount << data_.ToString()).GetText();
  if (const eGameEntity* entity = entity_.Get()) text += " E:" + Entity::GetDebugName(entity);
  if (IsMounted()) {
    if (const auto* holder = dynamic_cast<const eHolder*>(holder_)) text += " U:" + holder->GetName();
  }
  if (box_)
    text += (eFormat(" B(%1%, %2%)") << static_cast<int32_t>(cell_.x) << static_cast<int32_t>(cell_.y)).GetText();
  return text;
}

}  // namespace Inventory
