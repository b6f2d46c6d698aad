// Difficulty levels: how much stronger or weaker units are, by their relation
// to the local player. A difficulty is a ".dl" file of "/set/difficulty" or of
// the level's folder (which replaces a global one of the same name); a level
// load reads them all into one store, keyed by the lower-cased base name.
// The scene manager holds the name in force; actors, weapons and interaction
// rules scale their values by the factor of a modifier for an actor:
//
//   {difficulty "normal"                       // optional base, read first
//     {any {health 2} {cover_efficiency 0 0 50 1}}
//     {enemy {health 0.5}}}
//
// Relation blocks apply in file order ("any" fills all three groups); a later
// factor overwrites, cover-efficiency points append (distance in metres,
// weight). A base that leads back to a file being loaded is the fatal error
// "Difficulty base cycle - <file>"; a base must be a plain name.
//
// With no difficulty in force, or one not loaded, every factor is 1.0.
//
// Main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"

class eActor;
class eSDLReader;

namespace Scene::Difficulty {

// Modifier ids (an index into a factor group); ids 0, 5 and 8 have no name
// and stay 1.0.
enum eModifierId : int32_t {
  kHealth = 1,
  kTranslateDamage = 2,
  kThickness = 3,
  kAccuracy = 4,
  kBurst = 6,
  kFiringTimeout = 7,
  kGrenadeTimeout = 9,
  kHealthIncrease = 10,
  kMountedMgun = 11,
  kAiDamage = 12,
  kCoverDamage = 13,
  kCoverHitchance = 14,
  kCrawlDamage = 15,
  kCrawlHitchance = 16,
  kBlastCrawl = 17,
  kBlastCrawlPrepared = 18,
  kBlastCoverPrepared = 19,
  kBlastSquat = 20,
};
inline constexpr int32_t kModifierCount = 21;

// The modifier id of a name of the files, -1 for another name.
int32_t FindModifier(const std::string& name);

// One point of a cover-efficiency curve.
struct eCoverPoint {
  float distance = 0.0f;  // metres
  float weight = 0.0f;
};

// The factors for units of one relation.
struct eFactorGroup {
  eFactorGroup() { factors.fill(1.0f); }

  std::array<float, kModifierCount> factors;
  std::vector<eCoverPoint> coverEfficiency;  // file order, rising distance
};

// Relations index the groups: 0 neutral, 1 enemy, 2 ally.
class eModifiers {
 public:
  // The relation blocks up to the end of the outer block.
  void Load(eSDLReader& reader);

  uint8_t source = 0;  // 1: read from the level's folder
  std::array<eFactorGroup, 3> groups;
};

// The entries of one relation block into the group (null: all three groups).
void LoadGroup(eModifiers& record, eFactorGroup* target, eSDLReader& reader);

// Reads the file (its base first when the store lacks it) and stores it under
// its base name, replacing a record of that name; the stored record.
const eModifiers& LoadFile(const std::string& file);
// Every ".dl" file below the folder, in name order, marked with the source.
void LoadFolder(const std::string& folder, uint8_t source);
// Empties the store, then the global folder (source 0) and the level's
// folder (source 1). The scene managers call it before the world is set up.
void LoadAll(const std::string& levelFolder);
// The same with the installed manager's level folder.
void LoadAll();
// Empties the store.
void Clear();

// The stored record of the name, or null.
const eModifiers* Find(const eTag& name);
bool Exists(const eTag& name);
bool IsFromLevelFolder(const eTag& name);
// An empty entry, then every stored name in name order.
void ListNames(std::vector<std::string>& list);

// The record in force: the stored record of the manager's difficulty, else
// one whose factors are all 1.0. It is the same for every actor of a quant,
// so a loop over actors reads it once (with the current player) and picks
// each actor's group by GroupOf.
const eModifiers& GetRecordInForce();
// The group index for an actor of that relation to the current player:
// allies the player cannot select (no "select" flag) count as enemies for
// health_increase; a relation outside 0-2 counts as neutral.
size_t GroupOf(int32_t id, int32_t relation, bool selectable);
// The group that applies to the actor under the manager's difficulty (the
// record in force, the group of its relation).
const eFactorGroup& GetModifiers(const eActor* actor, int32_t id);
// value × the factor of the id.
void Modify(int32_t id, const eActor* actor, float& value);
// For ids 13 to 16 with a cover-efficiency curve: the factor weighted by the
// curve at the distance (world units), value × (1 + (factor − 1) × weight);
// otherwise as Modify.
void ModifyByDistance(int32_t id, const eActor* actor, float distance, float& value);
// The curve's weight at a distance in metres (the curve not empty).
float CoverWeight(const std::vector<eCoverPoint>& curve, float metres);

}  // namespace Scene::Difficulty
