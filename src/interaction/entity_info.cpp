/*
 * Reads the entity blocks of the interaction data and turns them into one handler table per
 * distinct tag list, with events as columns and matching blocks as rows. ReadEntityBlocks collects
 * the blocks; GetEntityInfo builds a table on the first request for a tag list and caches it.
 * Callers get a column number from one of the lookups and pass it to Run, which executes the
 * lowest filled row, after the rows above it where handlers inherit. Tables point into handlers
 * owned by the blocks, so blocks read after a table was built do not reach it, and both are
 * cleared together.
 */
#include "interaction/entity_info.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "entity/entity_names.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "interaction/services.h"
#include "io/sdl_reader.h"
#include "scene/terrain/terrain_types.h"

namespace Interaction {

namespace {

// Non-zero: every event run for the watched entity is logged ("EVENT: ..."),
// with the context too while dbg_interactionEventInfo is on.
Core::eConsoleVariable dbg_interactionEvent("dbg_interactionEvent", 0);
Core::eConsoleVariable dbg_interactionEventInfo("dbg_interactionEventInfo", 0);
// Kept for the data that sets it; nothing reads it.
Core::eConsoleVariable dbg_interactionBreakOnFlag("dbg_interactionBreakOnFlag", -1);

// Tag lists ordered tag by tag by their names.
struct eTagsLess {
  // Two lists are the same cache key when they have equal length and equal names position by
  // position; a list that is the beginning of another sorts before it.
  bool operator()(const eTags& a, const eTags& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const eTag& x, const eTag& y) { return x.GetText() < y.GetText(); });
  }
};

// Reading order matters: it becomes the row order of the tables, where later rows take precedence.
// Each block is held by pointer, so its address stays put while the vector grows.
std::vector<std::unique_ptr<eEntityInfoBlock>>& Blocks() {
  static std::vector<std::unique_ptr<eEntityInfoBlock>> blocks;
  return blocks;
}

// Owns the tables. The pointers GetEntityInfo hands out stay valid until ClearEntityInfos, as map
// insertions do not move existing entries.
std::map<eTags, std::unique_ptr<eEntityInfo>, eTagsLess>& Cache() {
  static std::map<eTags, std::unique_ptr<eEntityInfo>, eTagsLess> cache;
  return cache;
}

// The slot of a single-slot kind's variant, or SlotCount.
int SlotOf(int kind, int variant) {
  using S = eEntityInfo;
  // Variant 0 is the first of a pair and any other value the second: EventGrounded with 0 gives
  // SlotGroundedOn, with 1 SlotGroundedOff. Kinds with a single slot ignore the variant.
  const bool first = variant == 0;
  switch (kind) {
    case EventSpawn:
      return S::SlotSpawn;
    case EventGroundHit:
      return S::SlotGroundHit;
    case EventGrounded:
      return first ? S::SlotGroundedOn : S::SlotGroundedOff;
    case EventOperatable:
      return first ? S::SlotOperatableOn : S::SlotOperatableOff;
    case EventRepair:
      return S::SlotRepair;
    case EventBreak:
      return S::SlotBreak;
    case EventBulletHit:
      return S::SlotBulletHit;
    case EventBlastHit:
      return S::SlotBlastHit;
    case EventBlast:
      return S::SlotBlast;
    case EventBreakArmor:
      return S::SlotBreakArmor;
    case EventBlow:
      return first ? S::SlotBlow : S::SlotBlowOpponent;
    case EventContact:
      return S::SlotContact;
    case EventOverlap:
      return first ? S::SlotOverlapBegin : S::SlotOverlapEnd;
    case EventBoard:
      return first ? S::SlotBoardIn : S::SlotBoardOut;
    case EventCrew:
      return first ? S::SlotCrewIn : S::SlotCrewOut;
    case EventMove:
      return first ? S::SlotMoveOn : S::SlotMoveOff;
    case EventTurn:
      return first ? S::SlotTurnOn : S::SlotTurnOff;
    case EventBrake:
      return first ? S::SlotBrakeOn : S::SlotBrakeOff;
    case EventAccelerate:
      return first ? S::SlotAccelerateOn : S::SlotAccelerateOff;
    case EventEngine:
      return first ? S::SlotEngineOn : S::SlotEngineOff;
    case EventSwim:
      return first ? S::SlotSwimOn : S::SlotSwimOff;
    case EventMovementModeChanged:
      return S::SlotMovementModeChanged;
    // Effects, animation ends, fires, terrain and IK events arrive here: one kind can have many
    // columns there, so they are kept in lists instead of slots.
    default:
      return S::SlotCount;
  }
}

uint8_t FindIn(const std::vector<eEntityInfo::eNamedColumn>& list, const eTag& name) {
  for (const eEntityInfo::eNamedColumn& entry : list) {
    if (entry.name == name) return entry.column;
  }
  return eEntityInfo::kNone;
}

// The entity whose events the trace logs: the first of the entity manager's
// selection, else of game control's, else game control's active unit; only
// a game entity.
const eGameEntity* WatchedEntity() {
  std::vector<eEntity*> selection = Entity::EditorCalls().getSelection();
  if (selection.empty()) selection = GameControlCalls().getSelection();
  eEntity* watched = selection.empty() ? GameControlCalls().getActiveUnit() : selection.front();
  // The cast of a null pointer is null too, so having nothing selected and no active unit needs no
  // test of its own.
  return dynamic_cast<const eGameEntity*>(watched);
}

// Kept out of the handler run it serves only while debugging: inlined, it
// made every run save and restore registers it needs only here.
[[gnu::cold, gnu::noinline]] void TraceEvent(const eEvent& event, const eInfo& info) {
  const eGameEntity* watched = WatchedEntity();
  // The null test has to come first: with nothing watched and a context without a game entity, two
  // nulls would compare equal and the event would be logged.
  if (!watched || watched != GameEntityOf(info)) return;
  Core::eLogMessage(Core::eLogMessage::Debug) << "EVENT: " << event.Describe() << "\n";
  if (dbg_interactionEventInfo.GetInt() != 0) info.Dump();
}

// Handler runs nested in one another now, and whether one was refused
// since the outermost of them began.
int g_runDepth = 0;
bool g_runRefused = false;

// One handler run nested in those running now, or its refusal: past the
// bound, and for every run after a refusal until the outermost run ends.
class eRunDepth {
 public:
  enum eOutcome { Entered, MetTheBound, Skipped };

  // Just the first refusal reports MetTheBound, so one runaway chain leads to one warning attempt.
  // The refusal flag also stops branching: if a handler raised itself twice, refusing at the bound
  // alone would let each level try its second branch, and the runs would about double with every
  // level.
  eRunDepth() {
    if (g_runRefused) {
      outcome_ = Skipped;
    } else if (g_runDepth >= eEntityInfo::kMaxRunDepth) {
      outcome_ = MetTheBound;
      g_runRefused = true;
    } else {
      outcome_ = Entered;
      ++g_runDepth;
    }
  }
  ~eRunDepth() {
    // Refused runs did not raise the depth, so they must not lower it. When the outermost run
    // brings it back to 0 the flag is lifted and later events run normally.
    if (outcome_ == Entered && --g_runDepth == 0) g_runRefused = false;
  }
  eRunDepth(const eRunDepth&) = delete;
  eRunDepth& operator=(const eRunDepth&) = delete;

  eOutcome Outcome() const { return outcome_; }

 private:
  eOutcome outcome_;
};

}  // namespace

// Zero is a valid column number, so empty slots have to be filled with kNone.
eEntityInfo::eEntityInfo() { std::fill(std::begin(slots_), std::end(slots_), kNone); }

// Runs the column for the context's entity, then tells the extenders. A column out of range does
// nothing, so the kNone of a failed lookup can be passed straight in: a table has at most 254
// columns and 255 is past them all.
void eEntityInfo::Run(int column, eInfo& info) const {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return;
  // Held to the end of the function, so that runs started by the actions or by the extenders count
  // as nested in this one.
  const eRunDepth depth;
  if (depth.Outcome() != eRunDepth::Entered) {
    if (depth.Outcome() == eRunDepth::MetTheBound) WarnTooDeep(static_cast<size_t>(column), info);
    return;
  }
  if (dbg_interactionEvent.GetInt() != 0) TraceEvent(*columns_[static_cast<size_t>(column)], info);
  RunFrom(static_cast<size_t>(column), static_cast<int>(rows_) - 1, info);
  // The entity's state is created here if it has none yet; extenders hear of the run after the
  // actions have executed.
  if (eGameEntity* entity = GameEntityOf(info)) {
    eEntityHandler* handler = entity->GetInteractionHandler();
    if (!handler) handler = entity->CreateInteractionHandler();
    if (handler && !handler->GetHooks().empty()) handler->NotifyExtenders(column, info);
  }
}

// Like Run, but starts at the given row instead of the last, and neither traces the event nor
// tells the extenders. A row past the end is clamped (row 7 of 3 becomes 2), and a negative row
// runs nothing.
void eEntityInfo::RunCell(int column, int row, eInfo& info) const {
  if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return;
  const eRunDepth depth;
  if (depth.Outcome() != eRunDepth::Entered) {
    if (depth.Outcome() == eRunDepth::MetTheBound) WarnTooDeep(static_cast<size_t>(column), info);
    return;
  }
  RunFrom(static_cast<size_t>(column), std::min(row, static_cast<int>(rows_) - 1), info);
}

// Walks up from the row to the first filled cell. An inheriting handler first runs what lies above
// it, so handlers execute from the top row down. With cells in rows 0 and 2, starting at 2 runs
// row 0 and then row 2; if row 2 is marked "overload", it runs alone.
void eEntityInfo::RunFrom(size_t column, int row, eInfo& info) const {
  const size_t columns = columns_.size();
  for (; row >= 0; --row) {
    eHandler* handler = cells_[static_cast<size_t>(row) * columns + column];
    if (!handler) continue;
    if (row > 0 && handler->inherit) RunFrom(column, row - 1, info);
    // Set after the recursion, which leaves the position of a row above in the context; the
    // actions executed next must see their own row.
    info.SetHandlerPosition(static_cast<int>(column), row);
    handler->actions.Execute(info);
    return;
  }
}

// Warns once per column of this table, so that an endless chain raised every quant does not flood
// the log. The marks are sized on first need, as few tables come to use them.
void eEntityInfo::WarnTooDeep(size_t column, const eInfo& info) const {
  if (tooDeep_.size() < columns_.size()) tooDeep_.resize(columns_.size(), false);
  if (tooDeep_[column]) return;
  tooDeep_[column] = true;
  // The type by its description's name; an entity made without one by its
  // debug name.
  const eGameEntity* entity = GameEntityOf(info);
  const std::string type =
      entity && !entity->GetDescName().empty() ? entity->GetDescName() : Entity::GetDebugName(entity);
  ERROR_WARNING_FMT(eFormat("Interaction handlers nest more than %1% deep: %2% of \"%3%\" is skipped")
                    << kMaxRunDepth << columns_[column]->Describe() << type);
}

// Gives kNone both for a kind that has no slot and for a slot no block of this type handles.
uint8_t eEntityInfo::GetColumn(int kind, int variant) const {
  const int slot = SlotOf(kind, variant);
  return slot < SlotCount ? slots_[slot] : kNone;
}

// Covers the three kinds that are told apart by a name; the rest give kNone.
uint8_t eEntityInfo::FindNamed(int kind, const eTag& name) const {
  switch (kind) {
    case EventEffect:
      return FindIn(effects_, name);
    case EventAnimationEnd:
      return FindIn(animations_, name);
    case EventFire:
      return FindIn(fires_, name);
    default:
      return kNone;
  }
}

uint8_t eEntityInfo::FindTerrain(int kind, int terrain, bool enter) const {
  const std::vector<eTerrainColumn>* list =
      kind == EventTerrainPP ? &terrainPP_ : kind == EventTerrainFX ? &terrainFX_ : nullptr;
  if (!list) return kNone;
  // Entering and leaving the same terrain are separate events with separate columns, so both the
  // id and the direction have to match.
  for (const eTerrainColumn& entry : *list) {
    if (entry.terrain == terrain && entry.enter == enter) return entry.column;
  }
  return kNone;
}

// Fills a freshly made table; the rows come in precedence order, the last one strongest. Columns
// are numbered in the order their events first appear. Events are compared by pointer, so equal
// events must be one shared object, or they would get separate columns.
void eEntityInfo::Build(const std::vector<const eEntityInfoBlock*>& rows) {
  for (const eEntityInfoBlock* block : rows) {
    for (const std::unique_ptr<eHandler>& handler : block->handlers) {
      if (std::find(columns_.begin(), columns_.end(), handler->event) == columns_.end()) {
        columns_.push_back(handler->event);
      }
    }
  }
  // Column and row numbers travel in bytes (255 is "none"): a table beyond
  // them is refused rather than let a number wrap into another handler.
  if (columns_.size() > kMaxColumns) {
    ERROR_RAISE(eFormat("interaction table overflow: %1% columns (254 is maximum)") << columns_.size());
  }
  if (rows.size() > kMaxRows) {
    ERROR_RAISE(eFormat("interaction table overflow: %1% rows (256 is maximum)") << rows.size());
  }
  rows_ = rows.size();
  // The inflammation time is a property of the type, whether or not any
  // block handles an event.
  for (const eEntityInfoBlock* block : rows) {
    // A later row overrides an earlier one, and rows without the flag leave the value alone: with
    // 2000 in row 0 and 5000 in row 3 the type gets 5000.
    if (block->flags & eEntityInfoBlock::FlagInflammation) inflammation_ = block->inflammation;
  }
  // Leaves cells_ empty; with no columns Run and RunCell turn down every number before they index
  // it.
  if (columns_.empty()) return;
  // Stored row by row: with 5 columns, row 2 and column 3 lie at 2 * 5 + 3 = 13. Null marks a
  // block that does not handle the event.
  cells_.assign(rows_ * columns_.size(), nullptr);
  for (size_t r = 0; r < rows_; ++r) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      for (const std::unique_ptr<eHandler>& handler : rows[r]->handlers) {
        if (handler->event != columns_[c]) continue;
        cells_[r * columns_.size() + c] = handler.get();
        break;
      }
    }
  }
  // Makes the columns findable by the lookups; the limit checked above keeps each number within a
  // byte.
  for (size_t c = 0; c < columns_.size(); ++c) Register(static_cast<uint8_t>(c), *columns_[c]);
}

// Files the column under the slot or list its kind is looked up by. The static casts rely on
// Kind() agreeing with the event's class.
void eEntityInfo::Register(uint8_t column, const eEvent& event) {
  const int kind = event.Kind();
  switch (kind) {
    case EventEffect:
      effects_.push_back({static_cast<const eEventWithName&>(event).name, column});
      return;
    case EventAnimationEnd:
      animations_.push_back({static_cast<const eEventWithName&>(event).name, column});
      return;
    case EventFire:
      fires_.push_back({static_cast<const eEventWithName&>(event).name, column});
      return;
    case EventTerrainPP:
    case EventTerrainFX: {
      const auto& terrain = static_cast<const eEventTerrain&>(event);
      int32_t id = 0;
      if (kind == EventTerrainPP) {
        // The data names the terrain type but the table keeps its id, so that FindTerrain compares
        // numbers. A name the terrain data does not know is an error raised while the table is
        // built.
        const Scene::eTerrainPP* type = Scene::FindTerrainPP(terrain.name);
        if (!type) ERROR_RAISE(eFormat("unknown terrain_pp type - %1%") << terrain.name.GetText());
        id = static_cast<int32_t>(type->id);
      } else {
        const Scene::eTerrainFX* type = Scene::FindTerrainFX(terrain.name);
        if (!type) ERROR_RAISE(eFormat("unknown terrain_fx type - %1%") << terrain.name.GetText());
        id = static_cast<int32_t>(type->id);
      }
      (kind == EventTerrainPP ? terrainPP_ : terrainFX_).push_back({static_cast<int16_t>(id), terrain.flag, column});
      return;
    }
    case EventIK: {
      const auto& ik = static_cast<const eEventIK&>(event);
      // Each event fills one side and leaves the other at kNone, so a bone with both a begin and
      // an end event has two entries.
      eIKEntry entry{ik.name, kNone, kNone};
      (ik.flag ? entry.begin : entry.end) = column;
      ik_.push_back(entry);
      return;
    }
    default: {
      // Turns the event into the variant SlotOf expects, and the two must agree. A blow that is
      // not the opponent's, a flag of true and an event without a flag are variant 0. A grounded
      // event with a false flag is variant 1 and lands in SlotGroundedOff.
      const bool first = kind == EventBlow ? !static_cast<const eEventBlow&>(event).opponent
                                           : !dynamic_cast<const eEventWithBool*>(&event) ||
                                                 static_cast<const eEventWithBool&>(event).flag;
      const int slot = SlotOf(kind, first ? 0 : 1);
      if (slot < SlotCount) slots_[slot] = column;
      return;
    }
  }
}

// Returns the shared table for the tag list, building it on first request. The tag "generic" is
// added to each list, so blocks tagged with it alone apply to every type.
const eEntityInfo* GetEntityInfo(const eTags& tags) {
  static const eTag generic("generic");
  eTags list = tags;
  list.Add(generic);
  auto& cache = Cache();
  if (const auto found = cache.find(list); found != cache.end()) return found->second.get();

  // The entity's own name (last in its list) needs no block of its own.
  eTags used;
  if (!tags.IsEmpty()) used.Add(tags[tags.Size() - 1]);
  std::vector<const eEntityInfoBlock*> rows;
  for (const std::unique_ptr<eEntityInfoBlock>& block : Blocks()) {
    // A block applies when the list holds all of its tags: for "vehicle tank", a block "tank"
    // matches and a block "tank heavy" does not. Matches keep their reading order, so a block read
    // later overrides one read earlier.
    if (!list.ContainsAll(block->tags)) continue;
    rows.push_back(block.get());
    used.Merge(block->tags);
  }
  auto table = std::make_unique<eEntityInfo>();
  table->Build(rows);
  eTags unknown = list;
  // What remains are tags that no matching block mentions, often a misspelling in the entity's
  // data. The result is cached, so the warning comes once per list.
  unknown.RemoveAll(used);
  if (!unknown.IsEmpty()) {
    ERROR_WARNING_FMT(eFormat("Unknown props : \"%1%\"") << unknown.ToString(' '));
  }
  // The list is moved into the key, so it must not be used after this point.
  return cache.emplace(std::move(list), std::move(table)).first->second.get();
}

// Appends to the blocks already read, so several sources can add up. Each block is a string of
// tags followed by inner blocks, either an inflammation time or an event with its actions.
void ReadEntityBlocks(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    Blocks().push_back(std::make_unique<eEntityInfoBlock>());
    eEntityInfoBlock& block = *Blocks().back();
    block.tags.FromString(reader.GetString(), ' ');
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const std::string word = reader.GetIdent(true);
      if (word == "inflammation_time") {
        // Kept a thousand times the value read, so 2.5 becomes 2500. The flag distinguishes a time
        // of 0 from none given, which Build needs to let rows override one another.
        block.inflammation = reader.GetFloat() * 1000.0f;
        block.flags |= eEntityInfoBlock::FlagInflammation;
      } else if (word == "on") {
        const eEvent* event = ParseEvent(reader);
        // The check covers this block alone; the same event in another block is normal and becomes
        // another row of the same column.
        for (const std::unique_ptr<eHandler>& handler : block.handlers) {
          if (handler->event == event) ERROR_REPORT("event already defined");
        }
        block.handlers.push_back(std::make_unique<eHandler>());
        eHandler& handler = *block.handlers.back();
        handler.event = event;
        if (reader.Peek(eSDLToken::Ident)) {
          // "overload" keeps RunFrom from running the handlers of the rows above before this one.
          const std::string mark = reader.GetIdent(true);
          // Any other word is taken for no mark.
          if (mark == "overload") handler.inherit = false;
        }
        handler.actions.Parse(reader);
      } else {
        ERROR_REPORT("unexpected token");
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
}

const std::vector<std::unique_ptr<eEntityInfoBlock>>& EntityBlocks() { return Blocks(); }

void ClearEntityInfos() {
  // The tables go first because their cells point to handlers the blocks own. Whoever still holds
  // a table, an event or an action from here must have let go of it before this call.
  Cache().clear();
  Blocks().clear();
}

// Counts the distinct tag lists requested since the last clear, not the blocks.
size_t EntityInfoCount() { return Cache().size(); }

}  // namespace Interaction
