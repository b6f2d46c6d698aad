// "/sound/sound.set": the groups' shares of the voices and the loudness
// classes that folders name.
#include <algorithm>

#include "core/error.h"
#include "core/named_entry.h"
#include "device/sound/sound_manager.h"
#include "io/repository.h"
#include "io/sdl_reader.h"

namespace Device::Sound {

void eManager::ReadSoundSet() {
  const eResourceName name("/sound/sound.set");
  if (!IO::Repository::Exists(name)) {
    // A game folder without sounds still starts; folders will ask for a
    // default loudness and say what is missing then.
    ERROR_WARNING("No /sound/sound.set: every group keeps the whole pool and there are no loudness classes");
    return;
  }
  eSDLReader reader(name, "sound");
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "percent") {
      const int32_t group = GetGroup(reader.GetString());
      groupShares_[group] = reader.GetFloat() * 0.01f;
      if (!reader.Peek(eSDLToken::BlockEnd)) groupLimits_[group] = reader.GetInt();
    } else if (word == "loudness") {
      const std::string className = reader.GetString();
      eLoudness* loudness = const_cast<eLoudness*>(FindLoudness(className, false));
      if (!loudness) {
        loudness = &loudness_.emplace_back();
        loudness->name = className;
        if (Core::NamesEqualNoCase(className.c_str(), "default")) defaultLoudness_ = loudness;
      }
      loudness->minDistance = reader.GetFloat() * kDistanceUnit;
      loudness->maxDistance = reader.GetFloat() * kDistanceUnit;
      if (reader.Peek(eSDLToken::Int)) loudness->priority = reader.GetInt();
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

const eLoudness& eManager::RequireDefaultLoudness() const {
  if (!defaultLoudness_) ERROR_REPORT("No 'default' loudness in sound.set");
  return *defaultLoudness_;
}

int32_t eManager::GroupQuota(int32_t group) const {
  const float pooled = static_cast<float>(SampleHandlePoolSize()) * groupShares_[group];
  const float bounded = std::min(std::max(pooled, 1.0f), static_cast<float>(groupLimits_[group]));
  return static_cast<int32_t>(bounded + 0.5f);
}

}  // namespace Device::Sound
