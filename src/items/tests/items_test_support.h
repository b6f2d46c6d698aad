// What the item tests share: a game folder holding a stuff tree (the
// repository's fixture tree, or files a test writes), loaded as a mission
// start loads it; game entities made from text; and doubles of a grid box
// and a holder, which the inventory holders and grid boxes will replace.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "items/box.h"
#include "items/item.h"
#include "items/stuff.h"

namespace ItemsTests {

class StuffTest : public EntityTests::DescriptionTest {
 protected:
  void TearDown() override;

  // Copies the fixture tree "tests/fixtures/items" into the game folder,
  // mounts it and loads the stuffs.
  void LoadFixture();
  // Writes the files below "set/stuff/" (with a dummy_checker unless told
  // not to), mounts them and loads the stuffs.
  void LoadTree(const std::map<std::string, std::string>& files, bool withChecker = true);
  // The stuff of the blank-separated tags, which the test expects to exist.
  static const eStuff* S(const std::string& tags);
  // Its position in the stuff list, -1 when absent.
  static int IndexOf(const eStuff* stuff);
  // A game entity made from text (a bare one for an empty text).
  tRef<eGameEntity> MakeEntity(const std::string& text = "");

  std::vector<tRef<eGameEntity>> made_;
};

// A grid box: items cover their stuff's size in cells; a stackable stuff
// stacks up to `stackLimit` units in one place, any other one unit.
class eGridBoxDouble : public Inventory::eBox {
 public:
  eGridBoxDouble(eGameEntity* owner, int width, int height) : owner_(owner), width_(width), height_(height) {}
  ~eGridBoxDouble() override;

  eGameEntity* GetOwner() const override { return owner_; }
  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  const std::vector<Inventory::eItem*>& GetItems() const override { return items_; }
  Inventory::eItem* GetItemAt(Inventory::eCell cell) const override;
  int32_t CountFitAt(const Inventory::eItem& item, Inventory::eCell cell) const override;
  int32_t FindPlace(const Inventory::eItem& item, Inventory::eCell& cell) const override;
  Inventory::eItem* PutAt(Inventory::eItem* item, Inventory::eCell cell, int32_t n) override;
  Inventory::eItem* Take(Inventory::eCell cell, int32_t n) override;
  void Remove(Inventory::eItem* item) override;
  void LinkItem(Inventory::eItem* item, bool on) override;
  void ReserveFor(const void* owner, const std::type_info& type, const Inventory::eItem& incoming,
                  Inventory::eCell cell) override;
  void ReserveAt(const void* owner, const std::type_info& type, Inventory::eCell cell) override;
  void UnreserveAt(const void* owner, const std::type_info& type, Inventory::eCell cell) override;

  // Adds a new item of the stuff and amount at the cell.
  Inventory::eItem* Add(const eStuff* stuff, int32_t amount, Inventory::eCell cell);

  int32_t stackLimit = 5;
  std::vector<std::string> links;  // "+serial" / "-serial" per LinkItem

 private:
  bool Free(const Inventory::eItem& item, Inventory::eCell cell) const;
  int32_t Capacity(const Inventory::eItem& item) const;

  eGameEntity* owner_;
  int width_;
  int height_;
  std::vector<Inventory::eItem*> items_;
};

class eHolderDouble : public Inventory::eHolder {
 public:
  eHolderDouble(eGameEntity* owner, std::string name, std::string kind = "")
      : owner_(owner), name_(std::move(name)), kind_(std::move(kind)) {}

  void SetItem(Inventory::eItem* item, bool on) override { item_ = on ? item : (item_ == item ? nullptr : item_); }
  void RemoveItem(Inventory::eItem* item) override {
    if (item_ == item) item_ = nullptr;
  }
  eGameEntity* GetOwner() const override { return owner_; }
  const std::string& GetName() const override { return name_; }
  const std::string& GetKindName() const override { return kind_; }
  Inventory::eItem* GetItem() const override { return item_; }

 private:
  eGameEntity* owner_;
  std::string name_;
  std::string kind_;
  Inventory::eItem* item_ = nullptr;
};

// An item that counts its destructions.
class eCountedItem : public Inventory::eItem {
 public:
  using eItem::eItem;
  ~eCountedItem() override { ++Destroyed(); }
  static int& Destroyed() {
    static int count = 0;
    return count;
  }
};

}  // namespace ItemsTests
