// The standard selection engine: the engine of a selector whose source is
// "standart", the default of almost every mission command. It holds a fixed
// set of optional criteria (a zone, mission ids, a tag, a player with an
// optional relation, a unit type and a unit state) and an amount, and
// selects the scene's entities that meet every criterion set.
//
// Candidates come from one source chosen by priority (the mission ids, else
// the tag, else the zone, else every active actor in identifier order);
// each is tested against the other criteria and appended without a
// duplicate test, so an id listed twice selects its actor twice. An engine
// with no criterion selects nothing, whatever its amount.
//
// Quant step (selections) and main thread (the editor).
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "mission/remapable_id.h"
#include "mission/search.h"
#include "mission/selection/selection_engine.h"

class eGameEntity;

namespace Helper::Selection {

class eASE_Standart : public eEngine {
 public:
  enum eRelation : int32_t { RelationNone = 0, RelationNeutral = 1, RelationEnemy = 2, RelationAlly = 3 };
  enum eType : int32_t { TypeNone = 0, TypeHuman = 1, TypeAuto = 2, TypeTank = 3, TypeVehicle = 4 };
  enum eState : int32_t {
    StateNone = 0,
    StateDead = 1,
    StateNotDead = 2,
    StateOperatable = 3,
    StateNotOperatable = 4,
    StateMoveable = 5,
    StateNotMoveable = 6,
    StateInhabited = 7,
    StateNotInhabited = 8
  };
  // The criteria mask of a run.
  static constexpr uint32_t MaskZone = 0x1;
  static constexpr uint32_t MaskTag = 0x2;
  static constexpr uint32_t MaskMids = 0x4;
  static constexpr uint32_t MaskPlayer = 0x10;
  static constexpr uint32_t MaskRelation = 0x20;
  static constexpr uint32_t MaskType = 0x40;
  static constexpr uint32_t MaskState = 0x80;
  static constexpr uint32_t MaskActorsOnly = 0x100;
  static constexpr uint8_t kNoPlayer = 255;
  // Players a file may name, whatever the count in force when it is read:
  // the mission block is read before the players.
  static constexpr int kMaxPlayers = 18;

  void Select(eSelectionList& out, bool actorsOnly) override;
  bool IsEmpty() const override;
  // Zone, coloured player, ids, quoted tag, amount.
  void Describe(eTextBuilder& builder) const override;
  // "amount" (unless hidden), the obsolete "entities" block (read only),
  // "mids", "tag", "zone", "player", "relation" (only with a player),
  // "type", "state".
  void DDA_Handle() override;
  // The zone, the ids, the tag.
  void VisitNames(eSearch& search) override;
  void EnableAmount(bool enable) override { amount.hidden = !enable; }

  // The criteria set now.
  uint32_t GetMask() const;
  // Whether the entity passes the criteria of the mask.
  bool Test(eGameEntity* entity, uint32_t mask) const;
  // The same for an entity whose actor is known already (what the actor
  // services answer for it: null for an entity that is no actor).
  bool TestAs(eGameEntity* entity, eActor* actor, uint32_t mask) const;

  eRemapableId zone;
  eMids mids;
  eTag tag;
  uint8_t player = kNoPlayer;
  int32_t relation = RelationNone;
  int32_t type = TypeNone;
  int32_t state = StateNone;
  eAmount amount;

 private:
  void HandleCriteria();
  bool obsoleteWarned_ = false;
};

}  // namespace Helper::Selection
