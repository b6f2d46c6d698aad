// Pather profiles: how a kind of moving unit sees the ground. Each profile
// says what every terrain type and slope class costs per unit of length, how
// wide the unit is, whether it plans on the path network or always moves in
// straight lines, whether goals are adjusted for people, whether it may
// crush obstacles in battle, and how it ranks when predicted movements meet.
//
// The profiles come from "/set/pather.set" (signature "pathers"), read by the
// scene's world set-up before the obstacle kinds (obstacle_kinds.h), and stay
// until the next load. A profile's id is its index in file order, one byte:
// 255 (kNoProfile) stands for no profile, so a file holds at most 255.
//
// The per-length cost of a cell for a profile is terrainCost[type] +
// slopeCost[class] + 1; a negative term makes the cell impassable.
// terrainCost stores 1 / speed - 1, so 1 / (terrainCost + 1) gives the
// configured speed factor back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class eSDLReader;

namespace Pather {

inline constexpr uint8_t kNoProfile = 255;

struct eProfile {
  static constexpr uint32_t Network = 1;        // plans on the path network
  static constexpr uint32_t LinearPath = 2;     // always moves in straight lines
  static constexpr uint32_t Human = 4;          // goals are adjusted for people
  static constexpr uint32_t BattleCrusher = 8;  // crushes flag_crush_in_battle obstacles in battle
  static constexpr size_t kSlopeClasses = 15;
  static constexpr size_t kTerrainTypes = 16;

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }

  std::string name;
  float radius = 30.0f;  // half width in world units
  std::array<float, kSlopeClasses> slopeCost{};
  // Terrain type 0 is impassable until the file says otherwise.
  std::array<float, kTerrainTypes> terrainCost{-1.0f};
  // 0 closes the type to units the AI drives.
  std::array<uint8_t, kTerrainTypes> aiOpen{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t flags = 0;
  int32_t priority = 0;  // the lower priority gives way
};

// Empties the table and reads "/set/pather.set". Errors are fatal and name
// the file and line.
void LoadProfiles();
// Empties the table and reads the profile blocks that follow the signature
// of an opened "pathers" file, up to the outer block's end.
void ReadProfiles(eSDLReader& reader);
void ClearProfiles();

// 0 when the table was never filled.
size_t GetProfileCount();
// The profile of the id; null when the id is not below the count.
const eProfile* GetProfile(uint8_t id);
// The id of the first profile of exactly that name (case and length), or
// kNoProfile.
uint8_t FindProfile(std::string_view name);

}  // namespace Pather
