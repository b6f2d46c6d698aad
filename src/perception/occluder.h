// An occluder: the raised cells (its patch) by which an entity that can hide
// what stands behind it enters the visibility grid. The grid stamps and
// unstamps the patch (visibility_heightmap.h); each cell keeps what the cell
// held before this occluder was stamped, so that occluders stamped over each
// other come out exact in any order.
//
// A sight test lifts the observer's and the target's occluders for its
// duration so that neither hides itself (eLift puts them back on every path).
//
// The patch is made from the entity's hit volumes that occlude (Build): a
// single long thin box gives the line of cells along its top, anything else
// is sampled with a vertical line at every cell its box covers, and volumes
// that fall between the samples give one blocking cell at the entity's
// position. The entity keeps the occluder in the grid while it rests and
// takes it out while it is hidden (eGameEntity::UpdateOccluder).
#pragma once

#include <cstdint>
#include <vector>

class eGameEntity;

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
  // The hit volume flags the builder reads.
  static constexpr uint16_t kOccludes = 0x0001;
  // Either makes the occluder's cells blocking; without, they screen.
  static constexpr uint16_t kBlocks = 0x0008 | 0x0010;
  static constexpr uint16_t kInner = 0x0100;
  // The volume's height is cut by the entity's inner volumes.
  static constexpr uint16_t kCutByInner = 0x0200;

  eOccluder() = default;
  // The occluder of the entity (not owned), which Rebuild builds from.
  explicit eOccluder(eGameEntity* entity) : owner(entity) {}

  // Takes the patch out and makes it again from the entity's occluding hit
  // volumes over the current grid: its cells, `small` and the bounds. The
  // patch stays out until the next Apply.
  void Build(eGameEntity& entity);
  // Build from the owner, and the patch back in when it was in before (an
  // entity at rest whose volumes changed stays stamped).
  void Rebuild();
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
  // The entity's move counter at the last build.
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
  // The entity the occluder belongs to (null for a bare patch).
  eGameEntity* owner = nullptr;
};

// The global hold of every occluder update (the entities' UpdateOccluder
// does nothing while it is set); off at start.
bool AreOccludersSuspended();
void SetOccludersSuspended(bool suspended);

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
