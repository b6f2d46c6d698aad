// The spawn word: a new entity of a description where the event happened,
// then the word's actions for it.
//
//   {spawn "dust" "barrel" z offset 0 0 10 dir_velocity {set "fresh"}}
//
// After the description, a bone of the reacting entity (and the axis that
// points the new entity: x, y or z) and any of the options: no_normal,
// inv_normal, dir_velocity, no_position, terrain_texmod, offset x y z,
// local_offset x y z, scale [factor]. It stands at the context's position
// plus the offset, or without one (or with no_position) at the local offset
// in the entity's frame plus the offset. A bone the entity lacks spawns
// nothing, and so does a "crater" description where a crater already is.
#pragma once

#include <string>

#include "core/tag.h"
#include "interaction/action.h"
#include "math/vec3.h"

namespace Interaction {

class eAction_Spawn : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  // Where it spawns for the entity and context.
  Vec3 SpawnPoint(const eInfo& info, const eGameEntity& entity) const;

 private:
  bool useNormal_ = true;
  bool usePosition_ = true;
  bool directionFromVelocity_ = false;
  bool scaleGiven_ = false;
  bool terrainTexture_ = false;
  std::string description_;
  Vec3 offset_;
  Vec3 localOffset_;
  bool invertNormal_ = false;
  float scale_ = 1.0f;
  eTag bone_;
  int32_t axis_ = 0;  // 0 none, 1 x, 2 y, 3 z
};

}  // namespace Interaction
