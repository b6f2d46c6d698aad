// The commands that steer a mission as a whole: "scenario" (one step of a
// scripted scenario: message, voice, camera flight), "timer", "gameover",
// "gamestatus", "task", "fog_mode", "fog_in_zone" and "game_speed".
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "dda/tri_flag.h"
#include "mission/commands/command_base.h"
#include "mission/commands/enumerations.h"
#include "mission/remapable_id.h"
#include "scene/play/scenario_message.h"

namespace Helper {

class eCmd_scenario : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "scenario"; }
  // The step record's parameters, its text a mission text.
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // The text key, the two events, the camera path, the two triggers.
  void Search(eSearch& search) override;

  Scene::eScenarioMessage step;
};

class eCmd_timer : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "timer"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  std::string time;
  std::string title;
  bool hide = false;
};

class eCmd_gameover : public eRegisteredCommand {
 public:
  static const char* const kResults[];  // "", "loose", "win"

  const char* GetClassName() const override { return "gameover"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  int32_t result = 0;
  std::string message;
};

class eCmd_gamestatus : public eRegisteredCommand {
 public:
  static const char* const kStatuses[];  // "-", "1" ... "5"

  const char* GetClassName() const override { return "gamestatus"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  int32_t status = 0;
};

class eCmd_task : public eRegisteredCommand {
 public:
  static const char* const kStates[];  // "show", "hide", "complete", "fail"

  const char* GetClassName() const override { return "task"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // When the task exists: its name and its description, as texts.
  void Search(eSearch& search) override;

  eRemapableId name;
  int32_t state = 0;
};

class eCmd_fog_mode : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "fog_mode"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  DDA::eTriFlag enable = DDA::TriUnset;
};

class eCmd_fog_in_zone : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "fog_in_zone"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId zone;
  DDA::eTriFlag enable = DDA::TriUnset;
};

class eCmd_game_speed : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "game_speed"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eQuantSpeedInfo::eId mode = kGameSpeedUnset;
};

}  // namespace Helper
