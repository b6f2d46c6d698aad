/*
 * Serves the sound options by path and carries their changes to the sound and media managers. The
 * handler passes the changeable values through ServeOnCopy, whose result decides what follows: a
 * device value leads to a pending restart flag, a volume to an immediate call on a manager. Both
 * effects happen only while the group is active. Validate corrects the fields alone and applies
 * nothing.
 */
#include "user/sound_options.h"

#include <algorithm>

#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_manager.h"
#include "user/option_hints.h"
#include "user/pending_flags.h"

namespace User {
namespace {

using Hints::ServeOnCopy;

constexpr float kVolumeRange[2] = {0.0f, 100.0f};
constexpr float kDefaultVolume = 50.0f;

void SpeakerConfigsCallback(DDA::eBrowseItems& list, intptr_t, int) {
  Hints::AddAll(list, eSound::ListSpeakerConfigs());
}

// The sound groups and music channels the volumes go to.
enum eVolumeTarget { SoundGroup, MusicChannel };

}  // namespace

std::vector<std::string> eSound::ListSpeakerConfigs() {
  std::vector<std::string> list;
  // Two indices may give the same name; the first keeps its place and later ones are dropped.
  for (int32_t i = 0; i < Device::Sound::GetSpeakerConfigCount(); ++i) {
    std::string name = Device::Sound::GetSpeakerConfigName(i);
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
  }
  return list;
}

void eSound::OnDeviceChanged() {
  if (IsActive()) PendingFlags().soundRestart = true;
}

void eSound::DDA_Handle() {
  adapter = Device::Sound::GetDriverDescription();
  const DDA::eParamHints shown = Hints::ReadOnly();
  DDA::Parameter<std::string>("adapter", &adapter, &shown);
  const DDA::eParamHints layouts = Hints::List(DDA::eParamHints::ListText, &SpeakerConfigsCallback, 0);
  bool device = ServeOnCopy(speakerConfig, [&](std::string* text) {
    DDA::Parameter<std::string>("speaker_config", text, &layouts);
  });
  // The |= does not short-circuit, so rate and buffers are still served after an earlier value
  // reported true, and one call covers all three.
  device |= ServeOnCopy(rate, [](eSoundRate* value) { DDA::EnumParameter("rate", value); });
  device |= ServeOnCopy(buffers, [](eSoundBuffers* value) { DDA::EnumParameter("buffers", value); });
  if (device) OnDeviceChanged();

  if (DDA::BeginGroup("volume")) {
    const DDA::eParamHints slider = Hints::Slider(kVolumeRange);
    // Each volume, set at once while the group is active; true when it was.
    const auto volume = [&](const char* name, float& field, eVolumeTarget target, int32_t index) {
      if (!ServeOnCopy(field, [&](float* value) { DDA::Parameter<float>(name, value, &slider); })) return false;
      if (!IsActive()) return false;
      if (target == SoundGroup) {
        // Options run from 0 to 100 and the managers get a hundredth of that: 50 becomes 0.5.
        Device::Sound::Manager().SetGroupVolume(index, field * 0.01f);
      } else {
        Device::Media::Manager().SetChannelVolume(index, field * 0.01f);
      }
      return true;
    };
    volume("effects", effects, SoundGroup, 0);
    volume("emotions", emotions, SoundGroup, 1);
    volume("environment", environment, SoundGroup, 3);
    volume("interface", interfaceMusic, MusicChannel, 2);
    volume("game_music", gameMusic, MusicChannel, 0);
    // The narrator speaks on a music channel and in a sound group.
    if (volume("narrator", narrator, MusicChannel, 1)) Device::Sound::Manager().SetGroupVolume(2, narrator * 0.01f);
    DDA::EndGroup();
  }
}

void eSound::Validate() {
  // The name goes to an index and back, so the field ends up with a name the device itself gives.
  speakerConfig = Device::Sound::GetSpeakerConfigName(Device::Sound::GetSpeakerConfigIndex(speakerConfig));
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<eSoundRate>::Get().table, rate)) rate = SoundRate44kHz;
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<eSoundBuffers>::Get().table, buffers)) buffers = SoundBuffers16;
  for (float* volume : {&effects, &emotions, &environment, &interfaceMusic, &gameMusic, &narrator}) {
    // The negated test also catches NaN, which fails both comparisons. An out-of-range volume is
    // not clamped: 120 becomes 50, not 100.
    if (!(*volume >= kVolumeRange[0] && *volume <= kVolumeRange[1])) *volume = kDefaultVolume;
  }
}

}  // namespace User
