// Mine fields: work for sappers over a zone of the mission. A laying field
// covers the zone's area with a square grid of cells, one mine per cell:
// the mine-laying order asks it for the nearest free cell, reserves it,
// walks to a random point in it, places a mine and has the cell rescanned.
// A scavenging field lists the armed mines inside an area; the defusing
// order asks it for the nearest mine nobody is working on. The condition
// term "mined" builds a laying field only to measure how much of a zone is
// mined.
//
// Both fields are shared by reference count between the orders that work
// on them; cells hold mines and workers by weak links, which read null once
// the entity is destroyed (a unit that dies frees its cell at once).
//
// A mine is a game entity holding an item whose stuff carries the field's
// mine tags, with a mine extender: it counts for a field when it is armed
// and was laid by the field's player.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/referenced.h"
#include "core/soft_link.h"
#include "core/tags.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBoundingArea;
class eEntity;
class eGameEntity;

namespace Helper {

// The cell sizes in world units of antipersonnel and antitank fields; each
// counts as at least 1.
extern Core::eConsoleVariable g_mineApStep;
extern Core::eConsoleVariable g_mineAtStep;

// Whether the entity is an armed mine laid by the player whose held item's
// stuff carries every tag.
bool IsCountingMine(eGameEntity* entity, const eTags& tags, uint8_t player);

namespace Mining {

struct eLayingCell {
  int16_t x = 0;
  int16_t y = 0;
  SoftLink<eEntity> mine;
  SoftLink<eEntity> miner;  // the unit that reserved the cell
  // A laying ended here (well or not): the cell is no longer offered.
  bool laid = false;
};

class eLayingField;

// What the laying order keeps of its cell.
struct eCellRef {
  tRef<eLayingField> field;
  int32_t index = -1;
  int32_t id = -1;  // x index in the low 16 bits, y index in the high 16

  void Reserve(eEntity* unit) const;
  // Clears the miner (nothing without a cell).
  void Release(eEntity* unit) const;
  // Scans the one cell again (nothing without a cell).
  void Rescan() const;
  // The cell is laid: no longer free, whether or not a mine lies there
  // (so a failed laying is not tried again); then it is scanned again.
  void MarkLaid() const;
  // A point within a quarter cell of the centre on each axis.
  Vec2 RandomPoint() const;
};

class eLayingField : public eReferenced {
 public:
  enum eKind : int32_t { KindAntipersonnel = 1, KindAntitank = 2 };

  // The step is read from the console variables now: antitank fields use
  // g_mineAtStep, every other kind g_mineApStep.
  eLayingField(uint8_t player, int32_t kind);

  // Lays the grid over the area and scans it. An area whose cell indices
  // leave the int16 range gets no cells, warned "Mine field of zone %1% too
  // large" with the zone's name.
  void Fill(const eBoundingArea& area, const std::string& zoneName);
  // Every cell's mine found again; a mine found in two cells is reported on
  // the debug channel (both keep it).
  void Rescan();
  void ScanCell(eLayingCell& cell);

  // The free cell (no mine, no miner, not marked laid) whose centre is nearest to the point
  // across the ground; none: no field, index and id -1.
  eCellRef FindNearestFreeCell(const Vec3& point);
  // Mined cells over all cells; 0 without cells.
  float GetLaidRatio() const;
  bool IsComplete() const;

  // "mine antipersonnel", "mine antitank" or "mine".
  const eTags& GetMineTags() const;
  uint8_t GetPlayer() const { return player_; }
  int32_t GetKind() const { return kind_; }
  float GetStep() const { return step_; }
  std::vector<eLayingCell>& GetCells() { return cells_; }
  Vec2 CellCentre(const eLayingCell& cell) const { return Vec2(cell.x * step_, cell.y * step_); }

 private:
  int32_t kind_;
  uint8_t player_;
  float step_;
  std::vector<eLayingCell> cells_;
};

}  // namespace Mining

namespace Defusing {

struct eMineCell {
  SoftLink<eEntity> mine;
  SoftLink<eEntity> defuser;
};

class eScavengingField;

struct eCellRef {
  tRef<eScavengingField> field;
  int32_t index = -1;

  void SetDefuser(eEntity* unit) const;
  void ClearDefuser() const;
  // The cell's mine, or null.
  eEntity* GetMine() const;
  // A mine that still exists and is no longer armed leaves the cell.
  void CheckDefused() const;
};

class eScavengingField : public eReferenced {
 public:
  explicit eScavengingField(uint8_t player) : player_(player) {}

  // One cell for every counting mine of the scene's entities whose ground
  // circle meets the area.
  void Collect(const eBoundingArea& area);
  // Among the cells with a mine and no defuser, the one whose mine is
  // nearest to the point; index -1 when none.
  eCellRef FindNearestMine(const Vec3& point);

  uint8_t GetPlayer() const { return player_; }
  std::vector<eMineCell>& GetCells() { return cells_; }

 private:
  uint8_t player_;
  std::vector<eMineCell> cells_;
};

}  // namespace Defusing

}  // namespace Helper
