// What the inventory tests share: a stuff tree with a rifle, a pistol, a
// stack of coins and a helmet; soldiers made from descriptions with an
// inventory block; a recording weapon place; and a recording operation.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/tests/items_test_support.h"

namespace ItemsTests {

// A weapon place as the holders see it: its name, the item its weapon
// holds, and what it was told ("+serial", "-serial", "link serial on").
struct eWeaponPlaceDouble {
  std::string name;
  Inventory::eItem* item = nullptr;
  std::vector<std::string> told;
};

// Binds the weaponry entries to the places of each owner until it goes.
class eWeaponryDouble {
 public:
  eWeaponryDouble();
  ~eWeaponryDouble();
  eWeaponryDouble(const eWeaponryDouble&) = delete;
  eWeaponryDouble& operator=(const eWeaponryDouble&) = delete;

  eWeaponPlaceDouble& Add(eGameEntity* owner, const std::string& name);

  std::map<const eGameEntity*, std::vector<std::unique_ptr<eWeaponPlaceDouble>>> places;
};

// An operation that finishes after `passes` runs, recording its runs.
class eOperationDouble : public Inventory::eOperation {
 public:
  eOperationDouble(std::string name, int passes, bool exclusive, std::shared_ptr<std::vector<std::string>> log)
      : name_(std::move(name)), passes_(passes), exclusive_(exclusive), log_(std::move(log)) {}
  ~eOperationDouble() override {
    if (log_) log_->push_back(name_ + " gone");
  }
  bool Run() override {
    if (log_) log_->push_back(name_ + " runs");
    return --passes_ <= 0;
  }
  bool IsExclusive() const override { return exclusive_; }
  void Abort() override {
    if (log_) log_->push_back(name_ + " aborted");
  }

 private:
  std::string name_;
  int passes_;
  bool exclusive_;
  // Shared: an operation may outlive the test body in its entity.
  std::shared_ptr<std::vector<std::string>> log_;
};

// Binds OperationCalls().create to operations of two passes each that
// record into `log` (name and owner's id), until it goes.
class eOperationsDouble {
 public:
  eOperationsDouble();
  ~eOperationsDouble();
  eOperationsDouble(const eOperationsDouble&) = delete;
  eOperationsDouble& operator=(const eOperationsDouble&) = delete;

  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> created;  // "name" per create, with "put_by_fsm" when set
  int passes = 2;
};

class InventoryTest : public StuffTest {
 protected:
  void SetUp() override;

  // A soldier description (human type tag, hands, a weapon holder
  // "rifle_place", an armour holder and a 6 x 4 box of weight 10) plus the
  // text; its instance.
  tRef<eGameEntity> MakeSoldier(const std::string& box = "", const std::string& extra = "");
  static Inventory::eItem* New(const char* stuff, int32_t amount);
};

// Gives the entity the kind flags of a human (game entity, actor, human).
void MakeHuman(eGameEntity& entity);

// The soldier's inventory block.
std::string SoldierInventory(const std::string& box);

}  // namespace ItemsTests
