// Cover in the ground: terrain_lie spots behind rises, the terrain shadow
// that judges them covered, and bush spots on screened visibility cells.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "cover/cover_terrain.h"
#include "perception/tests/grid_world.h"
#include "perception/visibility_heightmap.h"
#include "scene/terrain/heightmap.h"

namespace {

using PerceptionTests::eGridTest;

constexpr float kGroundM = Cover::kMetre;

// Tests in this fixture change the uplift, a setting that outlives a single test, so TearDown puts
// 10 and 3 back before the base class clears up. Each test makes its terrain first, because the
// helpers below read the current territory or the visibility grid.
class GroundCover : public eGridTest {
 protected:
  void TearDown() override {
    Cover::TerrainUplift().SetInt(10);
    Cover::TerrainReject().SetInt(3);
    eGridTest::TearDown();
  }
  // The world position of a terrain cell (cells of 10 units).
  static Vec2 TerrainCell(int x, int y) {
    const eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    // Dereferences the current territory without a check, so a terrain must exist before the call.
    // Neighbouring cells come out 10 units apart, shifted by the map's offset.
    return Vec2(static_cast<float>(x * 10) - map.offset.x, static_cast<float>(y * 10) - map.offset.y);
  }
  // A request over the whole map.
  static Cover::eRequest WholeMap() { return Cover::eRequest(nullptr, TerrainCell(20, 20), 1000.0f); }
  static std::vector<Cover::eSpot> TerrainSpots() {
    Cover::eRequest request = WholeMap();
    request.AddTerrainCovers();
    return request.results;
  }
  // A bush of the height over the cells, on flat ground.
  static Visibility::eOccluder Bush(const std::vector<tPoint2<int>>& cells, float height) {
    const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
    // The level is rounded to the nearest whole number and narrowed to eight bits, so the height
    // must give a level of at most 255 or it would wrap to a low one.
    return Occluder(cells, static_cast<uint8_t>(std::lround(grid.ToLevel(height))), 2);
  }
};

TEST_F(GroundCover, FlatGroundHasNoTerrainCoverWhateverTheEyeHeight) {
  MakeFlat();
  for (int uplift : {0, 10, 200}) {
    Cover::TerrainUplift().SetInt(uplift);
    EXPECT_TRUE(TerrainSpots().empty()) << uplift;
  }
}

TEST_F(GroundCover, ACellBelowAStepHigherThanTheRejectionIsCoveredBehindIt) {
  // With the uplift at 0 the step alone is held against the rejection of 3. Steps of 3 and 4 pin
  // the comparison as strict: an equal step gives nothing.
  Cover::TerrainUplift().SetInt(0);
  for (int step : {3, 4}) {
    MakeTerrain(40, 40, [&](int x, int) { return x >= 20 ? step : 0; });
    const std::vector<Cover::eSpot> spots = TerrainSpots();
    if (step == 3) {
      EXPECT_TRUE(spots.empty());
      continue;
    }
    ASSERT_FALSE(spots.empty());
    for (const Cover::eSpot& spot : spots) {
      EXPECT_EQ(spot.kind, Cover::KindTerrainLie);
      // The ground rises from column 20 on, so column 19 is the last low one. Only x is compared,
      // and the row 0 passed here has no bearing on it.
      EXPECT_FLOAT_EQ(spot.position.x, TerrainCell(19, 0).x);
    }
    // Cells 10 apart along the step: every other one, the rest too near.
    EXPECT_NEAR(spots[1].position.y - spots[0].position.y, 20.0f, 1e-3f);
  }
  // Fewer than 9 cells across: no range at all.
  MakeTerrain(8, 8, [](int x, int) { return x >= 4 ? 50 : 0; });
  EXPECT_TRUE(TerrainSpots().empty());
}

TEST_F(GroundCover, TheShadowOfARidgeBesideTheSpot) {
  MakeFlat();
  const Vec2 q = TerrainCell(30, 20);
  const Vec2 p = TerrainCell(5, 20);
  EXPECT_EQ(Cover::GetTerrainShadow(Vec3(p.x, p.y, 30.0f), q, 0.45f * kGroundM), 0.0f);
  // The ridge is one column wide and stands 10 units in front of q, on the row that joins p and q.
  // Both points were worked out on the flat map and are used again here, so the two terrains must
  // share their offset.
  MakeTerrain(40, 40, [](int x, int) { return x == 29 ? 20 : 0; });
  EXPECT_EQ(Cover::GetTerrainShadow(Vec3(p.x, p.y, 30.0f), q, 0.45f * kGroundM), 1.0f);
  Cover::eSpot spot;
  spot.Init(q, Cover::KindTerrainLie);
  EXPECT_TRUE(spot.IsCoveredFrom(Vec3(p.x, p.y, 30.0f)));
  // From higher up the ridge hides less than the whole probe height.
  const float partial = Cover::GetTerrainShadow(Vec3(p.x, p.y, 290.0f), q, 0.45f * kGroundM);
  // A metre is 20 units, so the probe is 9 high, and p is 250 units from q. The line from 290 to
  // the probe's top passes the ridge at 9 + 281 * 10 / 250 = 20.24, just above its 20, so only the
  // topmost part is seen.
  EXPECT_GT(partial, 0.9f);
  EXPECT_LT(partial, 1.0f);
  // More than nine tenths hidden is still not covered.
  EXPECT_FALSE(spot.IsCoveredFrom(Vec3(p.x, p.y, 290.0f)));
}

TEST_F(GroundCover, BushCellsGiveSpotsByTheirHeight) {
  MakeFlat();
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  Visibility::eOccluder bush = Bush(Rect(20, 20, 24, 24), 1.7f * kGroundM);
  bush.Apply();
  const Vec3 centre = Sample(22, 22, 0.0f);
  // The bound is a little under 1.7 m because the bush's height was rounded to a whole level.
  EXPECT_GE(Cover::GetBushHeight(Vec2(centre.x, centre.y)), 1.64f * kGroundM);
  EXPECT_FLOAT_EQ(Cover::GetBushFraction(22, 22, 2, 0.7f * kGroundM), 1.0f);
  // A reach of 2 looks at 5 x 5 cells. Around the corner cell 20, 20 these run from 18 to 22 each
  // way, and the bush fills 20 to 22, which is 3 x 3 = 9 of 25.
  EXPECT_FLOAT_EQ(Cover::GetBushFraction(20, 20, 2, 0.7f * kGroundM), 9.0f / 25.0f);
  struct eCase {
    bool bottomUp;
    bool lieOnly;
    int32_t kind;
  };
  // The same 1.7 m bush serves all three cases, so the options alone decide between standing and
  // lying.
  for (const eCase& c : {eCase{false, false, Cover::KindBushStand}, eCase{true, false, Cover::KindBushLie},
                         eCase{false, true, Cover::KindBushLie}}) {
    // Only the centre cell may be a candidate.
    Cover::eRequest request(nullptr, Vec2(centre.x, centre.y), 30.0f);
    // Visibility cells are 7 units apart, so a circle of radius 1 leaves out even the nearest
    // neighbours.
    request.restriction = eBoundingCircle2(Vec2(centre.x, centre.y), 1.0f);
    request.options.bushBottomUp = c.bottomUp;
    request.options.lieOnly = c.lieOnly;
    request.AddBushCovers();
    ASSERT_EQ(request.results.size(), 1u) << c.bottomUp << c.lieOnly;
    EXPECT_EQ(request.results[0].kind, c.kind) << c.bottomUp << c.lieOnly;
    EXPECT_FLOAT_EQ(request.results[0].evaluation.quality, 1.0f);
    EXPECT_FLOAT_EQ(request.results[0].position.x, centre.x);
  }
  // Taken away before the next request, whose range would reach these cells too and add to the
  // single result expected.
  bush.Remove();
  // Two screened cells 7 apart: the second is too near the first; a bush
  // lower than 0.7 m gives nothing.
  Visibility::eOccluder pair = Bush(Rect(10, 10, 11, 10), 1.7f * kGroundM);
  pair.Apply();
  Visibility::eOccluder low = Bush(Rect(30, 30, 30, 30), 0.6f * kGroundM);
  low.Apply();
  // 140 units are 20 cells of 7, midway between the pair at 10 and the low bush at 30. Both lie
  // about 100 units off, well within 300, so distance is not what rules the low bush out.
  Cover::eRequest request(nullptr, Vec2(grid.GetOriginX() + 140.0f, grid.GetOriginY() + 140.0f), 300.0f);
  request.AddBushCovers();
  ASSERT_EQ(request.results.size(), 1u);
  EXPECT_FLOAT_EQ(request.results[0].position.x, Sample(10, 10, 0).x);
  low.Remove();
  pair.Remove();
}

TEST_F(GroundCover, CandidatesKeepToTheRestrictionAndResultsKeepApart) {
  MakeFlat();
  Cover::eRequest request = WholeMap();
  const Vec2 at = TerrainCell(20, 20);
  request.restriction = eBoundingCircle2(at, 30.0f);
  EXPECT_TRUE(request.IsCandidate(Vec2(at.x + 29.0f, at.y), 1));
  EXPECT_FALSE(request.IsCandidate(Vec2(at.x + 31.0f, at.y), 1));
  // With the check off, the point 31 units away passes although the restriction of 30 is still
  // set.
  request.options.checkCandidates = false;
  EXPECT_TRUE(request.IsCandidate(Vec2(at.x + 31.0f, at.y), 1));
  request.results.emplace_back().Init(at, Cover::KindOpenLie);
  // 0.6 m is 12 units and the limit itself counts as apart: 11.9 is near, 12.0 is not.
  EXPECT_TRUE(request.IsNearResult(Vec2(at.x + 11.9f, at.y), 0.6f * kGroundM));
  EXPECT_FALSE(request.IsNearResult(Vec2(at.x + 12.0f, at.y), 0.6f * kGroundM));
  // The defaults of a request.
  const Cover::eRequest fresh;
  EXPECT_FLOAT_EQ(fresh.weights.values[Cover::eCriteria::Path], 10.0f);
  EXPECT_FLOAT_EQ(fresh.weights.values[Cover::eCriteria::Concealment], 5.0f);
  EXPECT_FLOAT_EQ(fresh.weights.values[Cover::eCriteria::InRange], 0.0f);
  EXPECT_FLOAT_EQ(fresh.pathFactor, 2.0f);
  EXPECT_TRUE(fresh.options.useGrid && fresh.options.bushes && !fresh.options.scene && !fresh.options.spread);
  EXPECT_EQ(fresh.preferredEntity, -1);
}

}  // namespace
