#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "entity/entity_api.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/tests/placement_test_support.h"
#include "io/active_template.h"
#include "io/memory_stream.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Entity::ePlacer;
using EntityTests::ePlaceTestEntity;

// kAdoptRef takes over the reference that new gives, so the returned pointer is the sole owner.
tRef<eEntity> CreatePlaceTestEntity() { return tRef<eEntity>(new ePlaceTestEntity(), kAdoptRef); }
tRef<eEntity> CreatePlaceTestActor() { return tRef<eEntity>(new ePlaceTestEntity(true), kAdoptRef); }
// Registered during static initialisation, so both class names are known before a test reads a
// description. They must match the names that the fixture's Describe writes.
const Entity::eClassRegistration g_placeTestEntityClass("place_test_entity", &CreatePlaceTestEntity);
const Entity::eClassRegistration g_placeTestActorClass("place_test_actor", &CreatePlaceTestActor);

// A truck: a driver's seat and two gunner seats on bones, a cargo place
// inside, a flexible rider place; a soldier (a human actor) and a crate.
constexpr char kTruck[] = R"(
  {Skeleton {Bone "seat" {Position 10 0 20}} {Bone "gun1" {Position 0 10 20}} {Bone "gun2" {Position 0 -10 20}}}
  {Placer {Crew 1}
    {Place "driver" {LinkBone "seat"} {Group "crew"}}
    {Place "gunner_left" {LinkBone "gun1"} {Group "crew"} {TurnOff {Sensor 1} {Targetable}}}
    {Place "gunner_right" {LinkBone "gun2"} {Group "crew"}}
    {Place "cargo" {Group "crew"}}
    {Place "rider" {Flexible}}
  })";
constexpr char kSoldier[] = R"({Props "human"} {Skeleton {Bone "spine"}})";

// Provides the truck, the soldier and the crate as descriptions. In the truck, place 0 is the
// driver, 1 and 2 the gunners, 3 the cargo and 4 the rider.
class Placer : public EntityTests::PlacementTest {
 protected:
  void SetUp() override {
    PlacementTest::SetUp();
    Describe("truck", kTruck, true);
    Describe("soldier", kSoldier, true);
    Describe("crate", "{Skeleton {Bone \"lid\"}}");
    // Follows the description files it depends on. Tests that add their own files call it again
    // before they spawn from them.
    Describe();
  }
  ePlaceTestEntity* Truck(const Vec3& at = Vec3(100, 0, 0)) {
    ePlaceTestEntity* truck = Spawn("truck", at);
    // Resolves the places before a test uses them; the flexible rider place has its bone after
    // this.
    truck->GetPlacer().Refresh();
    // Forgets what was heard while spawning, so a test counts the events of its own steps.
    truck->events.clear();
    return truck;
  }
  static int16_t Index(eGameEntity& holder, const char* name) {
    return holder.GetPlacer().FindPlaceIndexByTag(eTag(name));
  }
};

TEST_F(Placer, FindsPlacesByNamePrefixAndFreedom) {
  ePlaceTestEntity* truck = Truck();
  const ePlacer& placer = truck->GetPlacer();
  // With the last argument true a name may be a prefix, and the first match wins: place 1 for
  // "gunner". With false the whole name must match.
  EXPECT_EQ(placer.FindPlaceIndex(eTag("gunner"), false, true), 1);
  EXPECT_EQ(placer.FindPlaceIndex(eTag("gunner"), false, false), -1);
  EXPECT_EQ(placer.FindPlaceIndex(eTag("gunner_right"), false, false), 2);
  EXPECT_EQ(placer.FindPlaceIndex(eTag(""), true, false), ePlacer::kAny);
  std::vector<ePlaceTestEntity*> soldiers;
  // Fills all five places, so that the searches below which ask for a free place end with kNone.
  for (int i = 0; i < 5; ++i) {
    soldiers.push_back(Spawn("soldier"));
    EXPECT_TRUE(truck->GetPlacer().TakePlace(soldiers.back(), i));
  }
  EXPECT_EQ(placer.FindPlaceIndex(eTag(""), true, false), ePlacer::kNone);
  EXPECT_EQ(placer.FindPlaceIndex(eTag("gunner"), true, true), ePlacer::kNone);
  // This search goes by the entity's id, not by its pointer.
  EXPECT_EQ(placer.FindPlaceIndexOf(soldiers[3]->GetId()), 3);
  // Soldiers are workers, in the order they sat down.
  EXPECT_EQ(placer.GetWorkerPlaces(), (std::vector<int16_t>{0, 1, 2, 3, 4}));
}

TEST_F(Placer, TakingAPlaceLinksByItsBoneOrHidesInsideAndFreeingBringsTheOccupantBack) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* driver = Spawn("soldier");
  ePlaceTestEntity* loader = Spawn("soldier");
  ASSERT_TRUE(truck->GetPlacer().TakePlace(driver, Index(*truck, "driver")));
  EXPECT_EQ(driver->GetLinker().GetLinkKind(), Entity::eLinker::LinkCarried);
  // The truck stands at x 100 and the seat bone is 10 further on: 110.
  EXPECT_NEAR(driver->GetPosition().x, 110.0f, 1e-4f);
  EXPECT_EQ(driver->Count(ePlacer::EventPlaced), 1u);
  EXPECT_EQ(truck->Count(ePlacer::EventOccupancyChanged), 1u);

  // Moves the loader well away first. If he came back at his own old position he would be at 400,
  // so the 100 checked below can just be the truck's.
  const Vec3 away(400, 0, 0);
  loader->SetPlacement(&away, nullptr, eEntity::PlacePosition);
  ASSERT_TRUE(truck->GetPlacer().TakePlace(loader, Index(*truck, "cargo")));
  // The cargo place names no bone, so its occupant is linked inside and hidden rather than carried
  // on a bone.
  EXPECT_EQ(loader->GetLinker().GetLinkKind(), Entity::eLinker::LinkInside);
  EXPECT_TRUE(loader->HasState(eEntity::StateHidden));
  // FreePlace hands back the one who left, which lets the caller go on with him.
  EXPECT_EQ(truck->GetPlacer().FreePlace(Index(*truck, "cargo")), loader);
  EXPECT_FALSE(loader->HasState(eEntity::StateHidden));
  EXPECT_FALSE(loader->IsLinked());
  EXPECT_EQ(loader->GetPosition().x, 100.0f);
  // Both sides are told: the occupant that he was released, the holder that someone left.
  EXPECT_EQ(loader->Count(ePlacer::EventReleased), 1u);
  EXPECT_EQ(truck->Count(ePlacer::EventOccupantLeft), 1u);
  // An empty place frees nobody.
  EXPECT_EQ(truck->GetPlacer().FreePlace(Index(*truck, "cargo")), nullptr);
}

TEST_F(Placer, ACrewedHolderIsAbandonedOnceItsLastOccupantLeaves) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* crate = Spawn("crate");
  // A holder without a crew is never abandoned.
  EXPECT_FALSE(crate->GetPlacer().IsAbandoned());
  // With the crew key set, an empty truck counts as abandoned from the start and not just after
  // someone has left.
  EXPECT_TRUE(truck->GetPlacer().IsAbandoned());
  ePlaceTestEntity* driver = Spawn("soldier");
  ePlaceTestEntity* loader = Spawn("soldier");
  ASSERT_TRUE(truck->GetPlacer().TakePlace(driver, Index(*truck, "driver")));
  ASSERT_TRUE(truck->GetPlacer().TakePlace(loader, Index(*truck, "cargo")));
  EXPECT_FALSE(truck->GetPlacer().IsAbandoned());
  // Leaving the driver's seat is not enough: the check asks whether anyone at all is still aboard.
  truck->GetPlacer().FreePlace(Index(*truck, "driver"));
  EXPECT_FALSE(truck->GetPlacer().IsAbandoned()) << "the loader is still inside";
  truck->GetPlacer().FreePlace(Index(*truck, "cargo"));
  EXPECT_TRUE(truck->GetPlacer().IsAbandoned());
}

TEST_F(Placer, AnOccupiedPlaceIsRefusedWithAWarningAndNothingChanges) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* first = Spawn("soldier");
  // Placed away from the truck, so that a link made by mistake would show in the position.
  ePlaceTestEntity* second = Spawn("soldier", Vec3(300, 0, 0));
  ASSERT_TRUE(truck->GetPlacer().TakePlace(first, 0));
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(truck->GetPlacer().TakePlace(second, 0));
  EXPECT_EQ(warnings.Count("Linking soldier[0x3] failed: place \"driver\" (truck[0x1]) already used by soldier[0x2]"),
            1u)
      << testing::PrintToString(warnings.Lines());
  EXPECT_FALSE(second->IsLinked());
  EXPECT_EQ(second->GetPosition().x, 300.0f);
  EXPECT_EQ(truck->GetPlacer().GetPlaces()[0].occupant.Get(), first);
}

TEST_F(Placer, ANoCollectPlaceRefusesAndDropsItsReservation) {
  Describe("bunker", R"({Placer {Place "door" {NoCollect}}})");
  Describe();
  ePlaceTestEntity* bunker = Spawn("bunker");
  ePlaceTestEntity* soldier = Spawn("soldier");
  ePlacer& placer = bunker->GetPlacer();
  // Places are handed out as const, so the cast is needed to set up by hand a reservation that
  // other code would normally make.
  const_cast<ePlacer::ePlace&>(placer.GetPlaces()[0]).reservation = soldier;
  EXPECT_FALSE(placer.TakePlace(soldier, 0));
  // The reservation goes even though it was made for this very soldier; a refused attempt leaves
  // nothing behind.
  EXPECT_EQ(placer.GetPlaces()[0].reservation, nullptr);
  // A null occupant is refused and not dereferenced.
  EXPECT_FALSE(placer.TakePlace(nullptr, 0));
}

TEST_F(Placer, IndicesFromOutsideAreCheckedAndRefused) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* soldier = Spawn("soldier");
  ePlacer& placer = truck->GetPlacer();
  CoreTests::eWarnings warnings;
  // The truck has places 0 to 4, so 5 is the first index past the end. -1 and -2 lie below the
  // range, and 32767 is the largest value two signed bytes hold.
  for (const int32_t index : {-1, -2, 5, 32767}) {
    EXPECT_FALSE(placer.TakePlace(soldier, index));
    EXPECT_EQ(placer.FreePlace(index), nullptr);
    EXPECT_FALSE(placer.SwapOccupants(0, index));
    placer.RemoveOccupant(index);
    placer.Release(index);
  }
  // A plain question: a bad index gives false.
  EXPECT_FALSE(placer.IsDutyPlace(-1));
  EXPECT_FALSE(placer.IsDutyPlace(9));
  EXPECT_GE(warnings.Count("Invalid place index 5 in "), 5u);
  // The loop passes each index to five calls, TakePlace, FreePlace, SwapOccupants, RemoveOccupant
  // and Release, and each one warns.
  EXPECT_EQ(warnings.Count("Invalid place index 32767 in "), 5u);
  EXPECT_FALSE(soldier->IsLinked());

  // A command stream carries indices as two bytes.
  IO::eMemoryStream stream;
  // -2 has to keep its sign through the two bytes; two indices make the four bytes checked at the
  // end.
  ePlacer::WriteIndex(stream, -2);
  ePlacer::WriteIndex(stream, 4);
  stream.Seek(0);
  EXPECT_EQ(ePlacer::ReadIndex(stream), -2);
  EXPECT_EQ(ePlacer::ReadIndex(stream), 4);
  EXPECT_EQ(stream.GetLength(), 4);
}

TEST_F(Placer, ALostLinkBoneBreaksThePlaceAndThrowsItsOccupantOutButAFlexiblePlaceGetsABone) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* driver = Spawn("soldier");
  ePlaceTestEntity* rider = Spawn("soldier", Vec3(130, 40, 0));
  ASSERT_TRUE(truck->GetPlacer().TakePlace(driver, Index(*truck, "driver")));
  // The rider place names no bone. The placer adds one to the truck's skeleton, named after the
  // place with a fixed prefix.
  eBone* flexible = truck->GetSkeleton()->FindBone(eTag("_placer_flexible_rider"));
  ASSERT_NE(flexible, nullptr);
  ASSERT_TRUE(truck->GetPlacer().TakePlace(rider, Index(*truck, "rider")));
  // The rider stays where he stood.
  EXPECT_NEAR(rider->GetPosition().x, 130.0f, 1e-3f);
  EXPECT_NEAR(rider->GetPosition().y, 40.0f, 1e-3f);

  // The seat goes with the model: the place breaks.
  tRef<eBone> seat = truck->GetSkeleton()->FindBone(eTag("seat"))->Detach();
  // Events from seating the two soldiers are dropped, so the count below comes from Rebind.
  truck->events.clear();
  // Rebind looks for the link bones again. The seat is gone, so the driver's place is marked
  // broken and he is unlinked.
  truck->GetPlacer().Rebind();
  const ePlacer::ePlace& place = truck->GetPlacer().GetPlaces()[0];
  EXPECT_TRUE(place.Has(ePlacer::FlagBroken));
  EXPECT_FALSE(place.occupant);
  EXPECT_FALSE(driver->IsLinked());
  EXPECT_GE(truck->Count(ePlacer::EventOccupancyChanged), 1u);
  // Place 4 is the rider's. Its bone was not detached, so losing the seat does not touch it.
  EXPECT_FALSE(truck->GetPlacer().GetPlaces()[4].Has(ePlacer::FlagBroken));
  EXPECT_EQ(rider->GetLinker().GetParent(), truck);
  // A broken place stays broken even when the bone comes back.
  seat->AttachTo(truck->GetSkeleton());
  // The bone can be found by name again, but the broken mark is not lifted and the place gets no
  // link bone.
  truck->GetPlacer().Rebind();
  EXPECT_TRUE(truck->GetPlacer().GetPlaces()[0].Has(ePlacer::FlagBroken));
  EXPECT_EQ(truck->GetPlacer().GetPlaces()[0].linkBone, nullptr);
}

TEST_F(Placer, WhatAPlaceTurnsOffComesBackOnRelease) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* gunner = Spawn("soldier");
  std::vector<std::string> calls;
  // The handlers write each call into one list, so the order of the calls is checked together with
  // their values.
  Entity::CrewCalls().setTargetable.Bind(
      [&](eGameEntity*, bool on) { calls.push_back(on ? "targetable" : "untargetable"); });
  Entity::CrewCalls().setSensorMode.Bind(
      [&](eGameEntity*, int32_t mode) { calls.push_back("sensor" + std::to_string(mode)); });
  ASSERT_TRUE(truck->GetPlacer().TakePlace(gunner, Index(*truck, "gunner_left")));
  // The place carries {Sensor 1} and {Targetable} in its TurnOff block; the first gives the sensor
  // mode 1, the second makes the gunner no target.
  EXPECT_EQ(calls, (std::vector<std::string>{"untargetable", "sensor1"}));
  (void)truck->GetPlacer().FreePlace(Index(*truck, "gunner_left"));
  // The list holds the whole history: the release adds the two opposite calls, in the same order.
  EXPECT_EQ(calls, (std::vector<std::string>{"untargetable", "sensor1", "targetable", "sensor0"}));
}

TEST_F(Placer, SwappingOccupantsExchangesThem) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* a = Spawn("soldier");
  ePlaceTestEntity* b = Spawn("soldier");
  ASSERT_TRUE(truck->GetPlacer().TakePlace(a, 0));
  // Place 3 is the cargo, which hides its occupant. Swapping a seat with an inside place shows
  // that the hidden state moves too.
  ASSERT_TRUE(truck->GetPlacer().TakePlace(b, 3));
  EXPECT_TRUE(truck->GetPlacer().SwapOccupants(0, 3));
  EXPECT_EQ(truck->GetPlacer().GetPlaces()[0].occupant.Get(), b);
  EXPECT_EQ(truck->GetPlacer().GetPlaces()[3].occupant.Get(), a);
  // Now a is inside and hidden, while b is out on the driver's seat and visible.
  EXPECT_TRUE(a->HasState(eEntity::StateHidden));
  EXPECT_FALSE(b->HasState(eEntity::StateHidden));
}

// --- The data format ------------------------------------------------------------------------------

TEST_F(Placer, ADescriptionMayRemoveAnInheritedPlaceAndAStateKeepsTheDriverFromSpawning) {
  Describe("car", R"({Placer {Place "driver" {Entity "soldier"} {Attach 0}} {Place "x" {LinkBone "b"}} {Place "y"}})");
  // "car2" takes over the places of "car" through SkeletonSrc, names them again and then removes
  // two of them. Remove is accepted in its own braces and as a bare word.
  Describe("car2", R"({SkeletonSrc "car"} {Placer {Place "driver" {Entity "soldier"} {Attach 0}} {Place "x"} {Place "y"}
                      {Place "x" {Remove}} {Place "y" Remove}})");
  Describe();
  const size_t before = kept_.size();
  ePlaceTestEntity* car = Spawn("car2");
  ASSERT_EQ(car->GetPlacer().Size(), 1u);
  EXPECT_EQ(car->GetPlacer().GetPlaces()[0].name, eTag("driver"));
  // The driver came with the car; a second refresh keeps him.
  car->GetPlacer().Refresh();
  // Two more than before: the car and its driver. A refresh that did not see the seat as taken
  // would make a third.
  ASSERT_EQ(kept_.size(), before + 2);
  // The car is registered before its driver, so he is the last one the scene kept.
  EXPECT_EQ(car->GetPlacer().GetPlaces()[0].occupant.Get(), kept_.back().Get());

  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({place_test_actor {Placer {Place "driver" {Entity "soldier"} {Attach 0}}}})", "car3");
  // The state is laid over the description for this one copy; the prototype still asks for a
  // soldier.
  tRef<eGameEntity> unlinked = EntityTests::GameCopyOf(*prototype, R"({Placer {State "driver" {Unlinked}}})");
  unlinked->GetPlacer().Refresh();
  // The refresh spawns no soldier, because an unlinked place is left empty.
  EXPECT_EQ(kept_.size(), before + 2);
  EXPECT_FALSE(unlinked->GetPlacer().GetPlaces()[0].occupant);
}

TEST_F(Placer, SavingWritesTheStatesThatDifferFromTheDescription) {
  Describe("car", R"({Placer {Place "driver" {Entity "soldier"} {Attach 0}} {Place "rear"} {Place "spare"}})");
  Describe();
  scene_.saveOptions = 0x13F;
  ePlaceTestEntity* car = Spawn("car");
  car->GetPlacer().Refresh();
  const eEntity& prototype = *Entity::Raw::GetPrototype("car");
  // The driver is in his seat; nothing to say.
  EXPECT_EQ(EntityTests::WrittenGame(*car, prototype).find("Placer"), std::string::npos);

  // He left: reloading must not make a new one.
  tRef<eGameEntity> driver(car->GetPlacer().FreePlace(0));
  // Set by hand to get a second kind of difference; "spare" is left untouched to show that it
  // stays out of the text.
  const_cast<ePlacer::ePlace&>(car->GetPlacer().GetPlaces()[1]).Set(ePlacer::FlagDisabled, true);
  const std::string written = EntityTests::WrittenGame(*car, prototype);
  EXPECT_NE(written.find("{Placer {State \"driver\" {Unlinked}}"), std::string::npos) << written;
  EXPECT_NE(written.find("{State \"rear\" {Disable}}"), std::string::npos) << written;
  EXPECT_EQ(written.find("spare"), std::string::npos) << written;

  // Read back into a copy: the states come back and nobody is spawned.
  const size_t before = kept_.size();
  tRef<eGameEntity> copy =
      EntityTests::GameCopyOf(*const_cast<eGameEntity*>(static_cast<const eGameEntity*>(&prototype)), written);
  // This is the step that would spawn a driver if the Unlinked state had been lost in the text.
  copy->GetPlacer().Refresh();
  EXPECT_EQ(kept_.size(), before);
  EXPECT_TRUE(copy->GetPlacer().GetPlaces()[0].Has(ePlacer::FlagUnlinked));
  EXPECT_TRUE(copy->GetPlacer().GetPlaces()[1].Has(ePlacer::FlagDisabled));
  // Saving the copy gives the same text again, so a saved game does not drift when it is loaded
  // and saved repeatedly.
  EXPECT_EQ(EntityTests::WrittenGame(*copy, prototype), written);
}

TEST_F(Placer, ReadsEveryPlaceKey) {
  // Stands in for the owner of the cover types: "trench" has number 7, and other names give 0.
  Entity::CoverCalls().findCoverType.Bind([](const std::string& name) { return name == "trench" ? 7 : 0; });
  // Mixes the three ways to write a switch: the bare key and the key with 1 turn it on, with 0 it
  // stays off.
  tRef<eGameEntity> gun = EntityTests::ParseGameEntity(R"({place_test_entity {Placer {Crew}
      {Place "gunner" {LinkBone "Seat"} {HandleBone "h"} {Group "g"} {Visor "v"} {Pose "sit"}
        {TurnOff {Sensor} {Shadow 1} {Visible 0} {Targetable 1}} {Attach 1 trench} {Obstacle External}
        {UseVision} {OpenForCrush 1} {NoCollect 0} {Stealth} {Flexible 1 "hb"} {NoCollectWhenSpawn}}}})");
  const ePlacer& placer = gun->GetPlacer();
  EXPECT_TRUE(placer.IsCrewManaged());
  ASSERT_EQ(placer.Size(), 1u);
  const ePlacer::ePlace& place = placer.GetPlaces()[0];
  EXPECT_EQ(place.linkBoneName, eTag("seat"));
  // HandleBone "h" comes first and is then replaced by the bone that Flexible names, so the later
  // key wins.
  EXPECT_EQ(place.handleBoneName, eTag("hb"));
  EXPECT_EQ(place.group, eTag("g"));
  EXPECT_EQ(place.visor, eTag("v"));
  EXPECT_EQ(place.pose, eTag("sit"));
  EXPECT_EQ(place.coverType, 7);
  EXPECT_EQ(place.GetObstacleMode(), ePlacer::ObstacleExternal);
  // The whole value is compared, so a flag too many fails as well. NoCollect and Visible are given
  // as 0 and are missing from the sum. The obstacle mode shares the same field: External is 3,
  // shifted up by ObstacleShift.
  EXPECT_EQ(place.flags, ePlacer::FlagNoSensor | ePlacer::FlagNoShadow | ePlacer::FlagNotTargetable |
                             ePlacer::FlagAttach | ePlacer::FlagUseVision | ePlacer::FlagOpenForCrush |
                             ePlacer::FlagStealth | ePlacer::FlagFlexible | ePlacer::FlagNoCollectWhenSpawn |
                             (3u << ePlacer::ObstacleShift));
}

TEST_F(Placer, BadPlacerBlocksAreReported) {
  struct eCase {
    const char* block;
    const char* message;
  };
  // Several of these words are known elsewhere: Crew belongs to the placer and not to a place,
  // Group to a place and not to TurnOff or State, and Sensor to TurnOff and not to Obstacle. The
  // reader has to check each word against the block it stands in.
  const eCase cases[] = {
      {R"({Place "a" Crew})", "unexpected token"},
      {R"({Place "a" {Crew 1}})", "unexpected token"},
      {R"({Place "a" {TurnOff {Group "x"}}})", "unexpected token"},
      {R"({Place "a" {Obstacle Sensor}})", "unexpected token"},
      {R"({Place "a" {Attach 1 nowhere}})", "Invalid cover type"},
      {R"({Place "a"} {State "a" {Group "x"}})", "unexpected token"},
      {R"({Worker})", "unexpected token"},
  };
  for (const eCase& c : cases) {
    const std::string message = CoreTests::FatalMessage(
        [&] { (void)EntityTests::ParseGameEntity(std::string("{place_test_entity {Placer ") + c.block + "}}"); });
    // Looks for the text inside the message, which may carry more around it.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.block << ": " << message;
  }
  CoreTests::eWarnings warnings;
  tRef<eGameEntity> entity = EntityTests::ParseGameEntity(
      R"({place_test_entity {Placer {Place "a"} {State "ghost" {Broken} {Whatever 1 2}} {State "a" {Broken}}}})");
  // A state for an unknown place is just a warning. Its block is skipped with the unknown key in
  // it, and reading goes on, so the state of "a" after it still counts.
  EXPECT_EQ(warnings.Count("Undeclared place \"ghost\""), 1u);
  EXPECT_TRUE(entity->GetPlacer().GetPlaces()[0].Has(ePlacer::FlagBroken));
}

TEST_F(Placer, APlaceWhoseEntityIsNoGameEntityIsLeftUnlinked) {
  // A plain entity with a skeleton but of a class that has no placer; "nothing", the other name
  // used below, is not described at all.
  Write("entity/rock.def", R"({entity {Skeleton {Bone "r"}}})");
  Describe("cart", R"({Placer {Place "load" {Entity "rock"}} {Place "seat" {Entity "nothing"}}})");
  Describe();
  CoreTests::eWarnings warnings;
  const size_t before = kept_.size();
  ePlaceTestEntity* cart = Spawn("cart");
  cart->GetPlacer().Refresh();
  EXPECT_EQ(kept_.size(), before + 1);  // the cart alone
  // One warning each although the cart is spawned and then refreshed: the place is marked
  // unlinked, so it is not tried again.
  EXPECT_EQ(warnings.Count("Cannot link not game_entity object rock in cart{0x"), 1u);
  EXPECT_EQ(warnings.Count("Cannot link not game_entity object nothing in cart{0x"), 1u);
  EXPECT_TRUE(cart->GetPlacer().GetPlaces()[0].Has(ePlacer::FlagUnlinked));
  EXPECT_TRUE(cart->GetPlacer().GetPlaces()[1].Has(ePlacer::FlagUnlinked));
}

TEST_F(Placer, LinkCommandNeedsTwoSelectedGameEntities) {
  ePlaceTestEntity* truck = Truck();
  ePlaceTestEntity* soldier = Spawn("soldier");
  std::vector<eEntity*> selection{soldier};
  // The handler refers to the local vector, so the entity added later is seen without binding
  // again.
  Entity::SelectionCalls().getEditorSelection.Bind([&] { return selection; });
  ActiveTemplate::eContext context;
  {
    // The inner block limits the listening to the first command, which has one entity selected.
    CoreTests::eConsoleLines errors({"con_errors"});
    ActiveTemplate::Execute(context, "g_link");
    EXPECT_EQ(errors.Count("Selection must include 2 entities"), 1u);
  }
  // The soldier is first in the selection and the truck second; the truck ends up as the holder.
  selection.push_back(truck);
  ActiveTemplate::Execute(context, "g_link");
  // The command names no place, and the soldier gets place 0.
  EXPECT_EQ(truck->GetPlacer().GetPlaces()[0].occupant.Get(), soldier);
}

TEST_F(Placer, CloningAVehicleWithThreeCrewMakesFourEntitiesInTheSamePlaces) {
  Describe("car", R"({Skeleton {Bone "s1"} {Bone "s2" {Position 0 5 0}}}
                     {Placer {Place "driver" {LinkBone "s1"} {Entity "soldier"} {Attach 0}}
                             {Place "gunner" {LinkBone "s2"} {Entity "soldier"} {Attach 0}}
                             {Place "back" {Entity "soldier"}} {Place "spare"}})");
  Describe();
  ePlaceTestEntity* car = Spawn("car");
  // Spawning alone has filled the places that name an entity: the car and three soldiers. "spare"
  // names none and stays empty.
  ASSERT_EQ(kept_.size(), 4u);
  std::vector<eEntity*> crew;
  // Kept to show afterwards that the clone has soldiers of its own and that the original lost
  // none.
  for (size_t i = 0; i < 3; ++i) crew.push_back(car->GetPlacer().GetPlaces()[i].occupant.Get());
  CoreTests::eWarnings warnings;
  const tRef<eGameEntity> copy = Entity::Clone(*car, Vec3(500, 0, 0));
  ASSERT_TRUE(copy);
  // Four more. If the copy's places also spawned their own soldiers beside the cloned ones, there
  // would be more than eight.
  EXPECT_EQ(kept_.size(), 8u);
  EXPECT_TRUE(warnings.Lines().empty()) << testing::PrintToString(warnings.Lines());
  for (size_t i = 0; i < 3; ++i) {
    eGameEntity* cloned = copy->GetPlacer().GetPlaces()[i].GetOccupant();
    ASSERT_NE(cloned, nullptr) << i;
    // Another soldier than the original's, though made from the same description.
    EXPECT_NE(cloned, crew[i]);
    EXPECT_EQ(cloned->GetDescName(), "soldier");
    // A place that names its entity attaches it unless it says otherwise;
    // the occupant hears which.
    const int32_t heard = i == 2 ? ePlacer::EventAttached : ePlacer::EventPlaced;
    // Places 0 and 1 say {Attach 0}, so their soldiers hear EventPlaced. Place 2 has no Attach key
    // and its soldier hears EventAttached.
    EXPECT_EQ(static_cast<ePlaceTestEntity*>(cloned)->Count(heard), 1u) << i;
    // The link must lead to the new car; a copied link could still point at the old one.
    EXPECT_EQ(cloned->GetLinker().GetParent(), copy.Get());
    EXPECT_FALSE(copy->GetPlacer().GetPlaces()[i].Has(ePlacer::FlagUnlinked));
    EXPECT_FALSE(car->GetPlacer().GetPlaces()[i].Has(ePlacer::FlagUnlinked));
    EXPECT_EQ(car->GetPlacer().GetPlaces()[i].occupant.Get(), crew[i]);
  }
  EXPECT_FALSE(copy->GetPlacer().GetPlaces()[3].occupant);
  // The gunner's bone is 5 along y and the copy stands at y 0, so he is placed by the copy's own
  // bone.
  EXPECT_NEAR(copy->GetPlacer().GetPlaces()[1].occupant->GetPosition().y, 5.0f, 1e-3f);
}

// --- Crews ------------------------------------------------------------------------------------------

class Crews : public Placer {
 protected:
  // Soldiers in the cargo and rider places of a truck whose crew places
  // are the driver and the two gunners.
  void SetUp() override {
    Placer::SetUp();
    truck_ = Truck();
    // The order fixes who is who in the tests: soldiers_[0] starts in the cargo place,
    // soldiers_[1] in the driver's seat.
    for (const char* place : {"cargo", "driver"}) {
      soldiers_.push_back(Spawn("soldier"));
      ASSERT_TRUE(truck_->GetPlacer().TakePlace(soldiers_.back(), Index(*truck_, place)));
    }
  }
  // Builds a request from place names alone. Its priority is given later, when it is registered.
  static ePlacer::eCrewRequest Request(std::vector<const char*> names) {
    ePlacer::eCrewRequest request;
    for (const char* name : names) request.places.emplace_back(name);
    return request;
  }
  // Has the name of the base fixture. Placer::SetUp() above still means the class, because
  // functions are ignored in the lookup of a name before "::".
  ePlacer& Placer() { return truck_->GetPlacer(); }
  // The name must be one of the truck's places: an unknown one gives -1, which the cast turns into
  // a huge index. Null means that the place is empty.
  eEntity* At(const char* name) {
    return Placer().GetPlaces()[static_cast<size_t>(Index(*truck_, name))].occupant.Get();
  }

  ePlaceTestEntity* truck_ = nullptr;
  std::vector<ePlaceTestEntity*> soldiers_;
};

TEST_F(Crews, ARequestWithADisabledPlaceIsNeverSatisfiedAndClaimsNothing) {
  auto request = Request({"gunner_left", "gunner_right"});
  (void)Placer().RegisterCrew(request, 3);
  // Place 2 is gunner_right, one of the two the request needs.
  const_cast<ePlacer::ePlace&>(Placer().GetPlaces()[2]).Set(ePlacer::FlagDisabled, true);
  EXPECT_FALSE(Placer().CanCompleteCrew(request));
  EXPECT_FALSE(Placer().SetCrewRequest(request, false));
  // A request is met as a whole or not at all: the claims of a failed attempt must be gone, or its
  // places would stay blocked for others.
  for (const ePlacer::ePlace& place : Placer().GetPlaces()) EXPECT_FALSE(place.Has(ePlacer::FlagClaimed));
  // The cargo soldier could have manned gunner_left, yet he is not moved for half a crew.
  EXPECT_EQ(At("cargo"), soldiers_[0]);
  EXPECT_EQ(At("gunner_left"), nullptr);
}

TEST_F(Crews, ASatisfiedFirmRequestProtectsItsPlacesAndASmallerPriorityTakesCrew) {
  auto gunner = Request({"gunner_left"});
  auto charger = Request({"gunner_right"});
  // The second number is the priority, and the smaller value is the stronger one.
  EXPECT_EQ(Placer().RegisterCrew(gunner, 3), 1);
  EXPECT_EQ(Placer().RegisterCrew(charger, 2), 2);
  // gunner_left is place 1; a registered request names it, which makes it a duty place.
  EXPECT_TRUE(Placer().IsDutyPlace(1));
  // The cargo soldier mans the gun.
  EXPECT_TRUE(Placer().SetCrewRequest(gunner, false));
  EXPECT_EQ(At("gunner_left"), soldiers_[0]);
  EXPECT_TRUE(Placer().IsPlaceNeededByActiveCrew(1));
  EXPECT_TRUE(Placer().IsCrewComplete(gunner.places));
  // The driver sits in a duty place of no request: the charger takes him.
  // The firm gunner is protected from the charger's request.
  EXPECT_TRUE(Placer().SetCrewRequest(charger, true));
  // He gave up the driver's seat for this, which leaves that seat empty for the request made
  // further down.
  EXPECT_EQ(At("gunner_right"), soldiers_[1]);
  EXPECT_EQ(At("gunner_left"), soldiers_[0]);

  // Made passive, the gunner's place is open to a smaller priority value;
  // the firm charger keeps its man. A request of priority 1 takes the
  // gunner.
  EXPECT_TRUE(Placer().SetCrewRequest(gunner, true));
  auto driver = Request({"driver"});
  (void)Placer().RegisterCrew(driver, 1);
  // Priority 1 against the gunner's 3: the now passive gunner gives up his man. With both soldiers
  // in use there is nobody left for the gun.
  EXPECT_TRUE(Placer().SetCrewRequest(driver, false));
  EXPECT_EQ(At("driver"), soldiers_[0]);
  EXPECT_EQ(At("gunner_right"), soldiers_[1]);
  EXPECT_EQ(At("gunner_left"), nullptr);
  // A passive charger still protects its man from a larger priority value:
  // the gunner (3) stays unmanned.
  EXPECT_TRUE(Placer().SetCrewRequest(charger, true));
  EXPECT_EQ(At("gunner_left"), nullptr);
  // Entry 0 is the gunner's request, the first registered. It stays in the list unsatisfied
  // instead of being dropped.
  EXPECT_FALSE(Placer().GetCrewRequests()[0].satisfied);
  EXPECT_EQ(Placer().GetCrewRequests().size(), 3u);
  Placer().RemoveCrewRequest(driver);
  EXPECT_EQ(Placer().GetCrewRequests().size(), 2u);
}

TEST_F(Crews, ClearingOutsidePlacesMovesOneOccupantInside) {
  (void)Placer().FreePlace(Index(*truck_, "cargo"));
  // Moves the soldier from the cargo place to a gun, so that both soldiers sit outside and the one
  // inside place is free.
  ASSERT_TRUE(Placer().TakePlace(soldiers_[0], Index(*truck_, "gunner_left")));
  const std::vector<eTag> names{eTag("driver"), eTag("gunner_left")};
  EXPECT_FALSE(Placer().AreOutsidePlacesFree(names));
  // Returns whether someone was moved. Names are tried in the given order, so the driver gets the
  // inside place and the gunner stays where he is.
  EXPECT_TRUE(Placer().ClearOutsidePlaces(names));
  EXPECT_EQ(At("cargo"), soldiers_[1]);
  EXPECT_EQ(At("driver"), nullptr);
  EXPECT_EQ(At("gunner_left"), soldiers_[0]);
  // The inside place is taken now: nothing more moves.
  EXPECT_FALSE(Placer().ClearOutsidePlaces(names));
}

TEST_F(Crews, WithoutTheCrewFlagEverythingIsComplete) {
  Describe("cart", R"({Placer {Place "a"}})");
  Describe();
  // The cart has no Crew key and nobody sits in it, so a real check of place "a" would say that it
  // is not manned.
  ePlacer& placer = Spawn("cart")->GetPlacer();
  auto request = Request({"a"});
  EXPECT_TRUE(placer.IsCrewComplete(request.places));
  EXPECT_TRUE(placer.SetCrewRequest(request, false));
  EXPECT_TRUE(placer.CanCompleteCrew(request));
  // The request was answered with true but not recorded, so no crew state builds up in such a
  // holder.
  EXPECT_TRUE(placer.GetCrewRequests().empty());
}

}  // namespace
