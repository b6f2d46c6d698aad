// The inventory operations run against a soldier's real hands and box,
// with a state machine double that records the requests and cancellations
// and reaches every state unless told to hold one.
#include "items/operations/operation.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "items/grid_box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/tests/inventory_test_support.h"
#include "items/weapons/weapon_bindings.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Inventory::eLocation;
using Inventory::eManager;
using Log = std::vector<std::string>;

// The owner's state machine: every request and cancellation in order
// ("1 mount-rifle 0 mount", "cancel mount"); a text in `held` is never
// reached. Cancels are checked by the identity of the shared texts.
struct eFsmDouble {
  // The callbacks capture this and go into call tables that outlive the double. Keep one double
  // alive at a time: two would share the same entries, and the first to be destroyed would unbind
  // them for both.
  eFsmDouble() {
    Inventory::eOperationOwnerCalls& calls = Inventory::OperationOwnerCalls();
    // The line is logged before the hold is looked up, so a refused request shows too, once for
    // each attempt. The hold goes by the text and not the state: holding "mount" stops mount-rifle
    // and mount-small alike.
    calls.request.Bind([this](eGameEntity*, int32_t kind, const eTag& state, int32_t value, const char* text) {
      log.push_back(std::to_string(kind) + " " + state.GetText() + " " + std::to_string(value) + " " + text);
      return held.count(text) == 0;
    });
    calls.cancel.Bind([this](eGameEntity*, const char* text) {
      // These compare addresses, not letters. A cancel whose text merely reads "mount" is logged
      // as "cancel mount (a copy)" and so fails an expectation of "cancel mount".
      const bool shared = text == Inventory::RequestText::kMount || text == Inventory::RequestText::kPick ||
                          text == Inventory::RequestText::kUnmount || text == Inventory::RequestText::kChange ||
                          text == Inventory::RequestText::kDrop;
      log.push_back(std::string("cancel ") + text + (shared ? "" : " (a copy)"));
    });
    // The field is read at the time of the call, so a test may change it after the double is
    // built.
    calls.movementType.Bind([this](const eGameEntity*) { return movement; });
    // Talk events share the log with the requests, so their order relative to each other is
    // checked as well.
    Actor::Weapon::ShotActorCalls().raiseTalkEvent.Bind(
        [this](eGameEntity*, int32_t event) { log.push_back("talk " + std::to_string(event)); });
  }
  // A double is a local of its test. Left bound, the callbacks would point into a dead stack frame
  // when the next test runs an operation.
  ~eFsmDouble() {
    Inventory::eOperationOwnerCalls& calls = Inventory::OperationOwnerCalls();
    calls.request.Unbind();
    calls.cancel.Unbind();
    calls.movementType.Unbind();
    Actor::Weapon::ShotActorCalls().raiseTalkEvent.Unbind();
  }
  // A copy would not be the object the callbacks write to, yet its destructor would unbind them.
  eFsmDouble(const eFsmDouble&) = delete;
  eFsmDouble& operator=(const eFsmDouble&) = delete;

  // Only the waiting requests (kind 1) and cancellations and talk.
  Log Waits() const {
    Log out;
    for (const std::string& line : log) {
      // Searching backwards from position 0 can only match at the very start. "0 hold-small 1
      // change" is dropped, while "1 unmount-rifle 0 unmount" stays although it has "0 " further
      // on.
      if (line.rfind("0 ", 0) != 0) out.push_back(line);
    }
    return out;
  }

  Log log;
  // Texts, not states, whose requests are refused. Erasing or clearing them lets a waiting
  // operation go on at its next attempt.
  std::set<std::string> held;
  int32_t movement = 0;
};

// Fixture for the operations: it loads a small set of item types, builds soldiers from box texts,
// starts operations by name and steps the queue by hand, so that a test can stop in the middle of
// a move.
class Operations : public ItemsTests::InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    // Empties the table of item types first, so that the tests see only the types loaded below.
    Stuff::Deinit();
    // The item types below name these files in their Fsm entry, and the state names show up in the
    // log. The mg shares the rifle's file and the flare the grenade's, so storing an mg logs
    // "unmount-rifle".
    Write("set/stuff/rifle.fsm", R"({state {forpick "pick-rifle"} {formount "mount-rifle"} {forunmount "unmount-rifle"} {forhold "hold-rifle"}})");
    Write("set/stuff/small.fsm", R"({state {forpick "pick-small"} {formount "mount-small"} {forunmount "unmount-small"} {forhold "hold-small"}})");
    // There is no formount and no forunmount state here. That is what sets the flag apart as an
    // item for the hand only, which the exchange test depends on.
    Write("set/stuff/hand-only.fsm", R"({state {forpick "pick-flag"} {forhold "hold-flag"}})");
    // The differences between the types drive the cases: "itemin1hand" lets a rifle stay in the
    // left hand beside the item, "nokeep" on either of the two forbids it, and the bandage has no
    // Entity, so it cannot appear in the world.
    LoadTree({{"rifle", R"({item {Entity "sack"} {Mass 4.5} {Tag "weapon" "rifle"} {Inventory {Size 1 3} {Weight 4} {Fsm "rifle"}}})"},
              {"mg", R"({item {Entity "sack"} {Tag "weapon" "nokeep"} {Inventory {Size 1 3} {Weight 4} {Fsm "rifle"}}})"},
              {"grenade", R"({item {Entity "sack"} {Tag "itemin1hand"} {Inventory {Size 1 1} {Weight 1} {Fsm "small"}}})"},
              {"flare", R"({item {Entity "sack"} {Tag "itemin1hand" "nokeep"} {Inventory {Size 1 1} {Weight 1} {Fsm "small"}}})"},
              {"flag", R"({item {Entity "sack"} {Inventory {Size 1 1} {Weight 1} {Fsm "hand-only"}}})"},
              {"shell", R"({item {Entity "sack"} {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})"},
              {"bandage", R"({item {Tag "bandage"} {Inventory {Size 1 1} {Weight 1}}})"}});
    // The scene keeps what the items spawn into the world.
    Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) {
      // Holding a reference keeps a spawned entity alive until TearDown, whatever the operation
      // under test does with it.
      spawned_.emplace_back(entity);
      // The size is read after the entity was added, so the ids run 1, 2, 3 and none is 0.
      entity->SetId(static_cast<uint16_t>(spawned_.size()));
    });
  }
  void TearDown() override {
    // This goes before the loop: an entity registered during a Shutdown would otherwise be added
    // to the vector being walked.
    Entity::SceneCalls().registerEntity.Unbind();
    for (const tRef<eEntity>& entity : spawned_) entity->Shutdown();
    spawned_.clear();
    InventoryTest::TearDown();
  }

  // A human soldier with the box's items, set up as the scene sets him up.
  tRef<eGameEntity> Soldier(const std::string& box) {
    tRef<eGameEntity> soldier = MakeSoldier(box);
    ItemsTests::MakeHuman(*soldier);
    soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return soldier;
  }

  // Runs the soldier's queue a quant at a time until it is empty (at most
  // `quants` quants); the quants it took.
  static int RunQueue(eGameEntity* soldier, int quants = 20) {
    eManager& manager = Inventory::GetManager(soldier);
    int n = 0;
    // An operation that waits stays in the queue and tries again at the next quant, so the limit
    // is what ends the loop when the state machine double holds a state.
    while (manager.CountOperations() > 0 && n < quants) {
      soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
      ++n;
    }
    // A result below the limit proves that the queue ran empty. A result equal to it usually means
    // an operation is still waiting, though the last quant may also have finished it.
    return n;
  }

  // "R:rifle L:grenade" with "-" for an empty hand.
  static std::string Hands(const eGameEntity* soldier) {
    const auto name = [](const Inventory::eHolder* hand) {
      const Inventory::eItem* item = hand ? hand->GetItem() : nullptr;
      // A missing hand, a hand without an item, an item without a type and an amount of 0 all read
      // as "-".
      return item && item->GetStuff() && item->GetAmount() > 0 ? item->GetStuff()->GetNames() : std::string("-");
    };
    return "R:" + name(Inventory::GetRightHand(soldier)) + " L:" + name(Inventory::GetLeftHand(soldier));
  }

  // What the items put into the world during a test, in the order of registration.
  std::vector<tRef<eEntity>> spawned_;

  // Whether anything of the soldier's inventory is still reserved.
  static bool AnyReservation(const eGameEntity* soldier) {
    // Both sides of a move are looked at: the holders as its possible ends and the box's items as
    // its sources. Items in a hand are covered too, since they stay listed in the box.
    const eManager& manager = Inventory::GetManager(soldier);
    for (const Inventory::eHolder* holder : manager.GetHolders()) {
      if (!holder->Reservations().empty()) return true;
    }
    for (const Inventory::eItem* item : manager.GetBox()->GetItems()) {
      if (!item->Reservations().empty()) return true;
    }
    return false;
  }

  static eLocation InBox(eGameEntity* soldier, const char* tags) {
    eLocation location;
    location.InitBox(Inventory::GetBox(soldier));
    eTags filter;
    filter.FromString(tags, ' ');
    // The item's name counts among its tags, so "grenade" finds the grenade. A miss is reported
    // with EXPECT because ASSERT cannot be used in a function that returns a value; the caller
    // then goes on with a location that found nothing.
    EXPECT_TRUE(location.FindInBox(filter)) << tags;
    return location;
  }

  static eLocation Hand(eGameEntity* soldier, bool right) {
    eLocation location;
    location.InitHolder(right ? Inventory::GetRightHand(soldier) : Inventory::GetLeftHand(soldier));
    return location;
  }

  // The result is the operation's id, which IsOperationDone takes; the tests count a negative one
  // as not started. The operation is only queued here, and RunQueue does the work. No target is
  // set, so an operation that needs one has to be called directly, as the exchange test does.
  static int32_t Start(eGameEntity* soldier, const char* name, const eLocation& source,
                       Inventory::eParams* params = nullptr) {
    Inventory::eOperationCall call(name);
    call.SetOwner(soldier);
    call.Source() = source;
    call.SetParams(params);
    return call.Run();
  }
};

// An item in a hand also keeps its cell in the box. The rifle at 0 0 and the grenade at 1 0 leave
// each other room, so their texts can be joined. The mg uses the rifle's cell and the flare the
// grenade's, so those pairs cannot.
constexpr char kRifleRight[] = R"({item "rifle" {cell 0 0} {user "hand_right"}})";
constexpr char kGrenadeLeft[] = R"({item "grenade" {cell 1 0} {user "hand_left"}})";
constexpr char kGrenadeInBox[] = R"({item "grenade" {cell 1 0}})";
constexpr char kFlareInBox[] = R"({item "flare" {cell 1 0}})";
constexpr char kMgRight[] = R"({item "mg" {cell 0 0} {user "hand_right"}})";

// Gives the box size to expect after a move, hands included: the rifle text joined with the
// grenade text counts 2. Searching on from at + 1 steps past the match just found.
size_t CountItems(const std::string& box) {
  size_t n = 0;
  for (size_t at = box.find("{item"); at != std::string::npos; at = box.find("{item", at + 1)) ++n;
  return n;
}

// One row of the table test: the box to start with, the operation to run, and what the hands and
// the log must show once the queue is empty.
struct eHandCase {
  const char* what;
  std::string box;
  // The name under which the operation is registered.
  const char* operation;
  // "left", "right", "" (no source) or the tags of a box item.
  const char* source;
  const char* putByFsm;  // null: no parameter
  const char* hands;     // after the queue ran empty
  Log waits;             // requests that waited (kind 1), cancels, talk
};

TEST_F(Operations, HandOperationsMoveItemsThroughTheStateMachineAndLeaveNothingReserved) {
  // The rows' logs tell the route. In the first one the rifle is stored by "unmount", the grenade
  // comes over to the right hand by "change", and only from there is it stored, by a second
  // "unmount". The left hand has no storing request of its own. A swap likewise logs "change" and
  // not "mount", since nothing comes out of the box.
  const std::vector<eHandCase> cases = {
      {"PutFromLeft stores the right hand's item, then the left one's",
       std::string(kRifleRight) + kGrenadeLeft,
       "PutFromLeft",
       "",
       nullptr,
       "R:- L:-",
       {"1 unmount-rifle 0 unmount", "1 switch-weapon 0 change", "1 unmount-small 0 unmount"}},
      {"PrepareForItem moves a kept rifle to the left hand for a one-hand item",
       std::string(kRifleRight) + kGrenadeInBox,
       "PrepareForItem",
       "grenade",
       nullptr,
       "R:- L:rifle",
       {"1 switch-weapon 0 change"}},
      {"PrepareForItem stores the rifle when the new item is nokeep",
       std::string(kRifleRight) + kFlareInBox,
       "PrepareForItem",
       "flare",
       nullptr,
       "R:- L:-",
       {"1 unmount-rifle 0 unmount"}},
      {"PrepareForItem stores a nokeep weapon",
       std::string(kMgRight) + kGrenadeInBox,
       "PrepareForItem",
       "grenade",
       nullptr,
       "R:- L:-",
       {"1 unmount-rifle 0 unmount"}},
      {"TakeToRight of a box item keeps the rifle in the left hand",
       std::string(kRifleRight) + kGrenadeInBox,
       "TakeToRight",
       "grenade",
       nullptr,
       "R:grenade L:rifle",
       {"1 switch-weapon 0 change", "1 mount-small 0 mount"}},
      {"TakeToRight of the left hand's item swaps without the box",
       std::string(kRifleRight) + kGrenadeLeft,
       "TakeToRight",
       "left",
       nullptr,
       "R:grenade L:-",
       {"1 unmount-rifle 0 unmount", "1 switch-weapon 0 change"}},
      {"TakeToRight while swimming says so and does nothing",
       std::string(kGrenadeInBox),
       "TakeToRight",
       "grenade",
       nullptr,
       "R:- L:-",
       {"talk 17"}},
      {"UnmountRight without put_by_fsm",
       kRifleRight,
       "UnmountRight",
       "",
       nullptr,
       "R:- L:-",
       {"1 unmount-rifle 0 unmount"}},
      {"UnmountRight with put_by_fsm \"0\" behaves as without",
       kRifleRight,
       "UnmountRight",
       "",
       "0",
       "R:- L:-",
       {"1 unmount-rifle 0 unmount"}},
      {"UnmountRight with put_by_fsm leaves the pose to the state machine",
       kRifleRight,
       "UnmountRight",
       "",
       "1",
       "R:- L:-",
       {"1 unmount-rifle 2 none"}},
      {"FreeHands empties both hands",
       std::string(kRifleRight) + kGrenadeLeft,
       "FreeHands",
       "",
       nullptr,
       "R:- L:-",
       {"1 unmount-rifle 0 unmount", "1 switch-weapon 0 change", "1 unmount-small 0 unmount"}},
      {"SwapHands with both hands full does nothing",
       std::string(kRifleRight) + kGrenadeLeft,
       "SwapHands",
       "",
       nullptr,
       "R:rifle L:grenade",
       {}},
  };
  for (const eHandCase& c : cases) {
    SCOPED_TRACE(c.what);
    CoreTests::eWarnings warnings;
    // Fresh for each row, so the log starts empty. It is declared before the soldier and therefore
    // destroyed after him, which keeps the callbacks in place for whatever he still cancels on his
    // way out.
    eFsmDouble fsm;
    // The row's description is more than a label: the word "swimming" in it selects movement type
    // 3. Rewording that row without the word would run it as an ordinary TakeToRight.
    fsm.movement = std::string(c.what).find("swimming") != std::string::npos ? 3 : 0;
    tRef<eGameEntity> soldier = Soldier(c.box);
    const std::string source = c.source;
    // An empty source text leaves this location as constructed, which is how operations such as
    // FreeHands are started.
    eLocation from;
    if (source == "left" || source == "right") {
      from = Hand(soldier.Get(), source == "right");
    } else if (!source.empty()) {
      from = InBox(soldier.Get(), c.source);
    }
    tRef<Inventory::eParams> params(new Inventory::eParams, kAdoptRef);
    // The parameter object is passed in every row, and a null putByFsm only leaves the key out.
    // That way a missing key and the value "0" are tested as two separate inputs.
    if (c.putByFsm) params->Set(eTag("put_by_fsm"), c.putByFsm);
    ASSERT_GE(Start(soldier.Get(), c.operation, from, params.Get()), 0);
    EXPECT_LT(RunQueue(soldier.Get()), 20);
    EXPECT_EQ(Hands(soldier.Get()), c.hands);
    EXPECT_EQ(fsm.Waits(), c.waits);
    EXPECT_FALSE(AnyReservation(soldier.Get()));
    // Whatever the hands gave up is still in the box.
    EXPECT_EQ(Inventory::GetBox(soldier.Get())->GetItems().size(), CountItems(c.box));
    EXPECT_EQ(warnings.Count("still reserved"), 0u);
    soldier->Shutdown();
  }
}

TEST_F(Operations, AfterAMovePlainRequestsFollowTheHoldStateOfTheRightHand) {
  eFsmDouble fsm;
  tRef<eGameEntity> soldier = Soldier(std::string(kRifleRight) + kGrenadeLeft);
  ASSERT_GE(Start(soldier.Get(), "PutFromLeft", eLocation()), 0);
  RunQueue(soldier.Get());
  // After storing the rifle nothing is in the right hand; the grenade comes
  // over, then it is stored too.
  EXPECT_EQ(fsm.log, (Log{"1 unmount-rifle 0 unmount", "0 hold-nothing 1 unmount", "1 switch-weapon 0 change",
                          "0 hold-small 1 change", "1 unmount-small 0 unmount", "0 hold-nothing 1 unmount"}));
}

TEST_F(Operations, AbandoningAWaitingTakeToRightReleasesBothPlacesAndCancelsItsMountRequests) {
  CoreTests::eWarnings warnings;
  eFsmDouble fsm;
  // With "mount" refused, the operation stays at the point where it has reserved its places but
  // not yet moved the item.
  fsm.held.insert("mount");
  tRef<eGameEntity> soldier = Soldier(kGrenadeInBox);
  ASSERT_GE(Start(soldier.Get(), "TakeToRight", InBox(soldier.Get(), "grenade")), 0);
  // Three quants are used up in full because the operation never finishes.
  EXPECT_EQ(RunQueue(soldier.Get(), 3), 3);
  // Waiting: one request a pass, the grenade's cell and the hand reserved.
  EXPECT_EQ(fsm.Waits(), (Log{"1 mount-small 0 mount", "1 mount-small 0 mount", "1 mount-small 0 mount"}));
  EXPECT_TRUE(AnyReservation(soldier.Get()));
  EXPECT_TRUE(Inventory::IsRightHandBusy(soldier.Get()));
  // Dropping the operation in mid-wait has to undo both of its effects: the reservations and the
  // request still pending at the state machine.
  Inventory::GetManager(soldier.Get()).RemoveAllOperations();
  EXPECT_FALSE(AnyReservation(soldier.Get()));
  // The plain "cancel mount" also proves that the shared text itself was handed over, because a
  // copy would be marked in the log.
  EXPECT_EQ(fsm.log.back(), "cancel mount");
  EXPECT_EQ(Hands(soldier.Get()), "R:- L:-");
  EXPECT_EQ(warnings.Count("still reserved"), 0u);
  // One warning would tell of a reservation left behind, the other of a release that failed.
  // Together they check that the release happened and went through.
  EXPECT_EQ(warnings.Count("Unreserve failed"), 0u);
  soldier->Shutdown();
  // Asked again because the shutdown could itself come upon a leftover reservation and warn of it.
  EXPECT_EQ(warnings.Count("still reserved"), 0u);
}

TEST_F(Operations, ASecondOperationWaitsWhileTheFirstHoldsTheHand) {
  eFsmDouble fsm;
  fsm.held.insert("mount");
  // The flare gets cell 2 0 because the ready-made flare text uses the grenade's cell.
  tRef<eGameEntity> soldier = Soldier(std::string(kGrenadeInBox) + R"({item "flare" {cell 2 0}})");
  const int32_t first = Start(soldier.Get(), "TakeToRight", InBox(soldier.Get(), "grenade"));
  // Two quants are enough for the first operation to reserve the right hand and begin waiting for
  // its mount.
  RunQueue(soldier.Get(), 2);
  // An operation of another owner's making on the same hand ends quietly.
  {
    // This operation is created directly and not queued, so the test has to step it and delete it.
    // RunSteps returning false means that it has ended and does not wait for the hand.
    Inventory::eOperation* other = Inventory::CreateOperation("TakeToRight", soldier.Get(),
                                                              InBox(soldier.Get(), "flare"), eLocation(), nullptr);
    EXPECT_FALSE(other->RunSteps());
    delete other;
  }
  // Neither the refused steps nor the delete may have released the hand for the operation that
  // reserved it.
  EXPECT_FALSE(Inventory::IsOperationDone(soldier.Get(), first));
  fsm.held.clear();
  RunQueue(soldier.Get());
  EXPECT_EQ(Hands(soldier.Get()), "R:grenade L:-");
  EXPECT_FALSE(AnyReservation(soldier.Get()));
  soldier->Shutdown();
}

TEST_F(Operations, TheRegistryFindsTheFifteenNamesWithoutRegardToCaseAndRefusesOthers) {
  for (const char* name : {"UseItem", "Xchange", "Unmount", "PutFromRight", "_PutFromRight", "PutFromLeft",
                           "UnmountRight", "SwapHands", "TakeToRight", "PrepareForItem", "FreeHands", "_DropFromHand",
                           "DropFromHand", "DropToGround", "PickupToRight"}) {
    const Inventory::eOperation* prototype = Inventory::FindOperation(name);
    ASSERT_NE(prototype, nullptr) << name;
    // The comparison minds the case, so the registry must keep each name in exactly this spelling
    // even though the lookup ignores it.
    EXPECT_STREQ(prototype->GetName(), name);
  }
  // Equal pointers show that both spellings lead to one and the same prototype.
  EXPECT_EQ(Inventory::FindOperation("takeTORIGHT"), Inventory::FindOperation("TakeToRight"));
  EXPECT_EQ(Inventory::FindOperation("Juggle"), nullptr);
  // Creating by an unknown name is fatal, whereas looking it up only gives null. A name that comes
  // from outside can therefore be tested with FindOperation first.
  EXPECT_EQ(CoreTests::FatalMessage([] {
              delete Inventory::CreateOperation("Juggle", nullptr, eLocation(), eLocation(), nullptr);
            }),
            "unknown inventory operation Juggle");
  // The call that starts an operation of a name nobody has logs the error
  // and queues nothing.
  tRef<eGameEntity> soldier = Soldier("");
  EXPECT_EQ(CoreTests::RaisedMessage([&] {
              Inventory::eOperationCall call("Juggle");
              call.SetOwner(soldier.Get());
            }),
            "<nothing raised>");
  EXPECT_EQ(Inventory::GetManager(soldier.Get()).CountOperations(), 0u);
}

// --- Picking up ------------------------------------------------------------------------------

class Pickup : public Operations {
 protected:
  // An item entity of the stuff on the ground, its mass set.
  eGameEntity* OnGround(const char* stuff, float mass) {
    tRef<eGameEntity> entity = MakeEntity(R"({game_entity {Extender "stuff"}})");
    auto* holder = dynamic_cast<Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1));
    EXPECT_NE(holder, nullptr);
    auto* item = New(stuff, 1);
    item->SetEntity(entity.Get());
    holder->SetItem(item, true);
    // The mass is set last, because a stuff holder takes its weight from its item and the value
    // wanted by the test must be the one that stays.
    entity->SetMass(mass);
    // The caller gets a bare pointer; this reference keeps the entity alive until the fixture is
    // gone.
    ground_.push_back(entity);
    return entity.Get();
  }
  static eLocation At(eGameEntity* entity) {
    eLocation location;
    location.InitEntity(entity);
    return location;
  }
  std::vector<tRef<eGameEntity>> ground_;
};

TEST_F(Pickup, ALoadOfExactly110IsTakenAndAnyMoreIsRefusedWithTalkEvent21) {
  struct eCase {
    float mass;
    bool taken;
  } const cases[] = {{110.0f, true}, {110.01f, false}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.mass);
    eFsmDouble fsm;
    tRef<eGameEntity> soldier = Soldier("");
    // The limit applies to the load as a whole. With nothing carried yet the grenade's mass is all
    // of it, so 0 + 110 is still taken and 0 + 110.01 is not.
    ASSERT_EQ(soldier->GetCarriedMass(), 0.0f);
    eGameEntity* grenade = OnGround("grenade", c.mass);
    ASSERT_FLOAT_EQ(grenade->GetMass(), c.mass);
    ASSERT_GE(Start(soldier.Get(), "PickupToRight", At(grenade)), 0);
    RunQueue(soldier.Get());
    EXPECT_EQ(Hands(soldier.Get()), c.taken ? "R:grenade L:-" : "R:- L:-");
    // A finished pick-up still withdraws its "pick" requests.
    EXPECT_EQ(fsm.Waits(), c.taken ? (Log{"1 pick-small 0 pick", "cancel pick"}) : Log{"talk 21"});
    EXPECT_EQ(Inventory::GetBox(soldier.Get())->GetItems().size(), c.taken ? 1u : 0u);
    EXPECT_FALSE(AnyReservation(soldier.Get()));
    soldier->Shutdown();
  }
}

TEST_F(Pickup, ASecondPickerIsWarnedOffAndTheFirstOneGetsTheItem) {
  CoreTests::eWarnings warnings;
  eFsmDouble fsm;
  // The first picker is kept waiting in his pick state, with his claim on the grenade already
  // made.
  fsm.held.insert("pick");
  tRef<eGameEntity> first = Soldier("");
  tRef<eGameEntity> second = Soldier("");
  eGameEntity* grenade = OnGround("grenade", 1.0f);
  ASSERT_GE(Start(first.Get(), "PickupToRight", At(grenade)), 0);
  ASSERT_GE(Start(second.Get(), "PickupToRight", At(grenade)), 0);
  // The order matters: the first soldier must have run before the second one tries, or the claim
  // would go to the other.
  RunQueue(first.Get(), 2);
  RunQueue(second.Get(), 2);
  EXPECT_EQ(warnings.Count((eFormat("Actor %1% cannot pickup entity %2%")
                            << Entity::GetDebugName(second.Get()) << Entity::GetDebugName(grenade))
                               .GetText()),
            1u);
  // The refused pick-up is over and not retried, which is also why two quants give a single
  // warning.
  EXPECT_EQ(Inventory::GetManager(second.Get()).CountOperations(), 0u);
  fsm.held.clear();
  RunQueue(first.Get());
  EXPECT_EQ(Hands(first.Get()), "R:grenade L:-");
  EXPECT_EQ(Hands(second.Get()), "R:- L:-");
  first->Shutdown();
  second->Shutdown();
}

TEST_F(Pickup, AbandoningAPickUpFreesTheItemForAnotherPicker) {
  eFsmDouble fsm;
  fsm.held.insert("pick");
  tRef<eGameEntity> first = Soldier("");
  eGameEntity* grenade = OnGround("grenade", 1.0f);
  ASSERT_GE(Start(first.Get(), "PickupToRight", At(grenade)), 0);
  RunQueue(first.Get(), 2);
  auto* holder = dynamic_cast<Entity::eStuffExtender*>(grenade->GetExtenders().GetQuickSlot(1));
  EXPECT_EQ(holder->GetPicker(), first.Get());
  Inventory::GetManager(first.Get()).RemoveAllOperations();
  // A picker left in place would shut out everybody else from an item that nobody is picking up
  // any more.
  EXPECT_EQ(holder->GetPicker(), nullptr);
  EXPECT_EQ(fsm.log.back(), "cancel pick");
  first->Shutdown();
}

// --- Dropping ------------------------------------------------------------------------------

class Dropping : public Operations {
 protected:
  void SetUp() override {
    Operations::SetUp();
    // Records the effect instead of playing it. Every effect name is kept, but only the latest
    // direction.
    Physics::InteractionCalls().raise.Bind([this](Interaction::eInfo& info, const eTag& effect) {
      raised_.push_back(effect.GetText());
      direction_ = info.GetDirection();
    });
    // The position is ignored: the whole world has the terrain type the test has set.
    Entity::SceneCalls().getTerrainType.Bind([this](const Vec3&) { return terrain_; });
  }
  void TearDown() override {
    Physics::InteractionCalls().raise.Unbind();
    Entity::SceneCalls().getTerrainType.Unbind();
    Operations::TearDown();
  }
  Log raised_;
  Vec3 direction_;
  uint16_t terrain_ = 0;
};

TEST_F(Dropping, DropItemRaisesTheForwardAxisOnLandAndTheReversedAxisTimes13OnWater) {
  // On types 3 to 5 the axis is multiplied by -1.3: 0.6 becomes -0.78 and 0.8 becomes -1.04. Types
  // 2 and 6 are the neighbours on either side and keep the axis as it is. A zero axis gives (0, 0,
  // 1.3) on type 4 but stays zero on type 0.
  const Vec3 forward(0.6f, 0.8f, 0.0f);
  struct eCase {
    uint16_t terrain;
    Vec3 axis;
    Vec3 expected;
  } const cases[] = {{0, forward, forward},
                     {2, forward, forward},
                     {3, forward, Vec3(-0.78f, -1.04f, 0.0f)},
                     {4, forward, Vec3(-0.78f, -1.04f, 0.0f)},
                     {5, forward, Vec3(-0.78f, -1.04f, 0.0f)},
                     {6, forward, forward},
                     // No axis to reverse: straight up.
                     {4, Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.3f)},
                     {0, Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.terrain);
    terrain_ = c.terrain;
    // The fixture lasts through all rows, so the effects of the row before have to go.
    raised_.clear();
    tRef<eGameEntity> soldier = Soldier(kGrenadeInBox);
    // The first row of the world matrix is the forward axis. It is written directly so that a zero
    // axis can be tested too.
    soldier->WorldMatrix().R0 = c.axis;
    Inventory::eItem* grenade = InBox(soldier.Get(), "grenade").GetItem();
    eGameEntity* entity = Inventory::DropToWorld(grenade, soldier.Get(), false);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(Inventory::GetBox(soldier.Get())->GetItems().empty());
    EXPECT_EQ(raised_, (Log{"drop_item"}));
    EXPECT_NEAR(direction_.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(direction_.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(direction_.z, c.expected.z, 1e-5f);
    entity->Shutdown();
    soldier->Shutdown();
  }
}

TEST_F(Dropping, AnItemNothingCanShowInTheWorldStaysWhereItIs) {
  CoreTests::eWarnings warnings;
  tRef<eGameEntity> soldier = Soldier(R"({item "bandage" {cell 0 0}})");
  Inventory::eItem* bandage = InBox(soldier.Get(), "bandage").GetItem();
  // The drop gives up before it touches the box or raises an effect, so a null result leaves
  // everything as it was.
  EXPECT_EQ(Inventory::DropToWorld(bandage, soldier.Get(), false), nullptr);
  EXPECT_EQ(warnings.Count("has no entity to drop"), 1u);
  EXPECT_EQ(Inventory::GetBox(soldier.Get())->GetItems().size(), 1u);
  EXPECT_TRUE(raised_.empty());
  soldier->Shutdown();
}

TEST_F(Dropping, DropFromHandPlaysTheDropStateThenTheItemLiesOnTheGround) {
  eFsmDouble fsm;
  tRef<eGameEntity> soldier = Soldier(std::string(kRifleRight) + kGrenadeLeft);
  ASSERT_GE(Start(soldier.Get(), "DropToGround", Hand(soldier.Get(), true)), 0);
  RunQueue(soldier.Get());
  // The rifle is gone from the box; the grenade came over to the right hand.
  EXPECT_EQ(Hands(soldier.Get()), "R:grenade L:-");
  // Only the grenade is left. Unlike storing, dropping takes the item out of the box, where it had
  // kept its cell while in the hand.
  EXPECT_EQ(Inventory::GetBox(soldier.Get())->GetItems().size(), 1u);
  EXPECT_EQ(fsm.Waits(), (Log{"1 ground-drop 0 drop", "1 switch-weapon 0 change"}));
  EXPECT_FALSE(AnyReservation(soldier.Get()));
  soldier->Shutdown();
}

}  // namespace

namespace {

// --- Exchanging -----------------------------------------------------------------------------

class Exchange : public Operations {
 protected:
  void SetUp() override {
    Operations::SetUp();
    // Death is decided by comparing pointers, so a test makes a soldier dead by naming him in
    // dead_.
    Entity::ActorCalls().isDead.Bind([this](const eGameEntity* actor) { return actor == dead_; });
  }
  void TearDown() override {
    Entity::ActorCalls().isDead.Unbind();
    Operations::TearDown();
  }
  static eLocation BoxOf(eGameEntity* soldier) {
    eLocation location;
    location.InitBox(Inventory::GetBox(soldier));
    return location;
  }
  // Null means that no soldier is dead.
  const eGameEntity* dead_ = nullptr;
};

TEST_F(Exchange, ADeadSoldiersHandItemGoesToTheReceiversBoxAHandOnlyOneIsDroppedAndPickedUp) {
  struct eCase {
    const char* what;
    const char* box;
    const char* receiverHands;
    size_t receiverItems;
  } const cases[] = {
      {"a normal item goes back into the dead man's box, then over", R"({item "grenade" {cell 1 0} {user "hand_right"}})",
       "R:- L:-", 1},
      {"a hand-only item is dropped beside him and picked up", R"({item "flag" {cell 1 0} {user "hand_right"}})",
       "R:flag L:-", 1},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    eFsmDouble fsm;
    tRef<eGameEntity> giver = Soldier(c.box);
    tRef<eGameEntity> receiver = Soldier("");
    // Set before the call, since the exchange must find the giver dead when it runs.
    dead_ = giver.Get();
    ASSERT_NE(Hands(giver.Get()), "R:- L:-");
    Inventory::eOperationCall call("Xchange");
    call.Source() = Hand(giver.Get(), true);
    call.Target() = BoxOf(receiver.Get());
    // The receiver owns the operation, so it is his queue that is run below; the dead man's queue
    // is never stepped.
    call.SetOwner(receiver.Get());
    ASSERT_GE(call.Run(), 0);
    RunQueue(receiver.Get());
    EXPECT_EQ(Hands(giver.Get()), "R:- L:-");
    EXPECT_TRUE(Inventory::GetBox(giver.Get())->GetItems().empty());
    EXPECT_EQ(Hands(receiver.Get()), c.receiverHands);
    // The flag counts as 1 here as well: it is in the receiver's hand and listed in his box at the
    // same time.
    EXPECT_EQ(Inventory::GetBox(receiver.Get())->GetItems().size(), c.receiverItems);
    EXPECT_FALSE(AnyReservation(giver.Get()));
    EXPECT_FALSE(AnyReservation(receiver.Get()));
    giver->Shutdown();
    receiver->Shutdown();
    // The giver is freed at the end of the row. The next soldier may be given the same address and
    // would then count as dead while he is being set up.
    dead_ = nullptr;
  }
}

}  // namespace
