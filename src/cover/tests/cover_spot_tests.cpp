// Cover spots: the kind tables, the spot of a scene cover, the side flags
// of corner and object spots, links, the segment test, and the reservations
// of the cover database.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/mission/cover_record.h"
#include "cover/cover_spot.h"

namespace {

constexpr float kCoverM = Cover::kMetre;
constexpr float kCoverDegree = std::numbers::pi_v<float> / 180.0f;

Vec2 Polar(const Vec2& from, float degrees, float length) {
  return Vec2(from.x + length * std::cos(degrees * kCoverDegree), from.y + length * std::sin(degrees * kCoverDegree));
}

TEST(CoverKinds, NamesAndTablesWithTheirFallbacks) {
  EXPECT_EQ(Cover::GetKindByName("LOOK_2WAY"), 3);
  EXPECT_EQ(Cover::GetKindByName("terrain_lie"), 12);
  EXPECT_EQ(Cover::GetKindByName("look_2wa"), 0);
  EXPECT_EQ(Cover::GetKindByName(""), 0);
  EXPECT_STREQ(Cover::GetKindName(13), "???");
  EXPECT_STREQ(Cover::GetKindName(-1), "???");
  EXPECT_STREQ(Cover::GetKindName(9), "bush_stand");
  struct eRow {
    int32_t kind, group, hide, fire;
    bool directional;
  };
  const eRow rows[] = {{0, 0, 0, 0, false},  {1, 1, 3, 3, true},   {4, 2, 2, 3, true},  {5, 2, 1, 2, true},
                       {6, 2, 3, 0, true},   {8, 2, 1, 1, true},   {10, 3, 2, 2, false}, {12, 4, 1, 1, false},
                       {13, 0, 0, 0, false}, {-3, 0, 0, 0, false}};
  for (const eRow& row : rows) {
    EXPECT_EQ(Cover::GetKindGroup(row.kind), row.group) << row.kind;
    EXPECT_EQ(Cover::GetHideLevel(row.kind), row.hide) << row.kind;
    EXPECT_EQ(Cover::GetFireLevel(row.kind), row.fire) << row.kind;
    EXPECT_EQ(Cover::IsDirectionalKind(row.kind), row.directional) << row.kind;
  }
  const char* const table[] = {"a", "Bee", nullptr};
  EXPECT_EQ(Cover::FindName(table, "bEE"), 1);
  EXPECT_EQ(Cover::FindName(table, "c"), -1);
}

TEST(CoverSpots, InitKeepsNoLinkAndResetKeepsTheLink) {
  Cover::eSpot spot;
  spot.link.entity = 7;
  spot.evaluation.seen = 0x3f;
  spot.Reset();
  EXPECT_EQ(spot.link.entity, 7);
  EXPECT_EQ(spot.evaluation.seen, 0u);
  spot.evaluation.seen = 0x7f;
  spot.evaluation.quality = 0.5f;
  spot.evaluation.Reset();
  EXPECT_EQ(spot.evaluation.seen, 0x60u);
  EXPECT_EQ(spot.evaluation.quality, 0.0f);
  spot.Init(Vec2(3, 4), Cover::KindSquatLie);
  EXPECT_EQ(spot.link.entity, -1);
  EXPECT_EQ(spot.group, Cover::GroupObject);
  EXPECT_EQ(spot.fireLevel, 2);
  spot.criteria.bias = 2.0f;
  spot.criteria.Fill(1.0f);
  EXPECT_EQ(spot.criteria.values[Cover::eCriteria::Preferred], 1.0f);
  EXPECT_EQ(spot.criteria.bias, 2.0f);
}

TEST(CoverSpots, ASceneCoverGivesAMetreLongLineInFront) {
  Cover::eRecord record;
  record.SetKind(Cover::KindOpenLie);
  record.entity = 5;
  Cover::eSpot spot;
  spot.InitFromScene(record);
  EXPECT_TRUE(spot.directional);
  EXPECT_TRUE(spot.fromScene);
  EXPECT_EQ(spot.link.entity, -1);
  EXPECT_NEAR(spot.a.x, -10.0f, 1e-4f);
  EXPECT_NEAR(spot.a.y, 7.0f, 1e-4f);
  EXPECT_NEAR(spot.b.x, 10.0f, 1e-4f);
  EXPECT_NEAR(spot.b.y, 7.0f, 1e-4f);
  EXPECT_NEAR(spot.GetAngle(), 0.0f, 1e-6f);
  // Turned a quarter: the line runs along y, in front along -x.
  record.direction = std::numbers::pi_v<float> / 2.0f;
  record.x = 100.0f;
  spot.InitFromScene(record);
  EXPECT_NEAR(spot.a.x, 93.0f, 1e-4f);
  EXPECT_NEAR(spot.a.y, -10.0f, 1e-4f);
  // A bush kind has no line.
  record.SetKind(Cover::KindBushLie);
  spot.InitFromScene(record);
  EXPECT_FALSE(spot.directional);
  EXPECT_EQ(spot.GetAngle(), 0.0f);
}

// A corner spot at the origin whose line runs from (-10, 7) to (10, 7):
// end B's corner is (10, 7), outward +x; end A's (-10, 7), outward -x.
Cover::eSpot CornerSpot(int32_t kind) {
  Cover::eRecord record;
  record.SetKind(kind);
  Cover::eSpot spot;
  spot.InitFromScene(record);
  return spot;
}

TEST(CoverSpots, TheSidesOfCornersAndObjects) {
  const Vec2 endB(10.0f, 7.0f);
  const Vec2 endA(-10.0f, 7.0f);
  struct eCase {
    int32_t kind;
    Vec2 point;
    uint32_t sides;
  };
  const eCase cases[] = {
      // End B: straight beyond, 30 degrees to the front, behind the line.
      {Cover::KindLookRight, Polar(endB, 0.0f, 100.0f), Cover::SideEndB | Cover::SideOpen},
      {Cover::KindLookRight, Polar(endB, 30.0f, 100.0f), Cover::SideEndB},
      {Cover::KindLookRight, Polar(endB, -5.0f, 100.0f), Cover::SideEndB | Cover::SideOpen},
      {Cover::KindLookRight, Polar(endB, -45.0f, 100.0f), Cover::SideOpen},
      {Cover::KindLookRight, Polar(endB, 100.0f, 100.0f), 0},
      // End A (outward -x): 30 degrees past it on the front side is 0.
      {Cover::KindLookLeft, Polar(endA, 180.0f - 30.0f, 100.0f), 0},
      {Cover::KindLookLeft, Polar(endA, 180.0f + 5.0f, 100.0f), Cover::SideEndA | Cover::SideOpen},
      {Cover::KindLookLeft, Polar(endA, 180.0f - 5.0f, 100.0f), Cover::SideEndA},
      {Cover::KindLookLeft, Polar(endA, 180.0f + 45.0f, 100.0f), Cover::SideOpen},
      // A look_right spot does not look past end A; look_2way looks both ways.
      {Cover::KindLookRight, Polar(endA, 180.0f + 5.0f, 100.0f), Cover::SideOpen},
      {Cover::KindLook2Way, Polar(endB, 30.0f, 100.0f), Cover::SideEndB},
      {Cover::KindLook2Way, Polar(endA, 180.0f - 5.0f, 100.0f), Cover::SideEndA},
      // Objects: the facing normal is +y.
      {Cover::KindSnipeCover, Polar(Vec2(), 90.0f + 95.0f, 100.0f), Cover::SideFront | Cover::SideOpen},
      {Cover::KindSnipeCover, Polar(Vec2(), 90.0f - 89.0f, 100.0f), Cover::SideFront},
      {Cover::KindSnipeCover, Polar(Vec2(), -90.0f, 100.0f), Cover::SideOpen},
      {Cover::KindBushStand, Vec2(0.0f, 100.0f), Cover::SideOpen},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(CornerSpot(c.kind).GetSides(c.point), c.sides)
        << "kind " << c.kind << " at " << c.point.x << ", " << c.point.y;
  }
}

TEST(CoverSpots, LinksMatchStrictlyInsideSixTenthsOfAMetre) {
  Cover::eLink a;
  a.entity = 3;
  a.offset = Vec2(10.0f, 0.0f);
  Cover::eLink b = a;
  b.offset = Vec2(10.0f + 0.6f * kCoverM, 0.0f);
  EXPECT_FALSE(a.Matches(b));
  b.offset = Vec2(10.0f + 0.59f * kCoverM, 0.0f);
  EXPECT_TRUE(a.Matches(b));
  b.entity = 4;
  EXPECT_FALSE(a.Matches(b));
}

TEST(CoverSpots, SegmentsCrossIncludingTheirEnds) {
  struct eCase {
    Vec2 a, b, p, q;
    bool cross;
  };
  const eCase cases[] = {
      {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true},
      {{0, 0}, {10, 0}, {10, 0}, {10, 5}, true},   // touching at an end
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},   // parallel
      {{0, 0}, {10, 0}, {0, 0}, {10, 0}, false},   // the same line
      {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false},    // short of it
      {{0, 0}, {10, 0}, {11, -5}, {11, 5}, false}, // past its end
      {{0, 0}, {0, 10}, {-5, 5}, {5, 5}, true},
      {{0, 0}, {10, 10}, {5, 5}, {5, 5}, false},   // a point
      {{0, -5}, {0, 5}, {3, 2}, {3, -2}, false},   // vertical second segment beside it
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Cover::SegmentsCross(c.a, c.b, c.p, c.q), c.cross)
        << c.p.x << "," << c.p.y << " - " << c.q.x << "," << c.q.y;
  }
  const Cover::eSpot spot = CornerSpot(Cover::KindHideStand);
  EXPECT_TRUE(spot.CrossesCoverLine(Vec2(0, 100), Vec2(0, 0)));
  EXPECT_TRUE(spot.IsCoveredFrom(Vec3(0, 100, 30)));
  EXPECT_FALSE(spot.IsCoveredFrom(Vec3(0, -100, 30)));
  EXPECT_FALSE(CornerSpot(Cover::KindBushLie).IsCoveredFrom(Vec3(0, 100, 30)));
}

class CoverReservations : public testing::Test {
 protected:
  void SetUp() override { Cover::InitReservations(Vec2(0, 0), Vec2(1600, 1600)); }
  void TearDown() override { Cover::ClearReservations(); }
};

TEST_F(CoverReservations, AnActorsOwnReservationIsNotTakenForItButAnothersIs) {
  Cover::eSpot mine;
  mine.Init(Vec2(500, 500), Cover::KindHideStand);
  mine.Reserve(11);
  EXPECT_EQ(mine.reservedBy, 11);
  const Vec2 near(500.0f + 0.29f * kCoverM, 500.0f);
  EXPECT_FALSE(Cover::IsTaken(near, 11));
  EXPECT_TRUE(Cover::IsTaken(near, 12));
  EXPECT_TRUE(Cover::IsTaken(near));
  EXPECT_FALSE(Cover::IsTaken(Vec2(500.0f + 0.31f * kCoverM, 500.0f)));
  // A second actor beside it: taken for the first as well.
  Cover::eSpot theirs;
  theirs.Init(Vec2(505, 500), Cover::KindHideStand);
  theirs.Reserve(12);
  EXPECT_TRUE(Cover::IsTaken(near, 11));
  // Reserving again keeps the first reservation; releasing twice is once.
  theirs.Reserve(13);
  EXPECT_EQ(theirs.reservedBy, 12);
  theirs.Release();
  theirs.Release();
  EXPECT_EQ(theirs.reservedBy, 0);
  EXPECT_FALSE(Cover::IsTaken(near, 11));
  mine.Release();
  EXPECT_FALSE(Cover::IsTaken(near));
}

TEST_F(CoverReservations, PointsOutsideTheRectangleUseTheBorderBuckets) {
  Cover::eSpot outside;
  outside.Init(Vec2(-300, 2000), Cover::KindOpenLie);
  outside.Reserve(21);
  EXPECT_TRUE(Cover::IsTaken(Vec2(-300, 2000)));
  outside.Release();
  EXPECT_FALSE(Cover::IsTaken(Vec2(-300, 2000)));
  // Without a scene set up nothing is reserved and nothing taken.
  Cover::ClearReservations();
  Cover::eSpot spot;
  spot.Init(Vec2(10, 10), Cover::KindOpenLie);
  spot.Reserve(5);
  EXPECT_FALSE(Cover::IsTaken(Vec2(10, 10)));
  spot.Release();
}

}  // namespace
