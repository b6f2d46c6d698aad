// The obstacle grid over handles of circles and boxes that belong to no
// storage: border buckets, the filters, one answer per handle however many
// buckets it spans, grids that do not disturb each other, and random scenes
// against a brute-force pass over every handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "pather/spatial_grid.h"

namespace SpatialGridTests {

namespace {

using eHandle = eSpatialStorage::eHandle;
using Pather::eSpatialGrid;

// Each category is its own bit, because the filter is a bitwise and: a mask of kObstacle | kOther
// takes handles of either kind.
constexpr uint32_t kObstacle = 0x1;
constexpr uint32_t kOther = 0x2;

// Handles with their shapes, kept in place.
class eShapes {
 public:
  eHandle& Circle(const Vec2& centre, float radius, uint32_t category = kObstacle, uint32_t mask = kObstacle) {
    return Add(std::make_unique<eBoundingCircle2>(centre, radius), category, mask);
  }
  eHandle& Box(const Vec2& min, const Vec2& max, uint32_t category = kObstacle, uint32_t mask = kObstacle) {
    return Add(std::make_unique<eBoundingBox2>(min, max), category, mask);
  }
  const std::vector<std::unique_ptr<eHandle>>& Handles() const { return handles_; }

 private:
  // Returns a reference that stays good while the scene grows: each handle has its own heap block,
  // so a growing vector moves only the owning pointers. Grids and expected lists hold these
  // addresses.
  eHandle& Add(std::unique_ptr<eBoundingArea> shape, uint32_t category, uint32_t mask) {
    handles_.push_back(std::make_unique<eHandle>());
    // Init must see the shape before the next line moves it, since get() on a moved-from pointer
    // is null. The move hands over ownership only, so the address given here stays right.
    handles_.back()->Init(nullptr, shape.get(), category, mask);
    shapes_.push_back(std::move(shape));
    return *handles_.back();
  }

  std::vector<std::unique_ptr<eBoundingArea>> shapes_;
  // Declared after the shapes, so destroyed before them: no handle outlives the shape it was
  // initialised with.
  std::vector<std::unique_ptr<eHandle>> handles_;
};

// Keeps the order in which the grid answers. Tests that compare with a literal list rely on it;
// the random test sorts first.
std::vector<const eHandle*> Query(eSpatialGrid& grid, const eHandle& query) {
  std::vector<const eHandle*> out;
  grid.Query(out, query);
  return out;
}

// Compares addresses, so two handles of equal shape are still told apart.
bool InBucket(const eSpatialGrid& grid, int32_t column, int32_t row, const eHandle& handle) {
  const std::vector<const eHandle*>& bucket = grid.GetBucket(column, row);
  return std::find(bucket.begin(), bucket.end(), &handle) != bucket.end();
}

TEST(ObstacleGrid, HandlesOutsideTheGridLandInItsBorderBuckets) {
  eShapes shapes;
  eSpatialGrid grid(64.0f, Vec2(0, 0), Vec2(256, 256));
  // 256 / 64 is 4, but a fifth column and row are expected: index 4 begins at exactly 256 and also
  // takes what lies beyond.
  ASSERT_EQ(grid.GetWidth(), 5);
  ASSERT_EQ(grid.GetHeight(), 5);
  const eHandle& left = shapes.Circle(Vec2(-100, 100), 10);        // rows 1
  // 300 / 64 gives column 4 and 400 / 64 would give 6, which is held to 4; the negative y is held
  // to row 0.
  const eHandle& corner = shapes.Box(Vec2(300, -90), Vec2(400, -70));  // column 4, row 0
  // y from 60 to 70 crosses the row border at 64, hence rows 0 and 1, while x runs past both sides
  // of the grid.
  const eHandle& across = shapes.Box(Vec2(-50, 60), Vec2(500, 70));    // every column, rows 0 and 1
  grid.Insert(&left);
  grid.Insert(&corner);
  grid.Insert(&across);
  for (int32_t row = 0; row < 5; ++row) {
    for (int32_t column = 0; column < 5; ++column) {
      EXPECT_EQ(InBucket(grid, column, row, left), column == 0 && row == 1) << column << " " << row;
      EXPECT_EQ(InBucket(grid, column, row, corner), column == 4 && row == 0) << column << " " << row;
      EXPECT_EQ(InBucket(grid, column, row, across), row <= 1) << column << " " << row;
    }
  }
  // The probe also lies left of the grid and reaches the circle through the border bucket of
  // column 0, row 1. The wide box shares that bucket but ends at y = 70, 20 short of the probe, so
  // sharing a bucket alone is no answer.
  const eHandle& probe = shapes.Circle(Vec2(-95, 100), 10);
  EXPECT_EQ(Query(grid, probe), std::vector<const eHandle*>{&left});
}

TEST(ObstacleGrid, QueriesFilterAndAnswerEachHandleOnce) {
  eShapes shapes;
  eSpatialGrid grid(64.0f, Vec2(0, 0), Vec2(256, 256));
  eHandle& spanning = shapes.Box(Vec2(50, 50), Vec2(80, 80));  // buckets (0..1, 0..1)
  eHandle& disabled = shapes.Circle(Vec2(60, 60), 20);
  // Disabled before it is inserted: the grid still takes it, and the flag is read when a query
  // runs.
  disabled.SetEnabled(false);
  eHandle& otherKind = shapes.Circle(Vec2(70, 70), 20, kOther);
  // Its box from 115 to 125 falls in bucket (1, 1), which the query from 40 to 90 also covers, so
  // only the shape test can turn it away.
  eHandle& nearby = shapes.Circle(Vec2(120, 120), 5);  // in a bucket under the query, not touching it
  // Query handles are made after this loop and so are never in the grid; otherwise a query would
  // answer with itself.
  for (const auto& handle : shapes.Handles()) grid.Insert(handle.get());
  const eHandle& query = shapes.Box(Vec2(40, 40), Vec2(90, 90));
  EXPECT_EQ(Query(grid, query), std::vector<const eHandle*>{&spanning});
  // A query whose mask takes the other kind too; the disabled one stays out.
  const eHandle& wide = shapes.Box(Vec2(40, 40), Vec2(90, 90), kObstacle, kObstacle | kOther);
  // The expected order is the order of insertion. The extra parentheses stop the macro from
  // splitting its arguments at the comma in the braces.
  EXPECT_EQ(Query(grid, wide), (std::vector<const eHandle*>{&spanning, &otherKind}));
  // Enabling needs no new insertion: the handle already sits in its buckets and answers the next
  // query.
  disabled.SetEnabled(true);
  EXPECT_EQ(Query(grid, query), (std::vector<const eHandle*>{&spanning, &disabled}));
  // Touching counts.
  const eHandle& touching = shapes.Box(Vec2(125, 100), Vec2(140, 130));
  // The box starts at x = 125 and the circle ends at 120 + 5 = 125, so they share exactly one
  // point.
  EXPECT_EQ(Query(grid, touching), std::vector<const eHandle*>{&nearby});
}

// Every enabled handle of the mask whose shape meets the query's.
std::vector<const eHandle*> BruteForce(const eShapes& shapes, size_t count, const eHandle& query) {
  std::vector<const eHandle*> out;
  // Only the first `count` handles are candidates, which lets one scene serve a half-filled grid
  // and keeps later query handles out.
  for (size_t i = 0; i < count; ++i) {
    const eHandle& handle = *shapes.Handles()[i];
    // The test goes one way: the handle's category against the query's mask. The handle's own mask
    // plays no part.
    if (!handle.IsEnabled() || !(handle.GetCategory() & query.GetMask())) continue;
    // The cast is unchecked; it holds because eShapes gives each handle an eBoundingArea.
    const auto& a = static_cast<const eBoundingArea&>(*handle.GetObject());
    const auto& b = static_cast<const eBoundingArea&>(*query.GetObject());
    if (eBoundingArea::Intersects(a.GetType(), a, b.GetType(), b)) out.push_back(&handle);
  }
  return out;
}

TEST(ObstacleGrid, RandomScenesAnswerAsABruteForcePassAndGridsKeepApart) {
  // A fixed seed repeats the run. The order of evaluating function arguments is left to the
  // compiler, so scenes may differ between compilers; the comparison needs no particular scene.
  std::mt19937 random(131);
  // Wider than both grids on all sides, so border buckets are used too.
  std::uniform_real_distribution<float> place(-100.0f, 700.0f);
  std::uniform_real_distribution<float> size(1.0f, 90.0f);
  std::uniform_int_distribution<int> pick(0, 5);
  for (int scene = 0; scene < 20; ++scene) {
    eShapes shapes;
    constexpr size_t kHandles = 60;
    for (size_t i = 0; i < kHandles; ++i) {
      const Vec2 at(place(random), place(random));
      const int kind = pick(random);
      // Kinds 0 and 1 are obstacle circles, 2 a circle of the other category that these queries
      // must skip, 3 and 4 obstacle boxes, and 5 a box that is then disabled.
      eHandle& handle = kind < 3 ? shapes.Circle(at, size(random), kind == 2 ? kOther : kObstacle)
                                 : shapes.Box(at, Vec2(at.x + size(random), at.y + size(random)));
      if (kind == 5) handle.SetEnabled(false);
    }
    // Grid a holds the first half, grid b every handle.
    eSpatialGrid a(64.0f, Vec2(0, 0), Vec2(600, 600));
    // Another cell size, origin and extent than grid a, over the same handles: the same handle
    // lies in different buckets of each.
    eSpatialGrid b(50.0f, Vec2(-20, 10), Vec2(500, 640));
    for (size_t i = 0; i < kHandles; ++i) {
      if (i < kHandles / 2) a.Insert(shapes.Handles()[i].get());
      b.Insert(shapes.Handles()[i].get());
    }
    for (int q = 0; q < 20; ++q) {
      const Vec2 at(place(random), place(random));
      // Each query joins `shapes` behind the first kHandles entries, so the counts passed to
      // BruteForce must stay fixed and not follow Handles().size().
      const eHandle& query = q % 2 ? shapes.Circle(at, size(random))
                                   : shapes.Box(at, Vec2(at.x + size(random), at.y + size(random)));
      std::vector<const eHandle*> fromA = Query(a, query);
      std::vector<const eHandle*> fromB = Query(b, query);
      for (const std::vector<const eHandle*>* list : {&fromA, &fromB}) {
        // Sorting a copy brings equal addresses together, so adjacent_find sees a repeat wherever
        // it stood in the answer.
        std::vector<const eHandle*> sorted = *list;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a handle answered twice";
      }
      std::vector<const eHandle*> expectA = BruteForce(shapes, kHandles / 2, query);
      std::vector<const eHandle*> expectB = BruteForce(shapes, kHandles, query);
      // The grids answer in bucket order and the reference in insertion order, so all four are
      // sorted by address before they are compared.
      for (auto* list : {&fromA, &fromB, &expectA, &expectB}) std::sort(list->begin(), list->end());
      EXPECT_EQ(fromA, expectA) << "scene " << scene << " query " << q;
      EXPECT_EQ(fromB, expectB) << "scene " << scene << " query " << q;
      // Asked again after the other grid, each answers as before.
      std::vector<const eHandle*> again = Query(a, query);
      std::sort(again.begin(), again.end());
      EXPECT_EQ(again, fromA);
    }
  }
}

}  // namespace

}  // namespace SpatialGridTests
