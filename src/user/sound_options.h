// The sound group of the option set ("sound/..."): the speaker layout, the
// output rate and the buffers the sound device opens with, and the volumes
// of the sound groups and the music channels. The device reads the first
// three when it starts; a change of them while the group is active only
// marks the sound for a restart (the audio page's Apply restarts it). A
// volume changed while active is set at once.
#pragma once

#include <string>
#include <vector>

#include "dda/option_enumerations.h"
#include "user/options_server.h"

namespace User {

class eSound : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "sound options"; }
  void DDA_Handle() override;
  void Validate() override;

  // When active: sound restart pending (a change of the speaker layout, the
  // rate or the buffers).
  virtual void OnDeviceChanged();

  // The sound device's speaker layouts, in its order, without duplicates.
  static std::vector<std::string> ListSpeakerConfigs();

  std::string adapter;
  std::string speakerConfig = "use_system_settings";
  eSoundRate rate = SoundRate44kHz;
  eSoundBuffers buffers = SoundBuffers16;
  float effects = 50.0f;
  float emotions = 50.0f;
  float environment = 50.0f;
  float interfaceMusic = 50.0f;
  float gameMusic = 50.0f;
  float narrator = 50.0f;
};

}  // namespace User
