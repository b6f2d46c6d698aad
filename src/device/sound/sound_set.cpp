// "/sound/sound.set": the groups' shares of the voices and the loudness
// classes that folders name. A value out of range (a negative or endless
// share, a voice limit below 1, a negative distance) is a fatal error that
// names the file and line, as a mistake of form is.
#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "device/sound/sound_manager.h"
#include "io/repository.h"
#include "io/sdl_reader.h"

namespace Device::Sound {
namespace {

// Voice handles index the voices in 16 bits: no group can have more.
constexpr int32_t kMaxVoiceLimit = 65535;

// A loudness distance in world units: a number of 0 or more, in units of 20.
float ReadDistance(eSDLReader& reader) {
  const float value = reader.GetFloat();
  const float distance = value * eManager::kDistanceUnit;
  if (!std::isfinite(distance) || distance < 0.0f) {
    ERROR_RAISE(::eFormat("Loudness distance %1% must be a number of 0 or more") << value);
  }
  return distance;
}

}  // namespace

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
      const float percent = reader.GetFloat();
      if (!std::isfinite(percent) || percent < 0.0f) {
        ERROR_RAISE(::eFormat("Sound share %1% must be a number of 0 or more") << percent);
      }
      groupShares_[group] = percent * 0.01f;
      if (!reader.Peek(eSDLToken::BlockEnd)) {
        // At least one voice, as a share does; no more than there can be.
        const int32_t limit = reader.GetInt();
        if (limit < 1 || limit > kMaxVoiceLimit) {
          ERROR_RAISE(::eFormat("Sound voice limit %1% must be from 1 to %2%") << limit << kMaxVoiceLimit);
        }
        groupLimits_[group] = limit;
      }
    } else if (word == "loudness") {
      const std::string className = reader.GetString();
      eLoudness* loudness = const_cast<eLoudness*>(FindLoudness(className, false));
      if (!loudness) {
        loudness = &loudness_.emplace_back();
        loudness->name = className;
        if (Core::NamesEqualNoCase(className.c_str(), "default")) defaultLoudness_ = loudness;
      }
      loudness->minDistance = ReadDistance(reader);
      loudness->maxDistance = ReadDistance(reader);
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
