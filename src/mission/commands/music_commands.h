// "music" (start and stop music streams, with a fade) and "sound" (a sound
// at a waypoint, or at the listener).
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "mission/commands/command_base.h"
#include "mission/remapable_id.h"

namespace Helper {

class eCmd_music : public eRegisteredCommand {
 public:
  static const char* const kChannels[];  // "game", "narrator", "interface"

  const char* GetClassName() const override { return "music"; }
  // Stops everything, then the named music, then starts the new one, each
  // when set and with the fade.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  std::string start;
  std::string stop;
  float fade = 0.0f;
  int32_t volume = 0;
  bool loop = false;
  bool stopAll = false;
};

class eCmd_sound : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "sound"; }
  // At the waypoint raised by its height offset, or at the listener when
  // there is no such waypoint.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  std::string name;
  eRemapableId waypoint;
};

}  // namespace Helper
