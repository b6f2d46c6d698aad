// The actor commands that move units or make them wait: "emit" (let the
// crew, passengers or occupants out of a vehicle or building towards a
// waypoint), "actor_to_cover", "wait", "actor_to_waypoint" and
// "actor_recon". Each hands the unit an order or sets its brain; the order
// runs on without the command.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/random_parameter.h"
#include "mission/commands/command_base.h"
#include "mission/remapable_id.h"

namespace Helper {

class eCmd_emit : public eActorCommand {
 public:
  static const char* const kModes[];  // "all", "passengers", "crew"

  eCmd_emit();
  const char* GetClassName() const override { return "emit"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // The keyword, the selector's references, the waypoint, the crew
  // selector's references.
  void Search(eSearch& search) override;

  eRemapableId waypoint;
  eSelector crew;
  int32_t mode = 0;
  int count = -1;
};

class eCmd_actor_to_cover : public eActorCommand {
 public:
  const char* GetClassName() const override { return "actor_to_cover"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  std::string covers;
};

class eCmd_wait : public eActorCommand {
 public:
  const char* GetClassName() const override { return "wait"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eRandomParameter time;
};

class eCmd_actor_to_waypoint : public eActorCommand {
 public:
  // "-", "force", "teleport", "teleport & rotate", "safe teleport"
  static const char* const kApproaches[];

  const char* GetClassName() const override { return "actor_to_waypoint"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId waypoint;
  bool clone = false;
  int32_t approach = 0;
};

class eCmd_actor_recon : public eActorCommand {
 public:
  const char* GetClassName() const override { return "actor_recon"; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId waypoint;
};

// A waypoint name, written when set.
void WaypointParameter(const char* name, eRemapableId& waypoint);
// The approach codes of the editor text: "F", "T", "T&R", "TS" for 1 to 4.
const char* ApproachCode(int32_t approach);

}  // namespace Helper
