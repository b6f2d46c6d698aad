// The item orders: taking an item with given tags into the right hand
// (done, waiting, failing, and through its inventory operation), preloading
// a weapon (nothing to load, one reload, a weapon taken from the box or
// selected on another place, a second miss), putting on a skin item (the
// animation, the old skin dropped, a missing old stuff, stopping during the
// animation, an actor that is no human) and the inventory's put-on entry.
//
// The world: a game folder with stuffs (a pistol, a rifle with 30 rounds'
// filling, a flare gun without filling, rounds, three uniforms of the kind
// "skin", one a pattern) and soldiers read from descriptions with a 6 x 4
// box, a right hand and weapon places.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/play_animation_order.h"
#include "actor/put_on_order.h"
#include "actor/services.h"
#include "actor/take_item_order.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/wait_order.h"
#include "actor/weapon_preload_order.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"
#include "io/repository.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/operations/operation.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "order/complex_order.h"
#include "order/order_flags.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace ItemOrderTests {

namespace {

using Inventory::eCell;
using Order::eOrder;

eTags Tags(const char* text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

// Reaches the protected kind setter through a pointer to member.
struct eHumanKind : eActor {
  static constexpr auto kSetKind = &eHumanKind::SetKind;
};

void MakeHuman(eActor& actor) {
  (actor.*eHumanKind::kSetKind)(static_cast<uint8_t>(actor.GetKind() | eEntity::KindHuman));
}

// An inventory operation that finishes on its second pass and then runs
// the test's effect of it.
class eOperationDouble : public Inventory::eOperation {
 public:
  explicit eOperationDouble(std::function<void()> done) : done_(std::move(done)) {}
  const char* GetName() const override { return "TakeToRight"; }
  bool Run() override {
    if (++passes_ < 2) return false;
    if (done_) done_();
    return true;
  }

 private:
  std::function<void()> done_;
  int passes_ = 0;
};

// Binds the entry for as long as it lives, then puts back what was bound
// before (the scene's own bindings, which other tests rely on).
template <class Signature>
class tRebound {
 public:
  tRebound(Core::tService<Signature>& service, typename Core::tService<Signature>::eFunction function)
      : service_(service), saved_(service.Current()) {
    service.Bind(std::move(function));
  }
  ~tRebound() { service_.Restore(saved_); }
  tRebound(const tRebound&) = delete;
  tRebound& operator=(const tRebound&) = delete;

 private:
  Core::tService<Signature>& service_;
  const typename Core::tService<Signature>::eFunction* saved_;
};

class ItemOrders : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/sack.def", R"({game_entity {Extender "stuff"}})");
    Write("set/stuff/dummy_checker", "{item}");
    Write("set/stuff/pistol", R"({item {Tag "weapon"} {Inventory {Size 1 1} {Weight 1}}})");
    Write("set/stuff/round762", R"({bullet {Tag "stackable"} {Inventory {Size 1 1} {Weight 0.1}}})");
    Write("set/stuff/rifle762", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}
        {Filling "round762" 30} {RechargeTime 0.2} {Inventory {Size 1 3} {Weight 4}}})");
    Write("set/stuff/flaregun", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}})");
    Write("set/stuff/uniform.pattern", R"({skin {Tag "skin"} {Inventory {Size 2 2} {Weight 1}}})");
    Write("set/stuff/uniform.summer", R"({skin {Entity "sack"} {Tag "skin"} {Inventory {Size 2 2} {Weight 1}}})");
    Write("set/stuff/uniform.winter", R"({skin {Entity "sack"} {Tag "skin"} {Inventory {Size 2 2} {Weight 1}}})");
    // A skin stuff without the tag "skin".
    Write("set/stuff/uniform.untagged", R"({skin {Inventory {Size 2 2} {Weight 1}}})");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    skins_ = {{S("uniform pattern"), "summer"},
              {S("uniform summer"), "summer"},
              {S("uniform winter"), "winter"},
              {S("uniform untagged"), "untagged"}};
    // The fake world unbinds the humans' entries when it goes.
    Actor::eHumanCalls& humans = Actor::HumanCalls();
    humans.getStuffSkin.Bind([this](const eStuff* stuff) -> const std::string* {
      auto found = skins_.find(stuff);
      return found == skins_.end() ? nullptr : &found->second;
    });
    humans.getSkinName.Bind([this](const eActor*) { return wearing_; });
    humans.setSkin.Bind([this](eActor*, const std::string& skin) {
      wearing_ = skin;
      ++swaps_;
    });
    humans.setStateAnimation.Bind([this](eActor*, const eTag& name, float speed) {
      handed_.push_back(name.GetText() + " " + std::to_string(speed).substr(0, 4));
    });
  }

  void TearDown() override {
    operationsBound_.reset();
    for (const tRef<eEntity>& entity : spawned_) entity->Shutdown();
    spawned_.clear();
    for (const tRef<eActor>& actor : actors_) actor->Shutdown();
    actors_.clear();
    prototypes_.clear();
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  static const eStuff* S(const char* tags) {
    const eStuff* stuff = Stuff::Find(Tags(tags), true);
    EXPECT_NE(stuff, nullptr) << tags;
    return stuff;
  }

  // A soldier with the box's items, the extra description keys (weapon
  // places, a state machine) and, unless told otherwise, a right hand.
  eActor& Soldier(const std::string& box, const std::string& extra = "", bool rightHand = true, bool human = true) {
    const std::string text = R"({actor {Skeleton {Bone "right_hand"} {Bone "sight"}}
        {Extender "inventory" {box {size 6 4} {weight 10} )" +
                             box + "} " + (rightHand ? "{hand_right}" : "") + "} " + extra + R"( {Brain "actor"}})";
    prototypes_.push_back(ActorTests::ReadDescription(text));
    EXPECT_NE(prototypes_.back(), nullptr) << text;
    actors_.push_back(ActorTests::Spawn(*prototypes_.back()));
    eActor& actor = *actors_.back();
    if (human) MakeHuman(actor);
    if (Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&actor)) weaponry->SetActor(&actor);
    return actor;
  }

  // The box location of the first item with the tags.
  static Inventory::eLocation InBox(eActor& actor, const char* tags) {
    Inventory::eLocation location;
    location.InitBox(Inventory::GetBox(&actor));
    EXPECT_TRUE(location.FindInBox(Tags(tags))) << tags;
    return location;
  }

  // Records every operation made; each finishes on its second pass and
  // then runs the effect.
  void RecordOperations(std::function<void()> effect = {}) {
    operationsBound_.reset();
    operationsBound_ = std::make_unique<tRebound<eCreateOperation>>(
        Inventory::OperationCalls().create,
        [this, effect](const char* name, eGameEntity* owner, const Inventory::eLocation& source,
                       const Inventory::eLocation&, Inventory::eParams*) {
          operations_.push_back(std::string(name) + " " + source.ToString() + (owner ? "" : " (no owner)"));
          return static_cast<Inventory::eOperation*>(new eOperationDouble(effect));
        });
  }

  // One quant: the machine, the order, the inventory's operations, the
  // weapons, then the game time.
  int32_t Quant(eActor& actor, eOrder& order) {
    if (Actor::eFsm* fsm = actor.GetFsm(); fsm && fsm->IsLoaded()) fsm->Update();
    const int32_t result = order.Update();
    Inventory::GetManager(&actor).RunOperations();
    if (Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&actor)) weaponry->Update();
    world_.Advance(Core::GetQuantControl().GetQuantStep());
    return result;
  }
  // Quants until the order ends (at most the limit); its result.
  int32_t Run(eActor& actor, eOrder& order, int limit = 100) {
    int32_t result = eOrder::Running;
    for (int i = 0; i < limit && result == eOrder::Running; ++i) result = Quant(actor, order);
    return result;
  }

  template <class T>
  tRef<T> Own(eActor& actor, tRef<T> order) {
    order->SetOwner(&actor);
    return order;
  }

  using eCreateOperation = Inventory::eOperation*(const char* name, eGameEntity* owner,
                                                  const Inventory::eLocation& source,
                                                  const Inventory::eLocation& target, Inventory::eParams* params);

  ActorTests::eFakeWorld world_;
  // The items spawned into the world, kept (and shut down) by the test.
  tRebound<void(eEntity* entity, bool assign)> registered_{
      Entity::SceneCalls().registerEntity, [this](eEntity* entity, bool) { spawned_.emplace_back(entity); }};
  std::unique_ptr<tRebound<eCreateOperation>> operationsBound_;
  std::vector<tRef<eActor>> prototypes_;
  std::vector<tRef<eActor>> actors_;
  std::vector<tRef<eEntity>> spawned_;
  std::map<const eStuff*, std::string> skins_;
  std::string wearing_ = "summer";
  int swaps_ = 0;
  std::vector<std::string> handed_;
  std::vector<std::string> operations_;
};

// --- Taking an item -------------------------------------------------------------------------

TEST_F(ItemOrders, TakingAnItemIsDoneWaitsOrFailsByWhatTheHandAndTheBoxHold) {
  RecordOperations();
  const struct {
    const char* name;
    std::string box;
    bool busyHand;
    bool reservedItem;
    int32_t first;
  } cases[] = {
      {"already in the hand", R"({item "pistol" {cell 0 0} {user "hand_right"}})", false, false, eOrder::Done},
      {"a busy hand waits", R"({item "pistol" {cell 0 0}})", true, false, eOrder::Running},
      {"a reserved item waits", R"({item "pistol" {cell 0 0}})", false, true, eOrder::Running},
      {"nothing with the tags", R"({item "rifle762" {cell 0 0}})", false, false, eOrder::Failed},
  };
  const int owner = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    operations_.clear();
    eActor& soldier = Soldier(c.box);
    Inventory::eHolder* hand = Inventory::GetRightHand(&soldier);
    ASSERT_NE(hand, nullptr);
    if (c.busyHand) hand->Reserve(&owner, typeid(int), true);
    Inventory::eLocation item;
    if (c.reservedItem) {
      item = InBox(soldier, "pistol");
      ASSERT_TRUE(item.Reserve(&owner, typeid(int)));
    }
    const tRef<Order::eTakeItem> take = Own(soldier, Order::NewTakeItem(Tags("pistol")));
    EXPECT_EQ(Quant(soldier, *take), c.first);
    if (c.first == eOrder::Running) {
      for (int i = 0; i < 5; ++i) ASSERT_EQ(Quant(soldier, *take), eOrder::Running) << "still waiting";
    }
    EXPECT_TRUE(operations_.empty()) << operations_.front();
    // Freed, the waiting order takes the item.
    if (c.busyHand) hand->Reserve(&owner, typeid(int), false);
    if (c.reservedItem) item.Unreserve(&owner, typeid(int));
    if (c.first == eOrder::Running) {
      EXPECT_EQ(Quant(soldier, *take), eOrder::Running);
      EXPECT_EQ(operations_.size(), 1u);
    }
    take->Stop();
  }
}

TEST_F(ItemOrders, TakingStartsTakeToRightFromTheFoundPlaceAndEndsWhenItIsDone) {
  RecordOperations();
  eActor& soldier = Soldier(R"({item "rifle762" {cell 0 0}} {item "pistol" {cell 3 1}})");
  const tRef<Order::eTakeItem> take = Own(soldier, Order::NewTakeItem(Tags("pistol")));
  EXPECT_EQ(take->Update(), eOrder::Running);
  ASSERT_EQ(operations_, std::vector<std::string>{"TakeToRight Box[3, 1] x 1"});
  const int32_t id = take->GetOperation();
  EXPECT_NE(id, -1);
  EXPECT_FALSE(Inventory::IsOperationDone(&soldier, id));
  // The operation's first pass: not done yet, and nothing started again.
  Inventory::GetManager(&soldier).RunOperations();
  EXPECT_EQ(take->Update(), eOrder::Running);
  Inventory::GetManager(&soldier).RunOperations();
  ASSERT_TRUE(Inventory::IsOperationDone(&soldier, id));
  EXPECT_EQ(take->Update(), eOrder::Done);
  EXPECT_EQ(take->GetOperation(), -1);
  EXPECT_EQ(operations_.size(), 1u);
}

// --- Preloading a weapon ----------------------------------------------------------------------

constexpr char kRiflePlace[] = R"({Place "rifle" {Weapon "rifle762" filling "round762" 5}})";
constexpr char kFlarePlace[] = R"({Place "flare" {Weapon "flaregun"}})";

std::string Weaponry(const std::string& places) { return R"({Extender "weaponry" )" + places + "}"; }

Actor::eWeapon& WeaponAt(const eActor& actor, const char* place) {
  return *Actor::eWeaponry::Of(&actor)->FindPlace(eTag(place))->GetWeapon();
}

TEST_F(ItemOrders, APreloadReloadsTheCurrentWeaponOnceAndEndsByWhatIsLoaded) {
  // Nothing to fill: done at once, nothing reloads.
  eActor& flare = Soldier("", Weaponry(kFlarePlace));
  const tRef<Order::eWeaponPreload> none = Own(flare, Order::NewWeaponPreload(Tags("flaregun")));
  EXPECT_EQ(none->Update(), eOrder::Done);
  EXPECT_TRUE(WeaponAt(flare, "flare").IsAmmoIdle());

  // 5 of 30: one reload (the AI needs no rounds), done with them loaded.
  eActor& ai = Soldier("", Weaponry(kRiflePlace));
  Actor::eWeapon& rifle = WeaponAt(ai, "rifle");
  ASSERT_EQ(rifle.GetAmmo().GetLoadedCount(), 5);
  const tRef<Order::eWeaponPreload> full = Own(ai, Order::NewWeaponPreload(Tags("rifle762")));
  EXPECT_EQ(Quant(ai, *full), eOrder::Running);
  EXPECT_TRUE(rifle.GetAmmo().Has(Actor::Weapon::eAmmo::Loading));
  EXPECT_EQ(Run(ai, *full), eOrder::Done);
  EXPECT_EQ(rifle.GetAmmo().GetLoadedCount(), 30);
  EXPECT_EQ(full->GetLoadTries(), 2) << "one reload, then the check";

  // A player's soldier without rounds: the reload gives nothing, it fails.
  eActor& player = Soldier("", Weaponry(R"({Place "rifle" {Weapon "rifle762"}})"));
  player.GetBrain()->SetControl(Actor::ControlUser);
  ASSERT_TRUE(player.IsUserControlled());
  const tRef<Order::eWeaponPreload> empty = Own(player, Order::NewWeaponPreload(Tags("rifle762")));
  EXPECT_EQ(Quant(player, *empty), eOrder::Running);
  EXPECT_EQ(Quant(player, *empty), eOrder::Failed);
  EXPECT_EQ(WeaponAt(player, "rifle").GetAmmo().GetLoadedCount(), 0);
}

TEST_F(ItemOrders, APreloadBringsTheWeaponOnceAndFailsOnASecondMiss) {
  const std::string places = std::string(kFlarePlace) + kRiflePlace;
  // Without a right hand, the first place whose weapon carries the tags
  // becomes the current one; then the weapon loads.
  eActor& tank = Soldier("", Weaponry(places), false);
  Actor::eWeaponry& guns = *Actor::eWeaponry::Of(&tank);
  ASSERT_EQ(guns.GetCurrentWeapon(), &WeaponAt(tank, "flare"));
  const tRef<Order::eWeaponPreload> select = Own(tank, Order::NewWeaponPreload(Tags("rifle762")));
  EXPECT_EQ(Quant(tank, *select), eOrder::Running);
  EXPECT_EQ(guns.GetCurrentIndex(), 1);
  EXPECT_EQ(Run(tank, *select), eOrder::Done);
  EXPECT_EQ(WeaponAt(tank, "rifle").GetAmmo().GetLoadedCount(), 30);
  EXPECT_EQ(select->GetMissingTries(), 1);

  // With a right hand, the weapon in the box is taken into it (the
  // operation's effect: the rifle's place becomes current), then loaded.
  eActor& soldier = Soldier(R"({item "rifle762" {cell 0 0}})", Weaponry(places));
  Actor::eWeaponry& arms = *Actor::eWeaponry::Of(&soldier);
  RecordOperations([&arms] { arms.SetCurrentPlace(1); });
  const tRef<Order::eWeaponPreload> take = Own(soldier, Order::NewWeaponPreload(Tags("rifle762")));
  EXPECT_EQ(Quant(soldier, *take), eOrder::Running);
  ASSERT_NE(take->GetChild(), nullptr);
  EXPECT_STREQ(take->GetChild()->GetClassName(), "eTakeItem");
  EXPECT_EQ(arms.GetCurrentIndex(), 0) << "the preload selects nothing itself";
  EXPECT_EQ(Run(soldier, *take), eOrder::Done);
  EXPECT_EQ(operations_, std::vector<std::string>{"TakeToRight Box[0, 0] x 1"});
  EXPECT_EQ(WeaponAt(soldier, "rifle").GetAmmo().GetLoadedCount(), 30);

  // Taken, but still not current: the second miss fails.
  operations_.clear();
  eActor& other = Soldier(R"({item "rifle762" {cell 0 0}})", Weaponry(places));
  RecordOperations();
  const tRef<Order::eWeaponPreload> miss = Own(other, Order::NewWeaponPreload(Tags("rifle762")));
  EXPECT_EQ(Run(other, *miss), eOrder::Failed);
  EXPECT_EQ(operations_.size(), 1u);
  EXPECT_EQ(miss->GetMissingTries(), 2);
}

// --- Putting on a skin ---------------------------------------------------------------------------

constexpr char kMachine[] = R"({Fsm
    {state "stand" {tag "stand"} {to "animation"}}
    {state "animation" {tag "animation"} {to "stand"}}
    {start "stand"}
    {request "animation" {duration 3} {exit "stand"}}
    {request "stand"}})";

constexpr char kWinterInBox[] = R"({item "uniform winter" {cell 2 0}})";

TEST_F(ItemOrders, PuttingOnPlaysTheAnimationDropsTheOldSkinAndWearsTheNewOne) {
  ASSERT_LT(Stuff::All().size(), 20u);
  const auto index = [](const eStuff* stuff) {
    for (size_t i = 0; i < Stuff::All().size(); ++i) {
      if (Stuff::All()[i].Get() == stuff) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_LT(index(S("uniform pattern")), index(S("uniform summer"))) << "the pattern stands first and is passed over";
  eActor& soldier = Soldier(kWinterInBox, kMachine);
  CoreTests::eWarnings warnings;
  const tRef<Order::ePutOn> putOn = Own(soldier, Order::NewPutOn(InBox(soldier, "uniform winter")));
  EXPECT_EQ(Quant(soldier, *putOn), eOrder::Running);
  const auto* play = dynamic_cast<const Order::ePlayAnimation*>(putOn->GetChild());
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->GetName(), "squat_repair_1");
  EXPECT_EQ(play->GetSpeed(), 1.0f);
  EXPECT_EQ(play->GetAnimationFlags(), 0x10001u);
  EXPECT_TRUE(InBox(soldier, "uniform winter").IsReserved()) << "held for the order";
  EXPECT_EQ(Run(soldier, *putOn), eOrder::Done);
  EXPECT_EQ(handed_, std::vector<std::string>{"squat_repair_1 1.00"});

  EXPECT_EQ(wearing_, "winter");
  EXPECT_EQ(swaps_, 1);
  Inventory::eLocation left;
  left.InitBox(Inventory::GetBox(&soldier));
  EXPECT_FALSE(left.FindInBox(Tags("uniform"))) << "the new skin left the box";
  ASSERT_EQ(spawned_.size(), 1u) << "the old skin lies on the ground";
  const auto* holder = dynamic_cast<const Entity::eStuffExtender*>(
      static_cast<eGameEntity*>(spawned_[0].Get())->GetExtenders().GetQuickSlot(1));
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->GetItem(), nullptr);
  EXPECT_EQ(holder->GetItem()->GetStuff(), S("uniform summer"));
  EXPECT_EQ(holder->GetItem()->GetAmount(), 1);
  EXPECT_TRUE(warnings.Lines().empty()) << warnings.Lines().front();
}

TEST_F(ItemOrders, AnOldSkinWithoutStuffIsOnlyWarnedAbout) {
  CoreTests::eWarnings warnings;
  wearing_ = "desert";
  eActor& soldier = Soldier(kWinterInBox);
  const tRef<Order::ePutOn> putOn = Own(soldier, Order::NewPutOn(InBox(soldier, "uniform winter")));
  // Without a state machine the animation's state is reached at once.
  EXPECT_EQ(putOn->Update(), eOrder::Done);
  EXPECT_EQ(warnings.Count("Can't find skin stuff for \"desert\""), 1u);
  EXPECT_EQ(wearing_, "winter");
  EXPECT_TRUE(spawned_.empty());
  EXPECT_TRUE(Inventory::GetBox(&soldier)->GetItems().empty());
}

TEST_F(ItemOrders, APutOnStoppedInTheAnimationLeavesTheSkinAndTheItemFree) {
  eActor& soldier = Soldier(kWinterInBox, kMachine);
  const tRef<Order::ePutOn> putOn = Own(soldier, Order::NewPutOn(InBox(soldier, "uniform winter")));
  EXPECT_EQ(Quant(soldier, *putOn), eOrder::Running);
  ASSERT_TRUE(InBox(soldier, "uniform winter").IsReserved());
  putOn->Stop();
  EXPECT_FALSE(InBox(soldier, "uniform winter").IsReserved());
  EXPECT_EQ(wearing_, "summer");
  EXPECT_EQ(swaps_, 0);
  EXPECT_TRUE(spawned_.empty());
}

TEST_F(ItemOrders, APutOnFailsAtOnceForANonHumanOrAnItemThatIsNoTaggedSkin) {
  const struct {
    const char* name;
    std::string box;
    const char* item;
    bool human;
  } cases[] = {
      {"no human", kWinterInBox, "uniform winter", false},
      {"no skin stuff", R"({item "pistol" {cell 0 0}})", "pistol", true},
      {"a skin without the tag", R"({item "uniform untagged" {cell 0 0}})", "uniform untagged", true},
      {"no item", "", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eActor& actor = Soldier(c.box, "", true, c.human);
    Inventory::eLocation location;
    location.InitBoxCell(Inventory::GetBox(&actor), eCell{0, 0}, -1);
    if (c.item) location = InBox(actor, c.item);
    const tRef<Order::ePutOn> putOn = Own(actor, Order::NewPutOn(location));
    EXPECT_EQ(putOn->Update(), eOrder::Failed);
    EXPECT_EQ(putOn->GetChild(), nullptr) << "no animation";
    if (c.item) {
      EXPECT_FALSE(InBox(actor, c.item).IsReserved());
    }
  }
  EXPECT_EQ(swaps_, 0);
  EXPECT_TRUE(handed_.empty());
}

TEST_F(ItemOrders, TheInventorysPutOnResetsTheBrainAndQueuesThePutOn) {
  eActor& soldier = Soldier(kWinterInBox);
  Actor::eBrain& brain = *soldier.GetBrain();
  brain.GiveOrder(Order::eWait::Create(5.0f), Order::eOrderFlags::Queue);
  brain.AddOrder(Order::eWait::Create(1.0f), Order::eOrderFlags(Order::eOrderFlags::Queue, 2000));
  ASSERT_EQ(brain.GetQueue().Count(), 1u);
  Inventory::OperationOwnerCalls().orderPutOn(&soldier, InBox(soldier, "uniform winter"));
  ASSERT_EQ(brain.GetQueue().Count(), 1u);
  EXPECT_STREQ(brain.GetQueue().Front()->GetClassName(), "ePutOn");
  EXPECT_EQ(brain.GetHeldOrders().size(), 1u) << "the reset keeps the held orders";
  const auto* putOn = dynamic_cast<const Order::ePutOn*>(brain.GetQueue().Front());
  ASSERT_NE(putOn, nullptr);
  EXPECT_EQ(putOn->GetLocation().GetItem(), InBox(soldier, "uniform winter").GetItem());
  // The queue hands the order its actor: the skin is put on.
  for (int i = 0; i < 5 && !brain.GetQueue().IsEmpty(); ++i) brain.GetQueue().Update();
  EXPECT_EQ(wearing_, "winter");
  brain.Stop(false);
}

}  // namespace

}  // namespace ItemOrderTests
