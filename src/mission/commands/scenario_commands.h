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

// What event 1018 (the mission has ended) carries in its data.
struct eGameOverInfo {
  int32_t first = 0;
  int32_t second = 0;
  bool won = false;
  std::string message;  // the key of the text shown
};

class eCmd_scenario : public eRegisteredCommand {
 public:
  static constexpr int kEventScenarioStep = 1059;

  const char* GetClassName() const override { return "scenario"; }
  // The step becomes the scene's (event 1059); its text goes to the
  // message history and its voice plays.
  void Process(const eCommandContext& context) override;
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
  // Minutes and seconds ("m:s") or seconds.
  void Process(const eCommandContext& context) override;
  // The time text in game milliseconds: "m:s" or seconds, each part an
  // integer (hexadecimal with "0x"); at most the largest span the timer can
  // hold.
  static int32_t ParseTime(const std::string& text);
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  std::string time;
  std::string title;
  bool hide = false;
};

class eCmd_gameover : public eRegisteredCommand {
 public:
  static constexpr int kEventGameOver = 1018;

  static const char* const kResults[];  // "", "loose", "win"
  // The outcomes the scene's game progress keeps.
  enum eOutcome : int32_t { OutcomeRunning = 0, OutcomeWon = 1, OutcomeLost = 2 };

  const char* GetClassName() const override { return "gameover"; }
  // A changed outcome is stored and told (event 1018).
  void Process(const eCommandContext& context) override;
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
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  int32_t status = 0;
};

class eCmd_task : public eRegisteredCommand {
 public:
  static const char* const kStates[];  // "show", "hide", "complete", "fail"

  const char* GetClassName() const override { return "task"; }
  void Process(const eCommandContext& context) override;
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
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  DDA::eTriFlag enable = DDA::TriUnset;
};

class eCmd_fog_in_zone : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "fog_in_zone"; }
  // "off" opens the zone's area in the sector fog, "on" closes it.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId zone;
  DDA::eTriFlag enable = DDA::TriUnset;
};

class eCmd_game_speed : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "game_speed"; }
  // The quant control's own speed request: the level's factor over 20
  // quanta, or normal speed within one quant for "-".
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eQuantSpeedInfo::eId mode = kGameSpeedUnset;
};

}  // namespace Helper
