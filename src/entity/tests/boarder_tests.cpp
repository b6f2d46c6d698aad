/*
 * Moves soldiers into, out of and between the places of a vehicle along its graph of doors, nodes
 * and places, and checks where they end up and which outside calls happen on the way. The fixture
 * describes entities as text, spawns them and binds order, crew and inventory calls to recorders
 * that share one list, so tests can compare the order of calls. Boarding starts with a reserved
 * place and then a door; links without speed are crossed inside that call, slower ones need
 * further quants. Saved walkers come back in two steps, first loaded and then restored.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bone/bone.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/tests/placement_test_support.h"
#include "io/sdl_reader.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Entity::eBoarder;
using Entity::ePlacer;
using EntityTests::ePlaceTestEntity;

// A bus: doors "front" and "rear" and a one-way "chained" door, a step, a
// driver's seat and a cargo place inside. The rear door's link walks at 2
// m/s over 10 units; the rest has no speed. "lonely" leads nowhere.
constexpr char kBus[] = R"(
  {Skeleton {Bone "front" {Position 15 10 0}} {Bone "rear" {Position 0 0 0}} {Bone "chained" {Position 10 -20 0}}
            {Bone "lonely" {Position -50 0 0}} {Bone "step" {Position 10 0 0}} {Bone "seat" {Position 20 0 0}}}
  {Placer {Place "driver" {LinkBone "seat"}} {Place "cargo"}}
  {Boarder {Door "front"} {Door "rear" {Queue}} {Door "chained" {Chain "c"}} {Door "lonely"} {Node "step"}
    {Door "front" {Queue 7} {Chain "x"}}
    {Anm "slow" {Forward {Speed 2} {fix_orientation}} {Reverse {Speed 2}}}
    {Link "front" "step"} {Link "rear" "step" {Anm "slow"} {Forward PutOff 1} {Reverse PutOn}}
    {Link "chained" "step" {Chain "c"}} {Link "step" "cargo" {Chain "c"}}
    {Link "step" "driver"} {Link "step" "cargo"}})";

// The recorders bound in SetUp find an entity's name through names_, so an entity that a test
// wants to see in calls_ has to come from Make or Seated. The tests compare calls_ as plain text,
// which makes the wording of the recorders part of the expectations.
class Boarder : public EntityTests::PlacementTest {
 protected:
  void SetUp() override {
    PlacementTest::SetUp();
    Describe("bus", kBus, true);
    Describe("soldier", R"({Props "human"} {Skeleton {Bone "spine"}})", true);
    // The call without arguments closes a group of descriptions. Tests that describe more entities
    // of their own repeat it before they spawn from them.
    Describe();
    Entity::OrderCalls().forceState.Bind(
        [this](eGameEntity* actor, const char* state) { calls_.push_back(Name(actor) + " state " + state); });
    // The kind and the name go into the record, while the other two arguments are dropped. A
    // change in those would therefore go unnoticed by the tests.
    Entity::OrderCalls().request.Bind([this](eGameEntity* actor, int32_t kind, const char* name, int32_t, const char*) {
      calls_.push_back(Name(actor) + " request " + std::to_string(kind) + " " + name);
      return true;
    });
    Entity::CrewCalls().notifyBrain.Bind([this](eGameEntity* actor, int32_t code) {
      calls_.push_back(Name(actor) + " notify " + std::to_string(code));
    });
    Entity::InventoryCalls().freeHands.Bind([this](eGameEntity* actor) {
      calls_.push_back(Name(actor) + " free hands");
      return 1;
    });
    Entity::InventoryCalls().takeBack.Bind([this](eGameEntity* actor) {
      calls_.push_back(Name(actor) + " take back");
      return 2;
    });
  }
  // Compares by address and takes the first match. An entity that was not registered yields "?"
  // instead of failing, so a stray actor shows up in the recorded text.
  std::string Name(const eGameEntity* entity) const {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i].first == entity) return names_[i].second;
    }
    return "?";
  }
  // The name is stored after Spawn returns, so a call recorded while the entity is still spawning
  // would appear under "?".
  ePlaceTestEntity* Make(const std::string& description, const std::string& name, const Vec3& at = Vec3::Zero) {
    ePlaceTestEntity* entity = Spawn(description, at);
    names_.emplace_back(entity, name);
    return entity;
  }
  static int16_t Index(eGameEntity& holder, const char* name) {
    return holder.GetPlacer().FindPlaceIndexByTag(eTag(name));
  }
  // Places without a bone have a vertex too, but it cannot be found here because the search goes
  // by bone tag. The result is the vertex number that FindPath takes, or -1 if no vertex has that
  // bone.
  static int32_t VertexOf(eBoarder& boarder, const char* bone) {
    const std::vector<eBoarder::eVertex>& graph = boarder.GetGraph();
    for (size_t i = 0; i < graph.size(); ++i) {
      if (graph[i].bone && graph[i].bone->GetTag() == eTag(bone)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // The bone names of the vertex's edges' targets, in order.
  static std::vector<std::string> Targets(eBoarder& boarder, const char* bone) {
    std::vector<std::string> names;
    const int32_t at = VertexOf(boarder, bone);
    // A bone missing from the graph gives the same empty list as a vertex without edges. Use
    // VertexOf where the difference matters.
    if (at < 0) return names;
    for (const eBoarder::eEdge& edge : boarder.GetGraph()[static_cast<size_t>(at)].edges) {
      const eBone* target = boarder.GetGraph()[static_cast<size_t>(edge.target)].bone;
      // A vertex without a bone, such as the one for the cargo place, has no name to show and is
      // listed as "<inside>".
      names.push_back(target ? target->GetTag().GetText() : "<inside>");
    }
    return names;
  }
  // A soldier sitting in the bus's place.
  ePlaceTestEntity* Seated(ePlaceTestEntity* bus, const char* place, const char* name = "soldier") {
    // Takes the place directly through the placer, with no reservation and no walk, so a test can
    // start from a seated soldier without boarding him first.
    ePlaceTestEntity* soldier = Make("soldier", name);
    EXPECT_TRUE(bus->GetPlacer().TakePlace(soldier, Index(*bus, place)));
    return soldier;
  }

  std::vector<std::pair<const eGameEntity*, std::string>> names_;
  std::vector<std::string> calls_;
  CoreTests::eQuantControlState quantControl_;
};

TEST_F(Boarder, ReadsTheGraphOnceADoorIsDeclaredTwiceTheFirstStands) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  eBoarder& boarder = bus->GetBoarder();
  // The bus text declares five doors, two of them called "front", which leaves four. The second
  // "front" would have brought a queue of 7 and a chain, and the next two checks show that neither
  // reached the first one.
  ASSERT_EQ(boarder.GetDoors().size(), 4u);
  EXPECT_EQ(boarder.GetDoors()[0].tolerance, 1);
  EXPECT_TRUE(boarder.GetDoors()[0].chain.IsEmpty());
  // {Queue} without a number means no limit, whereas a door that says nothing about its queue gets
  // a tolerance of 1.
  EXPECT_EQ(boarder.GetDoors()[1].tolerance, INT32_MAX);
  // Speeds are written in metres per second and kept in units per millisecond. With 20 units to
  // the metre, 2 m/s is 2 * 20 / 1000 = 0.04.
  EXPECT_NEAR(boarder.FindAnimation(eTag("slow"))->forward.speed, 0.04f, 1e-7f);
  EXPECT_EQ(boarder.GetLinks()[1].forward, eBoarder::FlagPutOff);
  EXPECT_EQ(boarder.GetLinks()[1].reverse, eBoarder::FlagPutOn);
  // Places became nodes at the refresh; the graph runs both ways except
  // along chains.
  EXPECT_EQ(Targets(boarder, "step"), (std::vector<std::string>{"front", "rear", "<inside>", "seat", "<inside>"}));
  EXPECT_EQ(Targets(boarder, "chained"), (std::vector<std::string>{"step"}));
  EXPECT_EQ(Targets(boarder, "lonely"), (std::vector<std::string>{}));
  // The link was written from "step" to "driver", and having no chain it can also be walked back.
  // The place goes by the name of its bone, "seat".
  EXPECT_EQ(Targets(boarder, "seat"), (std::vector<std::string>{"step"}));
}

// Several of the blocks hold a word that is accepted elsewhere but not at this level: Speed
// belongs to a direction of an Anm, Queue to a Door, and Door to the Boarder itself rather than to
// a Walker. The parser has to refuse them instead of skipping them.
TEST_F(Boarder, BadBoarderBlocksAreReported) {
  const char* const cases[] = {
      R"({Door "d" {Chain "c"} {Speed 1}})",
      R"({Link "a" "b" {Forward Chain}})",
      R"({Link "a" "b" {Queue 1}})",
      R"({Anm "a" {Begin "x"}})",
      R"({Anm "a" {Forward {Begin "x" 1 Chain}}})",
      R"({Anm "a" {Forward {Queue}}})",
      R"({Walker {Door "x"}})",
      R"({Edge})",
  };
  for (const char* block : cases) {
    // Parsing such a block ends in a fatal error, so the parse runs inside FatalMessage, which
    // hands back the text of the error for the comparison.
    const std::string message = CoreTests::FatalMessage(
        [&] { (void)EntityTests::ParseGameEntity(std::string("{place_test_entity {Boarder ") + block + "}}"); });
    EXPECT_NE(message.find("unexpected token"), std::string::npos) << block << ": " << message;
  }
}

TEST_F(Boarder, ALinkToAnAttachNodeReachesEveryDoorOfTheOccupantsBoarder) {
  Describe("gun", R"({Skeleton {Bone "hatch1" {Position 1 0 0}} {Bone "hatch2" {Position 2 0 0}} {Bone "in"}}
                     {Boarder {Door "hatch1"} {Door "hatch2"} {Node "in"} {Link "hatch1" "in"}})");
  Describe("carrier", R"({Skeleton {Bone "mount" {Position 0 0 5}} {Bone "deck"} {Bone "ramp"}}
                         {Placer {Place "gun" {Entity "gun"} {LinkBone "mount"}}}
                         {Boarder {Node "deck"} {Node "ramp"} {Link "deck" "gun"} {Link "ramp" "gun" {Chain "up"}}})");
  Describe();
  ePlaceTestEntity* carrier = Make("carrier", "carrier");
  // The description names an entity for the place, so the gun is already mounted when the carrier
  // has been spawned.
  eGameEntity* gun = carrier->GetPlacer().GetPlaces()[0].GetOccupant();
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->GetLinker().GetLinkKind(), Entity::eLinker::LinkPlace);
  eBoarder& root = carrier->GetBoarder();
  // While mounted, the gun's boarder answers with the carrier's as its root, and the carrier's
  // graph holds the vertices of both. That is why the gun's hatches are looked up in root below.
  EXPECT_EQ(&gun->GetBoarder().GetRootBoarder(), &root);
  EXPECT_EQ(Targets(root, "deck"), (std::vector<std::string>{"hatch1", "hatch2"}));
  // A chained link fans out to both hatches in the same way as a plain one. The chain shows up in
  // the other direction: the hatches have no edge back to "ramp".
  EXPECT_EQ(Targets(root, "ramp"), (std::vector<std::string>{"hatch1", "hatch2"}));
  EXPECT_EQ(Targets(root, "hatch1"), (std::vector<std::string>{"in", "deck"}));
  // The gun has no link of its own from "hatch2", so the way back to the deck is its whole list.
  EXPECT_EQ(Targets(root, "hatch2"), (std::vector<std::string>{"deck"}));
  // Taken off, the gun keeps a graph of its own.
  tRef<eGameEntity> keep(carrier->GetPlacer().FreePlace(0));
  // The link from the deck still names the place, but with nobody in it there are no doors to lead
  // to, so the edges are gone.
  EXPECT_EQ(Targets(root, "deck"), (std::vector<std::string>{}));
  // The edge to the carrier's deck has left the hatch along with the carrier, and the gun's inner
  // link remains.
  EXPECT_EQ(Targets(gun->GetBoarder(), "hatch1"), (std::vector<std::string>{"in"}));
}

TEST_F(Boarder, FindPathRelaxesTheEdgesLastToFirst) {
  Describe(
      "fork",
      R"({Skeleton {Bone "s"} {Bone "a" {Position 0 5 0}} {Bone "b" {Position 0 -5 0}} {Bone "t" {Position 10 0 0}}}
                      {Boarder {Node "s"} {Node "a"} {Node "b"} {Node "t"}
                               {Link "s" "a"} {Link "s" "b"} {Link "a" "t"} {Link "b" "t"}})");
  Describe();
  eBoarder& boarder = Make("fork", "fork")->GetBoarder();
  // Two routes of one cost: the later edge is relaxed first and keeps it.
  EXPECT_EQ(boarder.FindPath(VertexOf(boarder, "s"), VertexOf(boarder, "t"), nullptr), VertexOf(boarder, "b"));
  // Start and destination being the same gives that vertex itself, which keeps arrival distinct
  // from the -1 of an unreachable one.
  EXPECT_EQ(boarder.FindPath(VertexOf(boarder, "s"), VertexOf(boarder, "s"), nullptr), VertexOf(boarder, "s"));
  const eTag chain("none");
  // With a chain given, links that do not carry it are ignored. None of the links here has a
  // chain, so "t" cannot be reached.
  EXPECT_EQ(boarder.FindPath(VertexOf(boarder, "s"), VertexOf(boarder, "t"), &chain), -1);
}

TEST_F(Boarder, EntryDoorsAreTheLeastLoadedWithinTheirTolerance) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  eBoarder& boarder = bus->GetBoarder();
  std::vector<ePlaceTestEntity*> waiting;
  for (int i = 0; i < 5; ++i) waiting.push_back(Make("soldier", "w" + std::to_string(i)));
  // Asks again for the doors that lead to the driver's seat, so the list reflects the queues at
  // the moment of the call. No door at all comes back as an empty list.
  auto names = [&] {
    eGameEntity* holder = nullptr;
    std::vector<eBoarder::eDoor*> doors;
    std::vector<std::string> out;
    if (!boarder.FindEntryDoors(Index(*bus, "driver"), holder, doors)) return out;
    EXPECT_EQ(holder, bus);
    for (const eBoarder::eDoor* door : doors) out.push_back(door->name.GetText());
    return out;
  };
  // The chained door leads in one way: it is an entry too.
  EXPECT_EQ(names(), (std::vector<std::string>{"front", "rear", "chained"}));
  // Two waiting at the front: one more than the others' plus its tolerance.
  boarder.EnqueueAtDoor(waiting[0], eTag("front"));
  // One is waiting at the front and none at the others. The front door's tolerance is 1, so a load
  // of 1 is still within 0 + 1.
  EXPECT_EQ(names(), (std::vector<std::string>{"front", "rear", "chained"}));
  boarder.EnqueueAtDoor(waiting[1], eTag("front"));
  // Now 2 is more than 0 + 1 and the front door drops out. The "lonely" door leads to no place and
  // is left out of the offer throughout.
  EXPECT_EQ(names(), (std::vector<std::string>{"rear", "chained"}));
  // The rear door has no limit: it is offered however long its queue.
  for (int i = 2; i < 5; ++i) boarder.EnqueueAtDoor(waiting[static_cast<size_t>(i)], eTag("rear"));
  EXPECT_EQ(names(), (std::vector<std::string>{"rear", "chained"}));
  boarder.EnqueueAtDoor(waiting[0], eTag("chained"));
  boarder.EnqueueAtDoor(waiting[1], eTag("chained"));
  // Waiting at a second door does not remove a soldier from the first. The loads are front 2, rear
  // 3 and chained 2, so the least is 2 and the front door is within its tolerance again. The empty
  // queue of "lonely" does not lower that minimum.
  EXPECT_EQ(names(), (std::vector<std::string>{"front", "rear", "chained"}));
  // A single call takes the soldier out of the queues at both doors where he was waiting.
  boarder.DequeueFromDoors(waiting[0]);
  boarder.DequeueFromDoors(waiting[1]);
  ASSERT_TRUE(boarder.ClaimDoor(waiting[0], eTag("front")));
  // A door has one user at a time. A second soldier is refused, a repeated claim by the holder
  // succeeds, and an unknown door name fails without changing anything for him.
  EXPECT_FALSE(boarder.ClaimDoor(waiting[1], eTag("front")));
  EXPECT_TRUE(boarder.ClaimDoor(waiting[0], eTag("front")));
  EXPECT_FALSE(boarder.ClaimDoor(waiting[0], eTag("nowhere")));
  EXPECT_FALSE(boarder.IsDoorFree(boarder.GetDoors()[0]));
  // The release goes by soldier, not by door name, so the caller need not know which door he
  // holds.
  boarder.ReleaseDoorOf(waiting[0]);
  EXPECT_TRUE(boarder.IsDoorFree(boarder.GetDoors()[0]));
}

TEST_F(Boarder, LeavingChoosesTheLastOrTheNearestFreeDoor) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  eBoarder& boarder = bus->GetBoarder();
  ePlaceTestEntity* driver = Seated(bus, "driver", "driver");
  const int16_t seat = Index(*bus, "driver");
  // Of the doors that can be reached from the seat, the one declared last wins. "chained" is
  // one-way inwards and "lonely" has no link, which leaves "front" and "rear".
  EXPECT_EQ(boarder.FindExitDoor(seat, Vec3::Zero, eBoarder::ExitAnyDoor)->name, eTag("rear"));
  // In a straight line from the seat at 20 0 the front door at 15 10 is about 11.2 units away and
  // the rear door at 0 0 is 20. Along the links the rear door would be the shorter way, 20 against
  // 21.2.
  EXPECT_EQ(boarder.FindExitDoor(seat, Vec3::Zero, eBoarder::ExitAnyDoor | eBoarder::ExitNearest)->name, eTag("front"));
  // Held doors and blocked ground count unless any door will do.
  ASSERT_TRUE(boarder.ClaimDoor(bus, eTag("rear")));
  // Without flags a door that somebody holds is passed over, so the search falls back from the
  // last door to the front one.
  EXPECT_EQ(boarder.FindExitDoor(seat, Vec3::Zero, 0)->name, eTag("front"));
  Entity::BoardingPathCalls().isBlocked.Bind([](const eGameEntity*, const Vec3&) { return true; });
  EXPECT_EQ(boarder.FindExitDoor(seat, Vec3::Zero, 0), nullptr);
  eBoarder::eExitResult result;
  // With no door to leave by, the exit fails before anything is changed: the driver is still in
  // his place afterwards.
  EXPECT_FALSE(boarder.ExitPlace(result, seat, 0, Vec3::Zero));
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[static_cast<size_t>(seat)].occupant.Get(), driver);

  // ExitAnyDoor disregards both the claim on the rear door and the blocked ground, so the same
  // call that failed a moment ago now succeeds through the last door.
  EXPECT_TRUE(boarder.ExitPlace(result, seat, eBoarder::ExitAnyDoor | eBoarder::ExitStanding, Vec3::Zero));
  EXPECT_EQ(result.entity, driver);
  EXPECT_EQ(result.door, eTag("rear"));
  EXPECT_FALSE(driver->IsLinked());
  // The driver is put at the rear door's bone, at x = 0, and no longer where his seat was, at x =
  // 20.
  EXPECT_NEAR(driver->GetPosition().x, 0.0f, 1e-4f);
  EXPECT_EQ(calls_.back(), "driver state stand");
}

TEST_F(Boarder, LeavingWithoutADoorStaysInPlaceStandingEvenInWater) {
  // Terrain types go by x / 100: 4 is deep water.
  ePlaceTestEntity* bus = Make("bus", "bus", Vec3(400, 0, 0));
  ePlaceTestEntity* driver = Seated(bus, "driver", "driver");
  driver->NotifyTransform();
  ASSERT_EQ(driver->GetTerrainType(), 4);
  // Asked for a standing state, the boarder answers with the swimming one on this terrain. The
  // exit below forces "stand" all the same, which is what the test is about.
  EXPECT_STREQ(bus->GetBoarder().GetStandingState(driver), "swim_idle");
  eBoarder::eExitResult result;
  ASSERT_TRUE(bus->GetBoarder().ExitPlace(result, Index(*bus, "driver"), eBoarder::ExitNoDoor | eBoarder::ExitStanding,
                                          Vec3::Zero));
  EXPECT_TRUE(result.door.IsEmpty());
  // The seat lies 20 units along x from the bus at 400, and ExitNoDoor leaves him exactly there,
  // with an empty door name in the result.
  EXPECT_NEAR(driver->GetPosition().x, 420.0f, 1e-3f);
  EXPECT_EQ(calls_.back(), "driver state stand");
  // Nobody in the place, or an invalid one: nothing leaves.
  EXPECT_FALSE(bus->GetBoarder().ExitPlace(result, Index(*bus, "driver"), eBoarder::ExitNoDoor, Vec3::Zero));
  CoreTests::eWarnings warnings;
  // The bus has two places, so 9 is out of range. That is reported with a warning, while the empty
  // but valid place before it simply returns false.
  EXPECT_FALSE(bus->GetBoarder().ExitPlace(result, 9, eBoarder::ExitNoDoor, Vec3::Zero));
  EXPECT_EQ(warnings.Count("Invalid place index 9 in "), 1u);
}

TEST_F(Boarder, PlacesAreReservedForBoarding) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  eBoarder& boarder = bus->GetBoarder();
  ePlaceTestEntity* soldier = Make("soldier", "soldier");
  int16_t out = 0;
  // The check returns the index of a place that can be boarded, or -1. The bus itself is turned
  // away, and so is a soldier who asks for kNone; with kAny he gets the first place.
  EXPECT_EQ(boarder.CheckBoardPlace(out, bus, ePlacer::kAny), -1);
  EXPECT_EQ(boarder.CheckBoardPlace(out, soldier, ePlacer::kNone), -1);
  EXPECT_EQ(boarder.CheckBoardPlace(out, soldier, ePlacer::kAny), 0);
  // The beginning of the name is enough: "car" finds "cargo", which is place 1.
  EXPECT_EQ(boarder.ReserveBoardPlace(out, soldier, eTag("car")), 1);
  EXPECT_EQ(boarder.FindBoardPlace(soldier), 1);
  // As long as the reservation stands the place is refused, even to the soldier who made it.
  EXPECT_EQ(boarder.CheckBoardPlace(out, soldier, 1), -1);
  boarder.CancelReservation(soldier);
  EXPECT_EQ(boarder.FindBoardPlace(soldier), -1);
  // Making the reservation and cancelling it both count as a change of occupancy. The comparison
  // is a lower bound, so further notices do not matter.
  EXPECT_GE(bus->Count(ePlacer::EventOccupancyChanged), 2u);
}

// --- Walkers --------------------------------------------------------------------------------------

TEST_F(Boarder, ALinkWithoutSpeedIsCrossedInTheSameQuant) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  ePlaceTestEntity* soldier = Make("soldier", "soldier");
  eBoarder& boarder = bus->GetBoarder();
  // BoardFromDoor is told the door but not the destination, which it takes from this reservation.
  // The reservation therefore has to come first.
  boarder.ReservePlace(soldier, Index(*bus, "driver"));
  boarder.BoardFromDoor(soldier, eTag("front"));
  // Both links, from the front door to the step and on to the seat, are done before BoardFromDoor
  // returns. No quant has run yet.
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[0].occupant.Get(), soldier);
  EXPECT_EQ(soldier->GetLinker().GetLinkKind(), Entity::eLinker::LinkCarried);
  // There is one pair of "boarding" and "stand" for each of the two links. The brain is told last,
  // once he sits.
  EXPECT_EQ(calls_, (std::vector<std::string>{"soldier state boarding", "soldier state stand", "soldier state boarding",
                                              "soldier state stand", "soldier notify 1159"}));
}

TEST_F(Boarder, TwoMetresASecondOverTenUnitsTakesFiveQuantsOfFifty) {
  Core::GetQuantControl().SetQuantStep(50);
  ePlaceTestEntity* bus = Make("bus", "bus");
  ePlaceTestEntity* soldier = Make("soldier", "soldier");
  eBoarder& boarder = bus->GetBoarder();
  boarder.ReservePlace(soldier, Index(*bus, "driver"));
  // At 0.04 units per millisecond a quant of 50 covers 2 units. The first of the five steps is
  // taken inside this call, which is why the loop below starts at x = 2 and needs four more
  // quants.
  boarder.BoardFromDoor(soldier, eTag("rear"));
  // The link puts away what the soldier holds first.
  ASSERT_TRUE(boarder.HasWalkers());
  EXPECT_EQ(calls_[0], "soldier free hands");
  EXPECT_EQ(calls_[1], "soldier request 1 board-begin");
  // During the walk he is linked to the bus as somebody boarding, and the bus asks for quants for
  // as long as it has walkers. Once he sits, the last check sees that state gone again.
  EXPECT_EQ(soldier->GetLinker().GetLinkKind(), Entity::eLinker::LinkBoarding);
  EXPECT_TRUE(bus->HasState(eEntity::StateQuantable));
  for (int quant = 1; quant <= 4; ++quant) {
    EXPECT_NEAR(soldier->GetPosition().x, 2.0f * static_cast<float>(quant), 1e-3f) << quant;
    ASSERT_TRUE(boarder.HasWalkers());
    // The fourth pass moves him from 8 to 10 units, the end of the slow link. The link from the
    // step to the seat has no speed and is crossed in the same quant.
    boarder.Quant();
  }
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[0].occupant.Get(), soldier);
  EXPECT_FALSE(bus->HasState(eEntity::StateQuantable));
}

TEST_F(Boarder, AChainWalkUsesOnlyItsChainAndADestinationOffItEndsAtOnce) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  ePlaceTestEntity* first = Make("soldier", "first");
  ePlaceTestEntity* second = Make("soldier", "second");
  eBoarder& boarder = bus->GetBoarder();
  boarder.ReservePlace(first, Index(*bus, "cargo"));
  boarder.BoardFromDoor(first, eTag("chained"));
  // The way from "chained" over the step to the cargo place carries chain "c" on both links, so he
  // arrives without leaving the chain.
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[1].occupant.Get(), first);
  // No chained link leads to the driver's seat: he sits down as if he had
  // arrived, without a step.
  calls_.clear();
  boarder.ReservePlace(second, Index(*bus, "driver"));
  boarder.BoardFromDoor(second, eTag("chained"));
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[0].occupant.Get(), second);
  // No "boarding" or "stand" is recorded because no link was crossed. The plain link from the step
  // to the driver's seat exists but does not belong to the chain.
  EXPECT_EQ(calls_, (std::vector<std::string>{"second notify 1159"}));
}

TEST_F(Boarder, WalkingToADoorClaimsItAndLeavesThroughIt) {
  Core::GetQuantControl().SetQuantStep(50);
  ePlaceTestEntity* bus = Make("bus", "bus");
  ePlaceTestEntity* driver = Seated(bus, "driver", "driver");
  ePlaceTestEntity* other = Make("soldier", "other");
  eBoarder& boarder = bus->GetBoarder();
  std::vector<std::string> orders;
  Entity::OrderCalls().runOrder.Bind([&](Order::eOrder* order, eGameEntity* actor) {
    orders.push_back(Name(actor) + " runs " + std::to_string(reinterpret_cast<intptr_t>(order)));
  });
  Entity::OrderCalls().bindOrder.Bind(
      [&](Order::eOrder*, eGameEntity* actor) { orders.push_back(Name(actor) + " bound"); });
  // The front door is held by another: the walk starts anyway.
  ASSERT_TRUE(boarder.ClaimDoor(other, eTag("front")));
  (void)bus->GetPlacer().FreePlace(Index(*bus, "driver"));
  // The walk starts from a place index although the place has already been freed. Neither link on
  // the way to the front door has a speed, so he is out before the call returns.
  boarder.WalkToDoor(driver, Index(*bus, "driver"), eTag("front"),
                     Entity::eOrderRef(reinterpret_cast<Order::eOrder*>(intptr_t{0})));
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_EQ(driver->Count(ePlacer::EventLeftThroughDoor), 1u);
  EXPECT_FALSE(driver->IsLinked());
  // The walk neither takes over a door held by someone else nor releases it when it ends.
  EXPECT_EQ(boarder.GetDoors()[0].user.Get(), other);

  // The rear door's link is slow: the soldier holds the door while he goes.
  ASSERT_TRUE(bus->GetPlacer().TakePlace(driver, Index(*bus, "driver")));
  (void)bus->GetPlacer().FreePlace(Index(*bus, "driver"));
  boarder.WalkToDoor(driver, Index(*bus, "driver"), eTag("rear"), Entity::eOrderRef());
  ASSERT_TRUE(boarder.HasWalkers());
  // The claim is made when the walk starts, not on arrival, so others find the door taken during
  // the slow link.
  EXPECT_EQ(boarder.GetDoors()[1].user.Get(), driver);
  // Five steps are enough for 10 units at 2 a quant. The limit of 10 makes a walk that gets stuck
  // fail the next check instead of hanging the test.
  for (int i = 0; i < 10 && boarder.HasWalkers(); ++i) boarder.Quant();
  EXPECT_FALSE(boarder.HasWalkers());
  EXPECT_EQ(boarder.GetDoors()[1].user.Get(), nullptr);
  EXPECT_EQ(driver->Count(ePlacer::EventLeftThroughDoor), 2u);
  // He took his things back on the way out.
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "driver take back"), calls_.end());
}

TEST_F(Boarder, MovingBetweenPlacesChecksBothAndWalks) {
  ePlaceTestEntity* bus = Make("bus", "bus");
  ePlaceTestEntity* driver = Seated(bus, "driver", "driver");
  CoreTests::eWarnings warnings;
  // Both ends are checked before anybody is moved, and the warning says which end was wrong. An
  // empty source place, further down, fails as well.
  EXPECT_FALSE(eBoarder::MoveBetweenPlaces(bus, -1, bus, 1));
  EXPECT_EQ(warnings.Count("Boarder move failed: invalid source place(bus[0x1] -> bus[0x1])"), 1u)
      << testing::PrintToString(warnings.Lines());
  EXPECT_FALSE(eBoarder::MoveBetweenPlaces(bus, 0, bus, -2));
  EXPECT_EQ(warnings.Count("Boarder move failed: invalid destination place(bus[0x1] -> bus[0x1])"), 1u);
  EXPECT_FALSE(eBoarder::MoveBetweenPlaces(bus, 1, bus, 0));  // nobody in the cargo place
  // The way from the seat over the step to the cargo place has no speed, so the move is complete
  // when the call returns.
  EXPECT_TRUE(eBoarder::MoveBetweenPlaces(bus, 0, bus, 1));
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[1].occupant.Get(), driver);
  EXPECT_EQ(bus->GetPlacer().GetPlaces()[0].occupant.Get(), nullptr);
  // The cargo place names no bone to sit on, and its occupant is hidden.
  EXPECT_TRUE(driver->HasState(eEntity::StateHidden));
}

TEST_F(Boarder, AUserSoldierTakingAnInoperatableHolderInPlayCapturesIt) {
  struct eCase {
    bool playing;
    uint32_t holderState;
    bool captured;
  };
  // Capture needs both conditions: the game is being played and the holder's state does not have
  // bit 0x100 set. Each of the last two cases breaks one of them.
  const eCase cases[] = {{true, 0, true}, {true, 0x100, false}, {false, 0, false}};
  for (const eCase& c : cases) {
    ePlaceTestEntity* bus = Make("bus", "bus");
    ePlaceTestEntity* soldier = Make("soldier", "soldier");
    scene_.playing = c.playing;
    std::vector<std::string> changes;
    Entity::eCrewCalls& crew = Entity::CrewCalls();
    // The calls are bound anew in each round because they refer to that round's soldier, case and
    // list of changes. They also replace the fixture's notifyBrain recorder.
    crew.isUserControlled.Bind([=](const eGameEntity* actor) { return actor == soldier; });
    crew.getControlMode.Bind([=](const eGameEntity* actor) { return actor == soldier ? 1 : 0; });
    crew.getActorState.Bind([=](const eGameEntity*) { return c.holderState; });
    crew.setActorState.Bind([&](eGameEntity*, uint32_t bits, bool on) {
      changes.push_back("state " + std::to_string(bits) + (on ? " on" : " off"));
    });
    crew.setControlMode.Bind([&](eGameEntity*, int32_t mode) { changes.push_back("control " + std::to_string(mode)); });
    crew.notifyBrain.Bind([&](eGameEntity* actor, int32_t code) {
      // The soldier's brain is notified too when he sits down. Filtering for the bus keeps that
      // out of the comparison.
      if (actor == bus) changes.push_back("notify " + std::to_string(code));
    });
    bus->GetBoarder().ReservePlace(soldier, Index(*bus, "driver"));
    bus->GetBoarder().BoardFromDoor(soldier, eTag("front"));
    // Control passes to the holder in all three cases. Capturing puts one more change in front, so
    // the state is set before the control mode and the notice.
    std::vector<std::string> expected{"control 1", "notify 1991"};
    if (c.captured) expected.insert(expected.begin(), "state 2048 on");
    EXPECT_EQ(changes, expected) << c.playing << " " << c.holderState;
  }
}

TEST_F(Boarder, ASavedWalkerResumesItsLoopAndABrokenOneIsDropped) {
  Describe("tank", R"({Skeleton {Bone "hatch" {Position 0 0 0}} {Bone "seat" {Position 20 0 0}}}
                      {Placer {Place "driver" {LinkBone "seat"}}}
                      {Boarder {Door "hatch"} {Link "hatch" "driver" {Anm "[fsm]"}}})");
  Describe();
  Core::GetQuantControl().SetQuantStep(50);
  Entity::ChassisCalls().getSpeed.Bind([](const eGameEntity*) { return 0.01f; });
  ePlaceTestEntity* tank = Make("tank", "tank");
  ePlaceTestEntity* soldier = Make("soldier", "soldier");
  eBoarder& boarder = tank->GetBoarder();
  boarder.ReservePlace(soldier, 0);
  boarder.BoardFromDoor(soldier, eTag("hatch"));
  ASSERT_TRUE(boarder.HasWalkers());
  // This animation takes its speed from the chassis call: 0.01 units per millisecond over 50 is
  // 0.5 units, covered by the first step inside BoardFromDoor.
  EXPECT_NEAR(soldier->GetPosition().x, 0.5f, 1e-4f);
  EXPECT_EQ(calls_.back(), "soldier request 3 move");
  const std::string saved = IoTests::Written([&](eSDLWriter& writer) { boarder.Write(writer); });
  // Alpha is the share of the link already covered, here 0.5 of 20 units, or 0.025. The soldier is
  // saved as number 2, the same number that the warning further down prints as 0x2.
  EXPECT_EQ(saved, "{Walker {Actor 2}{State 5}{From 1 1 \"hatch\"}{Next 1 2 0}{To 1 2 0}{Animating}{Alpha 0.025}}\r\n")
      << saved;

  // Read back over a stopped walk: the loop goes on where it was.
  boarder.StopWalker(soldier);
  EXPECT_FALSE(boarder.HasWalkers());
  calls_.clear();
  {
    IoTests::eTextReader reader("{Boarder " + saved + "}");
    tank->Load(*reader);
    reader->Close();
  }
  // Loading just stores the records; nobody walks until RestoreWalkers. Pending records are
  // written out unchanged, so saving again between the two steps loses nothing.
  ASSERT_EQ(boarder.GetPendingWalkers().size(), 1u);
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { boarder.Write(writer); }), saved);
  // As with a new boarding, the place is reserved before the walker is set going again.
  boarder.ReservePlace(soldier, 0);
  boarder.RestoreWalkers();
  ASSERT_TRUE(boarder.HasWalkers());
  EXPECT_EQ(calls_, (std::vector<std::string>{"soldier state walk", "soldier request 3 move"}));
  EXPECT_EQ(boarder.GetWalkers()[0].alpha, 0.025f);
  boarder.Quant();
  // The step adds another 0.025 to the restored alpha, and 0.05 of 20 units is 1. Starting over
  // from the door would have given 0.5.
  EXPECT_NEAR(soldier->GetPosition().x, 1.0f, 1e-4f);

  // Without "Animating" the soldier waits for the next step; with a node
  // that is gone the record is dropped and he stands.
  boarder.StopWalker(soldier);
  calls_.clear();
  {
    IoTests::eTextReader reader(
        R"({Boarder {Walker {Actor 2} {State 5} {From 1 1 "hatch"} {Next 1 2 0} {To 1 2 0}}
                    {Walker {Actor 2} {From 1 1 "gone"} {To 1 2 0}}})");
    tank->Load(*reader);
    reader->Close();
  }
  CoreTests::eWarnings warnings;
  boarder.RestoreWalkers();
  EXPECT_EQ(warnings.Count("Walker of soldier[0x2] dropped: node not found"), 1u);
  EXPECT_EQ(calls_, (std::vector<std::string>{"soldier state stand"}));
  // The two records name the same soldier. Dropping the broken one leaves the walker from the
  // first record in place.
  EXPECT_EQ(boarder.GetWalkers().size(), 1u);
}

}  // namespace
