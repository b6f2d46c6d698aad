// The grass pattern list and its file "/set/grass.set".
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "entity/files/descriptions.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "scene/grass/grass.h"
#include "scene/grass/grass_draw.h"
#include "startup/services.h"

namespace Scene::Grass {

// Holds the one list of grass patterns, which the grass manager reads through GetPatterns.
// LoadPatterns empties it and parses the set file block by block, and the bindings at the end hook
// loading and clearing into startup. Cell words store a pattern's index and a model's index within
// it, so the order of the entries here is part of what a cell means.
std::vector<ePattern>& EditPatterns() {
  static std::vector<ePattern> patterns;
  return patterns;
}

namespace {

std::vector<ePattern>& PatternList() { return EditPatterns(); }

bool g_editingView = false;

// Case is ignored, so "Fern" after "fern" counts as a redefinition.
bool HasPatternNamed(const std::string& name) {
  for (const ePattern& pattern : PatternList()) {
    if (Core::NamesEqualNoCase(pattern.name.c_str(), name.c_str())) return true;
  }
  return false;
}

// The "models" block: one block per model, its description name and an
// optional texture modifier.
void ReadPatternModels(eSDLReader& reader, ePattern& pattern) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string description = reader.GetString();
    // An unknown model takes no slot, so later ones move down: if B of A, B, C is unknown, C
    // becomes variant 1.
    if (!Entity::Raw::FindDesc(description)) {
      ERROR_WARNING_FMT(eFormat("'%1%' pattern model not found") << description);
      (void)reader.SkipBlock(false);
      continue;
    }
    eModel model;
    model.description = description;
    if (reader.Peek(eSDLToken::String)) {
      std::string texMod = reader.GetString();
      model.texMod = eTag(Core::ToLower(texMod));
    }
    pattern.models.push_back(std::move(model));
    (void)reader.SkipBlock(false);
  }
}

void ReadPatternBlock(eSDLReader& reader) {
  reader.ExpectBlockStart();
  const std::string name = reader.GetString();
  // The first definition wins; a later one is skipped whole.
  if (HasPatternNamed(name)) {
    ERROR_WARNING_FMT(eFormat("'%1%' pattern redefinition") << name);
    (void)reader.SkipBlock(false);
    return;
  }
  // Added before its body is read, so a pattern without models still keeps its index.
  PatternList().push_back(ePattern{});
  PatternList().back().name = name;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string keyword = reader.GetIdent(true);
    // The list may grow no more while this pattern is read; the reference holds.
    ePattern& pattern = PatternList().back();
    if (keyword == "models") {
      ReadPatternModels(reader, pattern);
    } else if (keyword == "dencity") {
      pattern.dencity = reader.GetFloat();
    } else if (keyword == "strictangle") {
      // The keyword's presence is enough; no value is read.
      pattern.strictAngle = true;
    } else if (keyword == "canburn") {
      pattern.canBurn = true;
    }
    // Whatever else the keyword block holds is not ours to read.
    (void)reader.SkipBlock(false);
  }
  reader.ExpectBlockEnd();
}

}  // namespace

void LoadPatterns() {
  // Without this, a second load would report every pattern as redefined.
  ClearPatterns();
  const eResourceName name("/set/grass.set");
  eSDLReader reader(name, "grass");
  while (reader.Peek(eSDLToken::BlockStart)) ReadPatternBlock(reader);
  reader.Close();
}

void ClearPatterns() { PatternList().clear(); }

const std::vector<ePattern>& GetPatterns() { return PatternList(); }

void SetEditingView(bool on) { g_editingView = on; }
bool IsEditingView() { return g_editingView; }

int32_t ClusterOf(int32_t cell) {
  // Rounds down, since plain division would pull negative cells into cluster 0. With clusters of
  // 8, say, cells -8 to -1 give -1 and cell -9 gives -2.
  return cell >= 0 ? cell / kClusterCells : -((-cell + kClusterCells - 1) / kClusterCells);
}

namespace {

const Core::tBinding g_loadPatterns(Startup::Scene().loadGrass, &LoadPatterns);
const Core::tBinding g_clearPatterns(Startup::Scene().clearGrass, &ClearPatterns);

}  // namespace

}  // namespace Scene::Grass
