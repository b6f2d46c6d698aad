// The condition words' shared classes: the tests that apply only to
// actors or humans, and the words whose parameter is a threshold, a speed,
// a terrain name or a tag list. The words themselves are defined and
// registered in the files beside this one (context, actor and world
// conditions).
#pragma once

#include "core/tags.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"

namespace Interaction {

// World units per millisecond in one km/h: 20000 units per kilometre,
// 3600000 ms per hour.
inline constexpr float kKmhToUnitsPerMs = 20000.0f / 3600000.0f;

// The context's entity as a game entity, or null: the inline form of
// GameEntityOf, for tests that run once per condition per event.
inline eGameEntity* EntityOf(const eInfo& info) { return static_cast<eGameEntity*>(info.GetEntity()); }

// A test of entities of one kind (actor, human): false for any other.
template <uint8_t Kind>
class eConditionForKind : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    eGameEntity* entity = EntityOf(info);
    return entity && (entity->GetKind() & Kind) && CheckFor(info, *entity);
  }
  virtual bool CheckFor(const eInfo& info, eGameEntity& entity) = 0;
};
using eConditionForActor = eConditionForKind<eEntity::KindActor>;
using eConditionForHuman = eConditionForKind<eEntity::KindHuman>;

// One float threshold.
class eCondition_Value : public eCondition {
 public:
  void Parse(eSDLReader& reader) override;

 protected:
  float value_ = 0.0f;
};

// One speed read in km/h, kept in world units per millisecond.
class eCondition_Velocity : public eCondition {
 public:
  bool Check(const eInfo& info) override;
  void Parse(eSDLReader& reader) override;
  float Threshold() const { return value_; }

 protected:
  float value_ = 0.0f;
};

// An optional string of tags that the effector's type tags must all carry.
class eCondition_Effector : public eCondition {
 public:
  bool Check(const eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 protected:
  eTags tags_;
};

// The type tags of an entity (its description's), empty for none.
const eTags& TypeTagsOf(const eGameEntity* entity);

}  // namespace Interaction
