// The terrain kinds. Every heightmap cell carries two: a terrain_pp kind,
// the passability class of the ground (a small fixed set: ground, no_pass,
// swamp and three water depths), and a terrain_fx kind, the surface class
// that names the effect run on hits, the physics name of bodies that bounce
// on it and the terrain_pp kinds it may lie on. The program starts with a
// few terrain_fx kinds and "/set/interaction_terrain/terrains.set" adds the
// rest; "/set/interaction_terrain/textures.set" tells which kinds each land
// texture paints.
//
// The tables are filled once at start-up (LoadTerrainTypes) and emptied at
// shut-down; they do not change while a scene runs. Names compare as
// interned tags; every lookup is a linear search in table order, the first
// match winning. The fixed tables that convert the kind codes of older
// heightmap files exist from program start; their ids are valid only after
// LoadTerrainTypes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"
#include "math/vec3.h"

class eSDLReader;

namespace Scene {

// The kinds of a point: terrain_pp id first, terrain_fx id second.
struct eTerrainKind {
  uint8_t pp = 0;
  uint8_t fx = 0;
  constexpr bool operator==(const eTerrainKind&) const = default;
};

struct eTerrainPP {
  uint32_t id = 0;
  eTag name;
};

struct eTerrainFX {
  uint32_t id = 0;
  eTag name;
  eTag physics;
  eTag effect;
  eTags pp;  // the terrain_pp kinds this surface may lie on
};

struct eTerrainTexture {
  std::string mask;  // resource-name filter "include;include|exclude;exclude"
  uint8_t pp = 0;
  uint8_t fx = 0;
};

// A row of the fixed table of version-0 territory codes.
struct eTerritoryType {
  uint32_t code = 0;
  uint8_t pp = 0;
  uint8_t fx = 0;
  eTag name;
  eTag ppName;
  eTag fxName;
};

// The water kinds of terrain_pp.
inline constexpr uint8_t kShallowWaterPP = 3;
inline constexpr uint8_t kWaterPP = 4;
inline constexpr uint8_t kDeepWaterPP = 5;
constexpr bool IsWaterPP(uint32_t pp) { return pp >= kShallowWaterPP && pp <= kDeepWaterPP; }

// The highest terrain_fx id: terrains.set may add kinds up to it (the
// heightmap file's name tables hold ids 0-63).
inline constexpr uint32_t kMaxTerrainFXId = 63;

// Builds the terrain_pp table and the built-in terrain_fx kinds, reads
// terrains.set and textures.set and resolves the fixed tables' ids. Unknown
// keywords and names are fatal errors naming the file and line.
void LoadTerrainTypes();
// Empties the terrain_pp, terrain_fx and land texture tables.
void ClearTerrainTypes();
// The steps of LoadTerrainTypes, for readers of other texts: the built-in
// tables (emptied first), the blocks of each file inside its outer block,
// and the resolution of the fixed tables.
void InitBuiltInTerrainTypes();
void ReadTerrainFXBlocks(eSDLReader& reader);
void ReadTextureBlocks(eSDLReader& reader);
void ResolveFixedTerrainTables();

const std::vector<eTerrainPP>& TerrainPPTable();
const std::vector<eTerrainFX>& TerrainFXTable();
const std::vector<eTerrainTexture>& TerrainTextureTable();
const std::vector<eTerritoryType>& TerritoryTypeTable();

// The id of the kind of that name; an unknown name logs a warning and
// gives 0.
uint8_t GetTerrainPPId(const eTag& name);
uint8_t GetTerrainFXId(const eTag& name);
const eTerrainPP* FindTerrainPP(const eTag& name);
const eTerrainFX* FindTerrainFX(const eTag& name);
// The names of the kind's ids; an id not in the table gives "undef" and a
// debug line.
eTag GetTerrainPPName(eTerrainKind kind);
eTag GetTerrainFXName(eTerrainKind kind);
// The kind's terrain_fx effect and physics names; empty for an unknown id.
eTag GetTerrainFXEffect(eTerrainKind kind);
eTag GetTerrainFXPhysics(eTerrainKind kind);
// The pair of the two names, each 1 (ground) when unknown.
eTerrainKind GetTerrainKinds(const eTag& ppName, const eTag& fxName);

// The kinds of the level-0 heightmap cell under the point in the current
// territory: (0, 0) without a heightmap, and for a water cell whose terrain
// lies above the water level.
eTerrainKind& GetTerrainPPAt(eTerrainKind& out, const Vec3& point);
// The kinds at a point in space, with air and underwater.
eTerrainKind& GetTerrainAtPosition(eTerrainKind& out, const Vec3& point);
// The water kinds of a cell of that height under the current water level.
eTerrainKind& GetWaterTerrain(eTerrainKind& out, float height);
// The kinds a land texture paints: (0, 0) outside "/texture/land/" or
// without a matching mask.
eTerrainKind& GetTextureTerrain(eTerrainKind& out, const std::string& texture);
// The conversions of old heightmap files' codes.
eTerrainKind& GetTerritoryTerrain(eTerrainKind& out, uint32_t code);
uint8_t ConvertLegacyPP(uint32_t code);
uint8_t ConvertLegacyFX(uint32_t code);

// The land editor's choices: the dry terrain_pp kinds by id, then water;
// the terrain_fx kinds that may lie on the terrain_pp kind of that name.
void ListTerrainPPNames(std::vector<eTag>& out);
void ListTerrainFXNames(std::vector<eTag>& out, const eTag& ppName);

}  // namespace Scene
