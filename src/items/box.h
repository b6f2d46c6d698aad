// What items and locations ask of an inventory grid box and of a holder
// (a hand, the weapon holder, an armour holder). The grid box (grid_box.h)
// and the holder kinds (holders.h) implement them; the inventory manager
// (manager.h) makes them from entity descriptions and scene files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/shared_object.h"
#include "core/tag.h"
#include "core/tags.h"
#include "items/cell.h"

class eGameEntity;
class eSDLReader;

namespace Inventory {

class eItem;

class eBox {
 public:
  virtual ~eBox() = default;

  virtual eGameEntity* GetOwner() const = 0;
  // The box's size in cells.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // The items in list order.
  virtual const std::vector<eItem*>& GetItems() const = 0;
  // The item whose area covers the cell; null for None or an empty cell.
  virtual eItem* GetItemAt(eCell cell) const = 0;
  // How many units of the item fit at the cell (onto a stack there, or into
  // free cells); 0 for an item without stuff.
  virtual int32_t CountFitAt(const eItem& item, eCell cell) const = 0;
  // The first free place in row order for the item (without repacking):
  // its cell and how many units fit there; 0 and None when there is none.
  virtual int32_t FindPlace(const eItem& item, eCell& cell) const = 0;
  // Puts n units of the item at the cell: onto the stack there, or a new
  // entry. Returns the item when the caller still owns it (with the units
  // left), null when the box adopted the item object itself.
  virtual eItem* PutAt(eItem* item, eCell cell, int32_t n) = 0;
  // Takes n units (the whole item when it holds no more) from the item at
  // the cell; null when none lies there. The caller owns the result.
  virtual eItem* Take(eCell cell, int32_t n) = 0;
  // Takes the item out of the list without deleting it.
  virtual void Remove(eItem* item) = 0;
  // Links or unlinks the item's world entity to the box's bone.
  virtual void LinkItem(eItem* item, bool on) = 0;
  // Reserves the cell for an incoming item: the item there, or a new
  // placeholder (the item's data, amount 0) placed at the cell.
  virtual void ReserveFor(const void* owner, const std::type_info& type, const eItem& incoming, eCell cell) = 0;
  virtual void ReserveAt(const void* owner, const std::type_info& type, eCell cell) = 0;
  // Releases the reservation at the cell; a placeholder that loses its last
  // reservation leaves the box and is deleted.
  virtual void UnreserveAt(const void* owner, const std::type_info& type, eCell cell) = 0;
};

// Everything that mounts items: the inventory holders and the weapons.
class eHolderGeneric {
 public:
  virtual ~eHolderGeneric() = default;
  // Mounts (on) or lets go of (off) the item.
  virtual void SetItem(eItem* item, bool on) = 0;
  // The item is going away: forget it.
  virtual void RemoveItem(eItem* item) = 0;
  // Shows (on) or hides (off) a mounted item again; most holders ignore it.
  virtual void RefreshItem(eItem* item, bool on) {
    (void)item;
    (void)on;
  }
};

// An inventory holder of an entity: named, reservable, holding one item.
// The plain holder stores the item and tells its owner (entity event 16);
// the kinds (holders.h) mount the item on the body or into a weapon place
// as well. Interfaces for tests override the questions.
class eHolder : public eHolderGeneric, public eSharedObject {
 public:
  eHolder() = default;
  ~eHolder() override = default;
  eHolder(const eHolder&) = delete;
  eHolder& operator=(const eHolder&) = delete;

  void SetItem(eItem* item, bool on) override;
  void RemoveItem(eItem* item) override;

  virtual eGameEntity* GetOwner() const { return owner_; }
  virtual const std::string& GetName() const { return name_; }
  // The holder kind's name; empty for a plain holder.
  virtual const std::string& GetKindName() const { return kind_; }
  virtual eItem* GetItem() const { return item_; }

  void SetOwner(eGameEntity* owner) { owner_ = owner; }
  // The name interned: lookups by tag compare it instead of interning the
  // name (tags are lower case; the name keeps the file's case).
  const eTag& GetTag() const { return tag_; }
  void SetName(const std::string& name) {
    name_ = name;
    tag_ = eTag(name);
  }
  void SetKindName(const std::string& kind) { kind_ = kind; }
  // Tags an item's stuff must all carry for the holder to take it.
  const eTags& GetMask() const { return mask_; }

  // The manager gave the holder its owner.
  virtual void OnOwnerSet() {}
  // The owner is set up: a mounted item is announced (and mounted again).
  virtual void NotifyOwner();
  // Entity event 16 with the holder to the owner.
  void ChangedEvent();
  // One block of the holder's content ("Mask", and the kind's own).
  virtual void ReadBlock(eSDLReader& reader);
  // A new holder of the same kind with this one's settings; no owner, no
  // item.
  virtual std::unique_ptr<eHolder> Clone() const;

 protected:
  // The settings of the source (kind name, name, mask).
  void CopySettings(const eHolder& source);
  void SetMask(const eTags& mask) { mask_ = mask; }

 private:
  std::string name_;
  eTag tag_;
  std::string kind_;
  eTags mask_;
  eGameEntity* owner_ = nullptr;
  eItem* item_ = nullptr;
};

}  // namespace Inventory
