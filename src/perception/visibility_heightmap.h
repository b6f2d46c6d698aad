// The visibility grid: one height grid over the whole terrain in square
// cells of 7 world units. Each cell holds an 8-bit height level (the ground,
// raised by whatever stands on it and blocks sight) and a 2-bit kind (0 open
// ground, 1 under a blocking occluder, 2 under a screening occluder only).
// Sight is decided on this grid alone (view_cone.h).
//
// The grid is built from the terrain when the scene is set up, re-sampled in
// rectangles when a land patch changes the ground, and raised cell by cell
// where occluders stand. Occluders overlap and come and go in any order, so
// each keeps the previous contents of the cells it raised, and the grid keeps
// per block of 10 x 10 cells the ordered list of the occluders that touch the
// block: taking one out unwinds that block's list from its end down to it and
// re-stamps the ones after it, which keeps every saved value exact.
//
// Without a terrain the grid is 0 x 0 with base 0, top 1 and scale 256, and
// every query treats points as off the grid.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "math/box2.h"
#include "platform/counted_ref.h"

class eGameEntity;
class eLineMesh;
namespace Render {
class eContext;
}
namespace Visibility {
class eOccluder;
}

class eVisibilityHeightmap {
 public:
  static constexpr float kCellSize = 7.0f;
  static constexpr float kHalfCell = 3.5f;
  static constexpr int kBlockCells = 10;
  // Headroom above the highest ground, so that every occluder's top fits
  // below level 256.
  static constexpr float kHeadroom = 12.0f * 20.0f;

  // The 2-bit kinds, 16 cells to a 32-bit word.
  struct eKinds {
    int32_t bitsPerCell = 2;
    int32_t wordsPerRow = 0;
    std::vector<uint32_t> words;
    int32_t width = 0;
    int32_t height = 0;

    void Resize(int32_t w, int32_t h);
    int Get(int i, int j) const {
      return static_cast<int>((words[static_cast<size_t>(j * wordsPerRow + i / 16)] >> (2 * (i % 16))) & 3u);
    }
    void Set(int i, int j, int kind) {
      uint32_t& word = words[static_cast<size_t>(j * wordsPerRow + i / 16)];
      const int shift = 2 * (i % 16);
      word = (word & ~(3u << shift)) | ((static_cast<uint32_t>(kind) & 3u) << shift);
    }
  };

  eVisibilityHeightmap();
  ~eVisibilityHeightmap();
  eVisibilityHeightmap(const eVisibilityHeightmap&) = delete;
  eVisibilityHeightmap& operator=(const eVisibilityHeightmap&) = delete;

  // Fills the grid from the current territory's ground (empty without one).
  void Build();
  // Releases the debug mesh, the block lists and the levels; 0 x 0 after.
  void Free();
  // Re-samples the ground under the area (world units) and stamps the
  // occluders over it again. An area that does not overlap the grid is
  // refused with a warning naming the entity and changes nothing.
  void Patch(const eGameEntity* entity, const Box2& area);
  // Raises the occluder's cells and lists it in its blocks; nothing without
  // a grid, for a patch with a cell off the grid, or for one stamped already.
  void Stamp(Visibility::eOccluder& occluder);
  // Takes the occluder's cells out, keeping the others stamped over and
  // under it exact; nothing for a patch that is not in this grid, and while
  // the scene is being destroyed only its block lists forget it.
  void Unstamp(Visibility::eOccluder& occluder);
  // Clamps the cell into the grid in place.
  tPoint2<int>& ClampCell(tPoint2<int>& cell) const;
  // The grid lines coloured by height above the ground, near the camera.
  void DrawDebug(Render::eContext& context);

  // --- Queries --------------------------------------------------------------------------
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool IsOnGrid(int i, int j) const { return i >= 0 && j >= 0 && i < width_ && j < height_; }
  int GetKind(int i, int j) const { return kinds_.Get(i, j); }
  uint8_t GetLevel(int i, int j) const { return levels_[static_cast<size_t>(j * width_ + i)]; }
  float ToLevel(float z) const { return (z - base_) * scale_; }
  float ToHeight(float level) const { return level / scale_ + base_; }
  // The finest terrain height under the cell's sample, in world units.
  float GetFineHeight(int i, int j) const;
  // The height of the nearest cell's level under (x, y); -3.0e38 off the
  // grid or without one.
  float GetHeight(float x, float y) const;
  // The nearest cell of a world point (rounded to the cell's sample).
  tPoint2<int> NearestCell(float x, float y) const;
  // The cell whose square [sample, sample + 7) holds the point.
  tPoint2<int> CellOf(float x, float y) const;
  float GetBase() const { return base_; }
  float GetTop() const { return top_; }
  float GetScale() const { return scale_; }
  float GetOriginX() const { return originX_; }
  float GetOriginY() const { return originY_; }
  int32_t GetBlocksX() const { return blocksX_; }
  int32_t GetBlocksY() const { return blocksY_; }
  const std::vector<uint8_t>& GetLevels() const { return levels_; }
  const eKinds& GetKinds() const { return kinds_; }
  const std::vector<Visibility::eOccluder*>& GetBlock(int bx, int by) const {
    return blocks_[static_cast<size_t>(by * blocksX_ + bx)];
  }

 private:
  // Marks every listed occluder as no longer in the grid (before its lists
  // go).
  void ForgetStamps();
  std::vector<Visibility::eOccluder*>& Block(int bx, int by) { return blocks_[static_cast<size_t>(by * blocksX_ + bx)]; }
  // The cells of the occluder inside block (bx, by), stamped in order or
  // unstamped in reverse.
  void StampInBlock(Visibility::eOccluder& occluder, int bx, int by);
  void UnstampInBlock(Visibility::eOccluder& occluder, int bx, int by);

  eKinds kinds_;
  std::vector<uint8_t> levels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<std::vector<Visibility::eOccluder*>> blocks_;
  int32_t blocksX_ = 0;
  int32_t blocksY_ = 0;
  float base_ = 0.0f;
  float top_ = 1.0f;
  float scale_ = 256.0f;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  // The diagnostic view's line meshes, made on first use (more than one when
  // the view holds more lines than one mesh).
  std::vector<tRef<eLineMesh>> debugMeshes_;
};

namespace Visibility {

// The scene's one grid.
eVisibilityHeightmap& GetHeightmap();

}  // namespace Visibility
