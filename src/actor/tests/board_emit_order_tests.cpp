// The boarding and emit orders on a vehicle and a building with the real
// placer and boarder: places swapped, boarding refused by another player's
// soldier with everything released, the hand that must be free, the
// distance a direct placing allows; soldiers let out by id and by mode,
// with counts, refusals, the boarding lock and the selection handed on;
// the point destination and the destinations' registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "actor/actor.h"
#include "actor/board_order.h"
#include "actor/danger_scanners.h"
#include "actor/emit_order.h"
#include "actor/move_task.h"
#include "actor/tests/fake_world.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "geometry/c_rigid_body.h"
#include "io/sdl_writer.h"
#include "items/box.h"
#include "items/manager.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace BoardEmitOrderTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

// Four places of which "gunner" looks through the visor "main"; two doors
// facing -y and +y from which every place is reached (links without speed
// are crossed at once).
constexpr const char* kVehicle = R"({Skeleton {Bone "body"
                         {Bone "entry_l" {Position 0 -30 0} {Orientation 0 1 0 -1 0 0 0 0 1}}
                         {Bone "entry_r" {Position 0 30 0} {Orientation 0 -1 0 1 0 0 0 0 1}}
                         {Bone "s0"} {Bone "s1"} {Bone "s2"} {Bone "s3"}}}
    {Placer {Crew 1} {Place "driver" {LinkBone "s0"}} {Place "gunner" {LinkBone "s1"} {Visor "main"}}
            {Place "seat1" {LinkBone "s2"}} {Place "seat2" {LinkBone "s3"}}}
    {Boarder {Door "entry_l"} {Door "entry_r"}
             {Link "entry_l" "driver"} {Link "entry_r" "driver"} {Link "entry_l" "gunner"} {Link "entry_r" "gunner"}
             {Link "entry_l" "seat1"} {Link "entry_r" "seat1"} {Link "entry_l" "seat2"} {Link "entry_r" "seat2"}})";

// Puts a test's vehicles, soldiers and orders into one small world. Vehicles come from parsed
// descriptions and are registered by the fixture, soldiers come from the fake world, and the
// vectors hold references to both until the test ends.
class BoardEmit : public testing::Test {
 protected:
  // Both spatial storages need their bounds before anything is registered, and the box leaves room
  // around the points near (300, 300) and (600, 600) where the tests place things.
  void SetUp() override {
    const Box3 map(Vec3(-100.0f, -100.0f, -100.0f), Vec3(1200.0f, 1200.0f, 100.0f));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    // Only the tag "main" finds a visor, which makes "gunner" the one visor place. The pointer is
    // the address of a plain int: it may be compared with null but must not be dereferenced.
    Entity::CrewCalls().findVisor.Bind([](eGameEntity*, const eTag& name) {
      return name == eTag("main") ? reinterpret_cast<Actor::eVisor*>(&visorDummy_) : nullptr;
    });
    // A fixed seed makes random choices repeat from run to run, whatever test ran before.
    Core::g_GameRandom = ::eRandom(1234, 0);
  }
  // Callbacks are unbound first, including isBlocked, which one test binds and might leave bound
  // if it ended early. Entities are then unregistered while registered_ still holds them, and the
  // storages are cleared last.
  void TearDown() override {
    Entity::CrewCalls().findVisor.Unbind();
    Entity::BoardingPathCalls().isBlocked.Unbind();
    for (const tRef<eGameEntity>& entity : registered_) Scene::RegisterEntity(entity.Get(), false);
    registered_.clear();
    soldiers_.clear();
    prototypes_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
  }

  // An actor of the description body at the point, registered.
  eActor* Spawn(const std::string& body, const Vec3& at, const char* tags = "") {
    // The prototype stays in the vector because the entity is a copy made from it, so it outlives
    // that copy's use in the test.
    prototypes_.push_back(EntityTests::ParseGameEntity("{actor " + body + "}"));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    entity->Refresh();
    eTags list;
    list.FromString(tags, ' ');
    entity->SetTags(list);
    // Ids count up from 0x200 in order of registration, apart from the soldiers' 0x100 + mid as
    // long as a mid is below 0x100. The id is set before the entity is registered.
    entity->SetId(static_cast<uint16_t>(0x200 + registered_.size()));
    Scene::RegisterEntity(entity.Get(), true);
    registered_.push_back(entity);
    return static_cast<eActor*>(entity.Get());
  }
  eActor* Vehicle(const char* tags = "vehicle") { return Spawn(kVehicle, Vec3(300.0f, 300.0f, 0.0f), tags); }
  // A soldier with a brain, a chassis at the point and the actor id.
  eActor* Soldier(uint16_t mid, const Vec2& at = Vec2(300.0f, 200.0f), uint8_t player = 0) {
    tRef<eActor> soldier = world_.NewHuman();
    soldier->SetMid(mid);
    // The entity id is derived from the mid: mid 11 becomes id 0x10B. Orders here name soldiers by
    // mid, while the placer looks them up by entity id.
    soldier->SetId(static_cast<uint16_t>(0x100 + mid));
    soldier->ChangePlayer(player);
    tRef<eScriptedChassis> chassis = world_.GiveChassis(*soldier);
    chassis->position = Vec3(at.x, at.y, 0.0f);
    chassis->moveAnswers = {6};
    soldiers_.push_back(soldier);
    chassis_.push_back(chassis);
    return soldier.Get();
  }
  // Puts the soldier straight into the place through the placer, with no door, walk or order
  // involved. The check is an EXPECT because ASSERT can't be used in a function that returns a
  // value.
  eActor* Seated(eActor& vehicle, const char* place, uint16_t mid) {
    eActor* soldier = Soldier(mid);
    EXPECT_TRUE(vehicle.GetPlacer().TakePlace(soldier, vehicle.GetPlacer().FindPlaceIndexByTag(eTag(place))));
    return soldier;
  }
  // Updates the order until it gives a nonzero result, moving the clock one quant after each
  // update so that timed waits can run out. The tests read 1 as done and 2 as refused; 0 means
  // that the limit was reached with the order still running.
  static int32_t Run(Order::eOrder& order, int limit = 400) {
    int32_t result = 0;
    for (int i = 0; i < limit && result == 0; ++i) {
      result = order.Update();
      Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + Core::GetQuantControl().GetQuantStep());
    }
    return result;
  }
  // A soldier still walking from the door to his place may not count as aboard yet, which is why
  // boarding tests also accept HasWalkers.
  static bool Aboard(const eActor& vehicle, const eActor* soldier) {
    return vehicle.GetPlacer().FindPlaceIndexOf(soldier->GetId()) >= 0;
  }
  // Counts reservations only; an occupied place without one adds nothing.
  static size_t Reserved(const eActor& vehicle) {
    size_t count = 0;
    for (const Entity::ePlacer::ePlace& place : vehicle.GetPlacer().GetPlaces()) count += place.reservation ? 1 : 0;
    return count;
  }

  // Static, so that the visor callback can use its address without capturing the fixture.
  static inline int visorDummy_ = 0;
  eFakeWorld world_;
  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> registered_;
  std::vector<tRef<eActor>> soldiers_;
  std::vector<tRef<eScriptedChassis>> chassis_;
};

// --- The half width of a standing vehicle ----------------------------------------------------

TEST_F(BoardEmit, AStandingVehiclesHalfWidthIsItsBoxsReachAcrossTheXAxis) {
  // Turning the hull changes which sides count. With half sides L and W, the reach in y is W at 0
  // degrees, L at 90, and 0.5 L + 0.87 W at 30.
  for (float degrees : {0.0f, 30.0f, 90.0f, 135.0f}) {
    prototypes_.push_back(EntityTests::ParseGameEntity(
        R"({actor {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 40 20 20}}})"));
    tRef<eGameEntity> truck = EntityTests::GameCopyOf(*prototypes_.back());
    const float a = degrees * 3.14159265f / 180.0f;
    const Vec3 at(300.0f, 300.0f, 0.0f);
    const Vec3 facing(std::cos(a), std::sin(a), 0.0f);
    truck->SetPlacement(&at, &facing, eEntity::PlacePosition | eEntity::PlaceOrientation);
    truck->NotifyTransform();
    truck->Refresh();
    registered_.push_back(truck);
    Scene::RegisterEntity(truck.Get(), true);
    const eGameEntityZone* zone = truck->GetObstacleArea();
    ASSERT_NE(zone, nullptr);
    // The cast gives null if the zone's world shape is anything but an oriented box, and the test
    // then stops before it reads corners.
    const auto* box = dynamic_cast<const eBoundingObb2*>(zone->GetWorld());
    ASSERT_NE(box, nullptr) << degrees;
    // Standing: measured across the x axis, the farthest corner in y.
    Vec2 corners[4];
    box->GetCorners(corners);
    float reach = 0.0f;
    // The expected value comes from the entity's own world box, so the test compares two ways of
    // measuring one shape and needs no fixed number for the hull's size.
    for (const Vec2& corner : corners) reach = std::max(reach, std::fabs(corner.y - box->centre.y));
    EXPECT_NEAR(Actor::eCrushScanner::GetHalfWidth(*truck), reach, 1e-3f) << degrees;
  }
}

TEST_F(BoardEmit, AMovingVehiclesHalfWidthIsItsBoxsReachAcrossItsMotion) {
  struct eCase {
    float degrees;  // the hull's facing
    Vec2 velocity;  // world units per ms
  };
  // Facing and velocity vary independently, so a width measured across the hull's facing instead
  // of its motion would fail: the first hull faces x but moves along y.
  const eCase cases[] = {
      {0.0f, Vec2(0.0f, 0.1f)},    {30.0f, Vec2(0.0f, 0.1f)},   {30.0f, Vec2(0.1f, 0.1f)},
      {90.0f, Vec2(-0.1f, 0.05f)}, {135.0f, Vec2(0.07f, -0.2f)}, {60.0f, Vec2(0.0f, -0.05f)},
      // Slower than the limit: measured across the x axis.
      {30.0f, Vec2(0.002f, 0.002f)},
  };
  for (const eCase& c : cases) {
    prototypes_.push_back(EntityTests::ParseGameEntity(
        R"({actor {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 40 20 20}}})"));
    tRef<eGameEntity> truck = EntityTests::GameCopyOf(*prototypes_.back());
    const float a = c.degrees * 3.14159265f / 180.0f;
    const Vec3 at(300.0f, 300.0f, 0.0f);
    const Vec3 facing(std::cos(a), std::sin(a), 0.0f);
    truck->SetPlacement(&at, &facing, eEntity::PlacePosition | eEntity::PlaceOrientation);
    truck->NotifyTransform();
    truck->Refresh();
    registered_.push_back(truck);
    Scene::RegisterEntity(truck.Get(), true);
    // The order matters: the entity must be allowed to simulate before StartSimulation can be
    // expected to succeed, and the velocity is set on the simulator's body afterwards.
    truck->SetFlag(eGameEntity::FlagSimulationAble, true);
    ASSERT_TRUE(truck->StartSimulation(1, "test"));
    truck->GetSimulator()->GetBody().SetVelocity(Vec3(c.velocity.x, c.velocity.y, 0.0f));
    const eGameEntityZone* zone = truck->GetObstacleArea();
    ASSERT_NE(zone, nullptr);
    const auto* box = dynamic_cast<const eBoundingObb2*>(zone->GetWorld());
    ASSERT_NE(box, nullptr) << c.degrees;
    // The farthest corner from the line of motion through the centre.
    Vec2 d(1.0f, 0.0f);
    const double speed = std::hypot(double(c.velocity.x), double(c.velocity.y));
    // Below the limit d stays on the x axis. The last case has a squared speed of 0.002² + 0.002²
    // = 0.000008, under 0.00001; the slowest of the others has 0.05² = 0.0025.
    if (speed * speed > 1e-5) d = Vec2(float(c.velocity.x / speed), float(c.velocity.y / speed));
    Vec2 corners[4];
    box->GetCorners(corners);
    double reach = 0.0;
    for (const Vec2& corner : corners) {
      // The offset from the centre is projected onto the normal (-d.y, d.x), which gives the
      // distance from the line of motion. For d = (0, 1) that is the offset in x; for the default
      // (1, 0) it is the offset in y, as for a standing vehicle.
      reach = std::max(reach, std::fabs(double(corner.x - box->centre.x) * -d.y + double(corner.y - box->centre.y) * d.x));
    }
    EXPECT_NEAR(Actor::eCrushScanner::GetHalfWidth(*truck), reach, 1e-3) << c.degrees << " " << c.velocity.x;
    truck->StopSimulation();
  }
}

// --- Boarding ---------------------------------------------------------------------------------

TEST_F(BoardEmit, ADriverBoardingHisTankAtTheGunnersPlaceChangesPlacesInTheFirstStep) {
  eActor* tank = Vehicle();
  eActor* driver = Seated(*tank, "driver", 3);
  const tRef<Order::eOrder> board = Order::eBoard::Create(tank, eTag("gunner"));
  board->SetOwner(driver);
  // A single Update rather than Run, because finishing within the first step is what is being
  // tested.
  EXPECT_EQ(board->Update(), 1);
  EXPECT_EQ(tank->GetPlacer().FindPlaceIndexOf(driver->GetId()), tank->GetPlacer().FindPlaceIndexByTag(eTag("gunner")));
  // No child order remains, so the swap left no walk to a door behind.
  EXPECT_EQ(static_cast<Order::eSingleOrder&>(*board).GetChild(), nullptr);
}

TEST_F(BoardEmit, ABuildingHeldByAnotherPlayersSoldierRefusesAndReleasesEverything) {
  // Another player's soldier in the first window, ally or enemy alike.
  struct eCase {
    uint8_t holder;
    bool refused;
  };
  const eCase cases[] = {{1, true}, {2, true}, {0, false}};
  for (const eCase& c : cases) {
    eActor* house = Vehicle("building");
    eActor* holder = Soldier(50, Vec2(600.0f, 600.0f), c.holder);
    // Index 0 is the "driver" place, since the building uses the same description as the vehicles.
    ASSERT_TRUE(house->GetPlacer().TakePlace(holder, 0));
    // The house stands at y 300 and "entry_l" lies 30 before it, at y 270, so a soldier at y 269
    // is one unit from that door.
    eActor* soldier = Soldier(5, Vec2(300.0f, 269.0f), 0);
    // Facing the building: done at the door at once.
    soldier->WorldMatrix().R0 = Vec3(0.0f, 1.0f, 0.0f);
    // Emptied in each case, so that the talk events counted below come from this boarding alone.
    world_.ClearJournal();
    const tRef<Order::eOrder> board = Order::eBoard::Create(house, eTag());
    board->SetOwner(soldier);
    const int32_t result = Run(*board);
    EXPECT_EQ(result, c.refused ? 2 : 1) << int(c.holder);
    // A refusal raises exactly one talk event, and a successful boarding raises none.
    EXPECT_EQ(world_.Journal({"Actor::RaiseTalkEvent"}).size(), c.refused ? 1u : 0u) << int(c.holder);
    if (c.refused) {
      EXPECT_EQ(Reserved(*house), 0u) << "no place stays reserved";
      for (const Entity::eBoarder::eDoor& door : house->GetBoarder().GetDoors()) EXPECT_FALSE(door.user);
      EXPECT_FALSE(Aboard(*house, soldier));
      // Nothing left behind keeps the next soldier (of the holder's side)
      // from the place the refused one had reserved.
      eActor* next = Soldier(6, Vec2(300.0f, 269.0f), c.holder);
      next->WorldMatrix().R0 = Vec3(0.0f, 1.0f, 0.0f);
      const tRef<Order::eOrder> again = Order::eBoard::Create(house, eTag());
      again->SetOwner(next);
      EXPECT_EQ(Run(*again), 1) << int(c.holder);
      // The order is done once boarding has begun, so the soldier may be on a link or already in
      // his place.
      EXPECT_TRUE(house->GetBoarder().HasWalkers() || Aboard(*house, next));
    } else {
      EXPECT_TRUE(house->GetBoarder().HasWalkers() || Aboard(*house, soldier));
    }
  }
}

TEST_F(BoardEmit, ASoldierWithABusyRightHandWaitsAtTheDoorUntilItIsFree) {
  eActor* tank = Vehicle();
  // Spawned from a description because this soldier needs a right hand to hold things, so the
  // chassis, position and player that Soldier would set are given by hand.
  eActor* soldier = Spawn(R"({Brain "actor"} {Skeleton {Bone "right_hand"}} {Extender "inventory" {hand_right}})",
                          Vec3(300.0f, 269.0f, 0.0f));
  soldier->ChangePlayer(0);
  tRef<eScriptedChassis> legs = world_.GiveChassis(*soldier);
  legs->position = Vec3(300.0f, 269.0f, 0.0f);
  legs->moveAnswers = {6};
  chassis_.push_back(legs);
  soldier->WorldMatrix().R0 = Vec3(0.0f, 1.0f, 0.0f);
  Inventory::eHolder* hand = Inventory::GetRightHand(soldier);
  ASSERT_NE(hand, nullptr);
  // Something is being put into the hand.
  const int pending = 0;
  (void)hand->Reserve(&pending, typeid(int), true);
  // Checks the precondition: without a busy hand the waiting below would prove nothing. The
  // reservation is given up later with the same address and type as it was made with.
  ASSERT_TRUE(Inventory::IsRightHandBusy(soldier));
  const tRef<Order::eOrder> board = Order::eBoard::Create(tank, eTag("seat1"));
  board->SetOwner(soldier);
  // Twenty updates in a row must leave the order running, neither finished nor refused.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(board->Update(), 0) << i;
  // At the door, holding it and the place, not boarding yet.
  EXPECT_FALSE(tank->GetBoarder().HasWalkers());
  EXPECT_FALSE(Aboard(*tank, soldier));
  EXPECT_EQ(Reserved(*tank), 1u);
  size_t held = 0;
  // Counts the doors held by this soldier. The sum must be 1, so he keeps one door and doesn't
  // claim both while he waits.
  for (const Entity::eBoarder::eDoor& door : tank->GetBoarder().GetDoors()) held += door.user.Get() == soldier ? 1 : 0;
  EXPECT_EQ(held, 1u);
  (void)hand->Reserve(&pending, typeid(int), false);
  // The next update after the hand is freed completes the order, which shows that the hand alone
  // was holding it up.
  EXPECT_EQ(board->Update(), 1);
  EXPECT_TRUE(tank->GetBoarder().HasWalkers() || Aboard(*tank, soldier));
}

TEST_F(BoardEmit, ALoadedBoardingOrderSavesTheTargetOnlyAndBoardsAnyFreePlace) {
  eActor* tank = Vehicle();
  // Three of the four places are filled, "driver" among them, so only "seat2" is left. The
  // soldiers can share a mid because only the taken places matter here.
  for (const char* place : {"driver", "gunner", "seat1"}) (void)Seated(*tank, place, 20);
  const tRef<Order::eOrder> board = Order::eBoard::Create(tank, eTag("driver"));
  const std::string text = IoTests::Written([&](eSDLWriter& writer) { board->Save(writer); });
  EXPECT_EQ(text.find("driver"), std::string::npos) << text;
  // Created by its class name, with the target and place left for Load to fill in.
  tRef<Order::eOrder> loaded = Order::CreateByName("eBoard");
  {
    IoTests::eTextReader reader(text);
    loaded->Load(*reader);
  }
  auto& order = static_cast<Order::eBoard&>(*loaded);
  EXPECT_EQ(order.GetTargetEntity(), tank);
  EXPECT_TRUE(order.GetPlaceName().IsEmpty());
  eActor* soldier = Soldier(6, Vec2(300.0f, 269.0f));
  soldier->WorldMatrix().R0 = Vec3(0.0f, 1.0f, 0.0f);
  loaded->SetOwner(soldier);
  // The order was made for "driver", which is taken. It succeeds because the loaded order has no
  // place name and may use the free seat.
  EXPECT_EQ(Run(*loaded), 1);
  EXPECT_TRUE(tank->GetBoarder().HasWalkers() || Aboard(*tank, soldier));
}

TEST_F(BoardEmit, MovingOntoAPlaceAllowsLessThan16UnitsOfDistance) {
  struct eCase {
    float offset;
    int32_t result;
  };
  // The limit itself is excluded: 16.0 is refused with 2, and 15.9 is accepted with 1.
  const eCase cases[] = {{16.0f, 2}, {15.9f, 1}};
  for (const eCase& c : cases) {
    eActor* tank = Vehicle();
    // The "seat1" bone has no offset of its own, so the place is at the vehicle's (300, 300) and
    // the soldier's offset in x is the whole distance.
    eActor* soldier = Soldier(7, Vec2(300.0f + c.offset, 300.0f));
    const tRef<Order::eOrder> move = Order::eMoveToPlace::Create(tank, eTag("seat1"));
    move->SetOwner(soldier);
    // The position bind counts as reached within 16 once it tested: the
    // order's own test decides.
    EXPECT_EQ(Run(*move), c.result) << c.offset;
    EXPECT_EQ(Aboard(*tank, soldier), c.result == 1) << c.offset;
    // The reservation must be gone after a refusal as well as after a success.
    EXPECT_EQ(Reserved(*tank), 0u) << c.offset;
  }
}

// --- Emitting ---------------------------------------------------------------------------------

TEST_F(BoardEmit, AnIdListLetsTheLastIdOutFirstAndSkipsOneThatIsGone) {
  struct eCase {
    bool sevenGone;
    std::vector<uint16_t> order;
  };
  const eCase cases[] = {{false, {12, 7, 3}}, {true, {12, 3}}};
  for (const eCase& c : cases) {
    eActor* tank = Vehicle();
    // The crew is listed in the opposite order to the expected exits. If all three left in one
    // step, the loop below would record 3, 7, 12 and the test would fail.
    std::vector<eActor*> crew = {Seated(*tank, "driver", 3), Seated(*tank, "seat1", 7), Seated(*tank, "seat2", 12)};
    // Seven is taken out of his place before the order exists, so his id is still in the list but
    // has nobody aboard to match.
    if (c.sevenGone) (void)tank->GetPlacer().FreePlace(tank->GetPlacer().FindPlaceIndexByTag(eTag("seat1")));
    const tRef<Order::eEmit> emit = Order::eEmit::CreateForActors({3, 7, 12}, {});
    emit->SetOwner(tank);
    std::vector<uint16_t> left;
    int32_t result = 0;
    // Written out instead of using Run, because who has left must be looked at after every single
    // update.
    for (int i = 0; i < 400 && result == 0; ++i) {
      result = emit->Update();
      for (eActor* soldier : crew) {
        // Records each soldier once, in the step he is first missing, and leaves out the one who
        // was removed beforehand.
        if (!Aboard(*tank, soldier) && std::find(left.begin(), left.end(), soldier->GetMid()) == left.end() &&
            !(c.sevenGone && soldier->GetMid() == 7)) {
          left.push_back(soldier->GetMid());
        }
      }
      world_.Advance(50);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(left, c.order);
  }
}

TEST_F(BoardEmit, ModeAllWithCountTwoLetsTwoOutWithTheVehicleLockedUntilTheOrderGoes) {
  eActor* tank = Vehicle();
  for (const char* place : {"driver", "gunner", "seat1", "seat2"}) (void)Seated(*tank, place, 30);
  tRef<Order::eEmit> emit = Order::eEmit::Create(2, Order::eEmit::ModeAll, {});
  emit->SetOwner(tank);
  // The first update lets one soldier out and returns 0, because the count of two isn't reached
  // yet.
  EXPECT_EQ(emit->Update(), 0);
  EXPECT_TRUE(tank->GetPlacer().IsCrewLocked());
  eActor* late = Soldier(40);
  // The first emission freed a seat; locked, it takes nobody.
  int16_t seat = -1;
  for (size_t i = 0; i < tank->GetPlacer().Size(); ++i) {
    // After one emission a single place is empty, and its index is kept to try it both under the
    // lock and after it. If none were empty, seat would stay -1 and the test would stop.
    if (!tank->GetPlacer().GetPlaces()[i].occupant) seat = static_cast<int16_t>(i);
  }
  ASSERT_GE(seat, 0);
  EXPECT_FALSE(tank->GetPlacer().TakePlace(late, seat));
  EXPECT_EQ(Run(*emit), 1);
  size_t aboard = 0;
  for (const Entity::ePlacer::ePlace& place : tank->GetPlacer().GetPlaces()) aboard += place.occupant ? 1 : 0;
  // Four were seated and the count was two, so two must remain.
  EXPECT_EQ(aboard, 2u);
  EXPECT_TRUE(emit->IsFinished());
  // A second lock on the same vehicle outlives the first.
  tRef<Order::eEmit> second = Order::eEmit::Create(-1, Order::eEmit::ModeAll, {});
  second->SetOwner(tank);
  (void)second->Update();
  // The first order has finished but held its lock until now. The vehicle stays locked after its
  // release because the second order has a lock of its own, so locks must be counted rather than
  // kept as one flag.
  emit.Reset();
  EXPECT_TRUE(tank->GetPlacer().IsCrewLocked());
  second->Stop();
  second.Reset();
  EXPECT_FALSE(tank->GetPlacer().IsCrewLocked());
  // The same soldier and seat that were refused before now succeed, which shows that the lock was
  // the reason.
  EXPECT_TRUE(tank->GetPlacer().TakePlace(late, seat));
}

TEST_F(BoardEmit, ModesChooseByVisorAndEndAtOnceWhenTheVehicleIsEmpty) {
  eActor* tank = Vehicle();
  eActor* gunner = Seated(*tank, "gunner", 8);
  // The mode works like two bits: 1 takes places without a visor, 2 takes those with one, 3 takes
  // both. With only the gunner aboard, modes 2 and 3 find somebody.
  EXPECT_FALSE(Order::eEmit::CanEmit(*tank, 0)) << "mode 0 takes nobody";
  EXPECT_FALSE(Order::eEmit::CanEmit(*tank, 1));
  EXPECT_TRUE(Order::eEmit::CanEmit(*tank, 2));
  EXPECT_TRUE(Order::eEmit::CanEmit(*tank, 3));
  // Mode 1 with only the visor place taken: nothing is chosen.
  const tRef<Order::eEmit> passengers = Order::eEmit::Create(-1, 1, {});
  passengers->SetOwner(tank);
  // Finding nobody to let out counts as done, not as a refusal.
  EXPECT_EQ(Run(*passengers), 1);
  EXPECT_TRUE(Aboard(*tank, gunner));
  // Mode 2 lets him out, and the empty vehicle ends the order in that step.
  const tRef<Order::eEmit> crew = Order::eEmit::Create(-1, 2, {});
  crew->SetOwner(tank);
  // Again a single Update, since leaving and finishing must both happen in the same step.
  EXPECT_EQ(crew->Update(), 1);
  EXPECT_FALSE(Aboard(*tank, gunner));
}

TEST_F(BoardEmit, ARefusedEmissionIsRetriedEveryTenthOfASecondAndWarnedOnceAt50) {
  eActor* tank = Vehicle();
  eActor* driver = Seated(*tank, "driver", 9);
  // Every exit path now counts as blocked, so each attempt to let the driver out is refused until
  // the callback is unbound.
  Entity::BoardingPathCalls().isBlocked.Bind([](const eGameEntity*, const Vec3&) { return true; });
  const tRef<Order::eEmit> emit = Order::eEmit::Create(-1, 3, {});
  emit->SetOwner(tank);
  CoreTests::eWarnings log;
  EXPECT_EQ(emit->Update(), 0);
  const int16_t place = emit->GetCurrentPlace();
  EXPECT_EQ(place, 0);
  // Between attempts the order runs a wait as its child; the cast reaches the base class that
  // exposes it.
  const auto* wait = static_cast<Order::eSingleOrder&>(*emit).GetChild();
  ASSERT_NE(wait, nullptr);
  EXPECT_STREQ(wait->GetClassName(), "eWait");
  // The 180 updates are enough to reach the fiftieth refusal. Throughout them the order must keep
  // running and stay with the same place instead of giving up or moving on.
  for (int i = 0; i < 60 * 3; ++i) {
    EXPECT_EQ(emit->Update(), 0);
    EXPECT_EQ(emit->GetCurrentPlace(), place);
  }
  // Exactly one, so the test also fails if the warning is repeated.
  EXPECT_EQ(log.Count("refused 50 times"), 1u);
  Entity::BoardingPathCalls().isBlocked.Unbind();
  // The same order completes once the path is open, so even a long run of refusals doesn't end it.
  EXPECT_EQ(Run(*emit), 1);
  EXPECT_FALSE(Aboard(*tank, driver));
}

TEST_F(BoardEmit, AUserSoldierLeavingASelectedVehicleTakesTheSelection) {
  eActor* tank = Vehicle();
  eActor* driver = Seated(*tank, "driver", 11);
  driver->GetBrain()->SetControl(1);
  // Only the vehicle is selected at the start; the driver can get the selection only by leaving
  // it.
  tank->SetActorState(eActor::StateSelected, true);
  // The number is the soldier's mid, 11, not his entity id, 0x10B.
  const tRef<Order::eEmit> emit = Order::eEmit::CreateForActor(11, {});
  emit->SetOwner(tank);
  EXPECT_EQ(Run(*emit), 1);
  EXPECT_FALSE(tank->HasActorState(eActor::StateSelected));
  EXPECT_TRUE(driver->HasActorState(eActor::StateSelected));
}

TEST_F(BoardEmit, APointDestinationGivesTheSoldierOutOneQueuedMoveTask) {
  const tRef<Order::eEmitTo> to = Order::eEmitTo::Create(std::make_shared<Order::eEmitToPoint>(Vec3(10, 20, 0)));
  EXPECT_EQ(to->GetEmitFlags(), 4u);
  EXPECT_FLOAT_EQ(Entity::OrderCalls().getEmitPoint(to.Get()).y, 20.0f);
  eActor* soldier = Soldier(13, Vec2(100.0f, 100.0f));
  // Hands the destination to the soldier as an order, which must end up as one task in his brain's
  // queue.
  Entity::OrderCalls().runOrder(to.Get(), soldier);
  // An ASSERT, because the next line reads the queue's first child.
  ASSERT_EQ(soldier->GetBrain()->GetQueue().Count(), 1u);
  const auto* task = dynamic_cast<const Order::eMoveTask*>(soldier->GetBrain()->GetQueue().GetChild(0));
  ASSERT_NE(task, nullptr);
  EXPECT_FLOAT_EQ(task->GetTask().point.x, 10.0f);
  soldier->GetBrain()->Reset(0x3);
}

TEST_F(BoardEmit, AWalkersDestinationIsWrittenAndReadBackAsItsOnExitBlock) {
  const tRef<Order::eEmitTo> to = Order::eEmitTo::Create(std::make_shared<Order::eEmitToPoint>(Vec3(10, 20, 0)));
  const std::string text =
      IoTests::Written([&](eSDLWriter& writer) { Entity::OrderCalls().writeOrder(to.Get(), writer); });
  // The policy's name comes first and its coordinates follow, which lets the reader choose the
  // policy before it reads the policy's own fields.
  EXPECT_NE(text.find("\"eEmitToPoint\" 10 20 0"), std::string::npos) << text;
  IoTests::eTextReader reader(text);
  // The result is put into a reference at once, so the loaded destination is held until the test
  // ends.
  const Entity::eOrderRef loaded(Entity::OrderCalls().readOrder(*reader));
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(Entity::OrderCalls().getEmitPoint(loaded.Get()).x, 10.0f);
  EXPECT_FLOAT_EQ(Entity::OrderCalls().getEmitPoint(loaded.Get()).y, 20.0f);
  EXPECT_EQ(Entity::OrderCalls().getEmitFlags(loaded.Get()), 4u);
}

TEST_F(BoardEmit, TheDestinationRegistryIsCaseBlindAndAnUnknownNameWarns) {
  // The class is registered in mixed case and looked up in capitals.
  EXPECT_NE(Order::eEmitToRegistration::Find("EEMITTOPOINT"), nullptr);
  CoreTests::eWarnings log;
  // Inside a saved emit order: its unknown policy's fields are passed over,
  // so the order's block still ends where it should.
  IoTests::eTextReader reader(R"({eEmit "3" 1 -1 "bogus" 1 2 3} {eWait 5})");
  reader->ExpectBlockStart();
  EXPECT_EQ(reader->GetIdent(), "eEmit");
  tRef<Order::eOrder> loaded = Order::CreateByName("eEmit");
  // The block's start and name have been read already; Load takes the fields: ids "3", mode 1,
  // count -1, then the destination's name.
  loaded->Load(*reader);
  // This would fail if the fields 1 2 3 of the unknown policy were still unread, and the following
  // eWait block couldn't be found either.
  reader->ExpectBlockEnd();
  reader->ExpectBlockStart();
  EXPECT_EQ(reader->GetIdent(), "eWait");
  // The order itself survives an unknown destination and simply has none.
  EXPECT_EQ(static_cast<Order::eEmit&>(*loaded).GetDestination(), nullptr);
  EXPECT_EQ(log.Count("Undefined EmitTo function 'bogus'"), 1u);
}

}  // namespace

}  // namespace BoardEmitOrderTests

namespace BoardEmitOrderTests {

namespace {

// A plain TEST without the fixture, since loading an order's fields needs no vehicle, soldier or
// map.
TEST(SavedEmit, AnIdThatIsNoNumberOrOutOfRangeIsSkippedWithAWarning) {
  CoreTests::eWarnings log;
  tRef<Order::eOrder> loaded = Order::CreateByName("eEmit");
  ASSERT_NE(loaded, nullptr);
  IoTests::eTextReader reader(R"(" 3  12x 70000 7 " -1 4)");
  loaded->Load(*reader);
  const auto& emit = static_cast<const Order::eEmit&>(*loaded);
  // Extra spaces are ignored. "12x" isn't cut down to 12, and 70000 is over the 65535 a 16-bit id
  // can hold; a bare cast would have turned it into 4464.
  EXPECT_EQ(emit.GetIds(), (std::vector<uint16_t>{3, 7}));
  // Mode and count still have their values, so a bad id inside the quoted list doesn't shift the
  // fields after it.
  EXPECT_EQ(emit.GetMode(), -1);
  EXPECT_EQ(emit.GetCount(), 4);
  // The text ends after the count, so the destination is optional.
  EXPECT_EQ(emit.GetDestination(), nullptr);
  // Each bad id is reported once with its own text, so a single warning for the whole list
  // wouldn't pass.
  EXPECT_EQ(log.Count("Invalid actor id \"12x\" in eEmit"), 1u);
  EXPECT_EQ(log.Count("Invalid actor id \"70000\" in eEmit"), 1u);
}

}  // namespace

}  // namespace BoardEmitOrderTests
