/*
 * Exercises the mission zones: circles and polygons that are read from text, turned into a ground
 * area and asked which units they hold. The tests load zones into the shared collection and reach
 * them by name, then change radius, points or position directly, so the area has to follow without
 * being told. The list of units inside is renewed by Update() on a timed schedule, which the tests
 * drive by setting the game clock. Saving differs during play, when the list and its next refresh
 * are written too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/format.h"
#include "core/game_time.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/game_entity/linker.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/zones.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_actor_fixture.h"
#include "scene/files/load_progress.h"
#include "scene/play_flag.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eRemapableId;
using Helper::eZone;
using Helper::eZones;

class Zones : public MissionTests::eMissionWorld {
 protected:
  // Reads a helper block's content (one or more "zone" blocks).
  static void Load(const std::string& text) { MissionTests::LoadHelperBlock(text); }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { eZones::Instance().Save(writer); });
  }
  // The name must already be loaded: a missing one is reported, but the test goes on to use the
  // pointer.
  static eZone& Zone(const char* name) {
    eZone* zone = eZones::Instance().Find(eRemapableId(name));
    EXPECT_NE(zone, nullptr) << name;
    return *zone;
  }
};

TEST_F(Zones, CirclesAndPolygonsRoundTripInNameOrder) {
  Load(R"({zone "poly" {Name "Bridge"} {position 10 20 5} {Point 0 0} {Point 0 100} {Point 100 100}}
          {zone "circle" {position 1 2.5 3} {Radius 50} {Name "ambush"}}
          {zone "circle" {Name "camp"} {position -4 0 0}})");
  // The camp gave no radius and is written with 150. Names come out in lower case and decide the
  // order, so the polygon "bridge" stands between the circles "ambush" and "camp".
  const std::string saved = Saved();
  EXPECT_EQ(saved,
            "\r\n{zone \"circle\" {position 1 2.5 3}{Name \"ambush\"}{Radius 50}}\r\n"
            "{zone \"poly\" {position 10 20 5}{Name \"bridge\"}{Point 0 0}{Point 0 100}{Point 100 100}}\r\n"
            "{zone \"circle\" {position -4 0 0}{Name \"camp\"}{Radius 150}}\r\n");

  // The old zones have to go first, otherwise the reloaded ones would find their names taken and
  // be stored under generated ones.
  eZones::Instance().Clear();
  Load(saved);
  // One step of the saving progress per zone.
  Scene::LoadProgress::BeginSave();
  EXPECT_EQ(Saved(), saved);
  EXPECT_EQ(Scene::LoadProgress::GetRecord().done, 3.0f);
  Scene::LoadProgress::End();
  EXPECT_EQ(Zone("Bridge").GetKind(), eZone::KindPolygon);
}

TEST_F(Zones, KindNamesAreComparedExactly) {
  for (const char* kind : {"Circle", "POLY", "polygon", ""}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { Load(std::string("{zone \"") + kind + "\" {Name \"z\"}}"); }),
              "Unknown zone type")
        << kind;
  }
  // The kind is refused before a zone is stored, so a failed load leaves nothing behind.
  EXPECT_TRUE(eZones::Instance().GetZones().empty());
}

TEST_F(Zones, AZoneWithoutAFreeNameIsKeptUnderAGeneratedOne) {
  const CoreTests::eFreshLog log;
  Load(R"({zone "circle" {Name "zone1"}} {zone "circle" {Name "Zone1"} {Radius 7}} {zone "circle" {Radius 8}})");
  std::vector<std::string> names;
  for (const auto& [name, zone] : eZones::Instance().GetZones()) names.push_back(name.GetText());
  // "Zone1" equals "zone1" once case is ignored, so the second zone becomes "zone2", and the
  // third, which gave no name, "zone3". The radii 7 and 8 below prove which zone got which name.
  EXPECT_EQ(names, (std::vector<std::string>{"zone1", "zone2", "zone3"}));
  EXPECT_EQ(static_cast<Helper::eZoneCircle&>(Zone("zone2")).radius, 7.0f);
  EXPECT_EQ(static_cast<Helper::eZoneCircle&>(Zone("zone3")).radius, 8.0f);
  const std::string content = log.Content();
  EXPECT_NE(content.find("Zone name \"zone1\" taken or missing, stored as \"zone2\""), std::string::npos) << content;
  EXPECT_NE(content.find("Zone name \"\" taken or missing, stored as \"zone3\""), std::string::npos) << content;

  // Renaming onto a taken name changes nothing; onto a free one moves it.
  eZone& second = Zone("zone2");
  EXPECT_FALSE(second.Rename(eRemapableId("zone1")));
  // A zone's own name does not count as taken by another, so renaming to it succeeds and changes
  // nothing.
  EXPECT_TRUE(second.Rename(eRemapableId("zone2")));
  EXPECT_TRUE(second.Rename(eRemapableId("Gate")));
  EXPECT_EQ(eZones::Instance().Find(eRemapableId("gate")), &second);
  EXPECT_EQ(eZones::Instance().Find(eRemapableId("zone2")), nullptr);
}

// An independent reference: the point lies in the axis square [lo, hi]^2.
bool InSquare(float x, float y, float lo, float hi) { return x >= lo && x <= hi && y >= lo && y <= hi; }

TEST_F(Zones, ConvexPolygonsOfEitherWindingCoverTheSameGroundAndConcaveOnesARadiusOfOne) {
  const CoreTests::eFreshLog log;
  Load(R"({zone "poly" {Name "cw"} {position 100 100 0} {Point 0 0} {Point 0 50} {Point 50 50} {Point 50 0}}
          {zone "poly" {Name "ccw"} {position 100 100 0} {Point 0 0} {Point 50 0} {Point 50 50} {Point 0 50}}
          {zone "poly" {Name "dent"} {position 100 100 0} {Point 0 0} {Point 50 0} {Point 25 10} {Point 50 50} {Point 0 50}}
          {zone "poly" {Name "star"} {position 0 0 0} {Point 0 100} {Point 59 -81} {Point -95 31} {Point 95 31} {Point -59 -81}}
          {zone "poly" {Name "line"} {position 0 0 0} {Point 0 0} {Point 10 10}})");
  // "dent" has a corner pulled inwards. "star" is harder to tell: its turns all go the same way,
  // but its edges cross, so comparing the direction of the turns alone would pass it as convex.
  EXPECT_NE(log.Content().find("Zone \"dent\" is not convex"), std::string::npos);
  EXPECT_NE(log.Content().find("Zone \"star\" is not convex"), std::string::npos);
  EXPECT_EQ(log.Content().find("Zone \"cw\" is not convex"), std::string::npos);
  // Two points enclose nothing, yet they count as convex and do not fall back to the small circle.
  EXPECT_TRUE(static_cast<Helper::eZonePolygonal&>(Zone("line")).IsConvex());

  // Points on a grid that steps onto the corners and edges, and beyond.
  for (float x = 90.0f; x <= 160.0f; x += 2.5f) {
    // Steps of 2.5 are exact in floating point, so the grid meets 100 and 150 precisely and tests
    // that corners and edges belong to the area.
    for (float y = 90.0f; y <= 160.0f; y += 2.5f) {
      const Vec3 p(x, y, 0.0f);
      const bool inside = InSquare(x, y, 100.0f, 150.0f);
      EXPECT_EQ(Zone("cw").GetArea().Contains(p), inside) << x << " " << y;
      EXPECT_EQ(Zone("ccw").GetArea().Contains(p), inside) << x << " " << y;
      // A shape that is not convex is replaced by a circle of radius 1 around the zone's position.
      // On this grid only the point (100 100) lies within it.
      EXPECT_EQ(Zone("dent").GetArea().Contains(p), std::hypot(x - 100.0f, y - 100.0f) <= 1.0f) << x << " " << y;
    }
  }
  // The file keeps the designer's order.
  EXPECT_NE(Saved().find("{Name \"cw\"}{Point 0 0}{Point 0 50}{Point 50 50}{Point 50 0}"), std::string::npos);
}

TEST_F(Zones, TheEditorInsertsAPointBesideItsNearestTowardsTheNearerNeighbour) {
  Load(R"({zone "poly" {Name "p"} {position 100 100 0} {Point 0 0} {Point 0 100} {Point 100 100} {Point 100 0}})");
  auto& polygon = static_cast<Helper::eZonePolygonal&>(Zone("p"));
  // Points are stored relative to the zone's position. In the first case (105 130) becomes (5 30),
  // about 30 from (0 0). Of its neighbours, (0 100) is about 70 away and (100 0) about 100, so the
  // new point goes between (0 0) and (0 100), at index 1.
  const struct {
    Vec3 at;
    int index;
    Vec2 stored;
  } cases[] = {
      {Vec3(105.0f, 130.0f, 0.0f), 1, Vec2(5.0f, 30.0f)},     // nearest (0 0), its successor nearer: after it
      {Vec3(130.0f, 95.0f, 0.0f), 0, Vec2(30.0f, -5.0f)},     // its predecessor (100 0) nearer: before it
      {Vec3(200.0f, 200.0f, 0.0f), 3, Vec2(100.0f, 100.0f)},  // on (100 100): after it, both neighbours as near
  };
  const std::vector<Vec2> square = polygon.points;
  for (const auto& c : cases) {
    // InsertPoint() changes the polygon, so each case starts again from the plain square.
    polygon.points = square;
    EXPECT_EQ(polygon.InsertPoint(c.at), c.index);
    std::vector<Vec2> expected = square;
    expected.insert(expected.begin() + c.index, c.stored);
    ASSERT_EQ(polygon.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(polygon.points[i].x, expected[i].x) << i;
      EXPECT_EQ(polygon.points[i].y, expected[i].y) << i;
    }
  }
}

TEST_F(Zones, AUnitCountsWhereItsHoldersGroundCircleIsAndOnlyWhileLinkedWhenInactive) {
  Load(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 160}})");
  eZone& field = Zone("field");
  // Touching counts as inside: the limit is the zone's 160 plus the truck's own 10, so 170 is in
  // and 171 is out.
  eGameEntity* truck = Thing(170.0f, 0.0f);  // 170 - 10 = 160: touching
  eGameEntity* farTruck = Thing(171.0f, 0.0f);
  ASSERT_EQ(truck->GetRadius(), 10.0f);
  eGameEntity* passenger = Thing(900.0f, 900.0f);
  eGameEntity* walker = Thing(0.0f, 0.0f);
  EXPECT_TRUE(field.Contains(truck));
  EXPECT_FALSE(field.Contains(farTruck));
  EXPECT_FALSE(field.Contains(passenger));
  EXPECT_TRUE(field.Contains(walker));

  // Once inactive and linked inside another entity, the passenger is judged by its holder's
  // circle. It still stands at (900 900), so only the truck can bring it into the zone.
  passenger->SetInactive(true);
  passenger->CreateLinker().SetLink(truck, Entity::eLinker::LinkInside);
  EXPECT_TRUE(field.Contains(passenger)) << "inside the truck, which touches";
  // Linked to the other truck, the same passenger is out again, as that truck is one unit too far.
  passenger->GetLinker().SetLink(farTruck, Entity::eLinker::LinkInside);
  EXPECT_FALSE(field.Contains(passenger));

  // The walker stands at the very centre, so position cannot be the reason it is refused.
  walker->SetInactive(true);
  EXPECT_FALSE(field.Contains(walker)) << "inactive and not linked: never inside";
}

TEST_F(Zones, TheAreaFollowsTheZoneWhenItIsMovedOrReshaped) {
  Load(R"({zone "circle" {Name "c"} {position 0 0 0} {Radius 100}}
          {zone "poly" {Name "p"} {position 0 0 0} {Point 0 0} {Point 50 0} {Point 50 50} {Point 0 50}})");
  auto& circle = static_cast<Helper::eZoneCircle&>(Zone("c"));
  auto& polygon = static_cast<Helper::eZonePolygonal&>(Zone("p"));
  const Vec3 near(150.0f, 0.0f, 0.0f);
  const Vec3 far(1000.0f, 1000.0f, 0.0f);
  const Vec3 beyondSquare(75.0f, 25.0f, 0.0f);
  EXPECT_FALSE(circle.GetArea().Contains(near));
  EXPECT_TRUE(polygon.GetArea().Contains(Vec3(25.0f, 25.0f, 0.0f)));
  EXPECT_FALSE(polygon.GetArea().Contains(beyondSquare));

  // The fields are written directly, with no call that announces a change, so GetArea() itself has
  // to notice that its last result is out of date.
  circle.radius = 200.0f;
  EXPECT_TRUE(circle.GetArea().Contains(near)) << "a wider radius";
  circle.SetPositionRaw(Vec3(1000.0f, 900.0f, 0.0f));
  EXPECT_FALSE(circle.GetArea().Contains(near)) << "moved away";
  // The centre is now (1000 900), so the point at (1000 1000) is 100 away and within the radius of
  // 200.
  EXPECT_TRUE(circle.GetArea().Contains(far));

  // Moves the right edge from x = 50 to x = 100, which takes in the point at (75 25).
  polygon.points[1] = Vec2(100.0f, 0.0f);
  polygon.points[2] = Vec2(100.0f, 50.0f);
  EXPECT_TRUE(polygon.GetArea().Contains(beyondSquare)) << "points dragged outwards";
  // The new point is equally far from (100 0) and (100 50). Whichever is taken as nearest, the
  // other is its nearer neighbour, so the point lands between them at index 2.
  EXPECT_EQ(polygon.InsertPoint(Vec3(120.0f, 25.0f, 0.0f)), 2);
  EXPECT_TRUE(polygon.GetArea().Contains(Vec3(110.0f, 25.0f, 0.0f))) << "a point inserted";
  polygon.SetPositionRaw(Vec3(1000.0f, 1000.0f, 0.0f));
  EXPECT_FALSE(polygon.GetArea().Contains(beyondSquare));
  // (1075 1025) is (75 25) seen from the new position, the same spot that was inside before the
  // move.
  EXPECT_TRUE(polygon.GetArea().Contains(Vec3(1075.0f, 1025.0f, 0.0f)));

  // Standing still, the same area is handed out again.
  const eBoundingArea* kept = &polygon.GetArea();
  // Compared by address, so an equal area built afresh would not pass.
  EXPECT_EQ(&polygon.GetArea(), kept);
}

TEST_F(Zones, TheInsideListHoldsActorsAndIsRefreshedEvery250MsFromARandomPhase) {
  Load(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  eZone& field = Zone("field");
  // The unit with id 3 is made before the one with id 1, so the order of the list below can only
  // come from the ids and not from creation.
  MissionTests::eActorEntity* near = Unit(3, 50.0f, 0.0f);
  MissionTests::eActorEntity* later = Unit(1, 500.0f, 0.0f);
  Thing(0.0f, 0.0f);  // not an actor: never listed

  random_.SetSeed(12345);
  eRandom reference;
  reference.SetSeed(12345);
  // Repeats the zone's own sum: a draw below 16777216 is scaled to a whole number from 0 to 249. A
  // draw of 8388608, for example, gives a phase of 125.
  const auto phase = static_cast<int32_t>(static_cast<double>(reference.Next()) / 16777216.0 * 250.0);

  Core::GetQuantControl().SetTime(1000);
  field.Update();  // the first update runs at once and draws the phase
  EXPECT_EQ(random_.GetCount(), 1u);
  ASSERT_EQ(field.GetInside().size(), 1u);
  EXPECT_EQ(field.GetInside()[0].Get(), near);

  Mat34 world = Mat34::Identity;
  world.T = Vec3(20.0f, 0.0f, 0.0f);
  later->MoveOwner(world);
  // The first refresh after the initial one comes after the phase and not after a full period. One
  // millisecond earlier the unit that has just walked in is still missing.
  Core::GetQuantControl().SetTime(1000 + phase - 1);
  field.Update();
  EXPECT_EQ(field.GetInside().size(), 1u) << "not due yet";
  Core::GetQuantControl().SetTime(1000 + phase);
  field.Update();
  ASSERT_EQ(field.GetInside().size(), 2u);
  EXPECT_EQ(field.GetInside()[0].Get(), later) << "in the order of actor identifiers";
  EXPECT_EQ(field.GetInside()[1].Get(), near);
  // The next refresh is 250 after the last. The unit leaves at 249 and stays listed until the full
  // period is over, so the list may lag behind the units' real places.
  Core::GetQuantControl().SetTime(1000 + phase + 249);
  near->MoveOwner(Mat34::Identity);
  world.T = Vec3(900.0f, 0.0f, 0.0f);
  near->MoveOwner(world);
  field.Update();
  EXPECT_EQ(field.GetInside().size(), 2u);
  Core::GetQuantControl().SetTime(1000 + phase + 250);
  field.Update();
  ASSERT_EQ(field.GetInside().size(), 1u);
  EXPECT_EQ(random_.GetCount(), 1u) << "only the first update draws";

  // A unit that goes between updates leaves a null link behind.
  Scene::RegisterEntity(later, false);
  // Dropping the fixture's reference lets the entity go, so its pointer must not be followed
  // afterwards. The entry stays in the list and turns null, which is why readers have to check
  // each one.
  std::erase_if(entities_, [later](const tRef<eGameEntity>& entity) { return entity.Get() == later; });
  ASSERT_EQ(field.GetInside().size(), 1u);
  EXPECT_EQ(field.GetInside()[0].Get(), nullptr);
}

TEST_F(Zones, TheInsideListIsEveryActorThatContainsAcceptsOnRandomGround) {
  // Units crowd the outlines, where leaving one out before the exact test
  // could go wrong.
  Load(R"({zone "circle" {Name "round"} {position 100 -50 0} {Radius 300}}
          {zone "poly" {Name "square"} {position -400 200 0} {Point -150 -150} {Point 150 -150} {Point 150 150}
           {Point -150 150}})");
  std::vector<MissionTests::eActorEntity*> units;
  std::mt19937 random(85);
  std::uniform_real_distribution<float> spread(-700.0f, 700.0f);
  for (uint16_t id = 1; id <= 400; ++id) units.push_back(Unit(id, spread(random), spread(random)));
  int32_t time = 1000;
  for (int round = 0; round < 6; ++round) {
    for (MissionTests::eActorEntity* unit : units) {
      Mat34 world = Mat34::Identity;
      // Half of them on an outline, give or take a unit's radius.
      if (random() % 2 == 0) {
        // The angle is in radians and wraps around many times. The reach runs from about 287 to
        // 333 around the circle's centre, so these units fall on either side of its outline of
        // 300.
        const float angle = spread(random);
        const float reach = 310.0f + spread(random) / 30.0f;
        world.T = Vec3(100.0f + reach * std::cos(angle), -50.0f + reach * std::sin(angle), 0.0f);
      } else {
        // The square's left and right edges lie at x = -550 and x = -250. The unit is put within
        // 20 of one of them, at any height from -700 to 700, so many also miss the square above or
        // below.
        world.T = Vec3(-550.0f + spread(random) / 700.0f * 20.0f + (random() % 2) * 300.0f, spread(random), 0.0f);
      }
      unit->MoveOwner(world);
    }
    Core::GetQuantControl().SetTime(time);
    // A full period per round, so both zones are due for a refresh each time and the list is never
    // compared with places from an earlier round.
    time += 250;
    for (const char* name : {"round", "square"}) {
      eZone& zone = Zone(name);
      zone.Update();
      std::vector<eGameEntity*> expected;
      // Units are walked in the order of their ids, which is the order the list keeps, so the two
      // can be compared entry by entry.
      for (MissionTests::eActorEntity* unit : units) {
        if (zone.Contains(unit)) expected.push_back(unit);
      }
      std::vector<eGameEntity*> listed;
      for (const SoftLink<eGameEntity>& entry : zone.GetInside()) listed.push_back(entry.Get());
      ASSERT_EQ(listed, expected) << name << " round " << round;
      // Guards against an empty match: two empty lists would be equal as well.
      EXPECT_GT(listed.size(), 10u);
    }
  }
}

// Saved during play, a zone keeps its inside list as it stood and when it is
// refreshed next, behind the time too when nobody read it for a while; the
// loaded zone draws no new phase. Outside play neither is written.
TEST_F(Zones, AGameSavedDuringPlayKeepsTheInsideListAndWhenItIsRefreshedNext) {
  Load(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  const MissionTests::eActorEntity* near = Unit(3, 50.0f, 0.0f);
  Unit(1, 500.0f, 0.0f);
  Core::GetQuantControl().SetTime(1000);
  Zone("field").Update();
  // The first update set this to 1000 plus the drawn phase, at most 1249.
  const int32_t due = Zone("field").GetNextUpdate();
  ASSERT_NE(due, 0);
  // Well past the due time, so the refresh is overdue when the zone is saved.
  Core::GetQuantControl().SetTime(3000);
  const std::string level = Saved();
  EXPECT_EQ(level.find("NextUpdate"), std::string::npos) << level;

  // From here on the scene reports that it is playing, which is what makes the zone write its list
  // and refresh time.
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.playing = true;
    return true;
  });
  // Takes the probe off when the test ends, also when a failed assertion leaves it early, so later
  // tests do not run as if in play.
  struct eProbeReset {
    ~eProbeReset() { Scene::SetManagerProbe(nullptr); }
  } probeReset;
  const std::string saved = Saved();
  const std::string inside = (eFormat("{Inside 0x%x}") << static_cast<uint32_t>(near->GetId())).GetText();
  // The time is written relative to now. With a phase of 100 the refresh was due at 1100, which is
  // saved as -1900 and becomes 1100 again when loaded at 3000.
  EXPECT_NE(saved.find((eFormat("{NextUpdate %d}") << due - 3000).GetText()), std::string::npos) << saved;
  EXPECT_NE(saved.find(inside), std::string::npos) << saved;
  eZones::Instance().Clear();
  Load(saved);
  eZone& loaded = Zone("field");
  ASSERT_EQ(loaded.GetInside().size(), 1u);
  EXPECT_EQ(loaded.GetInside()[0].Get(), near);
  EXPECT_EQ(loaded.GetNextUpdate(), due);
  EXPECT_EQ(Saved(), saved);
  const uint32_t draws = random_.GetCount();
  loaded.Update();
  // A zone that had lost its schedule would draw a new phase here and raise the count.
  EXPECT_EQ(random_.GetCount(), draws);
  EXPECT_EQ(loaded.GetNextUpdate(), due + 250) << "behind, it catches up one period a call";
}

TEST_F(Zones, SignalsAreRecordedByListeningZonesThatHoldThePoint) {
  Load(R"({zone "circle" {Name "a"} {position 0 0 0} {Radius 100}}
          {zone "circle" {Name "b"} {position 0 0 0} {Radius 100}}
          {zone "circle" {Name "c"} {position 500 0 0} {Radius 100}})");
  // The bits 0 and 31 are set, the lowest and highest kinds a mask can hold. The zone "b" keeps
  // its mask as loaded and stands where "a" does, so only the listening differs.
  Zone("a").listenMask = 0x80000001u;
  Zone("c").listenMask = 0xFFFFFFFFu;
  eZones& zones = eZones::Instance();
  zones.TestSignal(0, Vec3(10.0f, 0.0f, 0.0f));
  zones.TestSignal(31, Vec3(10.0f, 0.0f, 0.0f));
  // Inside the zone, but kind 5 is not in its mask, so the bit must stay clear.
  zones.TestSignal(5, Vec3(10.0f, 0.0f, 0.0f));
  // "c" listens to all 32 kinds and holds this point, so only the range check can keep 32 and -1
  // out. Shifting a 32-bit mask by either would be undefined.
  zones.TestSignal(32, Vec3(500.0f, 0.0f, 0.0f));
  zones.TestSignal(-1, Vec3(500.0f, 0.0f, 0.0f));
  EXPECT_EQ(Zone("a").receivedMask, 0x80000001u);
  EXPECT_EQ(Zone("b").receivedMask, 0u) << "not listening";
  EXPECT_EQ(Zone("c").receivedMask, 0u) << "kinds of 32 and above are never recorded";
}

TEST_F(Zones, ZonesSitOnTheGroundWhenTheSceneIsInitialisedAndGoWhenItsTearDownBegins) {
  Load(R"({zone "circle" {Name "a"} {position 1 2 77}})");
  // The loaded height of 77 holds only until the scene finishes its set-up, when the zone is put
  // on the ground at 0.
  MissionTests::SendSceneEvent(Helper::kEventInitEnding);
  EXPECT_EQ(Zone("a").GetPosition().z, 0.0f);
  // The property editor's position lands on the ground too.
  DDA::eValue value;
  value.Set(Vec3(5.0f, 6.0f, 40.0f));
  EXPECT_TRUE(DDA::Set(Zone("a"), DDA::ePath("position"), value, &typeid(Vec3)));
  EXPECT_EQ(Zone("a").GetPosition().x, 5.0f);
  EXPECT_EQ(Zone("a").GetPosition().z, 0.0f);
  // The zones go as soon as the tear-down begins, without waiting for the event that the world is
  // gone.
  MissionTests::SendSceneEvent(Helper::kEventDestroying);
  EXPECT_TRUE(eZones::Instance().GetZones().empty());
}

}  // namespace
