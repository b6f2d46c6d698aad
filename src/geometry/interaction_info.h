// An interaction context: the entity an interaction happens to, and what the
// rules may want to know about it (impact speed, hit volume, kind, position,
// second entity, a value and a damage kind, the last two marked in its flag
// word). The body simulators fill one for impacts, splashes and
// fallen pillars and hand it to the interaction rules, which are not built
// yet: RunHandler and Raise go through Physics::InteractionCalls(), and the
// rules will take this record over.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "geometry/physics_calls.h"
#include "math/vec3.h"

namespace Physics {
class eSimulatedEntity;
class eVolumeRecord;
}  // namespace Physics

namespace Interaction {

class eInfo {
 public:
  // No handler index: the entity type has no handler for the case.
  static constexpr int kNoHandler = 255;
  // Flag word bits: which of the optional fields were given.
  static constexpr uint32_t FlagValue = 0x20000;
  static constexpr uint32_t FlagDamageKind = 0x8000000;

  // A context of the entity with no speed, volume, position or kind.
  explicit eInfo(Physics::eSimulatedEntity* entity) : entity_(entity) {}

  void SetSpeed(float speed) { speed_ = speed; }
  void SetVolume(Physics::eVolumeRecord* volume) { volume_ = volume; }
  void SetKind(const eTag& kind) { kind_ = kind; }
  void SetPosition(const Vec3& position) {
    position_ = position;
    hasPosition_ = true;
  }
  void SetSecondEntity(Physics::eSimulatedEntity* entity) { second_ = entity; }
  // A value the event carries (a damage amount in armour units, say).
  void SetValue(float value) {
    value_ = value;
    flags_ |= FlagValue;
  }
  // The kind of damage that caused the event ("pierce", "blast").
  void SetDamageKind(const eTag& kind) {
    damageKind_ = kind;
    flags_ |= FlagDamageKind;
  }

  Physics::eSimulatedEntity* GetEntity() const { return entity_; }
  float GetSpeed() const { return speed_; }
  Physics::eVolumeRecord* GetVolume() const { return volume_; }
  const eTag& GetKind() const { return kind_; }
  bool HasPosition() const { return hasPosition_; }
  const Vec3& GetPosition() const { return position_; }
  Physics::eSimulatedEntity* GetSecondEntity() const { return second_; }
  float GetValue() const { return value_; }
  const eTag& GetDamageKind() const { return damageKind_; }
  uint32_t GetFlags() const { return flags_; }

  // Runs the entity type's interaction handler of that index for this
  // context; nothing for kNoHandler.
  void RunHandler(int index) const {
    if (index != kNoHandler) Physics::InteractionCalls().runHandler(*this, index);
  }
  // Runs the handler that the entity type's interaction table declares for
  // the event.
  void Raise(const eTag& event) const { Physics::InteractionCalls().raise(*this, event); }

 private:
  Physics::eSimulatedEntity* entity_;
  float speed_ = 0.0f;
  Physics::eVolumeRecord* volume_ = nullptr;
  eTag kind_;
  Vec3 position_;
  bool hasPosition_ = false;
  Physics::eSimulatedEntity* second_ = nullptr;
  float value_ = 0.0f;
  eTag damageKind_;
  uint32_t flags_ = 0;
};

}  // namespace Interaction
