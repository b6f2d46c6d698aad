// What every command shares. eRegisteredCommand adds to the mission logic's
// eCommand the operations of a registered command: the editor text built
// word by word (BuildText; GetDescription runs it on a fresh builder), the
// set-up after creation (Init, given the placement bits the creator stored),
// whether the command holds nothing (IsEmpty) and the release of what it
// built at run time (ReleaseRuntime).
//
// eGameEntityCommand acts on the game entities its selector picks: Process
// selects in the context it is given and runs ExecuteOn once per entity, in
// selection order, with the place the command refers to (the entity's own
// position, or the waypoint's point and radius when the selection came from
// the waypoint whose commands run). The selection is a list of its own
// nesting depth (eSelector::SelectEntities), so a target whose command
// starts another one (a trigger switched on) leaves this loop whole.
// Actors whose actor flag 0x800 is set are skipped.
//
// eActorCommand acts on actors only: a target that is no actor, or a dead
// one, is warned about and skipped; the drop flags then clear the actor's
// orders, sensor or senseless state before ExecuteOnActor.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "dda/bitset_with_names.h"
#include "mission/mission_command.h"
#include "mission/selection/selector.h"

class eActor;
class eGameEntity;
class eTextBuilder;

namespace Helper {

// The base of every registered command.
class eRegisteredCommand : public eCommand {
 public:
  // The text BuildText writes on a fresh builder.
  void GetDescription(std::string& text) const override;
  void GetText(SharedBuffer& text, DDA::eOperation* operation) override;
  // Nothing; every command whose work is its own overrides it.
  void Process(const eCommandContext& context) override { (void)context; }

  // Only "thread" holds nothing (an empty block).
  virtual bool IsEmpty() const { return false; }
  // The editor's words for the command's parameters.
  virtual void BuildText(eTextBuilder& text) const { (void)text; }
  // Run once by the creator, after the placement bits are stored.
  virtual void Init() {}
  // Releases what the command built to run (a compiled function).
  virtual void ReleaseRuntime() {}

  // The placement mode the creator stored (0 trigger or block, 1 waypoint,
  // 2 named function).
  int32_t GetPlacement() const { return static_cast<int32_t>((GetFlags() & kPlacementMask) >> kPlacementShift); }
};

// The entity a game-entity command acts on, and the place it refers to.
struct eCommandTarget {
  eGameEntity* entity = nullptr;
  // The same object when the entity is an actor, else null.
  eActor* actor = nullptr;
  float x = 0.0f;
  float y = 0.0f;
  float radius = 0.0f;
};

class eGameEntityCommand : public eRegisteredCommand {
 public:
  // Actors with this bit of their actor flag word are never targets.
  static constexpr uint32_t kActorSkipped = 1u << 11;

  int32_t GetKind() const override { return KindGameEntity; }
  // The group "selector" with the selector's properties.
  void DDA_Handle() override;
  void Process(const eCommandContext& context) override;
  // The selector's text.
  void BuildText(eTextBuilder& text) const override;
  // The keyword, then the selector's references.
  void Search(eSearch& search) override;
  // The selector's domain from the kind, its default source from the
  // placement; "current" is offered in every placement.
  void Init() override;

  virtual void ExecuteOn(const eCommandTarget& target) { (void)target; }

  eSelector selector;
};

class eActorCommand : public eGameEntityCommand {
 public:
  // The drop flags, bit numbers.
  enum eDropFlag : int32_t { DropOrders = 0, DropSensor = 1, DropSenseless = 2 };
  using eDrop = eBitsetWithNames<unsigned char, eDropFlag>;
  // What the orders drop does to the brain: stop the queue and the state
  // order, delete the held entries, clear the waypoint, tell the state.
  static constexpr uint32_t kBrainResetOrders = 0x107;

  int32_t GetKind() const override { return KindActor; }
  // "selector", then "drop".
  void DDA_Handle() override;
  // The checks and the drops, then ExecuteOnActor.
  void ExecuteOn(const eCommandTarget& target) override;
  // The checks and the drops alone: false, warned about, for a target that
  // is no actor or a dead one.
  bool PrepareActor(const eCommandTarget& target);

  virtual void ExecuteOnActor(const eCommandTarget& target) { (void)target; }

  eDrop drop;
};

// Declares a selector's properties inside a group of the name.
void SelectorGroup(const char* name, eSelector& selector);

}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::eActorCommand::eDropFlag> {
  static const DDA::eEnumeration& Get();
};
