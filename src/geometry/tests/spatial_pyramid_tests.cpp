#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/area_pyramid.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/point_pyramid.h"
#include "geometry/spatial_storage.h"

namespace {

using SpatialPyramid::eAreaPyramid;
using SpatialPyramid::ePointPyramid;
using Handle = eSpatialStorage::eHandle;

// Handles with ids (registered in a storage of their own), entered by hand
// into a pyramid under test.
struct AreaFixture {
  eSpatialStorage storage;
  std::vector<std::unique_ptr<eBoundingCircle2>> circles;
  std::vector<std::unique_ptr<Handle>> handles;
  eAreaPyramid pyramid;

  AreaFixture() {
    storage.Init(Box3(Vec3(0, 0, 0), Vec3(1000, 1000, 0)));
    pyramid.Init(4, Vec2(0, 0), Vec2(1000, 1000));
  }
  Handle& Add(const Vec2& centre, float radius, uint32_t category) {
    circles.push_back(std::make_unique<eBoundingCircle2>(centre, radius));
    handles.push_back(std::make_unique<Handle>());
    Handle& h = *handles.back();
    h.Init(&storage, circles.back().get(), category, 0);
    h.Register(-1);
    pyramid.Insert(h.GetId(), Vec3(centre.x, centre.y, 0), &h);
    return h;
  }
  std::vector<Handle*> Query(const eBoundingObject& object, uint32_t mask) {
    std::vector<Handle*> found;
    pyramid.Query(found, object, mask);
    return found;
  }
};

TEST(AreaPyramid, FindsHandlesOutsideTheAreaInABorderCell) {
  AreaFixture f;
  Handle& outside = f.Add(Vec2(-300, 1500), 10, 1);
  EXPECT_EQ(f.pyramid.CellX(-300), 0);
  EXPECT_EQ(f.pyramid.CellY(1500), 7);
  EXPECT_EQ(f.Query(eBoundingCircle2(Vec2(-300, 1500), 1), 1), std::vector<Handle*>{&outside});
  // Far-off and unmeasurable positions still land on the border.
  EXPECT_EQ(f.pyramid.CellX(1e30f), 7);
  EXPECT_EQ(f.pyramid.CellX(-1e30f), 0);
  EXPECT_EQ(f.pyramid.CellX(std::nanf("")), 0);
}

TEST(AreaPyramid, SkipsDisabledHandlesUntilTheirEntryIsRefreshed) {
  AreaFixture f;
  Handle& a = f.Add(Vec2(100, 100), 10, 1);
  Handle& b = f.Add(Vec2(105, 100), 10, 1);
  const eBoundingCircle2 probe(Vec2(100, 100), 20);
  b.SetEnabled(false);
  f.pyramid.RefreshEntry(b.GetId(), Vec3(105, 100, 0));
  EXPECT_EQ(f.Query(probe, 1), std::vector<Handle*>{&a});
  b.SetEnabled(true);
  EXPECT_EQ(f.Query(probe, 1), std::vector<Handle*>{&a});
  f.pyramid.RefreshEntry(b.GetId(), Vec3(105, 100, 0));
  EXPECT_EQ(f.Query(probe, 1), (std::vector<Handle*>{&a, &b}));

  // Categories that miss the mask are never returned.
  EXPECT_TRUE(f.Query(probe, 2).empty());
}

TEST(AreaPyramid, MovingAndRemovingKeepTheSummaries) {
  AreaFixture f;
  Handle& a = f.Add(Vec2(100, 100), 10, 1);
  const eBoundingCircle2 there(Vec2(900, 900), 20);
  EXPECT_TRUE(f.Query(there, 1).empty());
  f.circles[0]->SetCenter2(Vec2(900, 900));
  f.pyramid.Move(a.GetId(), Vec3(100, 100, 0), Vec3(900, 900, 0));
  EXPECT_EQ(f.Query(there, 1), std::vector<Handle*>{&a});
  EXPECT_EQ(f.pyramid.NodeAt(0, 0, 0).count, 1);

  // Removing with another position finds nothing; with its own it empties
  // the cell, which collapses to its centre.
  f.pyramid.Remove(a.GetId(), Vec3(100, 100, 0));
  EXPECT_EQ(f.pyramid.NodeAt(0, 0, 0).count, 1);
  f.pyramid.Remove(a.GetId(), Vec3(900, 900, 0));
  EXPECT_EQ(f.pyramid.NodeAt(0, 0, 0).count, 0);
  const auto& cell = f.pyramid.NodeAt(3, 7, 7);
  EXPECT_EQ(cell.count, 0);
  EXPECT_EQ(cell.box.min.x, 937.5f);
  EXPECT_EQ(cell.box.max.y, 937.5f);
  EXPECT_TRUE(f.Query(there, 1).empty());
}

TEST(AreaPyramid, QueriesAgreeWithTestingEveryHandle) {
  AreaFixture f;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> at(-50.0f, 1050.0f);
  std::uniform_real_distribution<float> size(1.0f, 40.0f);
  for (int i = 0; i < 400; ++i) f.Add(Vec2(at(random), at(random)), size(random), 1u << (i % 3));
  f.handles[5]->SetEnabled(false);
  f.pyramid.RefreshEntry(f.handles[5]->GetId(), Vec3(f.circles[5]->centre.x, f.circles[5]->centre.y, 0));

  for (int q = 0; q < 60; ++q) {
    // Large circles take whole cells without exact tests; boxes and
    // capsules go through the pair tests.
    std::unique_ptr<eBoundingArea> probe;
    const Vec2 c(at(random), at(random));
    switch (q % 3) {
      case 0:
        probe = std::make_unique<eBoundingCircle2>(c, size(random) * 8);
        break;
      case 1:
        probe = std::make_unique<eBoundingBox2>(c, Vec2(c.x + size(random) * 4, c.y + size(random) * 3));
        break;
      default:
        probe = std::make_unique<eBoundingCapsule2>(c, Vec2(at(random), at(random)), size(random));
        break;
    }
    const uint32_t mask = q % 4 == 0 ? 7u : 1u << (q % 3);
    std::vector<Handle*> found = f.Query(*probe, mask);
    std::vector<Handle*> want;
    for (size_t i = 0; i < f.handles.size(); ++i) {
      const Handle& h = *f.handles[i];
      if (!h.IsEnabled() || !(h.GetCategory() & mask)) continue;
      if (eBoundingObject::Intersect(probe->GetType(), *probe, eBoundingObject::kCircle2, *f.circles[i])) {
        want.push_back(f.handles[i].get());
      }
    }
    std::sort(found.begin(), found.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(found, want) << "query " << q;
  }
}

// The summaries as a recount from the leaves makes them, level by level: a
// leaf folds its entries' boxes in order (collapsed to its centre when it has
// none), a node folds its non-empty children's in child order.
struct RecountedNode {
  int32_t count = 0;
  uint32_t categories = 0;
  Box3 box;
};

std::vector<std::vector<RecountedNode>> Recount(const eAreaPyramid& pyramid) {
  const auto fold = [](Box3& box, const Box3& other, bool first) {
    if (first) {
      box = other;
      return;
    }
    // The comparisons of the pyramid's own union, so that bounds that are
    // not numbers fold as they do there.
    if (other.min.x < box.min.x) box.min.x = other.min.x;
    if (other.min.y < box.min.y) box.min.y = other.min.y;
    if (other.min.z < box.min.z) box.min.z = other.min.z;
    if (other.max.x > box.max.x) box.max.x = other.max.x;
    if (other.max.y > box.max.y) box.max.y = other.max.y;
    if (other.max.z > box.max.z) box.max.z = other.max.z;
  };
  const int32_t finest = pyramid.Finest();
  std::vector<std::vector<RecountedNode>> levels(static_cast<size_t>(pyramid.Levels()));
  for (int32_t level = finest; level >= 0; --level) {
    const int32_t side = eAreaPyramid::Side(level);
    levels[level].resize(static_cast<size_t>(side * side));
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        RecountedNode& node = levels[level][static_cast<size_t>(x + y * side)];
        if (level == finest) {
          for (const SpatialPyramid::Area::eEntry& entry : pyramid.LeafAt(x, y).entries) {
            fold(node.box, entry.box, node.count++ == 0);
            node.categories |= entry.handle->GetCategory();
          }
          if (node.count == 0) {
            const Vec2 c = pyramid.CellCentre(level, x, y);
            node.box = Box3(Vec3(c.x, c.y, 0), Vec3(c.x, c.y, 0));
          }
          continue;
        }
        for (int32_t k = 0; k < 4; ++k) {
          const RecountedNode& child =
              levels[level + 1][static_cast<size_t>(2 * x + (k & 1) + (2 * y + (k >> 1 & 1)) * side * 2)];
          if (child.count == 0) continue;
          fold(node.box, child.box, node.count == 0);
          node.count += child.count;
          node.categories |= child.categories;
        }
      }
    }
  }
  return levels;
}

bool SameBound(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Every node of the pyramid against the recount; the first that differs.
::testing::AssertionResult SameAsRecount(const eAreaPyramid& pyramid) {
  const auto want = Recount(pyramid);
  for (int32_t level = 0; level < pyramid.Levels(); ++level) {
    const int32_t side = eAreaPyramid::Side(level);
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        const auto& got = pyramid.NodeAt(level, x, y);
        const RecountedNode& expected = want[level][static_cast<size_t>(x + y * side)];
        const auto where = [&] {
          return "level " + std::to_string(level) + " cell " + std::to_string(x) + " " + std::to_string(y);
        };
        if (got.count != expected.count || got.categories != expected.categories) {
          return ::testing::AssertionFailure() << where() << ": count " << got.count << " against " << expected.count;
        }
        // An empty node above the leaves keeps whatever box it had: no
        // query looks at it.
        if (expected.count == 0 && level != pyramid.Finest()) continue;
        const float gotBounds[6] = {got.box.min.x, got.box.min.y, got.box.min.z,
                                    got.box.max.x, got.box.max.y, got.box.max.z};
        const float wantBounds[6] = {expected.box.min.x, expected.box.min.y, expected.box.min.z,
                                     expected.box.max.x, expected.box.max.y, expected.box.max.z};
        for (int b = 0; b < 6; ++b) {
          if (!SameBound(gotBounds[b], wantBounds[b])) {
            return ::testing::AssertionFailure()
                   << where() << " bound " << b << ": " << gotBounds[b] << " against " << wantBounds[b];
          }
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// An entry whose box is no number, coming first among a node's children,
// hides the node's other bounds on that side (as a recount's union does):
// the node narrows, and so must every level above it.
TEST(AreaPyramid, AnEntryWithoutNumbersNarrowsTheLevelsAboveAsARecountDoes) {
  AreaFixture f;                 // 8 x 8 leaves of 125 units
  f.Add(Vec2(60, 60), 10, 1);    // leaf (0, 0): its box starts at 50
  f.Add(Vec2(400, 60), 390, 1);  // leaf (3, 0): its box starts at 10
  ASSERT_EQ(f.pyramid.NodeAt(0, 0, 0).box.min.x, 10.0f);
  // Leaf (2, 0) comes first below its node of level 2.
  f.circles.push_back(std::make_unique<eBoundingCircle2>(Vec2(260, 60), 5));
  f.handles.push_back(std::make_unique<Handle>());
  Handle& nan = *f.handles.back();
  nan.Init(&f.storage, f.circles.back().get(), 1, 0);
  nan.Register(-1);
  f.circles.back()->radius = std::nanf("");
  f.pyramid.Insert(nan.GetId(), Vec3(260, 60, 0), &nan);
  EXPECT_TRUE(SameAsRecount(f.pyramid));
  EXPECT_EQ(f.pyramid.NodeAt(0, 0, 0).box.min.x, 50.0f);
}

TEST(AreaPyramid, SummariesGrownOnInsertEqualARecountThroughInsertsMovesAndRemovals) {
  AreaFixture f;
  std::mt19937 random(85);
  std::uniform_real_distribution<float> at(-100.0f, 1100.0f);
  std::uniform_real_distribution<float> size(0.5f, 60.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // A crowded corner, so that many entries share a leaf, and some spread.
  // (Each draw in a statement of its own: the order of a call's arguments
  // is the compiler's.)
  const auto place = [&] {
    const bool crowded = unit(random) < 0.6f;
    const float a = at(random);
    const float b = at(random);
    return crowded ? Vec2(a * 0.08f + 10.0f, b * 0.08f + 10.0f) : Vec2(a, b);
  };
  std::vector<bool> inside;
  for (int i = 0; i < 120; ++i) {
    const Vec2 centre = place();
    f.Add(centre, size(random), 1u << (i % 4));
    inside.push_back(true);
  }
  for (int step = 0; step < 3000; ++step) {
    const size_t i = random() % f.handles.size();
    eBoundingCircle2& circle = *f.circles[i];
    const int32_t id = f.handles[i]->GetId();
    const Vec3 was(circle.centre.x, circle.centre.y, 0);
    const float roll = unit(random);
    if (!inside[i]) {
      if (roll < 0.2f) circle.centre.x = std::nanf("");  // a bound that is not a number
      f.pyramid.Insert(id, Vec3(circle.centre.x, circle.centre.y, 0), f.handles[i].get());
      inside[i] = true;
    } else if (roll < 0.15f) {
      f.pyramid.Remove(id, was);
      inside[i] = false;
      if (std::isnan(circle.centre.x)) circle.centre.x = 500.0f;
    } else if (roll < 0.45f) {  // grows in place
      circle.radius += size(random) * 0.2f;
      f.pyramid.Move(id, was, was);
    } else if (roll < 0.6f) {  // shrinks in place
      circle.radius *= 0.5f;
      f.pyramid.Move(id, was, was);
    } else if (roll < 0.8f) {  // a small step, mostly within its leaf
      circle.centre.x += unit(random) * 6.0f - 3.0f;
      f.pyramid.Move(id, was, Vec3(circle.centre.x, circle.centre.y, 0));
    } else {  // somewhere else
      circle.centre = place();
      f.pyramid.Move(id, was, Vec3(circle.centre.x, circle.centre.y, 0));
    }

    ASSERT_TRUE(SameAsRecount(f.pyramid)) << "step " << step;
  }
  // The queries over what is left agree with testing every handle in (a box
  // that is not all numbers hides its cell from every query: out first).
  for (size_t i = 0; i < f.handles.size(); ++i) {
    if (!inside[i] || !std::isnan(f.circles[i]->centre.x)) continue;
    f.pyramid.Remove(f.handles[i]->GetId(), Vec3(f.circles[i]->centre.x, f.circles[i]->centre.y, 0));
    inside[i] = false;
  }
  for (int q = 0; q < 40; ++q) {
    const Vec2 centre = place();
    const eBoundingCircle2 probe(centre, size(random) * 3);
    std::vector<Handle*> found = f.Query(probe, 0xF);
    std::vector<Handle*> wanted;
    for (size_t i = 0; i < f.handles.size(); ++i) {
      if (inside[i] && eBoundingObject::Intersect(probe.GetType(), probe, eBoundingObject::kCircle2, *f.circles[i])) {
        wanted.push_back(f.handles[i].get());
      }
    }
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    ASSERT_EQ(found, wanted) << "query " << q;
  }
}

TEST(PointPyramid, FindsPointsStrictlyInsideTheRadius) {
  ePointPyramid pyramid;
  pyramid.Init(5, Vec2(0, 0), Vec2(160, 160));
  pyramid.Insert(1, Vec2(10, 10));
  pyramid.Insert(2, Vec2(13, 14));  // 5 from (10, 10)
  pyramid.Insert(3, Vec2(12.9f, 14));
  pyramid.Insert(4, Vec2(500, -20));  // outside: a border cell
  std::vector<SpatialPyramid::Point::eEntry> found;
  pyramid.Query(found, Vec2(10, 10), 5.0f);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, 1);
  EXPECT_EQ(found[1].id, 3);

  found.clear();
  pyramid.Query(found, Vec2(499, -20), 2.0f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 4);

  // An id the cell does not hold changes nothing.
  const float before = pyramid.NodeAt(0, 0, 0).radius;
  pyramid.Remove(9, Vec2(10, 10));
  pyramid.Remove(3, Vec2(100, 100));
  EXPECT_EQ(pyramid.NodeAt(0, 0, 0).radius, before);
  pyramid.Remove(3, Vec2(12.9f, 14));
  found.clear();
  pyramid.Query(found, Vec2(10, 10), 5.0f);
  EXPECT_EQ(found.size(), 1u);
}

TEST(PointPyramid, QueriesAgreeWithTestingEveryPoint) {
  ePointPyramid pyramid;
  pyramid.Init(5, Vec2(-100, -100), Vec2(100, 100));
  std::mt19937 random(11);
  std::uniform_real_distribution<float> at(-120.0f, 120.0f);
  std::vector<Vec2> points;
  for (int i = 0; i < 500; ++i) {
    points.emplace_back(at(random), at(random));
    pyramid.Insert(i, points.back());
  }
  for (int i = 0; i < 500; i += 7) pyramid.Remove(i, points[static_cast<size_t>(i)]);
  for (int q = 0; q < 50; ++q) {
    const Vec2 c(at(random), at(random));
    const float r = std::fabs(at(random)) * 0.5f;
    std::vector<SpatialPyramid::Point::eEntry> found;
    pyramid.Query(found, c, r);
    std::vector<int32_t> got;
    for (const auto& e : found) got.push_back(e.id);
    std::vector<int32_t> want;
    for (int i = 0; i < 500; ++i) {
      const Vec2& p = points[static_cast<size_t>(i)];
      if (i % 7 != 0 && (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) < r * r) want.push_back(i);
    }
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, want) << "query " << q;
  }
}

}  // namespace
