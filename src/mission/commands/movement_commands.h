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
#include <vector>

#include "core/random_parameter.h"
#include "mission/commands/command_base.h"
#include "mission/commands/services.h"
#include "mission/remapable_id.h"

namespace Helper {

// The emit policy of "emit": the units let out head for a waypoint. Saved
// with the orders that hold it, as the waypoint's name and the flag word.
class eEmitToWaypoint : public eEmitPolicy {
 public:
  static constexpr const char* kClassName = "eEmitToWaypoint";

  eEmitToWaypoint() = default;
  eEmitToWaypoint(const eRemapableId& waypoint_, int32_t flags_) : waypoint(waypoint_), flags(flags_) {}

  const char* GetClassName() const override { return kClassName; }
  // The waypoint's point; the zero vector without a waypoint, and for a
  // waypoint that is gone, with the warning "Waypoint <name> not found".
  Vec3 GetTargetPoint() const override;
  // The unit's brain starts on the route at the waypoint.
  void Apply(eActor* actor) const override;
  // The waypoint's name, then the flag word.
  void Read(eSDLReader& reader) override;
  void Write(eSDLWriter& writer) const override;

  eRemapableId waypoint;
  int32_t flags = 0;
};

// Enters this library's emit policies in the AI's registry; the command
// registry does it the first time it is asked for a command.
void RegisterEmitPolicies();

class eCmd_emit : public eActorCommand {
 public:
  static const char* const kModes[];  // "all", "passengers", "crew"

  eCmd_emit();
  const char* GetClassName() const override { return "emit"; }
  // Any game entity: a vehicle's order, or a building's occupants let out.
  void ExecuteOn(const eCommandTarget& target) override;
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
  // Each run hands every named cover to one unit at most.
  void Process(const eCommandContext& context) override;
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  std::string covers;

 private:
  // One mark per word of `covers`: handed out in this run.
  std::vector<bool> handedOut_;
};

class eCmd_wait : public eActorCommand {
 public:
  const char* GetClassName() const override { return "wait"; }
  // A wait of its own draw for each unit.
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eRandomParameter time;
};

class eCmd_actor_to_waypoint : public eActorCommand {
 public:
  // "-", "force", "teleport", "teleport & rotate", "safe teleport"
  static const char* const kApproaches[];

  const char* GetClassName() const override { return "actor_to_waypoint"; }
  void ExecuteOnActor(const eCommandTarget& target) override;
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
  // A point of interest at the waypoint, of its radius.
  void ExecuteOnActor(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId waypoint;
};

// Sends the actor along the route that begins at the waypoint: shown (with
// its squad when it commands one), a cannon switched to moving, the brain
// set; cloned there first when asked (only an inactive actor can be), and
// placed at the waypoint by the approach (2 teleport, 3 teleport facing the
// next waypoint, 4 the nearest free place). A linked actor, no name or an
// unknown waypoint is warned about and changes nothing. False when nothing
// was sent.
bool ActorToWaypoint(eActor* actor, const eRemapableId& waypoint, bool clone, int32_t approach);
// A clone of the inactive actor at the free place nearest the point; null,
// warned about, for an active actor. The actor keeps its inactive state and
// its position whatever comes of it.
eActor* CloneInactiveActor(eActor* actor, const Vec3& point);

// A waypoint name, written when set.
void WaypointParameter(const char* name, eRemapableId& waypoint);
// The approach codes of the editor text: "F", "T", "T&R", "TS" for 1 to 4.
const char* ApproachCode(int32_t approach);

}  // namespace Helper
