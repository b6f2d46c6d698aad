// Obstacle kinds: what crossing each kind of scene obstacle costs each pather
// profile. They come from the children of the key-tree node "obstacles", in
// key-tree order: each child is a kind, each of its entries either a flag
// ("flag_damage", "flag_human", "flag_crush_in_battle") or a profile name
// with the cost (decimal or "0x" hexadecimal; 0 frees, a negative value
// keeps the default, 100000 or more blocks). A kind's id is its index, one
// byte: 255 (kNoObstacleKind) stands for no obstacle kind.
//
// The cost list is sized to the profiles loaded when the kinds are read, so
// the scene's world set-up reads the profiles first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/key_tree.h"

namespace Pather {

inline constexpr uint8_t kNoObstacleKind = 255;

struct eObstacleKind {
  static constexpr uint32_t FlagDamage = 1;
  static constexpr uint32_t FlagHuman = 2;
  static constexpr uint32_t FlagCrushInBattle = 4;

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  // The cost for the profile; the impassable cost for a profile the list
  // does not hold.
  float CostFor(uint8_t profileId) const;

  std::string name;
  uint32_t flags = 0;
  std::vector<float> cost;  // one per profile
};

// Empties the table and reads the key-tree node "obstacles"; a missing node
// leaves the table empty.
void LoadObstacleKinds();
// Empties the table and reads the children of the node (null: none).
void ReadObstacleKinds(const eRegistry::eNode* obstacles);
void ClearObstacleKinds();

size_t GetObstacleKindCount();
// The kind of the id; null when the id is not below the count.
const eObstacleKind* GetObstacleKind(uint8_t id);
// The id of the first kind of exactly that name, or kNoObstacleKind.
uint8_t FindObstacleKind(std::string_view name);

}  // namespace Pather
