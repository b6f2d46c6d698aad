/*
 * Keeps one table of read and write handlers, indexed by block, through which the scene's file
 * code loads and saves the mission collections. Bindings fill the table, often during static
 * initialisation; Load picks an entry by the keyword it reads, and Save walks the rows in their
 * fixed order. Both reach the scene through the two bindings made at start-up, so a collection
 * takes part only while its own binding lives.
 */
#include "mission/helper_block.h"

#include <array>
#include <string>

#include "core/error.h"
#include "core/service.h"
#include "dda/server.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/files/scene_file.h"

namespace {

struct eBlockRow {
  Helper::eHelperBlock block;
  const char* keyword;
  bool ownBlocks;
};

// The write order.
constexpr std::array<eBlockRow, Helper::kHelperBlockCount> kBlockRows{{
    {Helper::kBlockEdifice, "edifice", false},
    {Helper::kBlockEvent, "event", true},
    {Helper::kBlockZone, "zone", true},
    {Helper::kBlockTasks, "tasks", false},
    {Helper::kBlockCameras, "cameras", false},
    {Helper::kBlockVars, "vars", false},
    {Helper::kBlockFunctions, "functions", false},
    {Helper::kBlockTriggers, "triggers", false},
    {Helper::kBlockWaypoints, "waypoints", true},
    {Helper::kBlockModifiers, "modifiers", false},
}};

// Indexes by position: kBlockEdifice (1) is row 0 and kBlockModifiers (10) is row 9, so the rows
// must stay in enum order. There is no range check; a block of 0 would index far outside the
// array.
const eBlockRow& BlockRow(Helper::eHelperBlock block) { return kBlockRows[static_cast<size_t>(block - 1)]; }

// Made on first use, so collections may bind from their static initialisers
// whatever the order.
std::array<Helper::eBlockHandlers, Helper::kHelperBlockCount>& BlockTable() {
  static std::array<Helper::eBlockHandlers, Helper::kHelperBlockCount> table;
  return table;
}

Helper::eBlockHandlers& BlockEntry(Helper::eHelperBlock block) { return BlockTable()[static_cast<size_t>(block - 1)]; }

eSDLKeyword* g_helperKeywords = nullptr;
const eSDLKeyword g_kwEdifice(g_helperKeywords, "edifice", Helper::kBlockEdifice);
const eSDLKeyword g_kwEvent(g_helperKeywords, "event", Helper::kBlockEvent);
const eSDLKeyword g_kwZone(g_helperKeywords, "zone", Helper::kBlockZone);
const eSDLKeyword g_kwTasks(g_helperKeywords, "tasks", Helper::kBlockTasks);
const eSDLKeyword g_kwCameras(g_helperKeywords, "cameras", Helper::kBlockCameras);
const eSDLKeyword g_kwVars(g_helperKeywords, "vars", Helper::kBlockVars);
const eSDLKeyword g_kwFunctions(g_helperKeywords, "functions", Helper::kBlockFunctions);
const eSDLKeyword g_kwTriggers(g_helperKeywords, "triggers", Helper::kBlockTriggers);
const eSDLKeyword g_kwWaypoints(g_helperKeywords, "waypoints", Helper::kBlockWaypoints);
const eSDLKeyword g_kwModifiers(g_helperKeywords, "modifiers", Helper::kBlockModifiers);

const Core::tBinding g_readHelpers(Scene::SceneFileCalls().readHelpers, &Helper::Load);
const Core::tBinding g_writeHelpers(Scene::SceneFileCalls().writeHelpers, &Helper::Save);

}  // namespace

namespace Helper {

const eSDLKeyword* HelperKeywords() { return g_helperKeywords; }

const char* BlockKeyword(eHelperBlock block) { return BlockRow(block).keyword; }

bool WritesOwnBlocks(eHelperBlock block) { return BlockRow(block).ownBlocks; }

// Both handlers capture the vector by reference, so it must outlive the binding that holds them.
eBlockHandlers VectorBlock(DDA::eServer& vector) {
  return {[&vector](eSDLReader& reader) { DDA::Unpack(vector, reader); },
          [&vector](eSDLWriter& writer) { DDA::Pack(vector, writer); }};
}

// Moves the current entry aside before installing the new one, so bindings of one block nest like
// a stack. They must go in reverse order: with B made over A, destroying A first would put back
// what was there before A, and B would then restore A's handlers after A is gone.
eBlockBinding::eBlockBinding(eHelperBlock block, eBlockHandlers handlers) : block_(block) {
  eBlockHandlers& entry = BlockEntry(block);
  previous_ = std::move(entry);
  entry = std::move(handlers);
}

eBlockBinding::~eBlockBinding() { BlockEntry(block_) = std::move(previous_); }

// An entry counts as bound only with both handlers set, so neither Load nor Save ever calls an
// empty function.
bool IsBlockBound(eHelperBlock block) {
  const eBlockHandlers& entry = BlockEntry(block);
  return entry.read && entry.write;
}

// Stops at the first token that does not open a block, so empty content reads nothing and the
// closing brace is left for the caller. A keyword that occurs twice has its read handler called
// twice.
void Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string keyword = reader.GetIdent(true);
    const eBlockHandlers* handlers = nullptr;
    for (const eBlockRow& row : kBlockRows) {
      if (keyword == row.keyword && IsBlockBound(row.block)) handlers = &BlockEntry(row.block);
    }
    if (!handlers) ERROR_REPORT("unexpected token");
    handlers->read(reader);
    reader.ExpectBlockEnd();
  }
}

// The parts are bits: 1 writes the buildings alone, 2 the other nine blocks, 3 all ten in one
// pass. An unbound block is skipped silently here, whereas Load refuses its keyword.
void Save(eSDLWriter& writer, int32_t parts) {
  writer.PushKeywordList(g_helperKeywords);
  for (const eBlockRow& row : kBlockRows) {
    const int32_t part = row.block == kBlockEdifice ? kPartMap : kPartMission;
    if (!(parts & part) || !IsBlockBound(row.block)) continue;
    const eBlockHandlers& handlers = BlockEntry(row.block);
    // No block is opened here, since the handler opens one per item; opening one as well would
    // nest them a level too deep for Load.
    if (row.ownBlocks) {
      handlers.write(writer);
      continue;
    }
    writer.OpenBlock(row.block);
    writer.MarkOptional();
    handlers.write(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

}  // namespace Helper
