/*
 * Keeps the level-of-detail classes and picks a level for a distance. The bindings at the end
 * attach Init and Clear to the start-up services; Init opens the set file and Read appends one
 * class per block, with ReadLodLevel checking each level against the one before. GetLevel relies
 * on that increasing order. Find and GetLevel hand out addresses inside the stored classes, so
 * these must not be used after Clear.
 */
#include "entity/drawing/lod_control.h"

#include <algorithm>
#include <memory>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "io/sdl_reader.h"
#include "render/video_settings.h"
#include "startup/services.h"

namespace {

// Owned by pointer: skeletons keep pointers to their class.
std::vector<std::unique_ptr<View::eLODClass>>& LodClasses() {
  static auto* classes = new std::vector<std::unique_ptr<View::eLODClass>>;
  return *classes;
}

// Zero can mean an unknown word because every real flag has a bit set.
uint8_t LodFlagOfWord(const std::string& word) {
  if (word == "off") return View::eLODLevel::FlagOff;
  if (word == "nofog") return View::eLODLevel::FlagNoFog;
  if (word == "nogetshadow") return View::eLODLevel::FlagNoGetShadow;
  if (word == "nocastshadow") return View::eLODLevel::FlagNoCastShadow;
  return 0;
}

void ReadLodLevel(eSDLReader& reader, View::eLODClass& lodClass) {
  if (reader.GetIdent(true) != "distance") ERROR_REPORT("unexpected token");
  View::eLODLevel level;
  level.distance = reader.GetFloat();
  const float previous = lodClass.levels.empty() ? 0.0f : lodClass.levels.back().distance;
  // Written as a negation so that NaN is reported too. The first level is compared with 0, so its
  // distance must be positive.
  if (!(level.distance > previous)) ERROR_REPORT("Distance should be farther than previous one");
  // Flags accumulate: after {distance 1500 {nofog}}, a level {distance 4000 {off}} holds both
  // flags, 0x2 | 0x1 = 0x3.
  level.flags = lodClass.levels.empty() ? 0 : lodClass.levels.back().flags;
  // Numbering starts at 1 because 0 means full detail, and stops at 255, the most a byte holds.
  level.number = static_cast<uint8_t>(std::min<size_t>(lodClass.levels.size() + 1, 255));
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const uint8_t flag = LodFlagOfWord(reader.GetIdent(true));
    if (flag == 0) ERROR_REPORT("unexpected token");
    level.flags |= flag;
    reader.ExpectBlockEnd();
  }
  lodClass.levels.push_back(level);
}

}  // namespace

namespace View::LODControl {

void Init() {
  eSDLReader reader(eResourceName("/set/level_of_detail.set"), "levelofdetail");
  Read(reader);
  reader.Close();
}

void Clear() { LodClasses().clear(); }

void Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // The class is filled apart from the list and joins it only once it is complete and has at
    // least one level.
    auto lodClass = std::make_unique<eLODClass>();
    lodClass->name = reader.GetString();
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      ReadLodLevel(reader, *lodClass);
      reader.ExpectBlockEnd();
    }
    if (lodClass->levels.empty()) ERROR_RAISE(eFormat("Empty LOD class '%1%'") << lodClass->name);
    reader.ExpectBlockEnd();
    LodClasses().push_back(std::move(lodClass));
  }
}

size_t GetClassCount() { return LodClasses().size(); }

const eLODClass* Find(const std::string& name) {
  for (const auto& lodClass : LodClasses()) {
    if (lodClass->name == name) return lodClass.get();
  }
  return nullptr;
}

const eLODLevel& NoLevel() {
  static const eLODLevel none;
  return none;
}

const eLODLevel& GetLevel(const eLODClass& lodClass, float distance, int32_t bias) {
  size_t count = 0;
  while (count < lodClass.levels.size() && !(lodClass.levels[count].distance > distance)) ++count;
  // A negative bias counts as 0, so the bias can only take detail away; the 64-bit sum cannot
  // overflow. With levels at 1500 and 4000, a distance of 2000 gives count 1: bias 0 picks the
  // first level, and bias 1 or more the second. A distance of 1000 with bias 0 gives full detail,
  // but with bias 1 the first level.
  const int64_t picked = static_cast<int64_t>(count) + std::max(bias, 0);
  if (picked == 0 || lodClass.levels.empty()) return NoLevel();
  const size_t index = std::min(static_cast<size_t>(picked - 1), lodClass.levels.size() - 1);
  return lodClass.levels[index];
}

const eLODLevel& GetLevel(const eLODClass& lodClass, float distance) {
  return GetLevel(lodClass, distance, Render::VideoSettings().modelQuality);
}

}  // namespace View::LODControl

namespace {

const Core::tBinding g_startupInitLod(Startup::Entities().initLodControl, &View::LODControl::Init);
const Core::tBinding g_startupClearLod(Startup::Entities().clearLodControl, &View::LODControl::Clear);

}  // namespace
