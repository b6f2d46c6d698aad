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
  void DDA_Handle() override;

  bool nearest = false;
};

class eCmd_extraspawn : public eActorCommand {
 public:
  const char* GetClassName() const override { return "extraspawn"; }
};

class eCmd_mp_event : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "mp_event"; }
  void DDA_Handle() override;
  // Nothing without a team; else the team, then the event in quotes.
  void BuildText(eTextBuilder& text) const override;

  eTag team;
  eTag event;
};

}  // namespace Helper
