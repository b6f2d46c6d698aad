// The commands that form, change, move and dissolve squads:
// "squad_to_waypoint", "squad_spread", "squad_state", "squad_create",
// "squad_dismiss" and "squad". Without a squad name a squad command acts on
// the squad of its context (the unit that reached a waypoint).
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "dda/tri_flag.h"
#include "mission/commands/command_base.h"
#include "mission/commands/enumerations.h"
#include "mission/remapable_id.h"

namespace Helper {

// The squad a squad command acts on: the scene's squad of the name when one
// is named (null when there is none); else the context's squad, or the
// squad of the context's unit; else null.
Actor::eSquad* ResolveCommandSquad(const eCommandContext& context, const eTag& name);

// "squad_to_waypoint" and "squad_spread" share their parameters.
class eSquadWaypointCommand : public eRegisteredCommand {
 public:
  int32_t GetKind() const override { return KindSquad; }
  // "squad", "waypoint".
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eTag squad;
  eRemapableId waypoint;
};

class eCmd_squad_to_waypoint : public eSquadWaypointCommand {
 public:
  const char* GetClassName() const override { return "squad_to_waypoint"; }
  // Every member shown, then the squad on the route.
  void Process(const eCommandContext& context) override;
};

class eCmd_squad_spread : public eSquadWaypointCommand {
 public:
  const char* GetClassName() const override { return "squad_spread"; }
  void Process(const eCommandContext& context) override;
};

class eCmd_squad_state : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "squad_state"; }
  // "guard" holds or frees every member's zone; the movement values go to
  // every member.
  void Process(const eCommandContext& context) override;
  int32_t GetKind() const override { return KindSquad; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eTag squad;
  DDA::eTriFlag guard = DDA::TriUnset;
  Actor::eMovementMode mode = Actor::MovementUnset;
  Actor::eMovementType type = Actor::TypeUnset;
};

class eCmd_squad_create : public eRegisteredCommand {
 public:
  // Actors, "standart", "waypoint" offered besides; the placement does not
  // change it.
  eCmd_squad_create();
  const char* GetClassName() const override { return "squad_create"; }
  // Unnamed squads per player when the actors are the current player's or
  // several players'; else the squad of "name", made when missing.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // The selector's references, then the squad.
  void Search(eSearch& search) override;

  eTag name;
  eSelector selector;
};

class eCmd_squad_dismiss : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "squad_dismiss"; }
  void Process(const eCommandContext& context) override;
  int32_t GetKind() const override { return KindSquad; }
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eTag squad;
};

class eCmd_squad : public eRegisteredCommand {
 public:
  enum eOperation : int32_t {
    OperationAssign = 0,
    OperationAdd = 1,
    OperationDismiss = 2,
    OperationCommanderSet = 3,
    OperationCommanderDrop = 4,
    OperationDropTask = 5,
    OperationDropName = 6,
    OperationReturnToUser = 7,
    OperationExclude = 8,
  };

  eCmd_squad();
  const char* GetClassName() const override { return "squad"; }
  void Process(const eCommandContext& context) override;
  int32_t GetKind() const override { return KindSquad; }
  // "operation", "name", then "selector" for the operations that select.
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  // Whether the operation works on the selected actors.
  bool Selects() const;
  // A squad the player may select takes at most this many.
  static constexpr size_t kUserSquadSize = 8;

  eOperation operation = OperationAssign;
  eTag name;
  eSelector selector;
};

}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::eCmd_squad::eOperation> {
  static const DDA::eEnumeration& Get();
};
