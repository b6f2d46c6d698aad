// The actor commands that stage what a unit does or says: "actor_component"
// (break, destroy or repair a named component), "animation" (play an
// animation collage), "talk" (say a phrase, show a mission text) and
// "action" (carry out one of the player's interface actions for the unit).
//
// Quant step.
#pragma once

#include <string>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "mission/commands/command_base.h"
#include "mission/commands/enumerations.h"
#include "mission/remapable_id.h"

namespace Helper {

class eCmd_actor_component : public eActorCommand {
 public:
  const char* GetClassName() const override { return "actor_component"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  // The state's word first, then the selector's text.
  void BuildText(eTextBuilder& text) const override;

  eTag component;
  Actor::eComponentState state = Actor::ComponentUnset;
};

class eCmd_animation : public eActorCommand {
 public:
  // The flag words and their bits: "loop" 0x100, "random" 0x8000.
  static int32_t FlagWord(const std::string& words);

  const char* GetClassName() const override { return "animation"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  std::string collage;
  float speed = 1.0f;
  eRandomParameter cicledelay;
  eRandomParameter delay;
  float totalTime = -1.0f;
  std::string flags;
};

class eCmd_talk : public eActorCommand {
 public:
  const char* GetClassName() const override { return "talk"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // The phrase and the text key as texts.
  void Search(eSearch& search) override;

  std::string say;
  std::string text;
};

class eCmd_action : public eActorCommand {
 public:
  eCmd_action();
  const char* GetClassName() const override { return "action"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eTag action;
  eSelector target;
  eTag volume;
  eRemapableId waypoint;
};

}  // namespace Helper
