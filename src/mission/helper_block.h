// The helper block of the map and mission files ("Helpers" among the scene
// blocks): one sub-block per mission collection, each opened by its keyword.
//
//   {Helpers
//       {edifice ...} {event ...} {zone ...} {tasks ...} {cameras ...}
//       {vars ...} {functions ...} {triggers ...} {waypoints ...} {modifiers ...}
//   }
//
// The table below holds the ten keywords in the order Save writes them.
// Each collection binds its entry when it is built, for as long as the
// binding object lives (a static one lives for the run):
//
//   // A reflected vector: read with DDA::Unpack, written with DDA::Pack
//   // inside the "{tasks" block that Save opens.
//   const Helper::eBlockBinding g_tasksBlock(Helper::kBlockTasks, Helper::VectorBlock(Helper::Tasks()));
//
//   // An own format: read gets one "{zone" block's content (the reader just
//   // past the keyword; Load reads the '}'), write writes every block itself.
//   const Helper::eBlockBinding g_zoneBlock(Helper::kBlockZone, {
//       [](eSDLReader& reader) { Helper::Zones().ReadZone(reader); },
//       [](eSDLWriter& writer) { Helper::Zones().Save(writer); }});
//
// While a write handler runs, the helper keywords are the writer's innermost
// keyword list, so an own-format collection opens its blocks with
// writer.OpenBlock(Helper::kBlockZone). The blocks that Save opens itself are
// dropped when nothing is written into them, so an empty collection writes
// no block and an empty mission an empty helper block (which the scene's
// writer drops in turn).
//
// Reading takes the blocks in any order; a keyword outside the table, or one
// whose collection is not bound, is the fatal error "unexpected token".
//
// Main thread (the quant step).
#pragma once

#include <cstdint>
#include <functional>

class eSDLKeyword;
class eSDLReader;
class eSDLWriter;

namespace DDA {
class eServer;
}

namespace Helper {

// The sub-blocks, in the order Save writes them.
enum eHelperBlock : int32_t {
  kBlockEdifice = 1,  // the buildings, written with the map
  kBlockEvent,        // from here on written with the mission
  kBlockZone,
  kBlockTasks,
  kBlockCameras,
  kBlockVars,
  kBlockFunctions,
  kBlockTriggers,
  kBlockWaypoints,
  kBlockModifiers,
};
inline constexpr int32_t kHelperBlockCount = 10;

// The parts of Save: the map's helper block and the mission's.
inline constexpr int32_t kPartMap = 1;
inline constexpr int32_t kPartMission = 2;

// The ten keywords as a keyword list (ids eHelperBlock).
const eSDLKeyword* HelperKeywords();
// The keyword of a sub-block ("edifice", ...).
const char* BlockKeyword(eHelperBlock block);
// Whether the collection writes its blocks itself (events, zones,
// waypoints: one block per item) rather than Save opening one for it.
bool WritesOwnBlocks(eHelperBlock block);

struct eBlockHandlers {
  // One sub-block's content, the reader just past the keyword.
  std::function<void(eSDLReader& reader)> read;
  // The collection's part of the helper block (see WritesOwnBlocks).
  std::function<void(eSDLWriter& writer)> write;
};

// The handlers of a reflected vector's block.
eBlockHandlers VectorBlock(DDA::eServer& vector);

// Binds a collection's entry while it lives; the entry it replaced comes
// back when it goes (a test's binding over a collection's own).
class eBlockBinding {
 public:
  eBlockBinding(eHelperBlock block, eBlockHandlers handlers);
  ~eBlockBinding();
  eBlockBinding(const eBlockBinding&) = delete;
  eBlockBinding& operator=(const eBlockBinding&) = delete;

 private:
  eHelperBlock block_;
  eBlockHandlers previous_;
};
bool IsBlockBound(eHelperBlock block);

// The content of a helper block: the reader stands just past "Helpers", and
// the caller reads its '}'.
void Load(eSDLReader& reader);
// The content of a helper block into the open block: with kPartMap the
// buildings, with kPartMission everything else.
void Save(eSDLWriter& writer, int32_t parts);

}  // namespace Helper
