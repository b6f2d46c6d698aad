// Level-of-detail control: distant models are drawn with less (without fog,
// without shadows, or not at all). The classes of "/set/level_of_detail.set"
// are read at start-up; an entity names one with its "LODClass" key, its
// skeleton keeps it, and each draw asks the class for the level of the
// entity's distance from the camera, shifted by the player's model quality.
//
//   {levelofdetail
//     {"tree" {distance 1500 {nofog}} {distance 4000 {off}}}
//   }
//
// A level starts with the flags of the one before it and adds its own, so a
// class only ever takes detail away as the distance grows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;

namespace View {

struct eLODLevel {
  static constexpr uint8_t FlagOff = 0x1;           // "off": not drawn
  static constexpr uint8_t FlagNoFog = 0x2;         // "nofog": drawn without haze
  static constexpr uint8_t FlagNoGetShadow = 0x4;   // "nogetshadow": receives no shadows
  static constexpr uint8_t FlagNoCastShadow = 0x8;  // "nocastshadow": casts no shadows

  uint8_t number = 0;  // 1 for the class's first level; 0 is full detail
  uint8_t flags = 0;
  float distance = 0.0f;  // world units from the camera
};

class eLODClass {
 public:
  std::string name;
  std::vector<eLODLevel> levels;  // by increasing distance, never empty
};

namespace LODControl {

// Reads "/set/level_of_detail.set" and appends its classes.
void Init();
// Forgets every class (at shut-down).
void Clear();
// The class blocks of an open "levelofdetail" file, appended; a bad level
// is a fatal error naming the file and line.
void Read(eSDLReader& reader);
size_t GetClassCount();

// The first class of exactly that name, or null.
const eLODClass* Find(const std::string& name);
// Full detail: level 0, no flags.
const eLODLevel& NoLevel();
// The level for a distance: the number of levels not farther than it, plus
// the bias, picks one (none: full detail; too many: the last).
const eLODLevel& GetLevel(const eLODClass& lodClass, float distance, int32_t bias);
// The same with the bias of the player's model quality.
const eLODLevel& GetLevel(const eLODClass& lodClass, float distance);

}  // namespace LODControl

}  // namespace View
