// Spawning: the one request through which new entities are made from a
// description and put into the world (debris, effects, soldiers a command
// sends, items dropped, the editor's new entities). The caller builds a
// request on its stack, says what it knows, and executes it once:
//
//   tRef<eEntity> crate = Entity::eSpawn().SetName("crate").SetPosition(at).Spawn();
//
// The request decides where the entity stands and how it is turned (an
// exact position, a bone's position and axis, a source entity's position
// put on the ground), copies the prototype, tells the entity, the scene and
// the entity manager. An effect description (layer 3) makes no entity: it
// starts its particle effect instead.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "entity/entity.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;

namespace Entity {

class eSpawn {
 public:
  // Request bits.
  static constexpr uint32_t Executed = 0x1;
  static constexpr uint32_t PositionGiven = 0x2;
  static constexpr uint32_t ExactPosition = 0x4;
  static constexpr uint32_t FromBone = 0x8;
  static constexpr uint32_t DirectionGiven = 0x10;
  static constexpr uint32_t BoneAxis = 0x20;
  static constexpr uint32_t ScaleGiven = 0x40;
  static constexpr uint32_t LayerGiven = 0x80;
  static constexpr uint32_t CreateOnly = 0x100;
  static constexpr uint32_t CopyEntity = 0x200;
  static constexpr uint32_t HumanModel = 0x400;
  static constexpr uint32_t SourceGiven = 0x800;

  eSpawn() = default;
  eSpawn(const eSpawn&) = delete;
  eSpawn& operator=(const eSpawn&) = delete;

  eSpawn& SetName(const std::string& name);
  // An exact position.
  eSpawn& SetPosition(const Vec3& position);
  // The new entity's forward (x) axis.
  eSpawn& SetDirection(const Vec3& direction);
  // On behalf of the source; with copyPosition and no position yet, at the
  // source's position with the height left to the constraint.
  eSpawn& SetSource(eEntity* source, bool copyPosition);
  // At the bone's world position; a non-zero axis (1, 2, 3) faces along
  // that row of its world matrix.
  eSpawn& SetBone(eBone* bone, int32_t axis);
  eSpawn& SetScale(float scale);
  eSpawn& SetLayer(int32_t layer);
  // Made and placed, not brought into the world: the caller keeps it.
  eSpawn& SetCreateOnly();
  // A copy of this entity rather than of the description's prototype.
  eSpawn& SetEntity(eEntity* entity);
  // The editor's human model (the key tree's "editor/human_model") with the
  // breed.
  eSpawn& SetHumanModel(const eTag& breed);

  // Executes the request once: the new entity (one reference for the caller;
  // the scene keeps its own), or null (no prototype, an effect, a second
  // execution).
  tRef<eEntity> Spawn();
  tRef<eEntity> SpawnEntity() { return Spawn(); }
  // The result only when it is a game entity (the entity, if any, exists
  // anyway). A description of another kind makes nothing: the warning
  // "can't spawn entity %1%: not a game entity".
  tRef<eEntity> SpawnGameEntity();

  uint32_t GetFlags() const { return flags_; }

 private:
  uint32_t flags_ = 0;
  std::string name_;
  eEntity* source_ = nullptr;
  eEntity* entity_ = nullptr;
  Vec3 position_;
  eBone* bone_ = nullptr;
  Vec3 direction_;
  int32_t axis_ = 0;
  float scale_ = 1.0f;
  int32_t layer_ = 0;
  eTag breed_;
};

}  // namespace Entity
