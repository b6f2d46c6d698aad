// The heightmap's debug view: the grid drawn as coloured lines, by height
// (mode 0), by terrain kinds (mode 1) or by slope class (mode 2). Only
// blocks in the view are drawn, far blocks with every 2nd, 5th or 10th
// sample, and the drawing stops when the line mesh is full.
#include <algorithm>
#include <array>
#include <cstdint>

#include "core/console.h"
#include "core/string_helpers.h"
#include "io/key_tree.h"
#include "math/box3.h"
#include "math/frustum.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "view/line_mesh.h"

namespace {

// Picks the grid level to draw; the value is clamped to the levels that exist, so a number out of
// range shows the nearest one.
Core::eConsoleVariable s_hmapLod("v_hmapLod", 0);
// The slope class at which mode 2 turns from grey to blue: with 1, class 0 is grey and class 1 and
// up are blue.
Core::eConsoleVariable s_hmapLevel("v_hmapLevel", 1);
// Any value but 0 draws a small cross at each sample in place of the grid lines.
Core::eConsoleVariable s_hmapEx("v_hmapEx", 0);

constexpr int32_t kHmapDebugLines = 40000;
// The sample steps 1, 2, 5 and 10 all divide 20, so the last sample of a block ends its line on
// the first column or row of the next block. A new step has to divide it too, or lines would
// overrun the border.
constexpr int kHmapBlockCells = 20;
constexpr uint32_t kHmapUnknownColour = 0xFF606060;
constexpr uint32_t kHmapWhite = 0xFFFFFFFF;
constexpr uint32_t kHmapFlatGrey = 0xFF7F7F7F;
constexpr uint32_t kHmapSteepBlue = 0xFF0000F0;

// Both tables have 256 entries because the kind ids are bytes, so no id that a lookup returns can
// index past the end.
struct eHmapKindColours {
  std::array<uint32_t, 256> pp;
  std::array<uint32_t, 256> fx;
};

// Read once per run from the key tree: each child of the node names a kind
// and holds its colour.
const eHmapKindColours& HmapKindColours() {
  // Filled on the first call and kept, so later edits of the key tree do not show until the next
  // run.
  static const eHmapKindColours colours = [] {
    eHmapKindColours made;
    made.pp.fill(kHmapUnknownColour);
    made.fx.fill(kHmapUnknownColour);
    const auto fill = [](const char* path, std::array<uint32_t, 256>& table, uint8_t (*lookup)(const eTag&)) {
      const eRegistry::eKey key(path);
      // Without the node the table keeps the unknown colour for every kind.
      if (!key.Exists()) return;
      for (const auto& child : key.GetNode()->children) {
        uint32_t colour = 0;
        Core::StringToInt(colour, child->value.c_str());
        table[lookup(eTag(child->name))] = colour;
      }
    };
    fill("editor/pp_colors", made.pp, &Scene::GetTerrainPPId);
    fill("editor/fx_colors", made.fx, &Scene::GetTerrainFXId);
    return made;
  }();
  return colours;
}

// The sample step of a block by its squared distance from the camera; 0:
// not drawn.
int HmapSampleStep(float distanceSq) {
  // The limits are squares of 1000, 2000, 4000 and 8000 units, which saves a square root. A block
  // 3000 away gives 9000000 and so step 5.
  if (distanceSq < 1000000.0f) return 1;
  if (distanceSq < 4000000.0f) return 2;
  if (distanceSq < 16000000.0f) return 5;
  if (distanceSq < 64000000.0f) return 10;
  return 0;
}

}  // namespace

void eHeightmap::DebugDraw(Render::eContext& context, const Vec3& o, int mode) {
  if (levels_.empty()) return;
  if (!debugMesh_) {
    // Made on the first draw and reused by later ones; the reference adopts the new object's
    // initial count instead of adding to it.
    debugMesh_ =
        tRef<eLineMesh>(new eLineMesh(std::min(kHmapDebugLines, eLineMesh::kMaxLines), Render::LAYER_DEBUG), kAdoptRef);
  }
  eLineMesh& mesh = *debugMesh_;
  const eHmapKindColours& colours = HmapKindColours();
  const int levelIndex = std::clamp(s_hmapLod.GetInt(), 0, GetLevelCount() - 1);
  const eLevel& level = *levels_[static_cast<size_t>(levelIndex)];
  const int width = level.grid.Width();
  const int height = level.grid.Height();
  const float size = static_cast<float>(level.cellSize);
  const Vec3 origin(o.x - offset.x, o.y - offset.y, 0.0f);
  // The small addend keeps the division in heightColour from being by zero on a flat map.
  const float range = maxHeight - minHeight + 0.0001f;
  const int slopeThreshold = s_hmapLevel.GetInt();
  const bool crosses = s_hmapEx.GetInt() != 0;
  const eCamera& camera = eCamera::Perspective();
  const float blockSize = size * static_cast<float>(kHmapBlockCells);

  const auto point = [&](int x, int y) {
    return Vec3(origin.x + size * static_cast<float>(x), origin.y + size * static_cast<float>(y),
                static_cast<float>(level.grid.At(x, y).height) + o.z + 1.5f);
  };
  const auto heightColour = [&](const eCell& cell) {
    const float t = std::clamp((static_cast<float>(cell.height) + o.z - minHeight) / range, 0.0f, 1.0f);
    // Blends from the low byte at the bottom to the third byte at the top: t = 0.5 gives 127 in
    // both, hence 0xFF7F007F.
    return 0xFF000000u | (static_cast<uint32_t>(t * 255.0f) << 16) | static_cast<uint32_t>((1.0f - t) * 255.0f);
  };
  bool full = false;
  const auto line = [&](const Vec3& a, const Vec3& b, uint32_t colour) {
    // The first refused line sets the flag that ends all four loops, and no further line is
    // offered to the mesh.
    if (!full && !mesh.AddLine(a, b, colour)) full = true;
  };

  // Rounded up so that a partial block at the edge counts: 45 columns make 3 blocks.
  const int blocksX = (width + kHmapBlockCells - 1) / kHmapBlockCells;
  const int blocksY = (height + kHmapBlockCells - 1) / kHmapBlockCells;
  for (int by = blocksY - 1; by >= 0 && !full; --by) {
    for (int bx = blocksX - 1; bx >= 0 && !full; --bx) {
      const Vec3 corner(origin.x + blockSize * static_cast<float>(bx), origin.y + blockSize * static_cast<float>(by),
                        minHeight + o.z);
      // The box takes the height range of the whole map, not of the block, so no cells have to be
      // read before the view test.
      const Box3 box(corner, Vec3(corner.x + blockSize, corner.y + blockSize, maxHeight + o.z));
      if (!camera.GetFrustum().IntersectsBox(box)) continue;
      const Vec3& eye = camera.GetEye();
      const float dx = corner.x - eye.x;
      const float dy = corner.y - eye.y;
      const float dz = corner.z - eye.z;
      const int s = HmapSampleStep(dx * dx + dy * dy + dz * dz);
      if (s == 0) continue;
      for (int r = 0; r < kHmapBlockCells && !full; r += s) {
        for (int c = 0; c < kHmapBlockCells && !full; c += s) {
          const int gx = bx * kHmapBlockCells + c;
          const int gy = by * kHmapBlockCells + r;
          // Both far neighbours must exist, as point() reads their heights. With 45 columns and
          // step 10, the sample at 40 is skipped because 50 is outside.
          if (gx + s >= width || gy + s >= height) continue;
          const eCell& cell = level.grid.At(gx, gy);
          const Vec3 p = point(gx, gy);
          if (crosses) {
            const float half = 5.0f * static_cast<float>(s);
            const uint32_t colour = mode == 2   ? (cell.GetSlope() < slopeThreshold ? kHmapFlatGrey : kHmapSteepBlue)
                                    : mode == 1 ? colours.pp[cell.GetPP()]
                                                : heightColour(cell);
            line(Vec3(p.x - half, p.y, p.z), Vec3(p.x + half, p.y, p.z), colour);
            line(Vec3(p.x, p.y - half, p.z), Vec3(p.x, p.y + half, p.z), colour);
            continue;
          }
          uint32_t alongX;
          uint32_t alongY;
          if (mode == 2) {
            alongX = alongY = cell.GetSlope() < slopeThreshold ? kHmapFlatGrey : kHmapSteepBlue;
          } else if (mode == 1) {
            alongX = alongY = colours.pp[cell.GetPP()];
            const Vec3 far = point(gx + s, gy + s);
            const Vec3 side1 = point(gx + s, gy);
            const Vec3 side2 = point(gx, gy + s);
            const auto along = [](const Vec3& a, const Vec3& b, float t) {
              return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
            };
            // The edges show one kind and the middle halves of the two diagonals the other, so
            // both can be read from one cell.
            line(along(p, far, 0.25f), along(p, far, 0.75f), colours.fx[cell.GetFX()]);
            line(along(side1, side2, 0.25f), along(side1, side2, 0.75f), colours.fx[cell.GetFX()]);
          } else {
            // White lines mark the first row and column of each block, making the block borders
            // visible.
            alongX = r == 0 ? kHmapWhite : heightColour(cell);
            alongY = c == 0 ? kHmapWhite : heightColour(cell);
          }
          // Each sample draws only the two edges that start from it; the opposite edges come from
          // its neighbours, so none is drawn twice within a block.
          line(p, point(gx + s, gy), alongX);
          line(p, point(gx, gy + s), alongY);
        }
      }
    }
  }
  mesh.Flush(context);
}
