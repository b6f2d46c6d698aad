/*
 * Holds the terrain kind tables in one object built on first use, and turns names, texture paths,
 * old codes and points in the world into kind ids. Loading has a fixed order: built-in kinds,
 * terrain_fx blocks, texture blocks, then the fixed tables, because the later steps look up names
 * that the earlier ones put in. Point queries start from the pair stored in a heightmap cell of
 * the current territory and adjust it by water level and altitude. They write literal terrain_fx
 * ids (2 air, 3 underwater, 4 to 6 the water depths), which hold only while the built-in list
 * keeps its order.
 */
#include "scene/terrain/terrain_types.h"

#include <cstring>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace {

// Height above the ground beyond which GetTerrainAtPosition reports air instead of the cell's
// kinds.
Core::eConsoleVariable s_airAltitude("g_airAltitude", 20);
// Depth below the water level beyond which a point over a water cell gets the underwater surface.
Core::eConsoleVariable s_underWaterAltitude("g_underWaterAltitude", 10);
// The greatest depths that still count as shallow and as medium water. The shallow limit must stay
// below the medium one: GetWaterTerrain tests the medium limit first, so otherwise no depth would
// give the middle kind.
Core::eConsoleVariable s_shallowWaterDepth("g_shallowWaterDepth", 14);
Core::eConsoleVariable s_mediumWaterDepth("g_mediumWaterDepth", 100);

struct eTerrainKindTables {
  std::vector<Scene::eTerrainPP> pp;
  std::vector<Scene::eTerrainFX> fx;
  std::vector<Scene::eTerrainTexture> textures;
  std::vector<Scene::eTerritoryType> territory;
  // The legacy codes' kind names and, once resolved, their ids.
  std::vector<std::pair<uint32_t, eTag>> legacyPPNames;
  std::vector<std::pair<uint32_t, eTag>> legacyFXNames;
  std::vector<std::pair<uint32_t, uint8_t>> legacyPP;
  std::vector<std::pair<uint32_t, uint8_t>> legacyFX;
};

// The tables are allocated on the first call and never freed, so they can be used during static
// construction and destruction in other units.
eTerrainKindTables& TerrainTables() {
  static auto* tables = [] {
    auto* made = new eTerrainKindTables;
    struct eRow {
      uint32_t code;
      const char* name;
      const char* pp;
      const char* fx;
    };
    // Codes missing here, such as 2 or 9, match no row, and GetTerritoryTerrain leaves them at (0,
    // 0).
    static constexpr eRow kTerritory[] = {
        {0, "undef", "undef", "undef"},
        {1, "ground", "ground", "ground"},
        {3, "swamp", "swamp", "swamp"},
        {4, "rock", "ground", "rock"},
        {5, "sand", "ground", "sand"},
        {6, "road", "ground", "road"},
        {7, "bridge", "ground", "bridge"},
        {8, "grass", "ground", "grass"},
        {10, "puddle", "ground", "shallow_water"},
        {11, "mud", "ground", "mud"},
        {12, "country road", "ground", "country_road"},
        {13, "shallow swamp", "swamp", "shallow_water"},
        {14, "shallow puddle", "ground", "puddle"},
        {18, "snow", "ground", "snow"},
        {19, "ice", "ground", "ice"},
        {128, "shallow water", "shallow_water", "shallow_water"},
        {129, "water", "water", "water"},
        {130, "deep water", "deep_water", "deep_water"},
        {193, "air", "undef", "air"},
        {194, "underwater", "undef", "underwater"},
    };
    for (const eRow& row : kTerritory) {
      // The two zero ids are placeholders until ResolveFixedTerrainTables looks up the names.
      made->territory.push_back({row.code, 0, 0, eTag(row.name), eTag(row.pp), eTag(row.fx)});
    }
    // These codes are not terrain_pp ids: code 8 is no_pass, whose id is 2, while code 2 is
    // ground, whose id is 1. That is why names are stored and resolved later.
    static constexpr std::pair<uint32_t, const char*> kLegacyPP[] = {
        {0, "undef"}, {1, "ground"}, {2, "ground"},  {3, "ground"},         {4, "ground"}, {5, "ground"},
        {6, "swamp"}, {7, "ground"}, {8, "no_pass"}, {13, "shallow_water"}, {14, "water"}, {15, "deep_water"}};
    for (const auto& [code, name] : kLegacyPP) made->legacyPPNames.emplace_back(code, eTag(name));
    static constexpr std::pair<uint32_t, const char*> kLegacyFX[] = {
        {0, "undef"},  {1, "ground"},      {2, "road"},        {3, "country_road"}, {4, "rock"},
        {5, "ice"},    {6, "swamp"},       {7, "sand"},        {8, "ground"},       {13, "shallow_water"},
        {14, "water"}, {15, "deep_water"}, {16, "underwater"}, {17, "air"},         {20, "puddle"},
        {21, "mud"},   {22, "bridge"},     {23, "snow"},       {25, "grass"}};
    for (const auto& [code, name] : kLegacyFX) made->legacyFXNames.emplace_back(code, eTag(name));
    return made;
  }();
  return *tables;
}

// Numbering starts at 1 because ReadTerrainFXBlocks uses 0 for a token that is not a keyword.
enum : int32_t { kKeywordEffect = 1, kKeywordPhysics, kKeywordPP };

eSDLKeyword* g_terrainKeywords = nullptr;
const eSDLKeyword s_terrainEffect(g_terrainKeywords, "effect", kKeywordEffect);
const eSDLKeyword s_terrainPhysics(g_terrainKeywords, "physics", kKeywordPhysics);
const eSDLKeyword s_terrainPP(g_terrainKeywords, "pp", kKeywordPP);

// The id of a fixed table's name: a name the tables lack is ground, after
// the lookup's own warning.
uint8_t ResolveFixedPP(const eTag& name) {
  // The name is searched first because an id of 0 cannot tell a missing name from "undef", which
  // really has id 0. In the missing case the comma expression calls the lookup only for its
  // warning and drops its 0 in favour of 1.
  return Scene::FindTerrainPP(name) ? Scene::GetTerrainPPId(name) : (Scene::GetTerrainPPId(name), uint8_t{1});
}
uint8_t ResolveFixedFX(const eTag& name) {
  return Scene::FindTerrainFX(name) ? Scene::GetTerrainFXId(name) : (Scene::GetTerrainFXId(name), uint8_t{1});
}

// The tag is made from the literal, not taken from a table, so the answer is the same while the
// tables are empty.
eTag UndefinedTerrainKindName(const char* table, uint32_t id) {
  Core::eLogMessage(Core::eLogMessage::Debug) << "no terrain_" << table << " kind of id " << id << "\n";
  return eTag("undef");
}

float CurrentTerrainWaterLevel() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetWaterLevel() : 0.0f;
}

}  // namespace

namespace Scene {

void InitBuiltInTerrainTypes() {
  eTerrainKindTables& tables = TerrainTables();
  tables.pp.clear();
  tables.fx.clear();
  tables.textures.clear();
  // Swamp, id 6, stands third, so a position in this table is not an id; lookups must compare the
  // id field. Ids 3 to 5 must agree with the water constants of the header.
  static constexpr std::pair<uint32_t, const char*> kPP[] = {
      {0, "undef"}, {1, "ground"}, {6, "swamp"}, {2, "no_pass"}, {3, "shallow_water"}, {4, "water"}, {5, "deep_water"}};
  for (const auto& [id, name] : kPP) tables.pp.push_back({id, eTag(name)});
  // The id is the position in this list, 0 to 8. New names belong at the end, since other
  // functions here write ids 2 to 6 as plain numbers.
  static constexpr const char* kFX[] = {"undef", "ground",     "air",    "underwater", "shallow_water",
                                        "water", "deep_water", "bridge", "bridge_wood"};
  uint32_t id = 0;
  for (const char* name : kFX) {
    eTerrainFX record;
    record.id = id++;
    record.name = eTag(name);
    tables.fx.push_back(std::move(record));
  }
}

void ReadTerrainFXBlocks(eSDLReader& reader) {
  eTerrainKindTables& tables = TerrainTables();
  reader.PushKeywordList(g_terrainKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eTag name(reader.GetString());
    eTerrainFX* record = nullptr;
    // A block that names a known kind, built-in ones included, changes that record and keeps its
    // id, so a repeated name adds no second record.
    for (eTerrainFX& fx : tables.fx) {
      if (fx.name == name) {
        record = &fx;
        break;
      }
    }
    if (!record) {
      // Ids follow the last record: after the built-in kinds the first new one gets 9. The last id
      // allowed is 63, which leaves room for 55 added kinds; one more would get 64 and is refused
      // with a warning.
      const uint32_t next = tables.fx.empty() ? 0 : tables.fx.back().id + 1;
      if (next > kMaxTerrainFXId) {
        ERROR_WARNING_FMT(eFormat("Too many terrain_fx kinds, \"%1%\" ignored") << name.GetText());
      } else {
        eTerrainFX added;
        added.id = next;
        added.name = name;
        tables.fx.push_back(std::move(added));
        // The pointer into the vector holds only until the next push_back. That is enough here, as
        // nothing is added while this block's properties are read.
        record = &tables.fx.back();
      }
    }
    // A refused kind's properties are still read, so the file goes on.
    eTerrainFX ignored;
    eTerrainFX& target = record ? *record : ignored;
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const eSDLToken& keyword = reader.Next();
      const int32_t id = keyword.kind == eSDLToken::Keyword ? keyword.intValue : 0;
      if (id == 0) ERROR_RAISE(eFormat("Unexpected block \"%s\"") << std::string(keyword.text));
      const std::string value = reader.GetString();
      switch (id) {
        case kKeywordEffect:
          target.effect = eTag(value);
          break;
        case kKeywordPhysics:
          target.physics = eTag(value);
          break;
        default:
          // Only the "pp" keyword can arrive here, since id 0 was raised as an error above. Its
          // value is a list of terrain_pp names separated by spaces.
          target.pp.FromString(value, ' ');
          break;
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

// Both names are turned into ids at once, so the terrain_pp and terrain_fx tables must be complete
// before this runs. Records are appended in file order, and GetTextureTerrain takes the first
// match, so a narrow mask has to stand before a broad one that also covers it.
void ReadTextureBlocks(eSDLReader& reader) {
  eTerrainKindTables& tables = TerrainTables();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    eTerrainTexture texture;
    texture.mask = reader.GetString();
    const eTag ppName(reader.GetString());
    const eTag fxName(reader.GetString());
    const eTerrainPP* pp = FindTerrainPP(ppName);
    if (!pp) ERROR_RAISE(eFormat("Undefined terrain PP type - %s") << ppName.GetText());
    const eTerrainFX* fx = FindTerrainFX(fxName);
    if (!fx) ERROR_RAISE(eFormat("Undefined terrain FX type - %s") << fxName.GetText());
    texture.pp = static_cast<uint8_t>(pp->id);
    texture.fx = static_cast<uint8_t>(fx->id);
    tables.textures.push_back(std::move(texture));
    reader.ExpectBlockEnd();
  }
}

// Needs the kinds from terrains.set: names such as "rock" or "snow" are not built in and would
// otherwise become ground with a warning. Running it again is harmless, as the territory rows are
// overwritten and the legacy id lists are emptied first.
void ResolveFixedTerrainTables() {
  eTerrainKindTables& tables = TerrainTables();
  for (eTerritoryType& row : tables.territory) {
    row.pp = ResolveFixedPP(row.ppName);
    row.fx = ResolveFixedFX(row.fxName);
  }
  tables.legacyPP.clear();
  for (const auto& [code, name] : tables.legacyPPNames) tables.legacyPP.emplace_back(code, ResolveFixedPP(name));
  tables.legacyFX.clear();
  for (const auto& [code, name] : tables.legacyFXNames) tables.legacyFX.emplace_back(code, ResolveFixedFX(name));
}

void LoadTerrainTypes() {
  InitBuiltInTerrainTypes();
  {
    eSDLReader reader(eResourceName("/set/interaction_terrain/terrains.set"), "terrains");
    ReadTerrainFXBlocks(reader);
    reader.Close();
  }
  {
    eSDLReader reader(eResourceName("/set/interaction_terrain/textures.set"), "textures");
    ReadTextureBlocks(reader);
    reader.Close();
  }
  ResolveFixedTerrainTables();
}

// The fixed tables and the ids last resolved for them stay, so the legacy conversions go on giving
// those ids.
void ClearTerrainTypes() {
  eTerrainKindTables& tables = TerrainTables();
  tables.pp.clear();
  tables.fx.clear();
  tables.textures.clear();
}

const std::vector<eTerrainPP>& TerrainPPTable() { return TerrainTables().pp; }
const std::vector<eTerrainFX>& TerrainFXTable() { return TerrainTables().fx; }
const std::vector<eTerrainTexture>& TerrainTextureTable() { return TerrainTables().textures; }
const std::vector<eTerritoryType>& TerritoryTypeTable() { return TerrainTables().territory; }

// The result points into the table's vector: it must not be kept across a reload or a clear, and a
// terrain_fx record also moves when kinds are added.
const eTerrainPP* FindTerrainPP(const eTag& name) {
  for (const eTerrainPP& record : TerrainTables().pp) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

const eTerrainFX* FindTerrainFX(const eTag& name) {
  for (const eTerrainFX& record : TerrainTables().fx) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

uint8_t GetTerrainPPId(const eTag& name) {
  if (const eTerrainPP* record = FindTerrainPP(name)) return static_cast<uint8_t>(record->id);
  ERROR_WARNING_FMT(eFormat("unknown terrain_pp type - %1%") << name.GetText());
  return 0;
}

uint8_t GetTerrainFXId(const eTag& name) {
  if (const eTerrainFX* record = FindTerrainFX(name)) return static_cast<uint8_t>(record->id);
  ERROR_WARNING_FMT(eFormat("unknown terrain_fx type - %1%") << name.GetText());
  return 0;
}

eTag GetTerrainPPName(eTerrainKind kind) {
  for (const eTerrainPP& record : TerrainTables().pp) {
    if (record.id == kind.pp) return record.name;
  }
  return UndefinedTerrainKindName("pp", kind.pp);
}

eTag GetTerrainFXName(eTerrainKind kind) {
  for (const eTerrainFX& record : TerrainTables().fx) {
    if (record.id == kind.fx) return record.name;
  }
  return UndefinedTerrainKindName("fx", kind.fx);
}

// An unknown id gives the empty tag without a debug line, unlike the name lookups. A known kind
// without an effect looks the same to the caller.
eTag GetTerrainFXEffect(eTerrainKind kind) {
  for (const eTerrainFX& record : TerrainTables().fx) {
    if (record.id == kind.fx) return record.effect;
  }
  return eTag();
}

eTag GetTerrainFXPhysics(eTerrainKind kind) {
  for (const eTerrainFX& record : TerrainTables().fx) {
    if (record.id == kind.fx) return record.physics;
  }
  return eTag();
}

// Uses the silent searches, so unknown names leave no warning here.
eTerrainKind GetTerrainKinds(const eTag& ppName, const eTag& fxName) {
  const eTerrainPP* pp = FindTerrainPP(ppName);
  const eTerrainFX* fx = FindTerrainFX(fxName);
  return {static_cast<uint8_t>(pp ? pp->id : 1), static_cast<uint8_t>(fx ? fx->id : 1)};
}

eTerrainKind& GetTerrainPPAt(eTerrainKind& out, const Vec3& point) {
  // Cleared first, so that each early return below gives (0, 0) whatever the caller passed in.
  out = eTerrainKind{};
  const eTerritory* territory = GetCurrentTerritory();
  const eHeightmap* heightmap = territory ? territory->GetHeightmap() : nullptr;
  if (!heightmap || heightmap->GetLevelCount() == 0) return out;
  const eHeightmap::eCell& cell = heightmap->GetCellAt(point, 0);
  const eTerrainKind kind{cell.GetPP(), cell.GetFX()};
  // A water cell exactly at the water level still counts as water: with the level at 50, height 50
  // keeps its kinds and height 51 gives (0, 0).
  if (IsWaterPP(kind.pp) && static_cast<float>(cell.height) > territory->GetWaterLevel()) return out;
  out = kind;
  return out;
}

eTerrainKind& GetTerrainAtPosition(eTerrainKind& out, const Vec3& point) {
  GetTerrainPPAt(out, point);
  if (IsWaterPP(out.pp)) {
    const float depth = CurrentTerrainWaterLevel() - point.z;
    // A point up to 1 above the surface still counts as in the water. With the default limit of
    // 10, a depth of 10 keeps the cell's surface and 11 makes it underwater. Higher points fall
    // through to the air test.
    if (depth >= -1.0f) {
      if (depth > static_cast<float>(s_underWaterAltitude.GetInt())) out.fx = 3;
      return out;
    }
  }
  const eTerritory* territory = GetCurrentTerritory();
  const float ground = territory ? territory->GetHeight(point) : 0.0f;
  // Height is measured from the terrain, also over water: 5 above a surface whose bed lies 30 down
  // is 35 above ground, so with the default of 20 it is air.
  if (point.z - ground > static_cast<float>(s_airAltitude.GetInt())) out = eTerrainKind{0, 2};
  return out;
}

eTerrainKind& GetWaterTerrain(eTerrainKind& out, float height) {
  const float depth = CurrentTerrainWaterLevel() - height;
  // The deepest class is tested first. With the default limits, depth 14 is shallow (3, 4), 15 is
  // water (4, 5), 100 is still water and 101 is deep (5, 6); zero or less is (0, 0).
  if (depth > static_cast<float>(s_mediumWaterDepth.GetInt())) {
    out = eTerrainKind{5, 6};
  } else if (depth > static_cast<float>(s_shallowWaterDepth.GetInt())) {
    out = eTerrainKind{4, 5};
  } else if (depth > 0.0f) {
    out = eTerrainKind{3, 4};
  } else {
    out = eTerrainKind{};
  }
  return out;
}

eTerrainKind& GetTextureTerrain(eTerrainKind& out, const std::string& texture) {
  out = eTerrainKind{};
  static constexpr char kPrefix[] = "/texture/land/";
  // The length leaves out the terminating zero, so it is 14. The prefix is compared without regard
  // to case and cut off, so masks are matched against the part after "/texture/land/".
  constexpr size_t kLength = sizeof kPrefix - 1;
  if (texture.size() < kLength || strncasecmp(texture.c_str(), kPrefix, kLength) != 0) return out;
  const eResourceName rest(texture.substr(kLength));
  for (const eTerrainTexture& record : TerrainTables().textures) {
    if (rest.MatchFilter(record.mask)) {
      out = eTerrainKind{record.pp, record.fx};
      break;
    }
  }
  return out;
}

eTerrainKind& GetTerritoryTerrain(eTerrainKind& out, uint32_t code) {
  out = eTerrainKind{};
  for (const eTerritoryType& row : TerrainTables().territory) {
    if (row.code == code) {
      out = eTerrainKind{row.pp, row.fx};
      break;
    }
  }
  return out;
}

// Codes not listed give ground, unlike GetTerritoryTerrain, which gives (0, 0). Before
// ResolveFixedTerrainTables has run the list is empty and any code gives 1.
uint8_t ConvertLegacyPP(uint32_t code) {
  for (const auto& [legacy, id] : TerrainTables().legacyPP) {
    if (legacy == code) return id;
  }
  return 1;
}

uint8_t ConvertLegacyFX(uint32_t code) {
  for (const auto& [legacy, id] : TerrainTables().legacyFX) {
    if (legacy == code) return id;
  }
  return 1;
}

void ListTerrainPPNames(std::vector<eTag>& out) {
  const std::vector<eTerrainPP>& table = TerrainTables().pp;
  // Walking the ids instead of the table gives id order: ground, no_pass, swamp. Starting at 1
  // leaves out "undef". Names are appended to whatever the caller's list holds.
  for (uint32_t id = 1; id <= 127; ++id) {
    for (const eTerrainPP& record : table) {
      if (record.id == id && !IsWaterPP(id)) out.push_back(record.name);
    }
  }
  // One entry stands for the three water depths.
  out.push_back(GetTerrainPPName(eTerrainKind{kWaterPP, 0}));
}

void ListTerrainFXNames(std::vector<eTag>& out, const eTag& ppName) {
  const std::vector<eTerrainFX>& table = TerrainTables().fx;
  for (uint32_t id = 1; id <= 127; ++id) {
    for (const eTerrainFX& record : table) {
      // A kind with an empty pp list is not offered, so a built-in kind appears only once
      // terrains.set gives it one.
      if (record.id == id && record.pp.Contains(ppName)) out.push_back(record.name);
    }
  }
}

}  // namespace Scene
