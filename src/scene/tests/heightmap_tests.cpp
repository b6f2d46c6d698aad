// The heightmap: map.net files of every version written by a generator in
// the test, the height, cell and normal queries, slope classes, the coarse
// levels and the segment test against a brute-force walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "io/memory_stream.h"
#include "scene/terrain/heightmap.h"
#include "scene/tests/terrain_test_support.h"
#include "scene/unbuilt_parts.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/file_size_limit.h"

namespace {

using SceneTests::eNetBytes;
using SceneTests::eNetCell;
using SceneTests::NetFile;
using SceneTests::ReadNet;

class Heightmap : public SceneTests::eTerrainTest {
 protected:
  static std::string Written(const eHeightmap& heightmap) {
    IO::eMemoryStream memory;
    heightmap.Write(memory);
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
  }
  static tRef<eHeightmap> Made(const std::string& bytes) {
    tRef<eHeightmap> heightmap(new eHeightmap, kAdoptRef);
    ReadNet(*heightmap, bytes);
    return heightmap;
  }
  static eNetCell Kinds(int x, int y) { return {(x * 37 + y * 11) % 900 - 400, x % 2 ? 3 : 1, y % 2 ? 5 : 1}; }
};

TEST_F(Heightmap, VersionTwoFilesLoadAndSaveToTheSameBytes) {
  const std::vector<std::pair<int, std::string>> pp = {{1, "ground"}, {3, "shallow_water"}};
  const std::vector<std::pair<int, std::string>> fx = {{1, "ground"}, {5, "water"}};
  const std::string small = NetFile(4, 4, Kinds, pp, fx, 12.5f, -7.0f);
  const std::string large = NetFile(512, 512, Kinds, pp, fx);
  for (const std::string* bytes : {&small, &large}) {
    WriteMounted("map/t/map.net", *bytes);
    eHeightmap heightmap;
    heightmap.Load("/map/t/map.net");
    heightmap.Save("/map/t/copy.net");
    EXPECT_EQ(Read("map/t/copy.net"), *bytes);
  }
  // Nothing to save: no file.
  eHeightmap empty;
  empty.Save("/map/t/none.net");
  EXPECT_FALSE(Exists("map/t/none.net"));
}

TEST_F(Heightmap, NameTablesListTheKindsInUseInIdOrder) {
  // The file lists kinds no cell uses, out of order, under other file ids.
  const std::string bytes =
      NetFile(2, 2,
              [](int x, int y) {
                return eNetCell{0, x ? 7 : 9, y ? 8 : 9};
              },
              {{9, "ground"}, {7, "shallow_water"}, {2, "swamp"}}, {{9, "ground"}, {8, "water"}, {3, "air"}});
  const std::string expected = NetFile(2, 2,
                                       [](int x, int y) {
                                         return eNetCell{0, x ? 3 : 1, y ? 5 : 1};
                                       },
                                       {{1, "ground"}, {3, "shallow_water"}}, {{1, "ground"}, {5, "water"}});
  EXPECT_EQ(Written(*Made(bytes)), expected);
}

TEST_F(Heightmap, OlderVersionsReadTheirCodesAndSaveAsVersionTwo) {
  eNetBytes v1;
  v1.U8(10).U8(1).I16(2).I16(1).F32(0).F32(0);
  v1.I16(5).U8(13).U8(20).I16(-7).U8(30).U8(8);  // legacy codes; 30 has no row
  const tRef<eHeightmap> legacy = Made(v1.Bytes());
  const uint8_t puddle = Scene::GetTerrainFXId(eTag("puddle"));
  EXPECT_EQ(legacy->GetCell(0, 0, 0)->GetPP(), 3);
  EXPECT_EQ(legacy->GetCell(0, 0, 0)->GetFX(), puddle);
  EXPECT_EQ(legacy->GetCell(0, 1, 0)->GetPP(), 1);
  EXPECT_EQ(legacy->GetCell(0, 1, 0)->GetFX(), 1);
  EXPECT_EQ(legacy->GetCell(0, 1, 0)->height, -7);
  EXPECT_EQ(static_cast<uint8_t>(Written(*legacy)[1]), 2);

  eNetBytes v0;
  v0.U8(10).U8(0).I16(2).I16(1).F32(0).F32(0);
  v0.I16(1).U8(128).I16(2).U8(129);
  const tRef<eHeightmap> oldest = Made(v0.Bytes());
  EXPECT_EQ(oldest->GetCell(0, 0, 0)->GetPP(), 3);
  EXPECT_EQ(oldest->GetCell(0, 0, 0)->GetFX(), 4);
  EXPECT_EQ(oldest->GetCell(0, 1, 0)->GetPP(), 4);
  EXPECT_EQ(oldest->GetCell(0, 1, 0)->GetFX(), 5);
  EXPECT_EQ(oldest->GetCell(0, 1, 0)->height, 2);
}

TEST_F(Heightmap, DamagedFilesAreRefusedCleanlyAndLeaveTheHeightmapAsItWas) {
  const std::string good = NetFile(3, 2, Kinds);
  std::string misspelt = good;
  misspelt.replace(misspelt.find("MAP0"), 4, "MAPO");
  std::string noGrid = good;
  noGrid.replace(noGrid.find("GRID"), 4, "GRIT");
  eNetBytes negative;
  negative.U8(10).U8(2).I16(-1).I16(4).F32(0).F32(0);
  eNetBytes zeroCells;
  zeroCells.U8(0).U8(2).I16(2).I16(2).F32(0).F32(0).Text(std::string(16, '\0'));
  eNetBytes beyond;
  beyond.U8(10).U8(1).I16(1000).I16(1000).F32(0).F32(0).Text(std::string(64, '\0'));
  std::string beyondGrid = good.substr(0, good.size() - 1);
  // Offsets that put the grid nowhere, or beyond the level's bounds.
  const float reach = eHeightmap::kLevelReach;
  const auto placed = [](float ox, float oy) { return NetFile(3, 2, Kinds, {{1, "ground"}}, {{1, "ground"}}, ox, oy); };

  struct eCase {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const std::string invalid = "Invalid heightmap file - /map/t/bad.net";
  const eCase cases[] = {
      {"misspelt MAP0", misspelt, "string map not found"},
      {"no GRID", noGrid, "no GRID marker"},
      {"width -1", negative.Bytes(), invalid},
      {"cell size 0", zeroCells.Bytes(), invalid},
      {"cells beyond the file", beyond.Bytes(), invalid},
      {"grid one byte short", beyondGrid, invalid},
      {"truncated header", good.substr(0, 9), invalid},
      {"offset x not a number", placed(std::nanf(""), 0), invalid},
      {"offset y infinite", placed(0, std::numeric_limits<float>::infinity()), invalid},
      {"offset x minus infinity", placed(-std::numeric_limits<float>::infinity(), 0), invalid},
      {"offset 3e9", placed(3e9f, 0), invalid},
      {"offset 2e7", placed(0, 2e7f), invalid},
      {"offset just beyond the bounds", placed(-reach - 1, 0), invalid},
  };
  eHeightmap heightmap;
  heightmap.Load([&] {
    WriteMounted("map/t/good.net", good);
    return std::string("/map/t/good.net");
  }());
  const std::string before = Written(heightmap);
  for (const eCase& c : cases) {
    WriteMounted("map/t/bad.net", c.bytes);
    EXPECT_EQ(CoreTests::FatalMessage([&] { heightmap.Load("/map/t/bad.net"); }), c.message) << c.what;
    EXPECT_EQ(Written(heightmap), before) << c.what;
  }
  // A name table cut inside a name: the stream's read error.
  const std::string cut = good.substr(0, good.find("MAP1") - 3);
  WriteMounted("map/t/bad.net", cut);
  EXPECT_NE(CoreTests::FatalMessage([&] { heightmap.Load("/map/t/bad.net"); }), "");
  // At the edge of the bounds the grid is still placed.
  WriteMounted("map/t/edge.net", placed(reach, -reach));
  heightmap.Load("/map/t/edge.net");
  EXPECT_EQ(heightmap.offset.x, reach);
  EXPECT_EQ(heightmap.offset.y, -reach);
}

// A new file takes its name only when it is closed, and that can fail too
// (here a folder takes the name while the file is written): the save fails
// and says so, instead of a warning after a save that reported success.
TEST_F(Heightmap, ASaveWhoseFileCannotTakeItsNameFails) {
  const tRef<eHeightmap> heightmap = Made(NetFile(3, 2, Kinds));
  // A kind without a name: writing it logs a debug line, which is when the
  // folder comes.
  heightmap->GetCell(0, 0, 0)->SetKinds(9, 1);
  const CoreTests::eConsoleLines debugs({"con_debugs"});
  Core::GuiCalls().printToConsole.Bind([this](int, const std::string& line) {
    if (line.find("no terrain_pp kind of id 9") != std::string::npos) (void)Write("map/t/late.net/keep", "old");
  });
  const std::string message = CoreTests::FatalMessage([&] { heightmap->Save("/map/t/late.net"); });
  EXPECT_NE(message.find("late.net"), std::string::npos) << message;
  EXPECT_EQ(Read("map/t/late.net/keep"), "old");
}

// A save that cannot store its file fails with the file's name, and what
// the disk held stays: the file cannot be made (a folder holds its name),
// or the disk fills while it is written over an old one.
TEST_F(Heightmap, ASaveThatCannotStoreItsFileFailsNamingItAndKeepsWhatWasThere) {
  const tRef<eHeightmap> heightmap = Made(NetFile(64, 64, Kinds));
  const struct {
    const char* name;
    const char* kept;  // the file whose content "old" must stay
    bool diskFull;
  } cases[] = {
      {"a folder in its place", "map/t/folder.net/keep", false},
      {"the disk full", "map/t/full.net", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMounted(c.kept, "old");
    const std::string target = c.diskFull ? "/map/t/full.net" : "/map/t/folder.net";
    std::string message;
    {
      std::optional<TestSupport::eFileSizeLimit> limit;
      if (c.diskFull) limit.emplace(1024);
      message = CoreTests::FatalMessage([&] { heightmap->Save(target); });
    }
    EXPECT_NE(message.find(target.substr(7)), std::string::npos) << message;
    EXPECT_EQ(Read(c.kept), "old");
  }
}

TEST_F(Heightmap, IdsBeyondTheTablesReadAsZeroWithOneWarningPerFile) {
  const CoreTests::eWarnings warnings;
  const tRef<eHeightmap> heightmap = Made(NetFile(2, 1,
                                                  [](int x, int) {
                                                    return eNetCell{0, x ? 70 : 1, x ? 1 : 80};
                                                  },
                                                  {{1, "ground"}, {70, "water"}}, {{1, "ground"}}));
  EXPECT_EQ(heightmap->GetCell(0, 0, 0)->kind & 0x7FF, 0x001);  // fx 80: 0
  EXPECT_EQ(heightmap->GetCell(0, 1, 0)->kind & 0x7FF, 0x010);  // pp 70: 0
  EXPECT_EQ(warnings.Count("Terrain kind ids above 63"), 1u);

  // An unknown name: its warning, and kind 0 in its cells.
  const tRef<eHeightmap> unknown = Made(NetFile(1, 1,
                                                [](int, int) {
                                                  return eNetCell{0, 1, 1};
                                                },
                                                {{1, "lava"}}, {{1, "ground"}}));
  EXPECT_EQ(unknown->GetCell(0, 0, 0)->GetPP(), 0);
  EXPECT_EQ(warnings.Count("unknown terrain_pp type - lava"), 1u);
}

TEST_F(Heightmap, NoDataHeightsNeitherLowerTheMinimumNorStayBelowIt) {
  const tRef<eHeightmap> heightmap = Made(NetFile(3, 1, [](int x, int) {
    return eNetCell{x == 0 ? -1000 : (x == 1 ? -20 : 30), 1, 1};
  }));
  EXPECT_EQ(heightmap->minHeight, -20.0f);
  EXPECT_EQ(heightmap->maxHeight, 30.0f);
  EXPECT_EQ(heightmap->GetCell(0, 0, 0)->height, -20);
}

TEST_F(Heightmap, HeightsInterpolateInsideExtrapolateOneCellOutAndHoldTheEdgeBeyond) {
  // Columns rise by 10 a cell, rows by 20; offset 0.
  const tRef<eHeightmap> ramp = Made(NetFile(4, 3, [](int x, int y) { return eNetCell{10 * x + 20 * y, 1, 1}; }));
  struct eCase {
    float x, y, height;
  };
  const eCase cases[] = {
      {0, 0, 0},     {5, 0, 5},   {12.5f, 7.5f, 27.5f}, {25, 15, 55},  // inside: exact on a plane
      {-5, 0, -5},   {-15, 0, 0},                                      // extrapolated, then the edge
      {45, 0, 30},   {0, 45, 40},                                      // beyond the far edges
      {-5, -5, -15},
  };
  for (const eCase& c : cases) {
    EXPECT_FLOAT_EQ(ramp->GetHeight(Vec3(c.x, c.y, 0), 0), c.height) << c.x << "," << c.y;
  }
  EXPECT_EQ(ramp->GetCellHeight(Vec3(12.5f, 17.5f, 0), 0), 30.0f);
  EXPECT_EQ(ramp->GetCellHeight(Vec3(-50, 500, 0), 0), 40.0f);

  const tRef<eHeightmap> single = Made(NetFile(1, 1, [](int, int) { return eNetCell{42, 1, 1}; }));
  for (const float x : {-30.0f, -5.0f, 0.0f, 3.0f, 17.0f}) EXPECT_EQ(single->GetHeight(Vec3(x, x, 0), 0), 42.0f);
}

TEST_F(Heightmap, NormalsAndSlopeClassesFollowTheRamp) {
  struct eCase {
    int rise;  // per cell of 10 units
    int slope;
  };
  // class = trunc(acos(1 / sqrt(s^2 + 1)) / (pi / 2) x 15), s = rise / 10.
  const eCase cases[] = {{0, 0}, {1, 0}, {3, 2}, {10, 7}, {30, 11}, {500, 14}};
  for (const eCase& c : cases) {
    const tRef<eHeightmap> ramp = Made(NetFile(20, 20, [&](int x, int) { return eNetCell{c.rise * x, 1, 1}; }));
    EXPECT_EQ(ramp->GetCell(0, 10, 10)->GetSlope(), c.slope) << c.rise;
    EXPECT_EQ(ramp->GetCell(0, 10, 10)->kind & 0x7FF, 0x11) << c.rise;
    const float s = static_cast<float>(c.rise) / 10.0f;
    const Vec3 n = ramp->GetNormal(Vec3(105, 105, 0), 0);
    EXPECT_NEAR(n.x, -s / std::sqrt(s * s + 1), 1e-5f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, 1 / std::sqrt(s * s + 1), 1e-5f);
  }
  // An excluded cell keeps class 0 and stays out of its neighbours' fits.
  const tRef<eHeightmap> ramp = Made(NetFile(20, 20, [](int x, int) { return eNetCell{30 * x, 1, 1}; }));
  ramp->GetCell(0, 10, 10)->kind |= eHeightmap::kExclusionMark;
  ramp->UpdateAllSlopes();
  EXPECT_EQ(ramp->GetCell(0, 10, 10)->GetSlope(), 0);
  EXPECT_EQ(ramp->GetCell(0, 13, 10)->GetSlope(), 11);
}

// Every cell's class is what the plane fit of its samples gives, worked
// out here the plain way (the nine samples clamped into the grid, excluded
// ones left out, the fit solved in full, the arc cosine taken): on random
// grids of gentle, steep and extreme heights, with excluded cells, on
// grids too small to have an inner cell, and after a partial update.
TEST_F(Heightmap, SlopeClassesAreThoseOfAPlainPlaneFitThroughEveryCell) {
  static constexpr int kOffsets[9][2] = {{-3, 0}, {-2, 2}, {0, 3}, {2, 2}, {3, 0}, {2, -2}, {0, -3}, {-2, -2}, {0, 0}};
  const auto expected = [](const eHeightmap& heightmap, int x, int y) {
    const eHeightmap::eLevel& level = heightmap.GetLevel(0);
    const int w = level.grid.Width() - 1;
    const int h = level.grid.Height() - 1;
    const eHeightmap::eCell& cell = level.grid.At(x, y);
    float nz = 1.0f;
    if (!cell.IsExcluded()) {
      ePlaneFit fit;
      for (const auto& [dx, dy] : kOffsets) {
        const eHeightmap::eCell& sample = level.grid.At(std::clamp(x + dx, 0, w), std::clamp(y + dy, 0, h));
        if (sample.IsExcluded()) continue;
        fit.Add(static_cast<float>(dx), static_cast<float>(dy),
                static_cast<float>(sample.height - cell.height) / static_cast<float>(level.cellSize));
      }
      if (fit.count > 2 && fit.Solve()) nz = 1.0f / std::sqrt(fit.A * fit.A + fit.B * fit.B + 1.0f);
    }
    return std::clamp(static_cast<int>(std::acos(std::min(nz, 1.0f)) / 1.5707964f * 15.0f), 0, 14);
  };
  struct eCase {
    int width, height, spread, excludedPercent;
  };
  const eCase cases[] = {{64, 48, 40, 0}, {64, 48, 400, 0}, {40, 40, 65535, 0}, {50, 30, 300, 10},
                         {6, 6, 300, 0},  {7, 9, 300, 20},  {1, 1, 10, 0},      {2, 80, 200, 0}};
  std::mt19937 random(62);
  for (const eCase& c : cases) {
    std::uniform_int_distribution<int> height(-std::min(c.spread, 32768) / 2, std::min(c.spread, 65535) / 2);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<int> heights;
    for (int i = 0; i < c.width * c.height; ++i) heights.push_back(height(random));
    const tRef<eHeightmap> heightmap = Made(NetFile(c.width, c.height, [&](int x, int y) {
      return eNetCell{heights[x + y * c.width], 1, 1};
    }));
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          ASSERT_EQ(heightmap->GetCell(0, x, y)->GetSlope(), expected(*heightmap, x, y))
              << c.width << "x" << c.height << " spread " << c.spread << " pass " << pass << " at " << x << "," << y;
        }
      }
      // Then some cells excluded and a part of the grid updated again.
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          if (percent(random) < c.excludedPercent) heightmap->GetCell(0, x, y)->kind |= eHeightmap::kExclusionMark;
        }
      }
      heightmap->UpdateAllSlopes();
    }
  }
  // Heights at the limits of the cell: the steepest fits stay finite.
  const tRef<eHeightmap> cliffs = Made(NetFile(12, 12, [](int x, int y) {
    return eNetCell{(x + y) % 2 ? 32767 : -32768, 1, 1};
  }));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) EXPECT_EQ(cliffs->GetCell(0, x, y)->GetSlope(), expected(*cliffs, x, y));
  }
}

TEST_F(Heightmap, CoarseLevelsExistOnlyWhilePlayRunsAndHoldTheMaximaOfTheirBlocks) {
  struct eCase {
    int cells;
    bool play;
    int levels;
  };
  const eCase cases[] = {{32, true, 5}, {32, false, 1}, {16, true, 4}, {2, true, 1}, {64, true, 5}};
  for (const eCase& c : cases) {
    Scene::SetPlayRunning(c.play);
    const tRef<eHeightmap> heightmap = Made(NetFile(c.cells, c.cells, Kinds));
    EXPECT_EQ(heightmap->GetLevelCount(), c.levels) << c.cells << " " << c.play;
  }
  Scene::SetPlayRunning(true);
  const tRef<eHeightmap> heightmap = Made(NetFile(5, 32, Kinds));
  const eHeightmap::eLevel& level1 = heightmap->GetLevel(1);
  EXPECT_EQ(level1.cellSize, 20);
  EXPECT_EQ(level1.grid.Width(), 3);
  for (int j = 0; j < level1.grid.Height(); ++j) {
    for (int i = 0; i < level1.grid.Width(); ++i) {
      int top = -1000;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) top = std::max<int>(top, heightmap->GetCell(0, 2 * i + dx, 2 * j + dy)->height);
      }
      EXPECT_EQ(level1.grid.At(i, j).height, top) << i << "," << j;
    }
  }
}

class HeightmapTrace : public Heightmap {
 protected:
  void SetUp() override {
    Heightmap::SetUp();
    Scene::SetPlayRunning(true);
    ridge_ = Made(SceneTests::RidgeFile());
    ASSERT_EQ(ridge_->GetLevelCount(), 5);
  }
  tRef<eHeightmap> ridge_;
};

TEST_F(HeightmapTrace, TheRidgeStopsLowSegmentsButNotHighOnesNorThoseEndingShortOfIt) {
  Vec3 hit;
  EXPECT_TRUE(ridge_->TraceSegment(Vec3(5, 100, 1), Vec3(295, 100, 1), &hit));
  // The rise from x 190 (height 0) to 200 (50) crosses z 1 at 190.2; the
  // entry point is found within the last step of 10 before it.
  EXPECT_GE(hit.x, 180.2f);
  EXPECT_LE(hit.x, 190.2f);
  EXPECT_NEAR(hit.z, 1.0f, 1e-4f);
  EXPECT_FALSE(ridge_->TraceSegment(Vec3(5, 100, 51), Vec3(295, 100, 51), nullptr));
  EXPECT_TRUE(ridge_->TraceSegment(Vec3(295, 100, 1), Vec3(5, 100, 1), &hit));
  EXPECT_GE(hit.x, 219.8f);
  EXPECT_LE(hit.x, 229.8f);
  // Ending a unit before the rise: no hit beyond the end point.
  EXPECT_FALSE(ridge_->TraceSegment(Vec3(5, 100, 1), Vec3(189, 100, 1), nullptr));
  EXPECT_FALSE(ridge_->TraceSegment(Vec3(185, 100, 1), Vec3(189.9f, 100, 1), nullptr));
  // A point is no segment.
  EXPECT_FALSE(ridge_->TraceSegment(Vec3(205, 100, 1), Vec3(205, 100, 1), nullptr));
  EXPECT_FALSE(ridge_->TraceSegment(Vec3(205, 100, 1), Vec3(205, 100, 1.000001f), nullptr));
}

TEST_F(HeightmapTrace, RandomSegmentsAgreeWithABruteForceWalk) {
  std::mt19937 random(61);
  std::uniform_real_distribution<float> along(-50.0f, 450.0f);
  std::uniform_real_distribution<float> up(-40.0f, 80.0f);
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 a(along(random), along(random), up(random));
    const Vec3 b(along(random), along(random), up(random));
    // The walk at a twentieth of a unit, at level 0; segments that start
    // inside the terrain, or graze it (within one unit), are left out.
    if (a.z < ridge_->GetHeight(a, 0) + 1.0f) continue;
    const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    const int steps = static_cast<int>(length * 20.0f) + 1;
    float lowest = 1e30f;
    float firstInside = -1.0f;
    for (int k = 0; k <= steps; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(steps);
      const Vec3 p(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
      const float clearance = p.z - ridge_->GetHeight(p, 0);
      lowest = std::min(lowest, clearance);
      if (clearance < 0.0f && firstInside < 0.0f) firstInside = t;
    }
    if (std::fabs(lowest) < 1.0f || (firstInside >= 0.0f && lowest > -3.0f)) continue;
    Vec3 hit;
    const bool traced = ridge_->TraceSegment(a, b, &hit);
    EXPECT_EQ(traced, lowest < 0.0f) << i;
    if (traced && lowest < 0.0f) {
      ++hits;
      // The hit lies on the segment within one step (10 units) of where
      // the walk first went in.
      const float at =
          std::sqrt((hit.x - a.x) * (hit.x - a.x) + (hit.y - a.y) * (hit.y - a.y) + (hit.z - a.z) * (hit.z - a.z));
      EXPECT_LE(at, length + 1e-3f) << i;
      EXPECT_NEAR(at, firstInside * length, 10.5f) << i;
    }
  }
  EXPECT_GT(hits, 50);
}

}  // namespace
