/*
 * Replaces the inventory's outside calls with recording doubles and builds the stuff and soldiers
 * that its tests share. Constructing eWeaponryDouble or eOperationsDouble rebinds calls that are
 * global, and destroying it binds the real ones again. Two doubles of the same kind must therefore
 * not overlap, and a double has to live as long as its places are in use. Item weights, tags and
 * the order of holders set here are relied on by expected values in the tests.
 */
#include "items/tests/inventory_test_support.h"

#include "items/item.h"
#include "items/weapons/weapon_bindings.h"

namespace ItemsTests {

using Actor::Weapon::ePlace;

namespace {

// An ePlace pointer here is really the address of a double in disguise. It may be passed around
// and cast back, but its members must not be touched as an ePlace. The const is dropped so that
// reading and changing calls can share one helper.
eWeaponPlaceDouble* P(const ePlace* place) { return reinterpret_cast<eWeaponPlaceDouble*>(const_cast<ePlace*>(place)); }

ePlace* AsPlace(eWeaponPlaceDouble* place) { return reinterpret_cast<ePlace*>(place); }

std::string Serial(const Inventory::eItem* item) { return item ? std::to_string(item->GetSerial()) : "null"; }

}  // namespace

eWeaponryDouble::eWeaponryDouble() {
  Inventory::eWeaponryCalls& calls = Inventory::WeaponryCalls();
  // An owner that has no places gets an empty list from the map and then the null answer.
  calls.findPlace.Bind([this](eGameEntity* owner, const std::string& name) -> ePlace* {
    for (const auto& place : places[owner]) {
      if (place->name == name) return AsPlace(place.get());
    }
    return nullptr;
  });
  // The first place is the one that was added first, so the order of the Add calls decides where
  // the right hand sends a weapon.
  calls.firstPlace.Bind([this](eGameEntity* owner) -> ePlace* {
    auto& list = places[owner];
    return list.empty() ? nullptr : AsPlace(list.front().get());
  });
  calls.placeItem.Bind([](const ePlace* place) { return P(place)->item; });
  calls.onItemMounted.Bind([](ePlace* place, Inventory::eItem* item) {
    P(place)->item = item;
    P(place)->told.push_back("+" + Serial(item));
  });
  // The place is emptied only if it holds this very item, but the removal is recorded either way.
  // With item 3 in place, removing item 4 leaves 3 there and still adds "-4".
  calls.onWeaponRemoved.Bind([](ePlace* place, Inventory::eItem* item) {
    if (P(place)->item == item) P(place)->item = nullptr;
    P(place)->told.push_back("-" + Serial(item));
  });
  calls.setLinked.Bind([](ePlace* place, Inventory::eItem* item, bool on) {
    P(place)->told.push_back("link " + Serial(item) + (on ? " on" : " off"));
  });
  calls.placeName.Bind([](const ePlace* place) { return P(place)->name; });
  // A place does not know its owner, so all lists are searched for its address. A place of another
  // double gives null.
  calls.placeOwner.Bind([this](const ePlace* place) -> eGameEntity* {
    for (auto& [owner, list] : places) {
      for (const auto& candidate : list) {
        if (candidate.get() == P(place)) return const_cast<eGameEntity*>(owner);
      }
    }
    return nullptr;
  });
}

eWeaponryDouble::~eWeaponryDouble() {
  // The weapon places answer the holders again.
  Actor::Weapon::BindInventoryCalls();
}

// Each place is allocated on its own, so the returned reference stays valid when later calls make
// the vector grow.
eWeaponPlaceDouble& eWeaponryDouble::Add(eGameEntity* owner, const std::string& name) {
  places[owner].push_back(std::make_unique<eWeaponPlaceDouble>());
  places[owner].back()->name = name;
  return *places[owner].back();
}

eOperationsDouble::eOperationsDouble() {
  Inventory::OperationCalls().create.Bind([this](const char* name, eGameEntity*, const Inventory::eLocation&,
                                                 const Inventory::eLocation&, Inventory::eParams* params) {
    static const eTag putByFsm("put_by_fsm");
    created.push_back(std::string(name) + (params && !params->Get(putByFsm).empty() ? " put_by_fsm" : ""));
    // The pass count is copied when the operation is created, so a change to it affects later
    // operations only. With 2, the first Run returns false and the second true. The log is shared
    // because an operation can outlive this double.
    return new eOperationDouble(name, passes, false, log);
  });
}

eOperationsDouble::~eOperationsDouble() {
  // The real operations answer the manager again.
  Inventory::BindOperations();
}

void InventoryTest::SetUp() {
  StuffTest::SetUp();
  // What an item on the ground is in the world.
  Write("entity/pile.def", "{game_entity}");
  Write("entity/sack.def", R"({game_entity {Extender "stuff"}})");
  // The mass tests count on 4.5 for the rifle and 0.25 for a coin. The "weapon" and "armor" tags
  // decide how holders treat an item, and the bandage has neither so that it can serve as the
  // counterexample.
  LoadTree({{"crate", R"({item {Entity "pile"} {Inventory {Size 2 2} {Weight 1}}})"},
            {"shell", R"({item {Entity "sack"} {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})"},
            {"rifle", R"({item {Entity "pile"} {Mass 4.5} {Tag "weapon" "rifle"} {Inventory {Size 1 3} {Weight 4}}})"},
            {"pistol", R"({item {Tag "weapon" "pistol"} {Inventory {Size 1 1} {Weight 1}}})"},
            {"coin", R"({item {Mass 0.25} {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})"},
            {"bandage", R"({item {Tag "bandage"} {Inventory {Size 1 1} {Weight 1}}})"},
            {"helmet", R"({item {Tag "armor" "helmet"} {Inventory {Size 2 2} {Weight 2}}})"}});
}

namespace {

// Reaches the protected kind setter through a pointer to member.
struct eKindSetter : eGameEntity {
  // Naming the member through the derived struct satisfies the protected access, yet the pointer's
  // type belongs to the base class that declares it. That is why it can be applied to an entity
  // that is not an eKindSetter.
  static constexpr auto kSetKind = &eKindSetter::SetKind;
};

}  // namespace

void MakeHuman(eGameEntity& entity) {
  (entity.*eKindSetter::kSetKind)(eEntity::KindGameEntity | eEntity::KindActor | eEntity::KindHuman);
}

// The given text goes inside the box block, after its size and weight. The four holders follow in
// a fixed order that tests index by.
std::string SoldierInventory(const std::string& box) {
  return R"({Extender "inventory" {box {size 6 4} {weight 10} )" + box +
         R"(} {hand_left} {hand_right} {weapon "rifle_place"} {armor "helmet" {Volume "head"} {PierceProtection 0.25}}})";
}

tRef<eGameEntity> InventoryTest::MakeSoldier(const std::string& box, const std::string& extra) {
  return MakeEntity(R"({game_entity {Props "human"} {Skeleton {Bone "right_hand"} {Bone "left_hand"}} )" +
                    SoldierInventory(box) + extra + "}");
}

// The caller owns the new item until it is handed to a box.
Inventory::eItem* InventoryTest::New(const char* stuff, int32_t amount) {
  return new Inventory::eItem(eStuffObject{S(stuff), amount});
}

}  // namespace ItemsTests
