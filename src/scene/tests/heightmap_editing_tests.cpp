// Editing the heightmap: stamping a source into empty and filled targets,
// turned, with kinds and without, cropping and growing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "math/mat3.h"
#include "scene/terrain/heightmap.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using SceneTests::eNetBytes;
using SceneTests::eNetCell;
using SceneTests::NetFile;
using SceneTests::ReadNet;

class HeightmapEditing : public SceneTests::eTerrainTest {
 protected:
  static tRef<eHeightmap> Source(int width, int height, const std::function<eNetCell(int, int)>& cell, float ox = 0.0f,
                                 float oy = 0.0f) {
    tRef<eHeightmap> source(new eHeightmap, kAdoptRef);
    ReadNet(*source,
            NetFile(width, height, cell, {{1, "ground"}, {2, "no_pass"}}, {{1, "ground"}, {7, "bridge"}}, ox, oy));
    return source;
  }
  // A target of width x height fill cells at the offset (0, 0), raised to
  // the height.
  static tRef<eHeightmap> Target(int width, int height, int16_t raised) {
    tRef<eHeightmap> target(new eHeightmap, kAdoptRef);
    target->Grow({width, height}, {0, 0}, false);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) target->GetCell(0, x, y)->height = raised;
    }
    return target;
  }
  static int16_t HeightAt(const eHeightmap& heightmap, float x, float y) {
    return static_cast<int16_t>(heightmap.GetCellHeight(Vec3(x, y, 0), 0));
  }
};

TEST_F(HeightmapEditing, AStampIntoAnEmptyTargetAlignsItsGridToTheSource) {
  const tRef<eHeightmap> source = Source(
      3, 3,
      [](int x, int y) {
        return eNetCell{10 + x + 10 * y, 2, 7};
      },
      13, 7);
  eHeightmap target;
  const Vec3 at(100, 50, 5);
  target.Stamp(*source, at, Mat3::Identity, nullptr);
  // Every source cell corner lands on a target cell corner with its height
  // (raised by the position's z) and kinds.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const float wx = 10.0f * x - 13 + at.x;
      const float wy = 10.0f * y - 7 + at.y;
      const float gx = (wx + target.offset.x) / 10.0f;
      const float gy = (wy + target.offset.y) / 10.0f;
      ASSERT_FLOAT_EQ(gx, std::round(gx));
      ASSERT_FLOAT_EQ(gy, std::round(gy));
      const eHeightmap::eCell* cell =
          target.GetCell(0, static_cast<int>(std::round(gx)), static_cast<int>(std::round(gy)));
      EXPECT_EQ(cell->height, 15 + x + 10 * y) << x << "," << y;
      EXPECT_EQ(cell->GetPP(), 2);
      EXPECT_EQ(cell->GetFX(), 7);
    }
  }
  // The grid covers its first 2 x 2 cells and the stamped area.
  EXPECT_GE(target.GetLevel(0).grid.Width(), 3);
  EXPECT_EQ(target.extent.x, 10 * target.GetLevel(0).grid.Width());
  EXPECT_EQ(target.maxHeight, 37.0f);
}

TEST_F(HeightmapEditing, StampsOnlyRaiseAndTakeTheSourceKindsWhereItHasThem) {
  const tRef<eHeightmap> low = Source(4, 4, [](int, int) { return eNetCell{30, 2, 7}; });
  const tRef<eHeightmap> high = Source(4, 4, [](int, int) { return eNetCell{80, 0, 0}; });
  const tRef<eHeightmap> target = Target(10, 10, 50);
  target->Stamp(*low, Vec3(20, 20, 0), Mat3::Identity, nullptr);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(target->GetCell(0, x, y)->height, 50);
      EXPECT_EQ(target->GetCell(0, x, y)->kind & 0x7FF, 0x11);
    }
  }
  target->Stamp(*high, Vec3(20, 20, 0), Mat3::Identity, nullptr);
  EXPECT_EQ(HeightAt(*target, 25, 25), 80);
  EXPECT_EQ(target->GetCell(0, 3, 3)->kind & 0x7FF, 0x11);  // kinds kept
  EXPECT_EQ(HeightAt(*target, 65, 25), 50);                 // beyond the source
}

TEST_F(HeightmapEditing, ATurnedSourceLandsOnTheCellsItsTurnedCellsCover) {
  // 2 x 3 cells, (x, y) of height 10 (x + 1) + 100 y, turned a quarter
  // counter-clockwise about the position (50, 50): source (sx, sy) lies
  // under target (5 - sy, 5 + sx). The turned area spans target cells 2-4 x
  // 5-6 (the far edge rounded off), and column 2 falls beyond the source's
  // last row: so rows 1 and 2 of the source are stamped.
  const tRef<eHeightmap> source = Source(2, 3, [](int x, int y) { return eNetCell{10 * (x + 1) + 100 * y, 2, 7}; });
  const tRef<eHeightmap> target = Target(10, 10, 0);
  const Mat3 quarter{Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1)};
  target->Stamp(*source, Vec3(50, 50, 0), quarter, nullptr);
  EXPECT_EQ(target->GetCell(0, 3, 5)->height, 210);
  EXPECT_EQ(target->GetCell(0, 3, 6)->height, 220);
  EXPECT_EQ(target->GetCell(0, 4, 5)->height, 110);
  EXPECT_EQ(target->GetCell(0, 4, 6)->height, 120);
  EXPECT_EQ(target->GetCell(0, 4, 6)->GetPP(), 2);
  int untouched = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) untouched += target->GetCell(0, x, y)->height == 0;
  }
  EXPECT_EQ(untouched, 96);
}

// A stamp never grows the grid beyond the level's bounds, nor lands
// nowhere: it is refused with a warning naming the source and the target
// stays as it was. Within the bounds it grows as far as it needs.
TEST_F(HeightmapEditing, AStampBeyondTheLevelsBoundsOrNowhereIsRefusedAndChangesNothing) {
  const float reach = eHeightmap::kLevelReach;
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct eCase {
    const char* what;
    Vec3 at;
    Mat3 turn;
    bool intoEmpty;
  };
  Mat3 turnedNowhere = Mat3::Identity;
  turnedNowhere.R0.x = nan;
  const eCase cases[] = {
      {"far east", Vec3(2e7f, 0, 0), Mat3::Identity, false},
      {"far west, into nothing", Vec3(-3e9f, 0, 0), Mat3::Identity, true},
      {"just beyond the reach", Vec3(reach + 20, 0, 0), Mat3::Identity, false},
      {"north of the bounds, from a grid inside them", Vec3(0, reach - 5, 0), Mat3::Identity, false},
      {"x not a number", Vec3(nan, 0, 0), Mat3::Identity, false},
      {"y infinite, into nothing", Vec3(0, inf, 0), Mat3::Identity, true},
      {"height not a number", Vec3(0, 0, nan), Mat3::Identity, false},
      {"turned by no number", Vec3(0, 0, 0), turnedNowhere, false},
  };
  const tRef<eHeightmap> source = Source(3, 3, [](int, int) { return eNetCell{40, 1, 1}; });
  source->name = "/map/far/hill.net";
  for (const eCase& c : cases) {
    // The grid inside the bounds reaches their south-west corner.
    const tRef<eHeightmap> target = c.intoEmpty ? tRef<eHeightmap>(new eHeightmap, kAdoptRef) : Target(4, 4, 2);
    if (!c.intoEmpty) target->offset = Vec2(reach, reach);
    const Vec2 offset = target->offset;
    const CoreTests::eWarnings warnings;
    target->Stamp(*source, c.at, c.turn, nullptr);
    EXPECT_EQ(warnings.Count("Heightmap stamp beyond the level's bounds - /map/far/hill.net"), 1u) << c.what;
    EXPECT_EQ(target->GetLevelCount(), c.intoEmpty ? 0 : 1) << c.what;
    if (c.intoEmpty) continue;
    EXPECT_EQ(target->GetLevel(0).grid.Width(), 4) << c.what;
    EXPECT_EQ(target->GetLevel(0).grid.Height(), 4) << c.what;
    EXPECT_EQ(target->offset.x, offset.x) << c.what;
    EXPECT_EQ(target->GetCell(0, 0, 0)->height, 2) << c.what;
  }
  // From the bounds' south-west corner to their north-east one: the grid
  // grows across the whole level, and no further.
  const tRef<eHeightmap> target = Target(4, 4, 2);
  target->offset = Vec2(reach, reach);
  const CoreTests::eWarnings warnings;
  target->Stamp(*source, Vec3(reach - 30, reach - 30, 0), Mat3::Identity, nullptr);
  EXPECT_TRUE(warnings.Lines().empty());
  EXPECT_EQ(target->GetLevel(0).grid.Width(), static_cast<int>(2 * reach / 10));
  EXPECT_EQ(HeightAt(*target, reach - 25, reach - 25), 40);
}

// Stamps of random sources, turned and scaled at random (also with rows of
// the awkward values that the reach test does not look at: not a number,
// infinities, zeros of either sign), at random places inside a target that
// needs no growing: every cell the source's turned box reaches is raised to
// the source's height under it (Mat3::Transform of the cell's corner, the
// source's GetHeight there, and the source cell's kinds), exactly, and no
// other cell changes.
TEST_F(HeightmapEditing, TurnedAndScaledStampsRaiseEachCellToTheSourceHeightUnderIt) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float awkward[] = {kNaN, kInf, -kInf, 0.0f, -0.0f, 1.0f};
  std::mt19937 random(85);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int raised = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int sw = 2 + static_cast<int>(unit(random) * 6);
    const int sh = 2 + static_cast<int>(unit(random) * 6);
    const int seed = round;
    const tRef<eHeightmap> source = Source(
        sw, sh, [seed](int x, int y) { return eNetCell{(x * 37 + y * 91 + seed * 13) % 200 - 60, (x + y) % 3, y % 2}; },
        unit(random) * 30.0f - 15.0f, unit(random) * 30.0f - 15.0f);
    // Not below 0: the target's lowest height, so that no cell is raised to it
    // after the stamp.
    const tRef<eHeightmap> target = Target(40, 40, static_cast<int16_t>(unit(random) * 30.0f));
    // Quarter turns and unturned ones exactly, the rest at random.
    const float angle = round % 4 == 0 ? static_cast<float>(round / 4 % 4) * 1.5707964f : unit(random) * 6.2831855f;
    const float scale = round % 5 == 0 ? 1.0f : 0.6f + unit(random) * 0.9f;
    Mat3 turn{Vec3(scale * std::cos(angle), scale * std::sin(angle), 0.0f),
              Vec3(-scale * std::sin(angle), scale * std::cos(angle), 0.0f), Vec3(0.0f, 0.0f, 1.0f)};
    if (round % 3 == 1) {
      turn.R0.z = awkward[static_cast<size_t>(round) % std::size(awkward)];
      turn.R2 = Vec3(awkward[static_cast<size_t>(round / 3) % std::size(awkward)], -0.0f, kNaN);
    }
    const Vec3 at(150.0f + unit(random) * 100.0f, 150.0f + unit(random) * 100.0f, unit(random) * 40.0f - 20.0f);
    const tRef<eHeightmap> before = Target(40, 40, 0);
    before->Assign(*target);
    target->Stamp(*source, at, turn, nullptr);
    ASSERT_EQ(target->GetLevel(0).grid.Width(), 40);
    ASSERT_EQ(target->GetLevel(0).grid.Height(), 40);

    // The cells the turned box reaches.
    const float size = 10.0f;
    const Vec2 lo(-source->offset.x, -source->offset.y);
    const Vec2 hi(static_cast<float>(source->extent.x) - source->offset.x,
                  static_cast<float>(source->extent.y) - source->offset.y);
    float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const Vec2& c : {lo, hi, Vec2(hi.x, lo.y), Vec2(lo.x, hi.y)}) {
      const float x = c.x * turn.R0.x + c.y * turn.R1.x;
      const float y = c.x * turn.R0.y + c.y * turn.R1.y;
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
    const auto away = [](float v) { return static_cast<int>(v <= 0.0f ? std::floor(v) : std::ceil(v)); };
    const int x0 = std::max(0, static_cast<int>((box[0] + target->offset.x + at.x) / size));
    const int y0 = std::max(0, static_cast<int>((box[1] + target->offset.y + at.y) / size));
    const int x1 = std::min(away((box[2] + target->offset.x + at.x) / size), 40);
    const int y1 = std::min(away((box[3] + target->offset.y + at.y) / size), 40);
    const float fw = static_cast<float>(sw);
    const float fh = static_cast<float>(sh);
    for (int j = 0; j < 40; ++j) {
      for (int i = 0; i < 40; ++i) {
        eHeightmap::eCell want = *before->GetCell(0, i, j);
        Vec3 local(size * static_cast<float>(i) - at.x - target->offset.x,
                   size * static_cast<float>(j) - at.y - target->offset.y, 0.0f);
        Mat3::Transform(local, turn, local);
        float sx = (local.x + source->offset.x) / size;
        float sy = (local.y + source->offset.y) / size;
        if (sx >= -0.5f && sx < 0.0f) sx = 0.0f;
        if (sy >= -0.5f && sy < 0.0f) sy = 0.0f;
        if (sx > fw - 1.0f && sx <= fw - 0.5f) sx = fw - 1.0f;
        if (sy > fh - 1.0f && sy <= fh - 0.5f) sy = fh - 1.0f;
        const bool reached = i >= x0 && i < x1 && j >= y0 && j < y1;
        if (reached && sx >= 0.0f && sx <= fw - 1.0f && sy >= 0.0f && sy <= fh - 1.0f) {
          const float stamped = source->GetHeight(local, 0) + at.z;
          const eHeightmap::eCell& from = *source->GetCell(0, static_cast<int>(sx), static_cast<int>(sy));
          if (static_cast<float>(want.height) < stamped) {
            if (from.GetPP() != 0 || from.GetFX() != 0) want.SetKinds(from.GetPP(), from.GetFX());
            want.height = static_cast<int16_t>(std::clamp(std::trunc(stamped), -32768.0f, 32767.0f));
          }
        }
        const eHeightmap::eCell& got = *target->GetCell(0, i, j);
        raised += got.height != before->GetCell(0, i, j)->height;
        ASSERT_EQ(got.height, want.height) << "cell " << i << " " << j;
        ASSERT_EQ(got.kind & eHeightmap::kKindBits, want.kind & eHeightmap::kKindBits) << "cell " << i << " " << j;
      }
    }
  }
  EXPECT_GT(raised, 500);
}

// An unturned stamp (a land's) finds its source cells column by column and
// row by row; it must raise every cell, take every kind and widen the
// height range exactly as the stamp that finds them cell by cell (a stamp
// whose rotation has a third column, which multiplies the zero height of
// the cell's place). Awkward heights, offsets on and between cells, mirrors
// and scales, into empty and filled targets, with and without a rectangle.
TEST_F(HeightmapEditing, AnUnturnedStampRaisesTheCellsAsTheCellByCellStampDoes) {
  std::mt19937 random(8585);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int awkward[] = {-32768, 32767, -1000, -999, 0, 1, -1, 500};
  const float scales[] = {1.0f, -1.0f, 0.5f, 2.0f, 1.37f, 0.0f, -0.0f};
  const float offsets[] = {0.0f, -0.0f, 5.0f, 10.0f, -15.0f, 2.5f, 0.001f};
  for (int round = 0; round < 160; ++round) {
    SCOPED_TRACE(round);
    const int sw = 2 + static_cast<int>(unit(random) * 10);
    const int sh = 2 + static_cast<int>(unit(random) * 10);
    const unsigned seed = random();
    const tRef<eHeightmap> source = Source(
        sw, sh,
        [&](int x, int y) {
          const unsigned k = seed + static_cast<unsigned>(x * 7 + y * 131);
          const int height = k % 3 == 0 ? awkward[k / 3 % std::size(awkward)] : static_cast<int>(k % 400) - 150;
          return eNetCell{height, static_cast<int>(k % 3), static_cast<int>(k / 7 % 2)};
        },
        round % 2 ? offsets[static_cast<size_t>(round / 2) % std::size(offsets)] : unit(random) * 30.0f - 15.0f,
        round % 3 ? offsets[static_cast<size_t>(round / 3) % std::size(offsets)] : unit(random) * 30.0f - 15.0f);
    const bool intoEmpty = round % 4 == 0;
    const auto target = [&] {
      return intoEmpty ? tRef<eHeightmap>(new eHeightmap, kAdoptRef)
                       : Target(30, 30, static_cast<int16_t>(round % 7 == 0 ? -1000 : unit(random) * 40.0f - 20.0f));
    };
    const tRef<eHeightmap> fast = target();
    const tRef<eHeightmap> cellByCell = target();
    if (!intoEmpty) cellByCell->Assign(*fast);
    Mat3 turn{Vec3(scales[static_cast<size_t>(round) % std::size(scales)], round % 5 == 0 ? -0.0f : 0.0f, 0.0f),
              Vec3(0.0f, scales[static_cast<size_t>(round / 7) % std::size(scales)], 0.0f),
              Vec3(unit(random), -0.0f, round % 6 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0f)};
    if (round % 3 == 2) turn.R0.x = 0.5f + unit(random) * 2.0f;
    // On cells, half between them, and anywhere.
    const auto place = [&](int kind) {
      if (kind == 0) return 10.0f * static_cast<float>(static_cast<int>(unit(random) * 30.0f));
      if (kind == 1) return 10.0f * static_cast<float>(static_cast<int>(unit(random) * 30.0f)) + 5.0f;
      return unit(random) * 300.0f;
    };
    const Vec3 at(place(round % 3), place(round / 3 % 3), round % 8 == 0 ? 0.0f : unit(random) * 60.0f - 30.0f);
    const Rect area(static_cast<int>(unit(random) * 200.0f), static_cast<int>(unit(random) * 200.0f),
                    static_cast<int>(100.0f + unit(random) * 200.0f), static_cast<int>(100.0f + unit(random) * 200.0f));
    const Rect* rect = round % 5 == 3 ? &area : nullptr;
    fast->Stamp(*source, at, turn, rect);
    Mat3 general = turn;
    general.R0.z = 1.0f;
    cellByCell->Stamp(*source, at, general, rect);

    ASSERT_EQ(fast->GetLevelCount(), cellByCell->GetLevelCount());
    if (fast->GetLevelCount() == 0) continue;
    const eHeightmap::eLevel& a = fast->GetLevel(0);
    const eHeightmap::eLevel& b = cellByCell->GetLevel(0);
    ASSERT_EQ(a.grid.Width(), b.grid.Width());
    ASSERT_EQ(a.grid.Height(), b.grid.Height());
    EXPECT_EQ(fast->offset.x, cellByCell->offset.x);
    EXPECT_EQ(fast->offset.y, cellByCell->offset.y);
    EXPECT_EQ(fast->minHeight, cellByCell->minHeight);
    EXPECT_EQ(fast->maxHeight, cellByCell->maxHeight);
    for (int y = 0; y < a.grid.Height(); ++y) {
      for (int x = 0; x < a.grid.Width(); ++x) {
        ASSERT_EQ(a.grid.At(x, y).height, b.grid.At(x, y).height) << "cell " << x << " " << y;
        ASSERT_EQ(a.grid.At(x, y).kind, b.grid.At(x, y).kind) << "cell " << x << " " << y;
      }
    }
  }
}

// A stamp that leaves its target the source's grid cell for cell takes the
// source's slope classes instead of finding them again, when they are those
// of its cells as they are. Every stamp must leave the classes (and all else)
// exactly as the same stamp from a copy of the source whose classes cannot
// be trusted (it handed out a writable cell), which always finds them: grids
// from one cell to some dozens, awkward heights, exclusion marks, stamps into
// empty targets on and off the source's cells and again into the target they
// filled, sources changed after their classes were found (a height, a mark)
// and a target stamped on as a source in turn.
TEST_F(HeightmapEditing, AStampTakesTheSourcesSlopesOnlyWhereFindingThemGivesTheSame) {
  std::mt19937 random(8586);
  const int awkward[] = {-32768, 32767, -1000, -999, 0, 1, -1, 2000, -2000};
  const auto equal = [](const eHeightmap& a, const eHeightmap& b, const char* what) {
    ASSERT_EQ(a.GetLevelCount(), b.GetLevelCount()) << what;
    if (a.GetLevelCount() == 0) return;
    const eHeightmap::eLevel& la = a.GetLevel(0);
    const eHeightmap::eLevel& lb = b.GetLevel(0);
    ASSERT_EQ(la.grid.Width(), lb.grid.Width()) << what;
    ASSERT_EQ(la.grid.Height(), lb.grid.Height()) << what;
    for (int y = 0; y < la.grid.Height(); ++y) {
      for (int x = 0; x < la.grid.Width(); ++x) {
        ASSERT_EQ(la.grid.At(x, y).height, lb.grid.At(x, y).height) << what << ", cell " << x << " " << y;
        ASSERT_EQ(la.grid.At(x, y).kind, lb.grid.At(x, y).kind) << what << ", cell " << x << " " << y;
      }
    }
  };
  // The source as a copy whose classes are found by every stamp from it.
  const auto untrusted = [](const eHeightmap& source) {
    tRef<eHeightmap> copy(new eHeightmap, kAdoptRef);
    copy->Assign(source);
    copy->GetCell(0, 0, 0);
    return copy;
  };
  // These stamps reach every cell of their target, whose classes must then
  // be those of the whole grid found again.
  const auto classesFound = [&equal](const eHeightmap& target, const char* what) {
    eHeightmap again;
    again.Assign(target);
    again.UpdateAllSlopes();
    equal(target, again, what);
  };
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const int sizes[] = {1, 2, 3, 4, 6, 7, 8, 9, 13, 40};
    const int sw = sizes[static_cast<size_t>(random() % std::size(sizes))];
    const int sh = sizes[static_cast<size_t>(random() % std::size(sizes))];
    const unsigned seed = random();
    // Planes of gentle slopes with a little noise, so that a class tells
    // one height from another; every third source with awkward heights.
    const int ax = static_cast<int>(seed % 9);
    const int by = static_cast<int>(seed / 9 % 9);
    tRef<eHeightmap> source = Source(sw, sh, [&](int x, int y) {
      const unsigned k = seed + static_cast<unsigned>(x * 7 + y * 131) * 2654435761u;
      const int height = round % 3 == 0 && k % 5 == 0 ? awkward[k / 5 % std::size(awkward)]
                                                     : ax * x + by * y + static_cast<int>(k % 3) - 200;
      return eNetCell{height, static_cast<int>(k % 3), static_cast<int>(k / 7 % 2)};
    });
    // Exclusion marks, the classes found again with them.
    if (round % 4 == 1) {
      for (int i = 0; i < 1 + sw * sh / 8; ++i) {
        source->GetCell(0, static_cast<int>(random() % sw), static_cast<int>(random() % sh))->kind |=
            eHeightmap::kExclusionMark;
      }
      source->UpdateAllSlopes();
    }
    // A height or a mark changed after the classes were found.
    if (round % 6 == 2) source->GetCell(0, sw / 2, sh / 2)->height = static_cast<int16_t>(ax * sw / 2 + 60);
    if (round % 6 == 4) source->GetCell(0, sw / 3, sh / 3)->kind ^= eHeightmap::kExclusionMark;
    // On the source's cells (at the origin or whole cells away), or off them.
    const float places[] = {0.0f, 10.0f, -30.0f, 5.0f, 3.7f};
    const Vec3 at(places[static_cast<size_t>(round % 5)], places[static_cast<size_t>(round / 5 % 3)],
                  round % 7 == 3 ? 12.0f : 0.0f);
    const tRef<eHeightmap> reference = untrusted(*source);
    eHeightmap fast;
    eHeightmap slow;
    fast.Stamp(*source, at, Mat3::Identity, nullptr);
    slow.Stamp(*reference, at, Mat3::Identity, nullptr);
    equal(fast, slow, "into an empty target");
    classesFound(fast, "into an empty target, its classes found again");
    // Again into the target it filled.
    fast.Stamp(*source, at, Mat3::Identity, nullptr);
    slow.Stamp(*reference, at, Mat3::Identity, nullptr);
    equal(fast, slow, "again into the target it filled");
    classesFound(fast, "again into the target it filled, its classes found again");
    // The target as a source in turn.
    eHeightmap next;
    eHeightmap nextSlow;
    next.Stamp(fast, Vec3(0, 0, 0), Mat3::Identity, nullptr);
    nextSlow.Stamp(*untrusted(slow), Vec3(0, 0, 0), Mat3::Identity, nullptr);
    equal(next, nextSlow, "the target stamped in turn");
    classesFound(next, "the target stamped in turn, its classes found again");
  }
}

TEST_F(HeightmapEditing, UnequalCellSizesAreFatal) {
  eNetBytes coarse;
  coarse.U8(20).U8(1).I16(1).I16(1).F32(0).F32(0).I16(5).U8(1).U8(1);
  eHeightmap source;
  ReadNet(source, coarse.Bytes());
  const tRef<eHeightmap> target = Target(4, 4, 0);
  EXPECT_EQ(CoreTests::FatalMessage([&] { target->Stamp(source, Vec3(), Mat3::Identity, nullptr); }),
            "Different grid cell sizes!");
}

TEST_F(HeightmapEditing, CropMovesTheBlockToTheOriginAndFillsTheRowAndColumnBeyond) {
  const tRef<eHeightmap> heightmap = Source(5, 5, [](int x, int y) { return eNetCell{x + 10 * y, 2, 7}; });
  heightmap->Crop(10, 10, 30, 35);
  const eHeightmap::eLevel& level = heightmap->GetLevel(0);
  ASSERT_EQ(level.grid.Width(), 3);
  ASSERT_EQ(level.grid.Height(), 3);
  EXPECT_EQ(heightmap->extent, (tPoint2<int32_t>(20, 25)));
  EXPECT_EQ(heightmap->offset.x, -10.0f);
  EXPECT_EQ(level.grid.At(0, 0).height, 11);
  EXPECT_EQ(level.grid.At(1, 1).height, 22);
  EXPECT_EQ(level.grid.At(2, 0), eHeightmap::kFillCell);
  EXPECT_EQ(level.grid.At(0, 2), eHeightmap::kFillCell);
  // World points keep their heights.
  EXPECT_EQ(heightmap->GetCellHeight(Vec3(25, 25, 0), 0), 22.0f);

  // Growing keeps cells at their world points too.
  heightmap->Grow({2, 1}, {1, 1}, true);
  EXPECT_EQ(heightmap->GetLevel(0).grid.Width(), 5);
  EXPECT_EQ(heightmap->GetCellHeight(Vec3(25, 25, 0), 0), 22.0f);
  EXPECT_EQ(heightmap->GetCell(0, 0, 0)->kind & 0x7FF, 0x11);
}

}  // namespace
