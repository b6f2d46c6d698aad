// An inventory location names where an item is or is to go: nowhere, an
// entity as a whole, a grid box of an entity (perhaps one cell of it), a
// holder of an entity, or one particular item. Inventory operations run
// from one location to another; player commands carry locations in a binary
// form through the per-quant command stream; the GUI, the AI, commands and
// interaction actions build them to look items up, take them out, put them
// in and reserve them.
//
// A location is a value built on the stack, copied and assigned. It holds
// a weak link to its owner entity and, when it names an item directly (an
// item lying nowhere: on the ground, in transit), a reservation on that
// item, moved with every change of the item; the last location to let go
// of an item that belongs to nothing deletes it.
//
// The binary form (little-endian): kind (8 bits), flags (8 bits: 0x01
// owner, 0x02 an item named directly, 0x04 that item has a world entity,
// 0x08 holder, 0x10 a cell, 0x20 an amount, 0x40 the owner's box), then as
// the flags say the owner's entity id (16), the item's world entity id
// (16), the item data, the holder name (zero-terminated), the cell (two
// bytes) and the amount (16). Read takes these bytes from other players:
// it checks every length before it reads and applies nothing of a command
// it refuses.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/soft_link.h"
#include "items/cell.h"

class eGameEntity;
class eStuff;
class eTags;
struct eStuffObject;

namespace IO {
class eStream;
}

namespace Inventory {

class eBox;
class eHolder;
class eItem;

class eLocation {
 public:
  enum eKind : uint32_t { KindNowhere = 0, KindEntity = 1, KindBox = 2, KindHolder = 3, KindItem = 4 };

  eLocation() = default;
  eLocation(const eLocation& other) { InitCopy(other); }
  eLocation& operator=(const eLocation& other);
  // Destroy: releases the item (deleting it when it is left to nobody).
  ~eLocation();

  // --- Construction (each clears every field first) ---------------------------------
  void InitEmpty();
  void InitEntity(eGameEntity* entity);
  void InitBox(eBox* box);
  void InitBoxCell(eBox* box, eCell cell, int32_t amount);
  void InitHolder(eHolder* holder);
  void InitItem(eItem* item);
  void InitCopy(const eLocation& other);

  void Assign(const eLocation& other);
  // Moves the reservation from the old item to the new one.
  void SetItem(eItem* item);

  // --- Questions -----------------------------------------------------------------------
  eItem* GetItem() const;
  // The item's data; without an item the warning "No item in <location>"
  // and a record of zeros.
  const eStuffObject& GetItemData() const;
  bool IsEmpty() const;
  bool IsInBox() const;
  bool IsInHand() const;
  bool IsInLeftHand() const;
  bool IsInRightHand() const;
  bool IsLoose() const;
  bool IsReserved() const;
  bool CanAcceptExactly(const eItem& item) const;
  bool CanAccept(const eItem& item) const;

  // --- Moving items --------------------------------------------------------------------
  // Puts the item here: what is left of it (null when all of it went in or
  // the box adopted it); `consumed` says whether the item was used up.
  eItem* Put(eItem* item, bool* consumed = nullptr);
  // Put; a leftover is warned "Item <item> wasn't put to <owner>" and
  // deleted unless it shows in the world. Returns the consumed flag.
  bool PutOrWarn(eItem* item);
  // Takes the location's amount (one unit when unspecified) out; see the
  // source for the three cases.
  eItem* DetachItem();
  // Takes up to count units of the stuff from this box location: a new item
  // of the stuff and what was taken, without filling.
  eItem* TakeUnits(const eStuff* stuff, int32_t count);
  // Moves to the next item of the grid (row order, top-left cells only)
  // whose stuff holds the filter's tags.
  bool FindInBox(const eTags& filter);
  // Moves to the next item of the box's list whose stuff holds the filter.
  bool FindNextInBox(const eTags& filter);

  // --- Reservations --------------------------------------------------------------------
  bool Reserve(const void* owner, const std::type_info& type, const eItem* incoming = nullptr);
  void Unreserve(const void* owner, const std::type_info& type);
  void SetReserved(const void* owner, const std::type_info& type, bool on);

  // "Box[x, y] x n", "Holder(name:kind)", "Item(text) x n", "ground" or
  // "entity(name)".
  std::string ToString() const;

  // --- The binary form -------------------------------------------------------------------
  void Write(IO::eStream& stream) const;
  // Reads a location: false, with this location left as it was, when the
  // command must be refused (a kind above 4, short bytes, a string too long
  // or unterminated). A cell outside the owner's box is None, an unknown
  // holder name no holder, an unknown entity id (0xFFFF too) none.
  [[nodiscard]] bool Read(IO::eStream& stream);

  // --- Fields ------------------------------------------------------------------------------
  uint32_t GetKind() const { return kind_; }
  eGameEntity* GetOwner() const;
  eHolder* GetHolder() const { return holder_; }
  eBox* GetBox() const { return box_; }
  eCell GetCell() const { return cell_; }
  int32_t GetAmount() const { return amount_; }
  void SetAmount(int32_t amount) { amount_ = amount; }
  void SetCell(eCell cell) { cell_ = cell; }
  eItem* GetDirectItem() const { return item_; }

 private:
  void Clear(uint32_t kind);
  void FillFromItem(eItem* item);
  // Releases the directly named item, deleting it when nobody holds it.
  void ReleaseItem();

  uint32_t kind_ = KindNowhere;
  SoftLink<eGameEntity> owner_;
  eItem* item_ = nullptr;
  eHolder* holder_ = nullptr;
  eBox* box_ = nullptr;
  eCell cell_ = eCell::None();
  int32_t amount_ = -1;
  int32_t index_ = 0;
};

}  // namespace Inventory
