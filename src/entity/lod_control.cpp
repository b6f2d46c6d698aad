#include "entity/lod_control.h"

#include "core/service.h"

namespace View {

// A class of levels; none exists until the level-of-detail file is read.
class eLODClass {};

namespace LODControl {

const eLODClass* FindClass(const std::string& name) {
  (void)name;
  Core::NoteStandIn("Entities: level-of-detail classes are not read yet: \"LODClass\" keys name no class");
  return nullptr;
}

int GetLevel(const eLODClass& lodClass, float distance, bool& off) {
  (void)lodClass;
  (void)distance;
  off = false;
  return 0;
}

}  // namespace LODControl

}  // namespace View
