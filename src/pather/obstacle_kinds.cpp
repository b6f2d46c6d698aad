/*
 * Keeps one table of obstacle kinds for the whole program and answers lookups by id or name.
 * Reading always empties the table first, then adds one kind per child node, starting every
 * profile at the impassable cost and letting the entries overwrite it. An id is a position in the
 * table, so ids hold only until the next read or clear.
 */
#include "pather/obstacle_kinds.h"

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "pather/pather.h"
#include "pather/profiles.h"

namespace Pather {

namespace {

constexpr const char* kKindsSource = "ePP_Types";
// Ids run from 0 to 254, which leaves 255 free as the mark for no kind.
constexpr size_t kMaxObstacleKinds = kNoObstacleKind;

// Created on first use, so it does not depend on the order in which static objects are set up.
std::vector<eObstacleKind>& ObstacleKinds() {
  static std::vector<eObstacleKind> kinds;
  return kinds;
}

// One entry of a kind: a flag, or a profile's cost.
void ReadObstacleEntry(const eRegistry::eNode& entry, eObstacleKind& kind) {
  if (entry.name == "flag_damage") {
    kind.flags |= eObstacleKind::FlagDamage;
  } else if (entry.name == "flag_human") {
    kind.flags |= eObstacleKind::FlagHuman;
  } else if (entry.name == "flag_crush_in_battle") {
    kind.flags |= eObstacleKind::FlagCrushInBattle;
  } else {
    const uint8_t profile = FindProfile(entry.name);
    // The second test guards the write below: the list has the length the profile count had when
    // this kind was read.
    if (profile == kNoProfile || profile >= kind.cost.size()) {
      Error::WarningFmt(kKindsSource, __LINE__,
                        eFormat("unknown pid \"%1%\" in obstacle \"%2%\" description") << entry.name << kind.name);
      return;
    }
    // A value that is no number reads as 0, as a missing one does.
    int cost = 0;
    Core::StringToInt(cost, entry.value.c_str());
    if (cost >= 0) kind.cost[profile] = static_cast<float>(cost);
  }
}

}  // namespace

float eObstacleKind::CostFor(uint8_t profileId) const {
  return profileId < cost.size() ? cost[profileId] : kImpassableCost;
}

void LoadObstacleKinds() {
  const eRegistry::eKey key("obstacles");
  // A missing key still goes through the reader as null, which clears kinds left from an earlier
  // load.
  ReadObstacleKinds(key.Exists() ? key.GetNode() : nullptr);
}

void ReadObstacleKinds(const eRegistry::eNode* obstacles) {
  ClearObstacleKinds();
  if (!obstacles) return;
  std::vector<eObstacleKind>& kinds = ObstacleKinds();
  for (const std::unique_ptr<eRegistry::eNode>& child : obstacles->children) {
    if (kinds.size() >= kMaxObstacleKinds) {
      // Id 255 means "no obstacle kind": the kinds past it could never be
      // named apart from it.
      Error::WarningFmt(kKindsSource, __LINE__,
                        eFormat("Obstacle: too many obstacle kinds (%1% is maximum), \"%2%\" and later ignored")
                            << kMaxObstacleKinds << child->name);
      return;
    }
    // The reference stays good through the entry loop because nothing is added to the table until
    // the next child.
    eObstacleKind& kind = kinds.emplace_back();
    kind.name = child->name;
    kind.cost.assign(GetProfileCount(), kImpassableCost);
    for (const std::unique_ptr<eRegistry::eNode>& entry : child->children) ReadObstacleEntry(*entry, kind);
  }
}

void ClearObstacleKinds() { ObstacleKinds().clear(); }

size_t GetObstacleKindCount() { return ObstacleKinds().size(); }

// The pointer leads into the table itself and dangles after the next read or clear.
const eObstacleKind* GetObstacleKind(uint8_t id) {
  const std::vector<eObstacleKind>& kinds = ObstacleKinds();
  return id < kinds.size() ? &kinds[id] : nullptr;
}

uint8_t FindObstacleKind(std::string_view name) {
  const std::vector<eObstacleKind>& kinds = ObstacleKinds();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The cast cannot overflow, as the reader stops at 255 kinds.
    if (kinds[i].name == name) return static_cast<uint8_t>(i);
  }
  return kNoObstacleKind;
}

}  // namespace Pather
