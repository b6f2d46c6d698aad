// The searches the orders run through the actors' cover entries: the grenade
// avoidance's search with its weights and its bush switch, and the target
// selection's firing positions, unrated in gathering order, over walls and a
// bush in the request's test scene.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor/services.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "cover/tests/cover_request_world.h"
#include "perception/visibility_heightmap.h"

namespace {

using CoverTests::kM;

class CoverSearchEntries : public CoverTests::eCoverWorld {
 protected:
  void SetUp() override {
    eCoverWorld::SetUp();
    BuildNetwork();
    Wall(At(300, 330), 60.0f, 10.0f, 1.8f * kM);
    Wall(At(240, 300), 10.0f, 60.0f, 1.0f * kM);
    Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  }
  static bool HasBush(const std::vector<Cover::eSpot>& spots) {
    for (const Cover::eSpot& spot : spots) {
      if (spot.group == Cover::GroupBush) return true;
    }
    return false;
  }
};

TEST_F(CoverSearchEntries, TheWeightedSearchTakesTheCallersWeightsAndBushSwitch) {
  eActor& unit = Human(At(300, 300));
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  const tPoint2<int> cell = grid.NearestCell(At(330, 290).x, At(330, 290).y);
  Visibility::eOccluder bush = Occluder(Rect(cell.x, cell.y, cell.x + 3, cell.y + 3),
                                        static_cast<uint8_t>(std::lround(grid.ToLevel(1.7f * kM))), 2);
  bush.Apply();
  // The path counts for nothing here: the flood's own tests are the
  // request's.
  Actor::eCoverCalls::eSearchSettings settings;
  settings.tuning[Cover::eCriteria::Path] = 0.0f;
  std::vector<Cover::eSpot> spots;
  ASSERT_TRUE(Actor::CoverCalls().searchSpots(&unit, At(300, 300), 100.0f, settings, spots));
  // The same as a request of the defaults with that weight.
  Cover::eRequest request(&unit, At(300, 300), 100.0f);
  request.weights.values[Cover::eCriteria::Path] = 0.0f;
  ASSERT_TRUE(request.Find());
  ASSERT_EQ(spots.size(), request.results.size());
  for (size_t i = 0; i < spots.size(); ++i) {
    EXPECT_EQ(spots[i].position.x, request.results[i].position.x) << i;
    EXPECT_EQ(spots[i].criteria.score, request.results[i].criteria.score) << i;
  }
  EXPECT_TRUE(HasBush(spots));
  // Without bit 8 no bush; with the covered weight at 0 the scores lose
  // ten times the covered criterion.
  settings.options &= ~(1u << 8);
  settings.tuning[Cover::eCriteria::Covered] = 0.0f;
  std::vector<Cover::eSpot> plain;
  ASSERT_TRUE(Actor::CoverCalls().searchSpots(&unit, At(300, 300), 100.0f, settings, plain));
  EXPECT_FALSE(HasBush(plain));
  for (const Cover::eSpot& spot : plain) {
    for (const Cover::eSpot& weighted : spots) {
      if (weighted.position.x != spot.position.x || weighted.position.y != spot.position.y) continue;
      EXPECT_FLOAT_EQ(spot.criteria.score,
                      weighted.criteria.score - 10.0f * weighted.criteria.values[Cover::eCriteria::Covered]);
    }
  }
  bush.Remove();
}

TEST_F(CoverSearchEntries, FiringPositionsAreTheSpotsInGatheringOrder) {
  eActor& unit = Human(At(300, 300));
  std::vector<Vec3> positions{Vec3(1, 2, 3)};
  ASSERT_TRUE(Actor::CoverCalls().searchPositions(&unit, Vec3(At(300, 300).x, At(300, 300).y, 0.0f), 100.0f, positions));
  Cover::eRequest request(&unit, At(300, 300), 100.0f);
  request.options.evaluate = false;
  ASSERT_TRUE(request.Find());
  ASSERT_EQ(positions.size(), request.results.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    EXPECT_EQ(positions[i].x, request.results[i].position.x) << i;
    EXPECT_EQ(positions[i].y, request.results[i].position.y) << i;
  }
  // Far from any cover: none, and the list emptied.
  EXPECT_FALSE(Actor::CoverCalls().searchPositions(&unit, Vec3(At(560, 560).x, At(560, 560).y, 0.0f), 5.0f, positions));
  EXPECT_TRUE(positions.empty());
}

}  // namespace
