// The cover request over a small scene: who may search, the candidate test,
// the scores of the eight criteria against threats seen through their
// visors, the target, the path flood, the danger point, the filter and the
// stable sort.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/actor.h"
#include "core/service.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "cover/services.h"
#include "cover/tests/cover_request_world.h"
#include "geometry/bounding_area.h"
#include "math/vec3.h"
#include "pather/network_list.h"
#include "pather/profiles.h"
#include "perception/occluder.h"
#include "perception/sensor_entry.h"
#include "perception/visibility_heightmap.h"
#include "perception/vision.h"
#include "scene/tests/terrain_test_support.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"

namespace CoverRequestTests {

using CoverTests::kM;

bool Same(const Vec2& p, const Vec2& q) { return p.x == q.x && p.y == q.y; }

class CoverRequests : public CoverTests::eCoverWorld {
 protected:
  void TearDown() override {
    Cover::HumanCalls().currentTarget.Restore(savedTarget_);
    eCoverWorld::TearDown();
  }

  // A request of the unit round the point, its pather unit the profile
  // "human", reading the scene's placed covers only.
  static Cover::eRequest SceneOnly(const eActor* unit, const Vec2& centre, float radius) {
    Cover::eRequest request(unit, centre, radius);
    request.patherUnit.Init(Pather::FindProfile("human"));
    request.options.objects = false;
    request.options.terrain = false;
    request.options.bushes = false;
    request.options.scene = true;
    return request;
  }
  // A visibility wall of the height over the grid cells round the point.
  static Visibility::eOccluder SightWall(const Vec2& from, const Vec2& to, float height) {
    const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
    const tPoint2<int> a = grid.NearestCell(from.x, from.y);
    const tPoint2<int> b = grid.NearestCell(to.x, to.y);
    return Occluder(Rect(a.x, a.y, b.x, b.y), static_cast<uint8_t>(std::lround(grid.ToLevel(height))), 1);
  }
  void Target(const Actor::Sensor::eMemoryEntry* entry) {
    Cover::HumanCalls().currentTarget.Bind([entry](const eActor*) { return entry; });
  }

  using eTargetFunction = decltype(Cover::HumanCalls().currentTarget)::eFunction;
  const eTargetFunction* savedTarget_ = Cover::HumanCalls().currentTarget.Current();
};

TEST_F(CoverRequests, AUnitThatIsNoHumanCannotLookForCovers) {
  eActor& tank = Vehicle(At(300, 300));
  Cover::SetSceneCovers({Placed(Cover::KindHideStand, At(300, 300), 0.0f)});
  Cover::eRequest request = SceneOnly(&tank, At(300, 300), 100.0f);
  request.results.emplace_back().Init(At(10, 10), Cover::KindOpenLie);
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(request.Find());
  EXPECT_TRUE(request.results.empty());
  EXPECT_EQ(warnings.Count("unit " + tank.GetOwnerDebugName() + " can't look for covers"), 1u);
  // A human finds the cover there.
  eActor& man = Human(At(200, 200));
  Cover::eRequest human = SceneOnly(&man, At(300, 300), 100.0f);
  human.weights.values[Cover::eCriteria::Path] = 0.0f;
  EXPECT_TRUE(human.Find());
  EXPECT_EQ(warnings.Count("can't look for covers"), 1u);
}

}  // namespace CoverRequestTests

namespace CoverRequestTests {

// A unit at a hide_stand cover facing a threat 150 units ahead: covered by
// the cover line, outside the threat's 5 m radius, at the start of the path
// flood (path 1); the threat's sight blocked by a wall or not; the threat
// the unit's target or not.
TEST_F(CoverRequests, TheScoresOfTheCriteria) {
  BuildNetwork();
  const Vec2 spot = At(300, 300);
  eActor& unit = Human(spot);
  eActor& threat = Threat(At(300, 450), Vec3(0.0f, -1.0f, 0.0f));
  const Actor::Sensor::eMemoryEntry& entry = Knows(unit, threat, 5.0f * kM);
  Visibility::eOccluder wall = SightWall(At(270, 325), At(330, 335), 3.0f * kM);
  struct eCase {
    bool wall;
    bool target;
    float direction;  // of the cover: 0 faces the threat
    float targetCriterion;
    float covered;
    float concealment;
    float score;
  };
  const eCase cases[] = {
      // Unseen, covered, clear, path 1: 10 + 10 + 5 + 5.
      {true, false, 0.0f, 0.0f, 1.0f, 1.0f, 30.0f},
      // Seen at hide height: no concealment.
      {false, false, 0.0f, 0.0f, 1.0f, 0.0f, 25.0f},
      // The target sees it across the cover line: 10 more.
      {false, true, 0.0f, 1.0f, 1.0f, 0.0f, 35.0f},
      // A cover facing away: the target sees it past the line, which no
      // longer covers it.
      {false, true, 3.14159265f, 0.5f, 0.0f, 0.0f, 20.0f},
  };
  for (const eCase& c : cases) {
    if (c.wall) wall.Apply();
    Target(c.target ? &entry : nullptr);
    Cover::SetSceneCovers({Placed(Cover::KindHideStand, spot, c.direction)});
    Cover::eRequest request = SceneOnly(&unit, spot, 50.0f);
    ASSERT_TRUE(request.Find()) << c.score;
    ASSERT_EQ(request.results.size(), 1u);
    const Cover::eCriteria& criteria = request.results[0].criteria;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::Path], 1.0f) << c.score;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::Target], c.targetCriterion) << c.score;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::Covered], c.covered) << c.score;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::Concealment], c.concealment) << c.score;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::Clear], 1.0f) << c.score;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::FrontRow], 1.0f) << c.score;
    EXPECT_FLOAT_EQ(criteria.values[Cover::eCriteria::InRange], 0.0f) << c.score;
    EXPECT_FLOAT_EQ(criteria.score, c.score);
    if (c.wall) wall.Remove();
  }
  // Within the threat's weapon range the spot is not clear.
  Knows(unit, threat, 10.0f * kM).position = threat.GetPosition();
  Target(nullptr);
  Cover::SetSceneCovers({Placed(Cover::KindHideStand, spot, 0.0f)});
  Cover::eRequest request = SceneOnly(&unit, spot, 50.0f);
  ASSERT_TRUE(request.Find());
  EXPECT_FLOAT_EQ(request.results[0].criteria.values[Cover::eCriteria::Clear], 0.0f);
  EXPECT_NE(request.results[0].evaluation.seen & Cover::eEvaluation::kInThreatRadius, 0u);
}

// A ring of walls round a cover that the flood cannot reach, another cover
// near the unit.
TEST_F(CoverRequests, ThePathFloodDropsWhatItCannotReachWhenThePathCounts) {
  const Vec2 ring = At(450, 450);
  BuildNetwork({eBoundingBox2(At(420, 420), At(480, 426)), eBoundingBox2(At(420, 474), At(480, 480)),
                eBoundingBox2(At(420, 420), At(426, 480)), eBoundingBox2(At(474, 420), At(480, 480))});
  eActor& unit = Human(At(300, 300));
  const Vec2 near = At(300, 310);
  Cover::SetSceneCovers({Placed(Cover::KindOpenLie, near, 0.0f), Placed(Cover::KindOpenLie, ring, 0.0f)});
  for (float weight : {10.0f, 0.0f}) {
    Cover::eRequest request = SceneOnly(&unit, At(375, 375), 150.0f);
    request.weights.values[Cover::eCriteria::Path] = weight;
    ASSERT_TRUE(request.Find());
    ASSERT_EQ(request.results.size(), weight > 0.0f ? 1u : 2u) << weight;
    EXPECT_TRUE(Same(request.results[0].position, near));
    // The only reached spot is the farthest: its path criterion is 0, and
    // it stays.
    for (const Cover::eSpot& spot : request.results) {
      EXPECT_FLOAT_EQ(spot.criteria.values[Cover::eCriteria::Path], 0.0f) << weight;
    }
  }
  // From a second unit farther off, the near cover is closer than the
  // farthest reached one: a path criterion between 0 and 1.
  Cover::SetSceneCovers({Placed(Cover::KindOpenLie, near, 0.0f), Placed(Cover::KindOpenLie, At(100, 100), 0.0f)});
  Cover::eRequest request = SceneOnly(&Human(At(330, 340)), At(300, 300), 300.0f);
  ASSERT_TRUE(request.Find());
  ASSERT_EQ(request.results.size(), 2u);
  EXPECT_TRUE(Same(request.results[0].position, near));
  EXPECT_GT(request.results[0].criteria.values[Cover::eCriteria::Path], 0.5f);
  EXPECT_LT(request.results[0].criteria.values[Cover::eCriteria::Path], 1.0f);
}

TEST_F(CoverRequests, TheCandidateTest) {
  // A strip of shallow water (x < 100) and one of deep water (y < 100).
  Scene::ReleaseTerritory();
  Scene::CreateTerritory();
  SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                      SceneTests::NetFile(
                          kCells, kCells,
                          [](int x, int y) { return SceneTests::eNetCell{0, y < 10 ? 4 : x < 10 ? 3 : 1, 1}; },
                          {{1, "ground"}, {3, "shallow_water"}, {4, "water"}}));
  eActor& unit = Human(At(300, 300));
  eActor& other = Human(At(200, 300));
  Body(unit);
  Body(other);
  Obstacle(At(400, 300), At(420, 320));
  Cover::eSpot reserved;
  reserved.Init(At(300, 200), Cover::KindOpenLie);
  reserved.Reserve(other);
  Cover::eSpot own;
  own.Init(At(250, 200), Cover::KindOpenLie);
  own.Reserve(unit);

  Cover::eRequest request(&unit, At(300, 300), 300.0f);
  request.patherUnit.Init(Pather::FindProfile("human"));
  request.restriction = eBoundingCircle2(At(300, 300), 250.0f);
  struct eCase {
    Vec2 point;
    int32_t level;
    bool candidate;
    const char* what;
  };
  const eCase cases[] = {
      {At(300, 560), 3, false, "outside the restriction"},
      {At(410, 310), 3, false, "impassable"},
      {At(95, 300), 1, false, "lying in shallow water"},
      {At(95, 300), 2, true, "squatting in shallow water"},
      {At(95, 300), 3, true, "standing in shallow water"},
      {At(300, 95), 3, false, "in deep water"},
      {At(300, 200), 3, false, "reserved by another"},
      {At(250, 200), 3, false, "reserved by the unit itself"},
      {At(205, 300), 3, false, "another unit stands there"},
      {At(300, 300), 3, true, "the unit's own place"},
      {At(330, 340), 1, true, "open ground"},
  };
  for (const eCase& c : cases) EXPECT_EQ(request.IsCandidate(c.point, c.level), c.candidate) << c.what;
  // The unit's own reservation is free when asked, another's never.
  request.options.ownReservationFree = true;
  EXPECT_TRUE(request.IsCandidate(At(250, 200), 3));
  EXPECT_FALSE(request.IsCandidate(At(300, 200), 3));
  // Without the check every point passes.
  request.options.checkCandidates = false;
  for (const eCase& c : cases) EXPECT_TRUE(request.IsCandidate(c.point, c.level)) << c.what;
  reserved.Release();
  own.Release();
}

// Three placed covers gathered in list order; the first within the
// threat's weapon range.
TEST_F(CoverRequests, ResultsSortByScoreWithTiesInGatheringOrder) {
  eActor& unit = Human(At(300, 300));
  eActor& threat = Threat(At(100, 300), Vec3(1.0f, 0.0f, 0.0f));
  Knows(unit, threat, 5.0f * kM);
  const Vec2 a = At(150, 300), b = At(350, 300), c = At(350, 350);
  // Bush covers: no cover line, never covered, concealed by their quality.
  Cover::SetSceneCovers({Placed(Cover::KindBushStand, a, 0.0f), Placed(Cover::KindBushStand, b, 0.0f),
                         Placed(Cover::KindBushStand, c, 0.0f)});
  Cover::eRequest request = SceneOnly(&unit, At(300, 300), 200.0f);
  request.weights.values[Cover::eCriteria::Path] = 0.0f;
  ASSERT_TRUE(request.Find());
  ASSERT_EQ(request.results.size(), 3u);
  EXPECT_TRUE(Same(request.results[0].position, b));
  EXPECT_TRUE(Same(request.results[1].position, c));
  EXPECT_TRUE(Same(request.results[2].position, a));
  EXPECT_FLOAT_EQ(request.results[0].criteria.score, request.results[1].criteria.score);
  EXPECT_FLOAT_EQ(request.results[0].criteria.score - request.results[2].criteria.score, 5.0f);

  // With clear results off the old results stay ahead of the new.
  Cover::eRequest again = SceneOnly(&unit, At(300, 300), 200.0f);
  again.options.clearResults = false;
  again.options.evaluate = false;
  again.results.emplace_back().Init(At(10, 10), Cover::KindHideStand);
  ASSERT_TRUE(again.Find());
  ASSERT_EQ(again.results.size(), 4u);
  EXPECT_TRUE(Same(again.results[0].position, At(10, 10)));
  EXPECT_TRUE(Same(again.results[1].position, a));
}

// A danger point sees all round through "cover-detector" from 1.64 m above
// it; without that profile it is skipped with one warning a mission.
TEST_F(CoverRequests, TheDangerPointLooksThroughTheCoverDetector) {
  const Vec2 spot = At(300, 300);
  eActor& unit = Human(spot);
  Cover::SetSceneCovers({Placed(Cover::KindHideStand, spot, 0.0f)});
  const auto concealment = [&] {
    Cover::eRequest request = SceneOnly(&unit, spot, 50.0f);
    request.weights.values[Cover::eCriteria::Path] = 0.0f;
    request.options.hasDanger = true;
    request.dangerPoint = Vec3(At(300, 450).x, At(300, 450).y, 0.0f);
    EXPECT_TRUE(request.Find());
    return request.results.empty() ? -1.0f : request.results[0].criteria.values[Cover::eCriteria::Concealment];
  };
  EXPECT_FLOAT_EQ(concealment(), 0.0f);
  Visibility::eOccluder wall = SightWall(At(270, 325), At(330, 335), 3.0f * kM);
  wall.Apply();
  EXPECT_FLOAT_EQ(concealment(), 1.0f);
  wall.Remove();

  Actor::ReleaseVisions();
  ReadText(R"({visions {"eyes" {h_fov 90} {human 60}}})", [](eSDLReader& reader) { Actor::ReadVisions(reader); });
  Cover::ResetRequestWarnings();
  CoreTests::eWarnings warnings;
  EXPECT_FLOAT_EQ(concealment(), 1.0f);
  EXPECT_FLOAT_EQ(concealment(), 1.0f);
  EXPECT_EQ(warnings.Count("Cover: no vision \"cover-detector\""), 1u);
}

// A reference cover line along x keeps covers whose line runs within 60
// degrees of it.
TEST_F(CoverRequests, ADirectionRequestKeepsCoversAlongTheReference) {
  eActor& unit = Human(At(300, 300));
  Cover::eSpot reference;
  reference.InitFromScene(Placed(Cover::KindHideStand, At(0, 0), 0.0f));
  Cover::SetSceneCovers({Placed(Cover::KindHideStand, At(300, 310), 0.5f),
                         Placed(Cover::KindHideStand, At(300, 330), 1.1f), Placed(Cover::KindBushStand, At(300, 350), 1.1f)});
  Cover::eDirectionRequest request(&unit, At(300, 300), 100.0f, reference);
  request.options.objects = false;
  request.options.scene = true;
  request.weights.values[Cover::eCriteria::Path] = 0.0f;
  EXPECT_FALSE(request.options.terrain);
  EXPECT_FALSE(request.options.bushes);
  ASSERT_TRUE(request.Find());
  ASSERT_EQ(request.results.size(), 2u);
  EXPECT_TRUE(Same(request.results[0].position, At(300, 310)));
  EXPECT_TRUE(Same(request.results[1].position, At(300, 350)));
  // A reference without a cover line installs nothing.
  Cover::eSpot open;
  open.Init(At(0, 0), Cover::KindOpenLie);
  const Cover::eDirectionRequest plain(&unit, At(300, 300), 100.0f, open);
  EXPECT_EQ(plain.validator, nullptr);
  EXPECT_TRUE(plain.options.terrain);
}

}  // namespace CoverRequestTests
