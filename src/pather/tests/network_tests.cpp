// The path network against independent references: brute-force sampling
// of the regions on a fine grid, the outline formulas in double, and the
// cross references after random changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/random.h"
#include "geometry/bounding_area.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/io/text_data.h"

namespace {

using Pather::Network::eNetwork;
using Pather::Network::eNode;
using Pather::Network::eObstacle;
using Pather::Network::ePortal;


// Terrain grids store these numeric ids instead of names. The tests call this in their bodies,
// after the fixture constructor has run InitBuiltInTerrainTypes.
uint16_t PP(const char* name) { return Scene::GetTerrainPPId(eTag(name)); }

// A terrain held in memory, which a test fills tile by tile. The network is handed a pointer to
// it, so each test declares the terrain before the network and it outlives the network.
class eTestTerrain : public Pather::Network::eTerrainGrid {
 public:
  eTestTerrain(int32_t w, int32_t h, int32_t tile, uint16_t fill) : w_(w), h_(h), tile_(tile), kinds_(static_cast<size_t>(w * h), fill) {}
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  int32_t TileSize() const override { return tile_; }
  Vec2 Origin() const override { return Vec2(0.0f, 0.0f); }
  // Tiles lie row by row: on a grid 32 wide, (3, 2) is index 3 + 2 * 32 = 67. Nothing checks the
  // range here, so x and y must stay inside the grid; x equal to the width would read the next
  // row.
  uint16_t Kind(int32_t x, int32_t y) const override { return kinds_[static_cast<size_t>(x + y * w_)]; }
  // Changes only the grid. A network that is already built has to be told through MarkTerrainDirty
  // and then updated.
  void Set(int32_t x, int32_t y, uint16_t kind) { kinds_[static_cast<size_t>(x + y * w_)] = kind; }

 private:
  int32_t w_, h_, tile_;
  std::vector<uint16_t> kinds_;
};

// Profiles, live networks and the cell size are process-wide state, so the fixture sets them up
// before each test and undoes them after it. Every test then starts from the same profiles and the
// same 64 unit cells.
class PathNetwork : public testing::Test {
 protected:
  PathNetwork() {
    Scene::InitBuiltInTerrainTypes();
    // Tests pick a profile by its position here: 0 is "walker", the default of Make, and 1 is
    // "closed", which differs only by the extra 0 after the ground value. Inserting a profile
    // ahead of these would shift both numbers.
    IoTests::eTextReader reader(R"({pathers
      {Profile "walker" {Network} {Radius 0.05}
        {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}
        {Terrain "ground" 1 "swamp" 0.5 "no_pass" -1}}
      {Profile "closed" {Network} {Radius 0.05}
        {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}
        {Terrain "ground" 1 0 "swamp" 0.5 "no_pass" -1}}
      {Profile "foot"}})");
    // ReadProfiles expects to start inside the outer block, so its opening and its name are
    // consumed first and its end is checked afterwards.
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    // Has to be set before a network is made. The sizes asserted below rest on it: a side of 256
    // gives 256 / 64 = 4 cells, and 1024 gives 16.
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
    Core::g_CurrentRandom->SetSeed(12345);
  }
  // Networks go before the profiles they were built from, and the cell size returns to 640 for
  // whatever runs later in the same process.
  ~PathNetwork() override {
    Pather::Network::DestroyAll();
    Pather::ClearProfiles();
    Pather::Network::g_pnetGridSize.SetFloat(640.0f);
  }

  // Leaves the build open: the caller may still add obstacles and must then call FinishBuild
  // before any lookup. The box ends one unit short of the side, so 256 covers 0 to 255 and yields
  // exactly 4 cells each way.
  std::unique_ptr<eNetwork> Make(float side, const eTestTerrain* terrain = nullptr, uint8_t profile = 0) {
    auto network = std::make_unique<eNetwork>(profile, Box2(Vec2(0, 0), Vec2(side - 1.0f, side - 1.0f)), terrain);
    network->BeginBuild();
    return network;
  }

  // Every sample of a fine grid, away from the outlines, lies in a node
  // whose cost says whether a blocking outline holds it; the portals join
  // the regions on either side of them.
  static void CheckAgainstSamples(const eNetwork& network) {
    // An ASSERT here leaves only this function, not the calling test. It comes first because the
    // sampling below follows indices that are meaningful only while the cross references hold.
    ASSERT_EQ(network.CheckInvariants(), "");
    const float side = static_cast<float>(network.GetWidth()) * network.GetCellSize();
    // The odd offsets and step keep samples off round coordinates, where cell borders and many
    // outlines lie. A side of 256 gets 83 samples each way.
    for (float y = 0.37f; y < side; y += 3.1f) {
      for (float x = 0.29f; x < side; x += 3.1f) {
        const Vec2 p(x, y);
        bool nearSide = false, blocked = false;
        for (const eObstacle& o : network.Obstacles()) {
          if (!o.IsLive()) continue;
          for (size_t k = 0; k < o.outline.size(); ++k) {
            const Vec2 a = o.outline[k], b = o.outline[(k + 1) % o.outline.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            // A side of zero length has no direction, and the projection below would divide by
            // zero.
            if (len <= 0) continue;
            // Projects the sample onto the side and clamps to its ends, so the distance is to the
            // segment and not to the endless line through it.
            const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len), 0.0, 1.0);
            // Within 0.2 of a side, float rounding may put the sample in either region. Ignored
            // obstacles count here too, because their outlines still cut the regions although they
            // no longer block.
            if (std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y) < 0.2) nearSide = true;
          }
          // Only blocking obstacles matter; one that is merely costly leaves its node passable.
          // The loop goes on after a hit, since a later outline may still rule the sample out as
          // too near.
          if (o.cost >= Pather::kImpassableCost && !o.Has(eObstacle::Ignored) && o.OutlineContains(p)) blocked = true;
        }
        if (nearSide) continue;
        const int32_t n = network.FindNodeIndex(p);
        ASSERT_GE(n, 0) << x << "," << y;
        const eNode& node = network.Nodes()[static_cast<size_t>(n)];
        ASSERT_FALSE(node.IsReleased());
        // Compares both ways: a passable node inside a blocking outline fails, and so does a
        // blocked node that no outline accounts for.
        EXPECT_EQ(blocked, node.cost >= Pather::kImpassableCost) << "sample " << x << "," << y << " node " << n;
      }
    }
    for (size_t k = 0; k < network.Portals().size(); ++k) {
      const ePortal& portal = network.Portals()[k];
      if (portal.IsReleased()) continue;
      const double len = std::hypot(portal.extent.x, portal.extent.y);
      // Very short portals leave too little room around their middle for a reliable probe.
      // Skipping them also keeps len away from zero in the divisions below.
      if (len < 1.0) continue;
      const Vec2 mid(portal.start.x + portal.extent.x * 0.5f, portal.start.y + portal.extent.y * 0.5f);
      // Either side of its middle lies in its two nodes; a sliver region
      // thinner than the first step is tried closer in.
      bool joins = false;
      int32_t left = -1, right = -1;
      for (double step : {0.05, 0.01, 0.002}) {
        // The extent turned by 90 degrees and scaled to the step. An extent of (0, 64) with step
        // 0.05 gives (0.05, 0), so the two probes land just left and right of a vertical portal.
        const Vec2 normal(static_cast<float>(portal.extent.y / len * step), static_cast<float>(-portal.extent.x / len * step));
        left = network.FindNodeIndex(Vec2(mid.x - normal.x, mid.y - normal.y));
        right = network.FindNodeIndex(Vec2(mid.x + normal.x, mid.y + normal.y));
        // One matching step is enough, and the two nodes may come in either order. On failure,
        // left and right hold what the smallest step saw, which is what the message prints.
        joins = joins || (left == portal.a && right == portal.b) || (left == portal.b && right == portal.a);
      }
      EXPECT_TRUE(joins) << "portal " << k << " between " << portal.a << " and " << portal.b << " sees " << left << ","
                         << right;
    }
  }
};

TEST_F(PathNetwork, UniformMapHasOneNodePerCellCentredByItsPortals) {
  auto network = Make(256.0f);
  network->FinishBuild();
  ASSERT_EQ(network->GetWidth(), 4);
  ASSERT_EQ(network->GetHeight(), 4);
  EXPECT_EQ(network->LiveNodeCount(), 16);
  EXPECT_EQ(network->CheckInvariants(), "");
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const auto* cell = network->GetCell(x, y);
      ASSERT_EQ(cell->splits.size(), 1u);
      ASSERT_EQ(cell->nodes.size(), 1u);
      // With a single split whose two sides name the same node, nothing cuts the cell.
      EXPECT_EQ(cell->splits[0].inner, cell->nodes[0]);
      EXPECT_EQ(cell->splits[0].outer, cell->nodes[0]);
      const eNode& node = network->Nodes()[static_cast<size_t>(cell->nodes[0])];
      const bool inner = x > 0 && x < 3 && y > 0 && y < 3;
      const Vec2 centre(x * 64.0f + 32.0f, y * 64.0f + 32.0f);
      // An inner cell has a portal on each of its four sides, so their pull on the centre cancels
      // out. A cell at the map edge lacks one, and its centre moves inward, away from that edge.
      if (inner) {
        EXPECT_EQ(node.portals.size(), 4u);
        EXPECT_NEAR(node.centre.x, centre.x, 1e-3);
        EXPECT_NEAR(node.centre.y, centre.y, 1e-3);
      }
      if (x == 0) { EXPECT_GT(node.centre.x, centre.x); }
      if (x == 3) { EXPECT_LT(node.centre.x, centre.x); }
      if (y == 0) { EXPECT_GT(node.centre.y, centre.y); }
      EXPECT_EQ(node.cost, 1.0f);
    }
  }
  const auto* cell = network->GetCell(1, 0);
  // A point exactly on a border belongs to the cell on its higher side. Just below zero the lookup
  // still answers with the first cell, but a point more than a whole cell out gets -1.
  EXPECT_EQ(network->FindNodeIndex(Vec2(64.0f, 10.0f)), cell->nodes[0]);
  EXPECT_EQ(network->FindNodeIndex(Vec2(-0.5f, 10.0f)), network->GetCell(0, 0)->nodes[0]);
  EXPECT_EQ(network->FindNodeIndex(Vec2(-70.0f, 10.0f)), -1);
  EXPECT_EQ(network->FindNodeIndex(Vec2(10.0f, 300.0f)), -1);
  for (const ePortal& portal : network->Portals()) {
    const eNode& a = network->Nodes()[static_cast<size_t>(portal.a)];
    const eNode& b = network->Nodes()[static_cast<size_t>(portal.b)];
    // |B - X| cost B + |A - X| cost A, X where A-B meets the portal, clamped.
    const double ex = portal.extent.x, ey = portal.extent.y, ux = b.centre.x - a.centre.x, uy = b.centre.y - a.centre.y;
    const double den = ex * uy - ey * ux;
    // Solves for the place along the portal where the line A-B crosses it. With A (96, 96), B
    // (160, 96) and a portal from (128, 64) with extent (0, 64), den is -4096 and t is -2048 /
    // -4096 = 0.5, so the cost is 32 + 32 = 64. A parallel line gives 0, which the clamp raises to
    // 0.05.
    double t = std::fabs(den) < 1e-5 ? 0.0 : ((a.centre.x - portal.start.x) * uy - (a.centre.y - portal.start.y) * ux) / den;
    t = std::clamp(t, 0.05, 0.95);
    const double cx = portal.start.x + ex * t, cy = portal.start.y + ey * t;
    // The node costs are left out because each node of this uniform map costs 1.
    const double cost = std::hypot(b.centre.x - cx, b.centre.y - cy) + std::hypot(a.centre.x - cx, a.centre.y - cy);
    EXPECT_NEAR(portal.cost, cost, 1e-3);
  }
}

TEST_F(PathNetwork, OutlinesFollowTheirAreas) {
  auto network = Make(256.0f);
  const double pad = network->GetPad();
  const double pi = std::numbers::pi;
  {
    const auto out = network->ShapeToPolygon(eBoundingCircle2(Vec2(100, 100), 10.0f));
    const double r = 10.0 + pad;
    // The cast truncates, so any padded radius below 20 gives 5 points.
    const int n = static_cast<int>(r * 0.05 + 5);
    ASSERT_EQ(out.size(), static_cast<size_t>(n));
    // The points lie outside the circle so that the sides touch it instead of cutting into it. For
    // 5 points the factor is 1 / cos(36 degrees), about 1.236.
    for (const Vec2& p : out) EXPECT_NEAR(std::hypot(p.x - 100.0, p.y - 100.0), r / std::cos(pi / n), 1e-3);
  }
  {
    // The pad is taken off beforehand, so the grown radius is exactly 20. Each end contributes
    // four points, the first end's coming first, at 20 / cos(45 degrees), about 28.28 from its
    // centre.
    const auto out = network->ShapeToPolygon(eBoundingCapsule2(Vec2(50, 50), Vec2(90, 50), 20.0f - static_cast<float>(pad)));
    EXPECT_EQ(out.size(), 8u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(std::hypot(out[k].x - 50.0, out[k].y - 50.0), 20.0 / std::cos(pi / 4), 1e-3);
  }
  {
    const auto out = network->ShapeToPolygon(eBoundingBox2(Vec2(10, 20), Vec2(30, 40)));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0].x, 10 - pad, 1e-5);
    EXPECT_NEAR(out[2].y, 40 + pad, 1e-5);
  }
  {
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const auto out = network->ShapeToPolygon(eBoundingObb2(Vec2(100, 100), Vec2(c, s), 10.0f, 5.0f));
    ASSERT_EQ(out.size(), 4u);
    double area = 0;
    // The shoelace sum is twice the signed area, so one comparison checks both size and winding;
    // the reverse order would come out negative. The box takes half sizes, hence 20 by 10 before
    // padding.
    for (size_t k = 0; k < 4; ++k) area += out[k].x * out[(k + 1) % 4].y - out[(k + 1) % 4].x * out[k].y;
    EXPECT_NEAR(area / 2, (20 + 2 * pad) * (10 + 2 * pad), 1e-2);  // counter-clockwise
  }
  {
    // A square: four 90 degree corners, each one point at r * sqrt(2).
    eBoundingPolygon2 square;
    const Vec2 pts[4] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10)};
    square.outline.Init(pts, Vec2(5, 5));
    const auto out = network->ShapeToPolygon(square);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(std::hypot(out[0].x, out[0].y), pad * std::sqrt(2.0), 1e-4);
    // A sharp corner (normals 150 degrees apart) takes two points.
    eBoundingPolygon2 sharp;
    // The angle pi / 12 is 15 degrees, which puts the third point at a height of about 26.8. The
    // narrow tip at the origin takes two points and the other corners one each, 2 + 1 + 1 = 4.
    const Vec2 tri[3] = {Vec2(0, 0), Vec2(100, 0), Vec2(100, 100 * std::tan(static_cast<float>(pi) / 12.0f))};
    sharp.outline.Init(tri, Vec2(70, 5));
    EXPECT_EQ(network->ShapeToPolygon(sharp).size(), 4u);
  }
}

TEST_F(PathNetwork, RandomScenesMatchTheBruteForceSamples) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    eRandom random(seed * 7919u, 0);
    auto network = Make(256.0f);
    // Draws in steps of a ten-thousandth of the range, including lo but never reaching hi: a draw
    // of 5000 in 0 to 230 gives 115.
    const auto coord = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random.Next() % 10000) / 10000.0f; };
    std::vector<std::unique_ptr<eBoundingArea>> areas;
    for (int k = 0; k < 10; ++k) {
      switch (random.Next() % 4) {
        case 0: {
          // Boxes snapped to the cell borders now and then.
          float x0 = coord(0, 230), y0 = coord(0, 230);
          if (random.Next() % 2) x0 = 64.0f * static_cast<float>(random.Next() % 4) - static_cast<float>(network->GetPad());
          areas.push_back(std::make_unique<eBoundingBox2>(Vec2(x0, y0), Vec2(x0 + coord(1, 40), y0 + coord(1, 40))));
          break;
        }
        case 1:
          // The radius may come out as 0 and the centre may lie at the map edge, so degenerate and
          // overhanging outlines are covered as well.
          areas.push_back(std::make_unique<eBoundingCircle2>(Vec2(coord(0, 256), coord(0, 256)), coord(0, 25)));
          break;
        case 2: {
          const float a = coord(0, 6.28f);
          areas.push_back(std::make_unique<eBoundingObb2>(Vec2(coord(0, 256), coord(0, 256)), Vec2(std::cos(a), std::sin(a)),
                                                          coord(0, 30), coord(0, 10)));
          break;
        }
        default:
          areas.push_back(std::make_unique<eBoundingCapsule2>(Vec2(coord(0, 256), coord(0, 256)),
                                                              Vec2(coord(0, 256), coord(0, 256)), coord(1, 12)));
          break;
      }
      // Added while the build is still open, so FinishBuild takes them in and no cells need
      // queueing.
      network->AddObstacle(*areas.back(), Pather::kImpassableCost, 1, false);
    }
    network->FinishBuild();
    // Names the seed in any failure inside the check, which is enough to replay that scene alone.
    SCOPED_TRACE(seed);
    CheckAgainstSamples(*network);
  }
}

TEST_F(PathNetwork, TerrainAreasEndOnTileBordersAndPriceTheirNodes) {
  const uint16_t kGround = PP("ground"), kSwamp = PP("swamp"), kNoPass = PP("no_pass");
  // 32 tiles of 8 units match the 256 unit map. The first quarter, 0 to 128 both ways, becomes
  // impassable and the opposite one swamp, while the other two stay ground.
  eTestTerrain terrain(32, 32, 8, kGround);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) terrain.Set(x, y, kNoPass);
  for (int32_t y = 16; y < 32; ++y)
    for (int32_t x = 16; x < 32; ++x) terrain.Set(x, y, kSwamp);
  auto network = Make(256.0f, &terrain);
  network->FinishBuild();
  ASSERT_EQ(network->CheckInvariants(), "");
  int32_t areas = 0;
  for (const eObstacle& o : network->Obstacles()) {
    if (!o.IsLive()) continue;
    ++areas;
    EXPECT_TRUE(o.Has(eObstacle::TerrainArea));
    EXPECT_NEAR(o.bounds.min.x, std::round(o.bounds.min.x / 8) * 8, 1e-3);
    EXPECT_NEAR(o.bounds.max.y, std::round(o.bounds.max.y / 8) * 8, 1e-3);
  }
  // Each quarter of 256 tiles merges into a single area instead of one obstacle per tile.
  EXPECT_EQ(areas, 2);
  EXPECT_EQ(network->FindNode(Vec2(40, 40))->cost, Pather::kImpassableCost);
  EXPECT_EQ(network->FindNode(Vec2(200, 200))->cost, 3.0f);  // 1 + (1 + 1)
  EXPECT_EQ(network->FindNode(Vec2(200, 40))->cost, 1.0f);
  // A blocked node makes its portals impassable, even those whose other side is open ground.
  for (int32_t p : network->FindNode(Vec2(40, 40))->portals)
    EXPECT_EQ(network->Portals()[static_cast<size_t>(p)].cost, Pather::kImpassableCost);
  CheckAgainstSamples(*network);

  // Free ground closed to AI units: cost 2 and the closed bit.
  eTestTerrain half(32, 32, 8, kGround);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 16; ++x) half.Set(x, y, kSwamp);
  auto closed = Make(256.0f, &half, 1);
  closed->FinishBuild();
  // The point lies in the ground half, x from 128 up, where profile 1 carries the extra 0.
  const eNode* node = closed->FindNode(Vec2(200, 100));
  EXPECT_EQ(node->cost, 2.0f);
  EXPECT_TRUE((node->region & eNode::kAiClosed) != 0);

  // One uniform costly type: no area.
  eTestTerrain swamp(32, 32, 8, kSwamp);
  auto uniform = Make(256.0f, &swamp);
  uniform->FinishBuild();
  EXPECT_EQ(uniform->Obstacles().size(), 0u);
}

TEST_F(PathNetwork, UpdatesRebuildOnlyWhatChanged) {
  auto network = Make(256.0f);
  network->FinishBuild();
  network->QueueCells(0, 0, 3, 3);
  network->QueueCells(1, 1, 2, 2);
  // The second request lies within the first, so its cells are rebuilt once: 4 * 4 = 16 and not
  // 20.
  EXPECT_EQ(network->Update().cells, 16);
  EXPECT_EQ(network->CheckInvariants(), "");
  // Asked directly, a rebuild past the network's cells builds only its own.
  network->RebuildCells(-5, -5, 1000, 1000);
  network->RebuildCells(40, 40, 50, 50);
  EXPECT_EQ(network->CheckInvariants(), "");

  const eBoundingBox2 box(Vec2(90, 90), Vec2(110, 110));
  const int32_t index = network->AddDynamicObstacle(box, nullptr, Pather::kNoObstacleKind);
  EXPECT_EQ(index, -1);  // no kind: nothing
  const int32_t made = network->AddObstacle(box, Pather::kImpassableCost, 1, false);
  const auto& o = network->Obstacles()[static_cast<size_t>(made)];
  // On a finished network AddObstacle alone does not rebuild anything here; the cells the obstacle
  // covers are queued as first x, first y, last x, last y and cut by the next Update.
  network->QueueCells(o.range[0], o.range[1], o.range[2], o.range[3]);
  network->Update();
  ASSERT_EQ(network->CheckInvariants(), "");
  CheckAgainstSamples(*network);
  const int32_t under = network->FindNodeIndex(Vec2(100, 100));
  EXPECT_EQ(network->Nodes()[static_cast<size_t>(under)].cost, Pather::kImpassableCost);
  // Ignoring reprices the node and its portals at once, with no Update. The regions stay as they
  // were cut, so the index in under remains valid across both calls.
  network->SetObstacleIgnored(made, true);
  EXPECT_EQ(network->Nodes()[static_cast<size_t>(under)].cost, 1.0f);
  for (int32_t p : network->Nodes()[static_cast<size_t>(under)].portals)
    EXPECT_LT(network->Portals()[static_cast<size_t>(p)].cost, Pather::kImpassableCost);
  network->SetObstacleIgnored(made, false);
  EXPECT_GE(network->Nodes()[static_cast<size_t>(under)].cost, Pather::kImpassableCost);
  // An index of -1, which AddDynamicObstacle returns when it adds nothing, must be accepted
  // quietly by both calls.
  network->SetObstacleIgnored(-1, true);
  network->RemoveObstacle(-1);
  // Removal queues the affected cells itself, so Update alone restores the open ground.
  network->RemoveObstacle(made);
  network->Update();
  ASSERT_EQ(network->CheckInvariants(), "");
  EXPECT_EQ(network->FindNode(Vec2(100, 100))->cost, 1.0f);
}

TEST_F(PathNetwork, RandomChangesKeepTheCrossReferences) {
  const uint16_t kGround = PP("ground"), kSwamp = PP("swamp"), kNoPass = PP("no_pass");
  eTestTerrain terrain(128, 128, 8, kGround);
  auto network = Make(1024.0f, &terrain);
  network->FinishBuild();
  ASSERT_EQ(network->GetWidth(), 16);
  eRandom random(99, 0);
  std::vector<std::unique_ptr<eBoundingArea>> areas;
  std::vector<int32_t> live;
  const auto coord = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random.Next() % 10000) / 10000.0f; };
  for (int step = 0; step < 500; ++step) {
    const uint32_t op = random.Next() % 10;
    // With nothing left to remove or ignore, any draw turns into an add. Otherwise half the steps
    // add, three in ten remove, one toggles the ignored flag and one changes terrain.
    if (op < 5 || live.empty()) {
      const float x = coord(0, 1000), y = coord(0, 1000);
      if (op % 2) {
        areas.push_back(std::make_unique<eBoundingCircle2>(Vec2(x, y), coord(1, 60)));
      } else {
        areas.push_back(std::make_unique<eBoundingBox2>(Vec2(x, y), Vec2(x + coord(1, 90), y + coord(1, 90))));
      }
      // Draw 3 makes a costly but passable circle, so the mix also holds outlines that cut regions
      // without blocking them.
      const int32_t made = network->AddObstacle(*areas.back(), op == 3 ? 5.0f : Pather::kImpassableCost, 1, false);
      const auto& o = network->Obstacles()[static_cast<size_t>(made)];
      network->QueueCells(o.range[0], o.range[1], o.range[2], o.range[3]);
      live.push_back(made);
    } else if (op < 8) {
      const size_t k = random.Next() % live.size();
      network->RemoveObstacle(live[k]);
      // The index must leave the list with its obstacle, or a later step would remove or ignore
      // something already gone.
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    } else if (op < 9) {
      network->SetObstacleIgnored(live[random.Next() % live.size()], random.Next() % 2 != 0);
    } else {
      const int32_t tx = static_cast<int32_t>(random.Next() % 120), ty = static_cast<int32_t>(random.Next() % 120);
      terrain.Set(tx, ty, random.Next() % 2 ? kNoPass : kSwamp);
      // The tile is set first, then marked with a margin of 30 units on each side: tile 10 starts
      // at 80 and marks 50 to 118. The Update below picks the change up.
      network->MarkTerrainDirty(Box2(Vec2(tx * 8.0f - 30, ty * 8.0f - 30), Vec2(tx * 8.0f + 38, ty * 8.0f + 38)));
    }
    network->Update();
    // Checked after each step, so a failure names the first change that broke a reference.
    const std::string broken = network->CheckInvariants();
    ASSERT_EQ(broken, "") << "step " << step;
  }
  // An ignored obstacle changes costs without a rebuild, so regions are
  // whole again only once every flag is cleared.
  for (int32_t index : live) network->SetObstacleIgnored(index, false);
  // About 110,000 samples at this size, each tried against the whole obstacle list, so the sweep
  // runs once at the end while the steps rely on CheckInvariants.
  CheckAgainstSamples(*network);
}

}  // namespace
