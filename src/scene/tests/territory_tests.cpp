// The territory: its heightmap composed from land extenders (a test double
// that stamps a heightmap of its own), water reclassified on adding, the
// water clamp, and the namespace-level queries through the current
// territory.
#include <gtest/gtest.h>

#include "dda/server.h"
#include "entity/land/land_extender.h"
#include "geometry/bounding_area.h"
#include "io/sdl_writer.h"
#include "scene/camera/clip_regions.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/io/text_data.h"

namespace {

using SceneTests::eNetCell;
using SceneTests::NetFile;
using SceneTests::ReadNet;

// Stamps its heightmap into the current territory's at its position.
class eStampingExtender : public Entity::eLandExtender {
 public:
  // The source heightmap is filled once, here, and every Modify stamps from it again. The name
  // tables list water as well as ground, so cells of both kinds can be read. kAdoptRef hands the
  // reference of the new heightmap to source_ without adding another.
  eStampingExtender(int width, int height, const std::function<eNetCell(int, int)>& cell, const Vec3& position)
      : source_(new eHeightmap, kAdoptRef), position_(position) {
    ReadNet(*source_, NetFile(width, height, cell, {{1, "ground"}, {4, "water"}}, {{1, "ground"}, {5, "water"}}));
  }
  // The position is the low corner of the heightmap, so the centre lies half the extent further
  // along x and y. The axis (1, 0) leaves the box unturned, matching the identity rotation used in
  // Modify.
  void GetArea(eBoundingObb2& out) const override {
    const Vec2 half(static_cast<float>(source_->extent.x) * 0.5f, static_cast<float>(source_->extent.y) * 0.5f);
    out = eBoundingObb2(Vec2(position_.x + half.x, position_.y + half.y), Vec2(1, 0), half.x, half.y);
  }
  // Writes into whichever territory is current, so that must be the one the extender is added to.
  // The rect goes on to Stamp, which lets the territory restore a part of the terrain without
  // stamping the whole source again.
  bool Modify(const Rect* rect) override {
    ++applied;
    Scene::GetCurrentTerritory()->GetHeightmap()->Stamp(*source_, position_, Mat3::Identity, rect);
    return true;
  }
  // Counts the calls of Modify, so a test can tell that nothing was stamped even where the heights
  // would look the same.
  int applied = 0;

 private:
  tRef<eHeightmap> source_;
  Vec3 position_;
};

// Ground kinds, which the water reclassification on adding leaves alone.
eNetCell FlatCell(int height) { return eNetCell{height, 1, 1}; }

// Each test starts with an empty current territory and the terrain kinds loaded; the base class
// releases both at the end.
class Territory : public SceneTests::eTerrainTest {
 protected:
  void SetUp() override {
    SceneTests::eTerrainTest::SetUp();
    Scene::CreateTerritory();
    territory_ = Scene::GetCurrentTerritory();
  }
  // Reads the height of the cell itself, without the slope towards its neighbours. The tests use
  // points such as 15 or 45, in the middle of a cell of 10 units, to stay clear of cell borders.
  int16_t HeightAt(float x, float y) const {
    return static_cast<int16_t>(territory_->GetHeightmap()->GetCellHeight(Vec3(x, y, 0), 0));
  }
  // Not owned, and no longer valid once Scene::ReleaseTerritory has run. A test that creates
  // another territory must use the new one's reference.
  eTerritory* territory_ = nullptr;
};

TEST_F(Territory, RemovingAnExtenderRestoresTheOthersAndLeavesNoDataWhereNoneReaches) {
  eStampingExtender west(
      6, 6, [](int, int) { return FlatCell(20); }, Vec3(0, 0, 0));
  eStampingExtender east(
      6, 6, [](int, int) { return FlatCell(40); }, Vec3(30, 0, 0));
  // Six cells of 10 units make 60, so the west covers x 0 to 60 and the east 30 to 90. In the
  // shared 30 to 60 the extender added later wins, hence 40 at x 45.
  territory_->AddLandExtender(&west);
  territory_->AddLandExtender(&east);
  EXPECT_EQ(HeightAt(15, 15), 20);
  EXPECT_EQ(HeightAt(45, 15), 40);
  EXPECT_EQ(HeightAt(75, 15), 40);
  EXPECT_EQ(territory_->GetBounds().max.x, 90.0f);

  territory_->RemoveLandExtender(&east);
  EXPECT_EQ(territory_->GetLandExtenders().size(), 1u);
  EXPECT_EQ(HeightAt(15, 15), 20);
  EXPECT_EQ(HeightAt(45, 15), 20);  // the shared area is the west's again
  EXPECT_EQ(HeightAt(55, 55), 20);
  // These columns were covered by the east alone. They must fall back to the no-data height -1000
  // and not keep 40; y 5 and 55 are the first and last rows.
  for (const float x : {65.0f, 75.0f, 85.0f}) {
    for (const float y : {5.0f, 55.0f}) EXPECT_EQ(HeightAt(x, y), -1000) << x << "," << y;
  }

  // An extender that was never added changes nothing.
  const int before = west.applied;
  territory_->RemoveLandExtender(&east);
  EXPECT_EQ(west.applied, before);
  EXPECT_EQ(HeightAt(45, 15), 20);

  // A rebuild composes the same terrain again.
  territory_->AddLandExtender(&east);
  // The rebuild has to apply the extenders in the order they were added. The east now comes last
  // again, so the shared area is back at 40.
  territory_->Rebuild();
  EXPECT_EQ(HeightAt(45, 15), 40);
  EXPECT_EQ(HeightAt(15, 15), 20);
}

TEST_F(Territory, AddingReclassifiesTheWaterItTouchesByDepth) {
  // The level must be set before the extender is added, since that is when the depths are
  // measured.
  territory_->SetWaterLevel(0.0f);
  const int heights[] = {5, 0, -5, -50, -200};
  // One entry for each height above. A water cell above the level turns into ground, while one
  // exactly at the level still becomes shallow water {3, 4}, although GetWaterTerrain gives {0, 0}
  // for a point at that height.
  const Scene::eTerrainKind expected[] = {{1, 1}, {3, 4}, {3, 4}, {4, 5}, {5, 6}};
  // Rows of the depths turned by one cell each, the ground cells between
  // them left as they are.
  eStampingExtender lake(
      7, 3,
      [&](int x, int y) {
        // At x 3, y 1 the index is 4, so the cell is -200 deep and must become {5, 6}. Columns 5
        // and 6 carry the ground kind, and even at -50, as at x 6, y 2, they must stay ground: the
        // kind decides, not the height.
        return x < 5 ? eNetCell{heights[(x + y) % 5], 4, 5} : eNetCell{heights[(x + y) % 5], 1, 1};
      },
      Vec3(0, 0, 0));
  territory_->AddLandExtender(&lake);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) {
      // The lake is stamped at the origin, so cell x, y of the territory is cell x, y of the
      // source.
      const eHeightmap::eCell* cell = territory_->GetHeightmap()->GetCell(0, x, y);
      const Scene::eTerrainKind want = x < 5 ? expected[(x + y) % 5] : Scene::eTerrainKind{1, 1};
      EXPECT_EQ((Scene::eTerrainKind{cell->GetPP(), cell->GetFX()}), want) << x << " " << y;
    }
  }
}

TEST_F(Territory, OverWaterPointsAreClampedOntoTheSurfaceFromAboveAndBelow) {
  Scene::ReleaseTerritory();
  eTerritory& territory = RidgeTerritory();  // water level -10 over lake ground at -30
  struct eCase {
    Vec3 point;
    bool water;
    float z;
  };
  const eCase cases[] = {
      {{355, 5, -25}, true, -10}, {{355, 5, 50}, true, -10}, {{5, 5, 7}, false, 7}, {{205, 5, 7}, false, 7}};
  for (const eCase& c : cases) {
    // ClampToWater changes the point in place, so each case works on a copy. Over dry ground it
    // returns false and must leave z as it was.
    Vec3 p = c.point;
    EXPECT_EQ(territory.ClampToWater(p), c.water) << c.point.x << " " << c.point.z;
    EXPECT_EQ(p.z, c.z);
  }
  Vec3 p(355, 5, 100);
  // The flag chooses between the lake's bed at -30 and the water surface at -10; the z the point
  // comes with does not matter.
  territory.PutOnGround(p, false);
  EXPECT_EQ(p.z, -30.0f);
  territory.PutOnGround(p, true);
  EXPECT_EQ(p.z, -10.0f);

  // Below the lake's ground the water is not water.
  territory.SetWaterLevel(-40.0f);
  p = Vec3(355, 5, 3);
  EXPECT_FALSE(territory.ClampToWater(p));
  EXPECT_EQ(p.z, 3.0f);
}

TEST_F(Territory, QueriesWithoutTerrainGiveFlatGroundAndTheBoundsStayUntilAnExtenderComes) {
  // The territory exists but its heightmap has no cells yet. The height is 0 and not the z of the
  // point asked about, and the normal points straight up.
  EXPECT_EQ(Scene::GetTerrainHeight(Vec3(5, 5, 5)), 0.0f);
  Vec3 normal;
  Scene::GetTerrainNormal(normal, Vec3(5, 5, 5));
  EXPECT_EQ(normal.z, 1.0f);
  EXPECT_EQ(normal.x, 0.0f);
  float low = 1;
  float high = 1;
  EXPECT_FALSE(Scene::GetHeightRange(low, high));
  EXPECT_FALSE(territory_->TraceSegment(Vec3(0, 0, 10), Vec3(0, 0, -10), nullptr));

  // Growing the heightmap directly gives it cells but no extender. The height range and the trace
  // work from then on, while the bounds stay at 0 even after UpdateBounds.
  territory_->GetHeightmap()->Grow({4, 4}, {0, 0}, true);
  territory_->UpdateBounds();
  EXPECT_EQ(territory_->GetBounds().max.x, 0.0f);
  EXPECT_TRUE(Scene::GetHeightRange(low, high));
  EXPECT_TRUE(territory_->TraceSegment(Vec3(5, 5, 10), Vec3(5, 5, -10), nullptr));

  Scene::ReleaseTerritory();
  // Without any territory the query gives the same flat 0 as with an empty one.
  EXPECT_EQ(Scene::GetTerrainHeight(Vec3(5, 5, 5)), 0.0f);
}

}  // namespace

namespace {

TEST_F(Territory, TheClipRegionsReadAndWriteTheWaterLevel) {
  Scene::eClipper& region = Scene::Clippers().Common();
  // Packs the region afresh on each call. The region is not touched in between, so a change in the
  // text comes from the territory's water level.
  const auto packed = [&region] { return IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(region, writer); }); };
  EXPECT_EQ(packed().find("water"), std::string::npos);  // level 0: not stored
  territory_->SetWaterLevel(-12.5f);
  const std::string written = packed();
  ASSERT_NE(written.find("water"), std::string::npos);

  // A level different from the stored one, so that -12.5 can come back only through the reading.
  territory_->SetWaterLevel(3.0f);
  IoTests::eTextReader reader(written);
  DDA::Unpack(region, *reader);
  EXPECT_EQ(territory_->GetWaterLevel(), -12.5f);
}

}  // namespace
