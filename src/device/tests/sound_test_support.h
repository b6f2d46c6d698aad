// What the sound and media tests share: the user's sound options as the
// options page keeps them, and ".wav" images made in memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/option_enumerations.h"
#include "dda/server.h"
#include "platform/little_endian.h"

namespace DeviceTests {

// The user's sound options as the options page keeps them.
class eSoundOptions : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "options"; }
  void DDA_Handle() override {
    if (DDA::BeginGroup("sound")) {
      DDA::EnumParameter("buffers", &buffers);
      DDA::EnumParameter("rate", &rate);
      DDA::Parameter<std::string>("speaker_config", &speaker);
      if (DDA::BeginGroup("volume")) {
        DDA::Parameter<float>("effects", &effects);
        DDA::Parameter<float>("emotions", &emotions);
        DDA::Parameter<float>("narrator", &narrator);
        DDA::Parameter<float>("environment", &environment);
        DDA::Parameter<float>("game_music", &gameMusic);
        DDA::Parameter<float>("interface", &interfaceVolume);
        DDA::EndGroup();
      }
      DDA::EndGroup();
    }
  }

  User::eSoundBuffers buffers = User::SoundBuffers16;
  User::eSoundRate rate = User::SoundRate44kHz;
  std::string speaker;
  float effects = 100.0f, emotions = 100.0f, narrator = 100.0f, environment = 100.0f;
  float gameMusic = 100.0f, interfaceVolume = 100.0f;
};

// A mono 16-bit ".wav" image of a sine at a quarter of full scale.
inline std::string MakeSineWav(size_t frames, int32_t rate) {
  std::string data;
  for (size_t i = 0; i < frames; ++i) {
    Platform::AppendLe16(
        data,
        static_cast<uint16_t>(static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 441.0 * i / rate)))));
  }
  std::string file = "RIFF";
  Platform::AppendLe32(file, static_cast<uint32_t>(36 + data.size()));
  file += "WAVEfmt ";
  Platform::AppendLe32(file, 16);
  Platform::AppendLe16(file, 1);
  Platform::AppendLe16(file, 1);
  Platform::AppendLe32(file, static_cast<uint32_t>(rate));
  Platform::AppendLe32(file, static_cast<uint32_t>(rate) * 2);
  Platform::AppendLe16(file, 2);
  Platform::AppendLe16(file, 16);
  file += "data";
  Platform::AppendLe32(file, static_cast<uint32_t>(data.size()));
  return file + data;
}

}  // namespace DeviceTests
