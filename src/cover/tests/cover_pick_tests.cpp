// The picks among a request's results and the geometric rank they draw,
// against an independent reference of the rank's distribution; the re-check
// of a held spot against the cover measured again; the nearest spot and a
// named scene cover's spot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "actor/services.h"
#include "core/random.h"
#include "core/service.h"
#include "core/tag.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "cover/tests/cover_request_world.h"
#include "editor/mission/cover_record.h"
#include "perception/occluder.h"
#include "perception/visibility_heightmap.h"
#include "testsupport/core/state_guards.h"

namespace CoverPickTests {

using CoverTests::kM;

// A fresh generator of a known seed for the test's draws.
class CoverPicks : public testing::Test {
 protected:
  CoverPicks() : scope_(generator_) {}

  static Cover::eRequest WithResults(int count) {
    Cover::eRequest request;
    for (int i = 0; i < count; ++i) {
      request.results.emplace_back().Init(Vec2(static_cast<float>(i), 0.0f), Cover::KindOpenLie);
    }
    return request;
  }

  const CoreTests::eRandomState saved_;
  eRandom generator_{12345u, 0u};
  Core::eRandomScope scope_;
};

TEST_F(CoverPicks, TheGeometricRankFollowsItsDistribution) {
  for (double p : {0.3, 0.7, 0.05}) {
    for (int draw = 0; draw < 2000; ++draw) {
      eRandom copy = generator_;
      const double u = static_cast<double>(copy.Next()) / 16777216.0;
      const int32_t k = Cover::DrawGeometric(static_cast<float>(p));
      // The smallest K with u < 1 - (1 - p)^(K + 1), skipping draws that
      // fall on a boundary within float precision.
      int32_t reference = 0;
      while (u >= 1.0 - std::pow(1.0 - p, reference + 1)) ++reference;
      const double below = 1.0 - std::pow(1.0 - p, reference);
      const double above = 1.0 - std::pow(1.0 - p, reference + 1);
      if (u - below < 1e-5 || above - u < 1e-5) continue;
      ASSERT_EQ(k, reference) << "p " << p << " u " << u;
    }
  }
  for (int draw = 0; draw < 200; ++draw) EXPECT_EQ(Cover::DrawGeometric(1.0f), 0);
  EXPECT_EQ(Cover::DrawGeometric(2.0f), 0) << "p above 1 counts as 1";
  // No p walks without end: none, below zero or too small to move the
  // draw give the last rank allowed.
  for (float p : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(Cover::DrawGeometric(p, 5), 5) << p;
    EXPECT_EQ(Cover::DrawGeometric(p), std::numeric_limits<int32_t>::max()) << p;
  }
  int32_t tiny = 0;
  for (int draw = 0; draw < 20; ++draw) tiny = std::max(tiny, Cover::DrawGeometric(1e-12f, 1000));
  EXPECT_EQ(tiny, 1000);
}

TEST_F(CoverPicks, PicksStayInTheListAndDrawOncePerPick) {
  const Cover::eRequest request = WithResults(3);
  Cover::eSpot spot;
  int lastCount = 0;
  for (int pick = 0; pick < 1000; ++pick) {
    const uint32_t before = generator_.GetCount();
    ASSERT_TRUE(request.PickWeighted(0.01f, spot));
    EXPECT_EQ(generator_.GetCount(), before + 1);
    ASSERT_GE(spot.position.x, 0.0f);
    ASSERT_LE(spot.position.x, 2.0f);
    if (spot.position.x == 2.0f) ++lastCount;
  }
  // The last result takes the rest: (1 - 0.01)^2 of the picks.
  EXPECT_GT(lastCount, 950);
  for (int pick = 0; pick < 100; ++pick) {
    eRandom copy = generator_;
    const uint32_t expected = copy.Next() % 3;
    ASSERT_TRUE(request.PickRandom(spot));
    EXPECT_EQ(generator_.GetCount(), copy.GetCount());
    EXPECT_EQ(spot.position.x, static_cast<float>(expected));
  }
  // An empty list gives no spot and draws nothing.
  const Cover::eRequest empty = WithResults(0);
  for (bool weighted : {true, false}) {
    Cover::eSpot out;
    out.Init(Vec2(5.0f, 5.0f), Cover::KindHideStand);
    const uint32_t before = generator_.GetCount();
    EXPECT_FALSE(weighted ? empty.PickWeighted(0.5f, out) : empty.PickRandom(out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.position.x, 0.0f);
    EXPECT_EQ(generator_.GetCount(), before);
  }
}

// Walls along x in front of their spots: the cover line is the wall's near
// face, the spot 0.35 m before it.
class HeldSpots : public CoverTests::eCoverWorld {
 protected:
  void TearDown() override {
    Actor::ChassisCalls().currentMovementType.Restore(savedMovement_);
    eCoverWorld::TearDown();
  }
  // A spot of the kind before a wall of the height (metres) at x.
  Cover::eSpot Before(float x, float metres, int32_t kind) {
    Wall(At(x, 300), 60.0f, 10.0f, metres * kM);
    Cover::eSpot spot;
    spot.Init(At(x, 288), kind);
    spot.directional = true;
    spot.a = At(x - 30, 295);
    spot.b = At(x + 30, 295);
    return spot;
  }
  static Cover::eRequest Check(const eActor& unit, const Cover::eSpot& spot, float covered) {
    Cover::eRequest request(&unit, spot.position, 1.0f);
    request.weights.Fill(0.0f);
    request.weights.values[Cover::eCriteria::Covered] = covered;
    return request;
  }

  using eMovementFunction = decltype(Actor::ChassisCalls().currentMovementType)::eFunction;
  const eMovementFunction* savedMovement_ = Actor::ChassisCalls().currentMovementType.Current();
};

TEST_F(HeldSpots, AHeldSpotIsCheckedAgainstTheCoverMeasuredAgain) {
  eActor& unit = Human(At(20, 20));
  struct eCase {
    float x;
    float metres;
    int32_t kind;
    int32_t result;
    const char* what;
  };
  const eCase cases[] = {
      {100, 1.8f, Cover::KindLookLeft, 0, "a corner spot whose cover measures hide_stand"},
      {200, 1.0f, Cover::KindLookLeft, 2, "a corner spot whose cover now measures snipe_cover"},
      {300, 1.8f, Cover::KindHideStand, 0, "a hide_stand spot as measured"},
      {400, 1.0f, Cover::KindHideStand, 2, "a hide_stand spot that lost height"},
      {500, 1.0f, Cover::KindSnipeCover, 0, "a snipe_cover spot as measured"},
  };
  for (const eCase& c : cases) {
    Cover::eSpot spot = Before(c.x, c.metres, c.kind);
    Cover::eRequest request = Check(unit, spot, 10.0f);
    EXPECT_EQ(request.CheckSpot(spot), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_FLOAT_EQ(spot.criteria.score, 10.0f) << c.what;
    }
  }
  // A spot left without a score is given up.
  Cover::eSpot spot = Before(100, 1.8f, Cover::KindLookLeft);
  Cover::eRequest request = Check(unit, spot, 0.0f);
  EXPECT_EQ(request.CheckSpot(spot), 1);
  // A spot from the scene is not measured.
  Cover::eSpot placed;
  placed.InitFromScene(CoverTests::eCoverWorld::Placed(Cover::KindHideStand, At(550, 550), 0.0f));
  Cover::eRequest scene = Check(unit, placed, 10.0f);
  EXPECT_EQ(scene.CheckSpot(placed), 0);
}

TEST_F(HeldSpots, ABushSpotNeedsTheHeightOfItsHideLevel) {
  eActor& unit = Human(At(20, 20));
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  for (float metres : {1.2f, 1.4f}) {
    Visibility::eOccluder bush = Occluder(Rect(20, 20, 24, 24), static_cast<uint8_t>(std::lround(grid.ToLevel(metres * kM))), 2);
    bush.Apply();
    const Vec3 centre = Sample(22, 22, 0.0f);
    Cover::eSpot spot;
    spot.Init(Vec2(centre.x, centre.y), Cover::KindBushSquat);
    Cover::eRequest request = Check(unit, spot, 10.0f);
    // Bushes are never covered: a valid bush spot scores 0.
    EXPECT_EQ(request.CheckSpot(spot), metres < 1.31f ? 2 : 1) << metres;
    bush.Remove();
  }
}

TEST_F(HeldSpots, TheNearestSpotReadsTheGridAndACrawlerLiesInBushes) {
  eActor& unit = Human(At(20, 20));
  const Cover::eSpot probe = Before(300, 1.8f, Cover::KindHideStand);
  Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  Cover::eSpot out;
  out.Init(At(1, 1), Cover::KindOpenLie);
  // Mode 1 reads the grid as it is: never filled, nothing.
  EXPECT_FALSE(Cover::FindNearest(out, &unit, probe.position, 1));
  EXPECT_EQ(out.kind, Cover::KindOpenLie);
  // Mode 0 fills the cells first.
  ASSERT_TRUE(Cover::FindNearest(out, &unit, probe.position, 0));
  EXPECT_TRUE(out.directional);
  const Vec2 d(out.position.x - probe.position.x, out.position.y - probe.position.y);
  EXPECT_LE(d.LengthSquared(), 0.8f * kM * 0.8f * kM);
  // The other results of the same search lie no nearer.
  Cover::eRequest all(&unit, probe.position, 0.8f * kM);
  all.weights.Fill(0.0f);
  all.options.terrain = false;
  all.options.ownReservationFree = true;
  ASSERT_TRUE(all.Find());
  for (const Cover::eSpot& spot : all.results) {
    const Vec2 e(spot.position.x - probe.position.x, spot.position.y - probe.position.y);
    EXPECT_GE(e.LengthSquared(), d.LengthSquared());
  }

  // A tall bush: a walker stands in it, a crawler lies.
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  Visibility::eOccluder bush = Occluder(Rect(60, 60, 64, 64), static_cast<uint8_t>(std::lround(grid.ToLevel(1.7f * kM))), 2);
  bush.Apply();
  const Vec3 centre = Sample(62, 62, 0.0f);
  for (int32_t type : {0, 1}) {
    Actor::ChassisCalls().currentMovementType.Bind([type](const eResource*) { return type; });
    ASSERT_TRUE(Cover::FindNearest(out, &unit, Vec2(centre.x, centre.y), 0)) << type;
    EXPECT_EQ(out.kind, type == 1 ? Cover::KindBushLie : Cover::KindBushStand) << type;
  }
  bush.Remove();
}

TEST_F(HeldSpots, ANamedSceneCoverGivesItsSpot) {
  eActor& unit = Human(At(20, 20));
  eGameEntity& wall = Wall(At(300, 300), 60.0f, 10.0f, 1.8f * kM);
  Cover::eEntityRequest edges(nullptr, &wall);
  ASSERT_TRUE(edges.AddEntityCovers());
  ASSERT_GE(edges.results.size(), 3u);
  const Cover::eSpot& edge = edges.results[2];

  Cover::eRecord placed = Placed(Cover::KindSquatLie, At(100, 120), 0.7f, "ditch");
  Cover::eRecord automatic = Placed(edge.kind, edge.position, 0.0f, "wall");
  automatic.flags |= Cover::eRecord::kAutomatic;
  automatic.entity = static_cast<uint16_t>(wall.GetId());
  automatic.offsetX = edge.link.offset.x;
  automatic.offsetY = edge.link.offset.y;
  Cover::eRecord lost = automatic;
  lost.name = eTag("lost");
  lost.entity = 0x777;
  Cover::SetSceneCovers({placed, automatic, lost});

  Cover::eSpot out;
  ASSERT_TRUE(Cover::FindSceneSpot(out, &unit, eTag("DITCH")));
  Cover::eSpot expected;
  expected.InitFromScene(placed);
  EXPECT_EQ(out.kind, expected.kind);
  EXPECT_EQ(out.position.x, expected.position.x);
  EXPECT_EQ(out.a.x, expected.a.x);
  EXPECT_EQ(out.b.y, expected.b.y);
  EXPECT_TRUE(out.fromScene);

  ASSERT_TRUE(Cover::FindSceneSpot(out, &unit, eTag("wall")));
  EXPECT_EQ(out.position.x, edge.position.x);
  EXPECT_EQ(out.position.y, edge.position.y);
  EXPECT_EQ(out.link.entity, static_cast<int16_t>(wall.GetId()));
  EXPECT_FALSE(out.fromScene);

  out.Init(At(1, 1), Cover::KindOpenLie);
  EXPECT_FALSE(Cover::FindSceneSpot(out, &unit, eTag("lost")));
  EXPECT_FALSE(Cover::FindSceneSpot(out, &unit, eTag("nowhere")));
  EXPECT_EQ(out.kind, Cover::KindOpenLie);
}

}  // namespace CoverPickTests
