// An occluder: the raised cells (its patch) by which an entity that can hide
// what stands behind it enters the visibility grid. The grid stamps and
// unstamps the patch (visibility_heightmap.h); each cell keeps what the cell
// held before this occluder was stamped, so that occluders stamped over each
// other come out exact in any order.
//
// A sight test lifts the observer's and the target's occluders for its
// duration so that neither hides itself (eLift puts them back on every path).
#pragma once

#include <cstdint>
#include <vector>

namespace Visibility {

// One raised cell of an occluder.
struct ePatchCell {
  int32_t x = 0;
  int32_t y = 0;
  // The occluder's top at this cell.
  uint8_t level = 0;
  // 1 blocking, 2 screening.
  int32_t kind = 1;
  // What the cell held before this occluder was stamped.
  uint8_t savedLevel = 0;
  int32_t savedKind = 0;
};
static_assert(sizeof(ePatchCell) == 24, "a patch cell is 24 bytes");

class eOccluder {
 public:
  // Stamps the patch into the scene's grid (a small occluder only marks
  // itself applied); nothing when it is applied already.
  void Apply();
  // Takes the patch out; nothing when it is not applied.
  void Remove();
  void Clear();
  // Sets the cells and their bounds (the builder and tests); the occluder
  // must not be applied.
  void SetCells(std::vector<ePatchCell> cells);

  // Marks the occluder lifted and takes it out when it is applied; a second
  // lift of a lifted one does nothing.
  void Lift();
  // Applies a lifted occluder again.
  void PutBack();

  bool IsApplied() const { return applied != 0; }
  bool IsLifted() const { return lifted != 0; }

  std::vector<ePatchCell> cells;
  uint16_t revision = 0;
  uint8_t lifted = 0;
  uint8_t applied = 0;
  uint8_t small = 0;
  int32_t minX = 0;
  int32_t minY = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
  // Set while the patch is in the grid's block lists: a patch applied while
  // no grid exists, or one whose grid was built or freed since, is not, and
  // is never unstamped from cells it did not raise.
  uint8_t stamped = 0;
};

// Lifts an occluder (null: none) while it lives.
class eLift {
 public:
  explicit eLift(eOccluder* occluder) : occluder_(occluder && occluder->IsApplied() ? occluder : nullptr) {
    if (occluder_) occluder_->Lift();
  }
  ~eLift() {
    if (occluder_) occluder_->PutBack();
  }
  eLift(const eLift&) = delete;
  eLift& operator=(const eLift&) = delete;

 private:
  eOccluder* occluder_;
};

}  // namespace Visibility
