// The squad placer's steps on tables of circles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor/squad_placer.h"

namespace {

using Actor::ePlacerPoint;
using Actor::eSquadPlacer;

constexpr float kNear = 1e-4f;

void ExpectCentres(const std::vector<ePlacerPoint>& got, const std::vector<ePlacerPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, kNear) << "circle " << i;
    EXPECT_NEAR(got[i].y, want[i].y, kNear) << "circle " << i;
    EXPECT_EQ(got[i].radius, want[i].radius) << "radii never change";
  }
}

TEST(SquadPlacer, OneCircleStaysWherePlacementAndPullInFindIt) {
  std::vector<ePlacerPoint> circles{{30.0f, -7.0f, 8.0f}};
  eSquadPlacer placer(circles, 34.0f, 90.0f, 140.0f);
  placer.Place();
  placer.PullIn(Vec2(1000.0f, 1000.0f), 10.0f, 34.0f);
  ExpectCentres(circles, {{30.0f, -7.0f, 8.0f}});
}

TEST(SquadPlacer, SurfaceDistanceIsNegativeForOverlaps) {
  struct eCase {
    ePlacerPoint a, b;
    float distance;
  };
  const eCase cases[] = {
      {{0, 0, 5}, {20, 0, 5}, 10.0f},
      {{0, 0, 5}, {6, 8, 5}, 0.0f},
      {{0, 0, 8}, {3, 4, 8}, -11.0f},
      {{1, 1, 2}, {1, 1, 3}, -5.0f},
  };
  for (const eCase& c : cases) {
    EXPECT_NEAR(Actor::SurfaceDistance(c.a, c.b), c.distance, kNear);
    EXPECT_NEAR(Actor::SurfaceDistance(c.b, c.a), c.distance, kNear);
  }
}

TEST(SquadPlacer, SeparationPushesEachOfAnOverlappingPairByHalfTheShortfall) {
  // s = 10 - 8 - 8 = -6; each moves (34 x 1.1 - s) / 2 = 21.7 apart.
  std::vector<ePlacerPoint> circles{{0, 0, 8}, {10, 0, 8}};
  eSquadPlacer(circles, 34.0f, 90.0f, 140.0f).Separate(34.0f);
  ExpectCentres(circles, {{-21.7f, 0, 8}, {31.7f, 0, 8}});

  // Far enough apart: nobody moves.
  std::vector<ePlacerPoint> apart{{0, 0, 8}, {0, 60, 8}};
  eSquadPlacer(apart, 34.0f, 90.0f, 140.0f).Separate(34.0f);
  ExpectCentres(apart, {{0, 0, 8}, {0, 60, 8}});

  // Three in a row: the middle one's two pushes cancel, the ends move out.
  std::vector<ePlacerPoint> row{{-10, 0, 5}, {0, 0, 5}, {10, 0, 5}};
  eSquadPlacer(row, 20.0f, 90.0f, 140.0f).Separate(20.0f);
  // End pushes: from the middle (22 - 0) / 2 = 11 and from the far end
  // (22 - 10) / 2 = 6, averaged to 8.5.
  ExpectCentres(row, {{-18.5f, 0, 5}, {0, 0, 5}, {18.5f, 0, 5}});
}

TEST(SquadPlacer, TwoEqualCentresMoveTogetherAlongX) {
  std::vector<ePlacerPoint> circles{{5, 5, 8}, {5, 5, 8}};
  eSquadPlacer(circles, 34.0f, 90.0f, 140.0f).Separate(34.0f);
  // Both get the push (1, 0) x (37.4 + 16) / 2 = 26.7: only their common
  // place changes.
  ExpectCentres(circles, {{31.7f, 5, 8}, {31.7f, 5, 8}});
}

TEST(SquadPlacer, GroupsBeyondTheLinkDistanceAreDrawnToWithinNineTenthsOfIt) {
  // Two pairs whose nearest surfaces lie 10 units beyond the link distance.
  const float link = 90.0f;
  std::vector<ePlacerPoint> circles{{0, 0, 8}, {40, 0, 8}, {40 + 16 + link + 10, 0, 8}, {40 + 16 + link + 50, 0, 8}};
  eSquadPlacer placer(circles, 20.0f, link, 1000.0f);
  placer.BuildGroups();
  EXPECT_EQ(placer.GetGroupCount(), 2);
  placer.Place();
  EXPECT_LE(Actor::SurfaceDistance(circles[1], circles[2]), 0.9f * link + kNear);
  placer.BuildGroups();
  EXPECT_EQ(placer.GetGroupCount(), 1) << "one group at the end";
}

TEST(SquadPlacer, AFormationWiderThanTheRadiusShrinksToNineteenTwentiethsAboutItsCentroid) {
  std::vector<ePlacerPoint> circles{{0, 0, 5}, {200, 0, 5}, {100, 100, 5}, {100, 0, 5}};
  // Centroid (100, 25); farthest centre sqrt(100^2 + 25^2).
  const float farthest = std::sqrt(100.0f * 100.0f + 25.0f * 25.0f);
  const float scale = 50.0f / farthest * 0.95f;
  eSquadPlacer(circles, 10.0f, 1000.0f, 50.0f).FitRadius();
  ExpectCentres(circles, {{100 - 100 * scale, 25 - 25 * scale, 5},
                          {100 + 100 * scale, 25 - 25 * scale, 5},
                          {100, 25 + 75 * scale, 5},
                          {100, 25 - 25 * scale, 5}});
  // Within the radius nothing moves.
  std::vector<ePlacerPoint> inside{{0, 0, 5}, {10, 0, 5}};
  eSquadPlacer(inside, 10.0f, 1000.0f, 50.0f).FitRadius();
  ExpectCentres(inside, {{0, 0, 5}, {10, 0, 5}});
}

TEST(SquadPlacer, PullInPutsAnOutsideCircleAtNineTenthsOfTheRadiusOnItsDirection) {
  // No gap asked for, so the separation step moves nobody.
  std::vector<ePlacerPoint> circles{{0, 0, 1}, {300, 400, 1}, {0, -20, 1}};
  eSquadPlacer(circles, 0.0f, 1000.0f, 1000.0f).PullIn(Vec2(0, 0), 100.0f, 0.0f);
  ExpectCentres(circles, {{0, 0, 1}, {54, 72, 1}, {0, -20, 1}});
}

TEST(SquadPlacer, GroupingFloodsOnlyPastTheSeed) {
  // 0 does not reach 1, but 2 reaches both: the flood from 0 goes on from 2
  // to 1 (after the seed though before 2), so one group holds all three.
  std::vector<ePlacerPoint> circles{{0, 0, 5}, {200, 0, 5}, {100, 0, 5}};
  eSquadPlacer placer(circles, 10.0f, 95.0f, 1000.0f);
  placer.BuildGroups();
  EXPECT_EQ(placer.GetGroupCount(), 1);
  EXPECT_EQ(placer.GetGroups(), (std::vector<int32_t>{0, 0, 0}));

  // Grouped circles before the seed are not looked at again: 1 starts its
  // own group and 2 joins it, 0 stays alone.
  std::vector<ePlacerPoint> later{{0, 0, 5}, {500, 0, 5}, {550, 0, 5}};
  eSquadPlacer other(later, 10.0f, 95.0f, 1000.0f);
  other.BuildGroups();
  EXPECT_EQ(other.GetGroups(), (std::vector<int32_t>{0, 1, 1}));
}

}  // namespace
