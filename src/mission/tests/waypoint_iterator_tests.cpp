#include <gtest/gtest.h>

#include <string>

#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/waypoints/waypoint_iterator.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eRemapableId;
using Helper::eWaypoint;
using Helper::eWaypointIterator;

class WaypointIterator : public MissionTests::eMissionWorld {
 protected:
  static void LoadWaypoints(const std::string& text) { MissionTests::LoadHelperBlock(text); }
  static eWaypointIterator Loaded(const std::string& text) {
    eWaypointIterator iterator;
    IoTests::eTextReader reader(text);
    iterator.Load(*reader);
    reader->Close();
    return iterator;
  }
  static std::string Saved(const eWaypointIterator& iterator) {
    return IoTests::Written([&](eSDLWriter& writer) { iterator.Save(writer); });
  }
  // from, to, next as "from>to>next".
  static std::string Place(const eWaypointIterator& it) {
    return it.GetFrom().GetText() + ">" + it.GetTo().GetText() + ">" + it.GetNext().GetText();
  }
};

TEST_F(WaypointIterator, ForwardAlongABranchingRouteToTheDeadEnd) {
  LoadWaypoints(
      R"({waypoints {"a" {position 0 0 0} {transition "b"}} {"b" {position 10 0 0} {transition "c"} {transition "d"}}
                              {"c" {position 20 0 0}} {"d" {position 20 10 0}}})");
  random_.SetSeed(77);
  eRandom reference;
  reference.SetSeed(77);

  eWaypointIterator it;
  it.Start(eRemapableId("a"), nullptr);
  reference.Next();  // a's only link: one draw all the same
  EXPECT_EQ(Place(it), ">a>b");
  EXPECT_EQ(it.GetCurrent(), eWaypoint::Find(eRemapableId("a")));

  it.Advance();
  const std::string branch = reference.Next() % 2 == 0 ? "c" : "d";
  EXPECT_EQ(Place(it), "a>b>" + branch) << "a is excluded as the came-from waypoint";

  it.Advance();
  EXPECT_EQ(Place(it), "b>" + branch + ">") << "a dead end";
  EXPECT_NE(it.GetCurrent(), nullptr);
  it.Advance();
  EXPECT_EQ(Place(it), branch + ">>");
  EXPECT_EQ(it.GetCurrent(), nullptr);
  EXPECT_EQ(random_.GetCount(), reference.GetCount());
}

TEST_F(WaypointIterator, BackwardTowardsTheFirstAndTurningRound) {
  LoadWaypoints(R"({waypoints {"p" {transition "a"}} {"a" {transition "b"}} {"b" {transition "c"}} {"c"}})");
  // Going backward from c with first a (a saved iterator resolved by its
  // owner).
  eWaypointIterator back = Loaded(R"({First "a"} {To "c"} {Direction "backward"})");
  EXPECT_EQ(Place(back), ">c>");
  back.Resolve();
  EXPECT_EQ(Place(back), "b>c>");
  back.Advance();
  EXPECT_EQ(Place(back), "a>b>c");
  back.Advance();
  EXPECT_EQ(Place(back), ">a>b");

  // Forward from p: (from a, to b, next c), then reversed: to becomes a, its
  // predecessor p is found, and one step on makes next a and to p.
  eWaypointIterator it;
  it.Start(eRemapableId("p"), nullptr);
  it.Advance();
  it.Advance();
  EXPECT_EQ(Place(it), "a>b>c");
  it.SetDirection(eWaypointIterator::Forward);
  EXPECT_EQ(Place(it), "a>b>c") << "the present direction changes nothing";
  it.SetDirection(eWaypointIterator::Backward);
  EXPECT_EQ(Place(it), ">p>a");
  // And forward again: to becomes next (a), b is chosen, one step on.
  it.SetDirection(eWaypointIterator::Forward);
  EXPECT_EQ(Place(it), "a>b>c");
}

TEST_F(WaypointIterator, ThePointsAheadForTheMover) {
  LoadWaypoints(
      R"({waypoints {"t" {position 1 0 0} {transition "n"}} {"n" {position 2 0 0} {transition "n"} {transition "t"}}
                              {"lone" {position 3 0 0} {transition "end"}} {"end" {position 4 0 0}}})");
  Vec3 points[3];
  eWaypointIterator idle;
  EXPECT_EQ(idle.GetPoints(points), 0) << "no target";

  // n's link to itself is left out; its link back to t gives the third point.
  eWaypointIterator it;
  it.Start(eRemapableId("t"), nullptr);
  ASSERT_EQ(it.GetPoints(points), 3);
  EXPECT_EQ(points[0].x, 1.0f);
  EXPECT_EQ(points[1].x, 2.0f);
  EXPECT_EQ(points[2].x, 1.0f);
  EXPECT_EQ(Place(it), ">t>n") << "the third point is not the choice";

  it.Start(eRemapableId("lone"), nullptr);
  EXPECT_EQ(it.GetPoints(points), 2) << "the next waypoint has no links";
  it.Advance();
  EXPECT_EQ(it.GetPoints(points), 1);

  // Backward: the waypoint towards the first, then its predecessor.
  eWaypointIterator back = Loaded(R"({First "t"} {To "n"} {Direction "backward"})");
  back.Resolve();
  ASSERT_EQ(back.GetPoints(points), 3);
  EXPECT_EQ(points[1].x, 1.0f);
  EXPECT_EQ(points[2].x, 2.0f) << "n links back to t";
  eWaypointIterator backToFirst = Loaded(R"({First "lone"} {To "end"} {Direction "backward"})");
  backToFirst.Resolve();
  EXPECT_EQ(backToFirst.GetPoints(points), 2);
}

TEST_F(WaypointIterator, TheSavedFormWritesWhatDiffersAndReadsItsKeywordsOnly) {
  MissionTests::eActorEntity* unit = Unit(42);
  eWaypointIterator it =
      Loaded(R"({Direction "BACKWARD"} {Next "n"} {Suspended} {Actor 42} {First "f"} {To "t"} {From "r"})");
  EXPECT_EQ(it.GetActor(), unit->AsActor());
  EXPECT_TRUE(it.IsSuspended());
  EXPECT_EQ(it.GetDirection(), eWaypointIterator::Backward);
  const std::string saved = Saved(it);
  EXPECT_EQ(saved, "{Actor 42}{First \"f\"}{From \"r\"}{To \"t\"}{Next \"n\"}{Suspended}{Direction \"backward\"}");
  EXPECT_EQ(Saved(Loaded(saved)), saved);
  EXPECT_EQ(Saved(eWaypointIterator()), "");

  // Only "First": the rest stays empty, and the owner finds nothing to head
  // for.
  eWaypointIterator first = Loaded(R"({First "f"})");
  EXPECT_EQ(Place(first), ">>");
  EXPECT_EQ(first.Resolve(), nullptr);

  EXPECT_EQ(Loaded(R"({Direction "sideways"})").GetDirection(), eWaypointIterator::Unknown);
  EXPECT_EQ(Loaded(R"({Actor 43})").GetActor(), nullptr) << "no actor carries it";
  for (const char* text : {R"({Current "x"})", R"({Waypoint "x"})"}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { Loaded(text); }), "unexpected token") << text;
  }
}

}  // namespace
