// Units that join the player during a mission: "autoassign" (gives the
// units to the current player in automatic squads) and "extraspawn"
// (announces them); and "mp_event", which names a team event and does
// nothing when it runs.
//
// Quant step.
#pragma once

#include "core/tag.h"
#include "mission/commands/command_base.h"

namespace Helper {

class eCmd_autoassign : public eActorCommand {
 public:
  const char* GetClassName() const override { return "autoassign"; }
  // The unit and what sits in its places go to the current player; the
  // unit joins an automatic squad of that player.
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;

  bool nearest = false;
};

class eCmd_extraspawn : public eActorCommand {
 public:
  static constexpr int kEventExtraSpawn = 1113;

  const char* GetClassName() const override { return "extraspawn"; }
  // Announces the unit to every subscriber (event 1113, the actor as its
  // data).
  void ExecuteOnActor(const eCommandTarget& target) override;
};

// Puts the actor into an automatic squad of its player: squads are named
// "<player><letter><game time in ms>" with the letters a to z, each filled
// to 8 members before the next is opened; the squad of "z" takes any
// number. The first member commands. Nothing for an actor that cannot be
// operated.
void AutoJoinSquad(eActor* actor);

class eCmd_mp_event : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "mp_event"; }
  // Names a team event; running it does nothing.
  void Process(const eCommandContext& context) override { (void)context; }
  void DDA_Handle() override;
  // Nothing without a team; else the team, then the event in quotes.
  void BuildText(eTextBuilder& text) const override;

  eTag team;
  eTag event;
};

}  // namespace Helper
