#include "device/sound/sound_folder.h"

#include "core/named_entry.h"

namespace Device::Sound {

int32_t GetGroup(const std::string& name) {
  static const char* const kGroupNames[] = {"effects", "emotions", "speech", "environment"};
  for (int32_t group = 0; group < kGroupOther; ++group) {
    if (Core::NamesEqualNoCase(name.c_str(), kGroupNames[group])) return group;
  }
  return kGroupOther;
}

}  // namespace Device::Sound
