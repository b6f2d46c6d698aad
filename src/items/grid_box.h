// An entity's inventory grid box: a rectangle of cells in which items lie,
// each covering its stuff's inventory size with its top-left corner at the
// item's cell. Units of one kind stack on one item up to the box's weight
// limit per stack. The box finds places, stacks and splits, reserves cells
// for incoming items and can plan a complete repacking when an item would
// not fit otherwise.
//
// The box keeps, per cell, the item covering it (painted as items are
// appended, made anew after one leaves), so that finding a place and the
// item at a cell cost no walk of the list; only the box moves its items.
//
// The repacking plan belongs to the box (one per box, kept from PlanRepack
// to ApplyRepack), so planning in two boxes never interferes.
#pragma once

#include <cstdint>
#include <vector>

#include "items/box.h"

class eChecksum;
class eSDLReader;
class eSDLWriter;
struct Vec3;

namespace Inventory {

class eGridBox : public eBox {
 public:
  // One step of a repacking plan: `count` units of `item` (null for the
  // incoming item) go to `cell`.
  struct ePlanEntry {
    eItem* item;
    eCell cell;
    int32_t count;
  };

  eGridBox() = default;
  // Deletes every item object (their world entities stay).
  ~eGridBox() override;
  eGridBox(const eGridBox&) = delete;
  eGridBox& operator=(const eGridBox&) = delete;

  // Size in cells; each side must lie in 1..127, else the data error
  // "box size W x H out of range (1..127)" is raised and nothing changes.
  void SetSize(int32_t width, int32_t height);
  void SetWeight(float weight) { weight_ = weight; }
  float GetWeight() const { return weight_; }
  void SetOwner(eGameEntity* owner) { owner_ = owner; }
  void SetSilent(bool silent) { silent_ = silent; }
  bool IsSilent() const { return silent_; }

  // --- eBox ---------------------------------------------------------------------------
  eGameEntity* GetOwner() const override { return owner_; }
  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  const std::vector<eItem*>& GetItems() const override { return items_; }
  eItem* GetItemAt(eCell cell) const override;
  int32_t CountFitAt(const eItem& item, eCell cell) const override;
  int32_t FindPlace(const eItem& item, eCell& cell) const override;
  eItem* PutAt(eItem* item, eCell cell, int32_t n) override;
  eItem* Take(eCell cell, int32_t n) override;
  void Remove(eItem* item) override;
  void LinkItem(eItem* item, bool on) override;
  void ReserveFor(const void* owner, const std::type_info& type, const eItem& incoming, eCell cell) override;
  void ReserveAt(const void* owner, const std::type_info& type, eCell cell) override;
  void UnreserveAt(const void* owner, const std::type_info& type, eCell cell) override;

  // --- The rest of the box ------------------------------------------------------------
  bool IsValidCell(eCell cell) const;
  // Position of the item at the cell in the list; the list's size when none.
  size_t FindItemPosition(eCell cell) const;
  eItem* GetItemByIndex(int32_t index) const;
  // Every cell of the item's area at the cell is valid and empty or covered
  // by this same item.
  bool IsAreaFree(const eItem& item, eCell cell) const;
  // FindPlace; with `repack`, when nothing fits as things lie, a repacking
  // plan is made and its cell for the incoming item is answered.
  int32_t FindPlace(const eItem& item, eCell& cell, bool repack);
  bool IsUnreserved() const;
  // Can all units of the box and the incoming item be packed anew into an
  // empty box of this size? Fills the plan when so; fails (plan empty, box
  // untouched) when any item is reserved or something finds no place.
  bool PlanRepack(const eItem& incoming);
  // Lays the box's items out as planned; the caller then puts the incoming
  // item at the cell FindPlace answered.
  void ApplyRepack();
  const std::vector<ePlanEntry>& GetPlan() const { return plan_; }
  // Deletes every item (destroying their world entities).
  void Clear();
  // Tells the owner its inventory changed (event 15) unless silent.
  void NotifyOwner();
  float GetTotalWeight() const;
  // Per item in list order: cell x, cell y, 1 when reserved else 0, the
  // amount as 4 little-endian bytes.
  void WriteState(std::vector<uint8_t>& out) const;
  void WriteState(eChecksum& checksum) const;

  // --- Copies, text, spreading (grid_box_text.cpp, grid_box_spread.cpp) --------------
  // Size, weight and (unless `withoutItems`) a clone of every item with its
  // user name at the same cell; no notification.
  void CopyFrom(const eGridBox& source, bool withoutItems);
  // The box's blocks ("size", "weight", "clear", "item") up to the end of
  // the enclosing block, silent meanwhile.
  void Load(eSDLReader& reader);
  // The contents against the description's box: nothing for an owner that
  // is not human when they are the same; else "clear" and every item.
  void Write(eSDLWriter& writer, const eGridBox* reference) const;
  // Same count, and every item has its twin at the same cell: same data,
  // same holder by user name, and this one has no world entity.
  bool SameContents(const eGridBox& other) const;
  // Every item mounted in the holder its user names, else attached here.
  void ReattachItems();
  // The owner left the scene: its items go to the ground around it.
  void SpreadItems();
  // The radius of spreading n entities, in world units.
  static float SpreadRadius(int32_t n);

 private:
  // Appends the item to the list (it covers only cells no earlier item
  // covers) and to the covering grid when that is up to date.
  void Append(eItem* item);
  // The list lost an item or cells moved: the covering grid is made anew
  // when next asked.
  void Invalidate() { coveringValid_ = false; }
  // Per cell, row by row, the first item in list order covering it.
  const std::vector<const eItem*>& Covering() const;

  std::vector<eItem*> items_;
  mutable std::vector<const eItem*> covering_;
  mutable bool coveringValid_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float weight_ = 0.0f;
  bool silent_ = false;
  eGameEntity* owner_ = nullptr;
  std::vector<ePlanEntry> plan_;
};

}  // namespace Inventory
