// The interaction tables of entity types. "/set/interaction_entity/entity.set"
// is one block "entities" of entity blocks; each entity block names tags and
// holds handlers (an event pattern, an inherit-or-overload mark, an action
// list) and may give the inflammation time:
//
//   {entities
//     {"" {on bullet_hit {log "any entity"}}}
//     {"tank" {inflammation_time 2.5} {on bullet_hit overload {log "a tank"} {inherited}}}
//   }
//
// A block applies to the entities whose tags include all of its tags (a
// block without tags to every entity). For each distinct tag list in use the
// rules build one table, eEntityInfo: rows are the matching blocks in file
// order, columns the distinct patterns of their handlers in order of first
// appearance, and a cell the row's handler for the column's pattern. The
// columns are indexed by event kind and parameter, so raising an event is a
// lookup of its column followed by running that column: the nearest row
// from the last one up that has a handler runs, and an "inherit" handler
// (the default) first runs the nearest handler above its own row, so every
// matching block's handler runs from the first block to the last; an
// "overload" handler cuts the chain above it (the action "inherited" can
// still run it).
//
// A column index is a byte and 255 means none; the row of a running handler
// is kept in a byte of the context. A table of more than 254 columns or 256
// rows is refused when it is built, with a fatal error naming the limit,
// rather than wrapping into another handler.
//
// Handlers run inside one another: "call", "inherited", a spawn whose new
// entity reacts, an effect raised by an action. Data can make that endless
// ({on spawn {call spawn}}, two handlers calling each other), so at most
// kMaxRunDepth runs nest on the stack. A run past the bound is skipped, and
// so is every run nested anywhere in the same outermost run from then on:
// a handler that calls itself twice would otherwise run 2^bound times. The
// first skip of a type's event warns once, naming the entity's type and the
// event; the actions around the skipped runs go on.
//
// The block list and the table cache live from Interaction::Init to
// Interaction::Deinit (rules.h). Tables are built the first time an entity
// type with their tag list asks (GetEntityInfo) and are never rebuilt while
// the data stays loaded. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"
#include "interaction/action.h"
#include "interaction/event.h"

class eSDLReader;

namespace Interaction {

class eInfo;

// One handler of an entity block.
struct eHandler {
  bool inherit = true;  // false: marked "overload"
  const eEvent* event = nullptr;
  eComplexAction actions;
};

// One entity block of the file.
struct eEntityInfoBlock {
  static constexpr uint32_t FlagInflammation = 0x1;  // the block gives the inflammation time

  float inflammation = 1e38f;  // milliseconds
  uint32_t flags = 0;
  eTags tags;
  std::vector<std::unique_ptr<eHandler>> handlers;
};

class eEntityInfo {
 public:
  static constexpr uint8_t kNone = 255;
  static constexpr size_t kMaxColumns = 254;
  static constexpr size_t kMaxRows = 256;
  static constexpr int kMaxRunDepth = 64;

  // The table slots of the kinds with one column per variant ("first" is
  // the variant of the first parameter word: on, begin, in; the blow's
  // first variant is the plain blow).
  enum eSlot : int32_t {
    SlotSpawn,
    SlotGroundHit,
    SlotGroundedOn,
    SlotGroundedOff,
    SlotOperatableOn,
    SlotOperatableOff,
    SlotRepair,
    SlotBreak,
    SlotBulletHit,
    SlotBlastHit,
    SlotBlast,
    SlotBreakArmor,
    SlotBlow,
    SlotBlowOpponent,
    SlotContact,
    SlotOverlapBegin,
    SlotOverlapEnd,
    SlotBoardIn,
    SlotBoardOut,
    SlotCrewIn,
    SlotCrewOut,
    SlotMoveOn,
    SlotMoveOff,
    SlotTurnOn,
    SlotTurnOff,
    SlotBrakeOn,
    SlotBrakeOff,
    SlotAccelerateOn,
    SlotAccelerateOff,
    SlotEngineOn,
    SlotEngineOff,
    SlotSwimOn,
    SlotSwimOff,
    SlotMovementModeChanged,
    SlotCount,
  };

  struct eNamedColumn {
    eTag name;
    uint8_t column = kNone;
  };
  struct eTerrainColumn {
    int16_t terrain = 0;
    bool enter = true;
    uint8_t column = kNone;
  };
  struct eIKEntry {
    eTag bone;
    uint8_t begin = kNone;
    uint8_t end = kNone;
  };

  eEntityInfo();

  // Runs a column for the context: the event trace, the handlers with
  // inheritance, then the extenders hooked to the column.
  void Run(int column, eInfo& info) const;
  // Runs the nearest handler of the column at or above the row, with
  // inheritance.
  void RunCell(int column, int row, eInfo& info) const;

  // The column of a single-slot kind (its first variant 0, its second 1);
  // kNone when the table has none or the kind has no slot.
  uint8_t GetColumn(int kind, int variant) const;
  uint8_t GetSlot(eSlot slot) const { return slots_[slot]; }
  // The column of a named kind (effect, animation_end, fire) by tag identity.
  uint8_t FindNamed(int kind, const eTag& name) const;
  // The column of a terrain kind for the terrain type id and enter flag.
  uint8_t FindTerrain(int kind, int terrain, bool enter) const;
  const std::vector<eIKEntry>& GetIKEntries() const { return ik_; }
  // Milliseconds of heating at intensity 1 until the entity ignites; 1e38:
  // never.
  float GetInflammationTime() const { return inflammation_; }

  size_t ColumnCount() const { return columns_.size(); }
  size_t RowCount() const { return rows_; }
  const eEvent* GetColumnEvent(size_t column) const { return columns_[column]; }
  // The handler of the cell, or null.
  const eHandler* GetCell(size_t row, size_t column) const { return cells_[row * columns_.size() + column]; }

 private:
  friend const eEntityInfo* GetEntityInfo(const eTags& tags);

  void Build(const std::vector<const eEntityInfoBlock*>& rows);
  void Register(uint8_t column, const eEvent& event);
  // RunCell past its checks: the column is in the table and the row below
  // the row count (the run of every event passes them once, not per row).
  void RunFrom(size_t column, int row, eInfo& info) const;
  // Warns, once per column, that a run of the column met the depth bound.
  void WarnTooDeep(size_t column, const eInfo& info) const;

  std::vector<const eEvent*> columns_;
  std::vector<eHandler*> cells_;  // row by row, the handlers the blocks own
  size_t rows_ = 0;
  std::vector<eNamedColumn> effects_;
  std::vector<eNamedColumn> animations_;
  std::vector<eNamedColumn> fires_;
  std::vector<eTerrainColumn> terrainPP_;
  std::vector<eTerrainColumn> terrainFX_;
  uint8_t slots_[SlotCount];
  std::vector<eIKEntry> ik_;
  float inflammation_ = 1e38f;
  // The columns whose runs met the depth bound and were warned about.
  mutable std::vector<bool> tooDeep_;
};

// The table of the tag list, built on its first use; the same tags in
// another order are another list and get a table of their own. Tags that no
// matching block lists (but the last, the entity's own name) are warned
// about once per list: "Unknown props : "<tags>"".
const eEntityInfo* GetEntityInfo(const eTags& tags);

// The entity blocks inside the file's outer block, appended to the block
// list.
void ReadEntityBlocks(eSDLReader& reader);
const std::vector<std::unique_ptr<eEntityInfoBlock>>& EntityBlocks();
// Deletes every table and every block with its handlers.
void ClearEntityInfos();
// How many tables the cache holds.
size_t EntityInfoCount();

}  // namespace Interaction
