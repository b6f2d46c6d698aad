// The advanced selection engine: a pipeline of items in user order. Each
// group collects candidates through its gatherers (every actor when it has
// none) and keeps those its filter accepts; the union of the groups, in
// gathering order and without duplicates, is then sorted by the sort item
// and cut by the amount item when they exist. There is at most one sort and
// one amount: a new one replaces the old.
//
// Everything the engine does acts on the whole output list, entries that
// were there before the run included.
#pragma once

#include <cstdint>

#include "dda/templated_vector.h"
#include "mission/remapable_id.h"
#include "mission/selection/selection_engine.h"
#include "mission/selection/selection_filter.h"
#include "mission/selection/selection_gatherers.h"
#include "mission/selection/selector.h"

namespace Helper::Selection {

class eASE_Item : public DDA::eServer {
 public:
  const char* GetServerName() const override { return GetName(); }
  virtual const char* GetName() const { return ""; }
  virtual bool IsGroup() const { return false; }
};

class eGroup : public eASE_Item, public eFilter {
 public:
  const char* GetName() const override { return "group"; }
  bool IsGroup() const override { return true; }
  // The block "select" with the gatherers, then the filter's blocks.
  void DDA_Handle() override;

  eGatherers gatherers;
};

class eSort : public eASE_Item {
 public:
  enum eSortType : int32_t { TypeNone = -1, TypeShuffle = 0, TypeWaypoint = 1, TypeEntity = 2 };

  eSort();

  const char* GetName() const override { return "sort"; }
  void DDA_Handle() override;
  void Apply(eSelectionList& list) const;

  int32_t type = TypeNone;
  int32_t mode = SortNearest;
  eRemapableId waypoint;
  eSelector entity;
};

class eASE_Amount : public eASE_Item, public eAmount {
 public:
  const char* GetName() const override { return "amount"; }
  void DDA_Handle() override { eAmount::DDA_Handle(); }
};

class eASE_Items : public DDA::eTemplatedVector<eASE_Item> {
 public:
  eASE_Items();
  ~eASE_Items() override { Clear(); }

  // "group", "sort" (replacing the sort there is) or "amount" (likewise);
  // null for any other keyword.
  DDA::eServer* CreateItem(const char* name) override;
  // Forgets the sort or amount before deleting it.
  void DeleteItem(DDA::eServer* item) override;
  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  // "group"; "sort" while there is none; "amount" while there is none.
  void ListNewItemNames(DDA::eBrowseItems& names) override;

  eSort* GetSort() const { return sort_; }
  eASE_Amount* GetAmount() const { return amount_; }

 private:
  // Takes an item out of the list and deletes it.
  void Drop(eASE_Item* item);

  eSort* sort_ = nullptr;
  eASE_Amount* amount_ = nullptr;
};

class eASE_Custom : public eEngine {
 public:
  void Select(eSelectionList& out, bool actorsOnly) override;
  bool IsEmpty() const override { return false; }
  void Describe(eTextBuilder& builder) const override;
  void DDA_Handle() override { items.DDA_Handle(); }
  void VisitNames(eSearch& search) override;

  eASE_Items items;
};

}  // namespace Helper::Selection
