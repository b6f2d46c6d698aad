// An inventory item: a stack of units of one stuff with an optional
// filling, lying in a grid box, perhaps mounted in a holder, perhaps shown
// in the world by an entity of its own (a weapon on the ground, a pouch on
// the belt). Items are shared objects: locations and operations reserve
// them so that nothing moves or stacks them away while somebody counts on
// them. The item hears its world entity's destruction (delivery mask 4) and
// then leaves its box and holder; the item object itself stays with whoever
// holds the pointer.
#pragma once

#include <cstdint>
#include <string>

#include "core/shared_object.h"
#include "core/soft_link.h"
#include "core/tag.h"
#include "items/cell.h"
#include "items/delivery.h"
#include "items/stuff_object.h"

class eGameEntity;

namespace Inventory {

class eBox;
class eHolderGeneric;

// The shared-object part of items.
class eShared : public eSharedObject {};

class eItem : public Entity::Delivery::eReceiver, public eShared {
 public:
  enum eAttachment : int32_t { AttachNone = 0, AttachBox = 1, AttachHolder = 2 };

  explicit eItem(const eStuffObject& data, eGameEntity* entity = nullptr);
  ~eItem() override;
  eItem(const eItem&) = delete;
  eItem& operator=(const eItem&) = delete;

  // The world entity is being destroyed: leave the box and the holder and
  // drop the link.
  void OnSenderLost(const Entity::Delivery::eNotification& notification) override;

  // --- The world entity -----------------------------------------------------------
  void SetEntity(eGameEntity* entity);
  eGameEntity* GetEntity() const;
  // Tells the entity's stuff holder to let go of this item (undeleted),
  // then drops the link.
  void ReleaseEntity();
  // Releases the world entity and removes it from the scene.
  void Destroy();
  // Whether the world entity may go while the item is stored.
  bool IsEntityDisposable() const;
  // What happens to the world entity when the item goes into an inventory:
  // destroyed when disposable, else hidden; an entity linked to a parent
  // (shown on the body) stays as it is.
  void StoreEntity();
  // Brings the world entity in (spawning the stuff's entity on behalf of the
  // owner when there is none) and returns it.
  eGameEntity* ShowInWorld(eGameEntity* owner);

  // --- Units ------------------------------------------------------------------------
  // The same data, a new serial, no entity (with the flag: a hidden copy of
  // a world entity that is not disposable).
  eItem* Clone(bool withEntity) const;
  // The same data with amount 0.
  eItem* ClonePlaceholder() const;
  // Clone with the entity flag holding n units; this item keeps the rest.
  eItem* Split(int32_t n);
  // Stores the entity first, then moves at most this item's amount.
  void MoveUnitsTo(eItem& other, int32_t n);
  bool CanStackWith(const eItem& other) const;
  // Sets the filling; warns for an item without stuff (nothing changes),
  // clips an amount above capacity and warns for a filling of the wrong
  // stuff (kept).
  void Fill(const eStuff* filling, int32_t amount);
  void SetFillingAmount(int32_t n) { data_.fillingAmount = n; }
  void SetAmount(int32_t n) { data_.amount = n; }

  // --- Where it is --------------------------------------------------------------------
  void SetBoxCell(eBox* box, eCell cell) {
    box_ = box;
    cell_ = cell;
  }
  bool IsInBoxOnly() const { return box_ && !IsMounted(); }
  bool IsMounted() const { return attachment_ == AttachHolder && holder_; }
  void AttachToBox();
  void AttachToHolder(eHolderGeneric* holder);
  // A holder refused the item: it is mounted nowhere (the holder is not
  // told).
  void ForgetHolder() {
    if (attachment_ == AttachHolder) attachment_ = AttachNone;
    holder_ = nullptr;
  }
  void Detach();
  // After the owner's inventory is set up: mounted in the holder its user
  // names (warned when the owner has none of that name), else attached to
  // its box; a world entity's stuff holder is made to hold this item.
  void AttachToUser(eGameEntity* owner);
  // Detaches, takes the whole item out of its box and shows it in the world.
  eGameEntity* DropOut(eGameEntity* owner);

  // --- What it is ----------------------------------------------------------------------
  const eStuffObject& GetData() const { return data_; }
  const eStuff* GetStuff() const { return data_.stuff; }
  int32_t GetAmount() const { return data_.amount; }
  eBox* GetBox() const { return box_; }
  eCell GetCell() const { return cell_; }
  eHolderGeneric* GetHolder() const { return holder_; }
  eAttachment GetAttachment() const { return attachment_; }
  uint64_t GetSerial() const { return serial_; }
  const eTag& GetUser() const { return user_; }
  void SetUser(const eTag& user) { user_ = user; }
  // The world entity's mass and carried mass, else the data's.
  float GetMass() const;
  // "[serial] amount data" with " E:", " U:" and " B(x, y)" as they apply.
  std::string ToString() const;

  // For tests: the serial the next item gets.
  static uint64_t PeekNextSerial();

 private:
  eCell cell_ = eCell::Zero();
  eBox* box_ = nullptr;
  eHolderGeneric* holder_ = nullptr;
  eStuffObject data_;
  SoftLink<eGameEntity> entity_;
  uint64_t serial_;
  eTag user_;
  eAttachment attachment_ = AttachNone;
};

}  // namespace Inventory
