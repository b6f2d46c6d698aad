// Scene signals: something noticeable happened at a point (a unit moved, a
// shot, a hit, an explosion, a sound). Senders hold a signal as its type and
// radius; sending one while play runs calls the signal handler of every
// entity around the point that listens and whose threshold is below the
// radius, then lets the mission zones record the type.
//
// Every receiver gets the signal as an eSignalInfo, which extends the
// entities' own signal record, so a handler that needs the position or the
// source casts the record it was given.
//
// Sending collects the receivers into a list of its own per call, so a
// handler may send another signal while the first is still going round.
//
// Main thread (the quant step).
#pragma once

#include <cstdint>
#include <string>

#include "dda/bitset_with_names.h"
#include "dda/enumeration.h"
#include "entity/game_entity/game_entity.h"
#include "math/vec3.h"

class eActor;
class eEntity;
class eSDLReader;

namespace Scene {

namespace Signal {

// Signal types; 0 is none.
enum class eType : int32_t {
  None = 0,
  Movement = 1,
  Shot = 2,
  Hit = 3,
  Injure = 4,
  Explosion = 5,
  ManDie = 6,
  Sound = 7,
  AllyInfo = 8,
};

}  // namespace Signal
}  // namespace Scene

template <>
struct DDA::eEnumTraits<Scene::Signal::eType> {
  static const eEnumeration& Get();
};

namespace Scene {
namespace Signal {

// A set of types, bit n for type n (the zones keep such masks).
using eMask = eBitsetWithNames<unsigned long int, eType>;

// The type of the name (any case), 0 when it names none.
int32_t FindType(const std::string& name);
// The name of the type, empty for another id.
std::string GetTypeName(int32_t type);

}  // namespace Signal

// What every receiver of a signal gets.
struct eSignalInfo : Entity::eSignal {
  Vec3 position;
  eActor* source = nullptr;     // the sending actor; null when the sender is no actor
  const void* extra = nullptr;  // passed through from the sender
};

// A signal as its owner holds it: the type and the radius in world units.
class eSignal {
 public:
  eSignal() = default;
  eSignal(int32_t type, float radius) : type_(type), radius_(radius) {}

  int32_t GetType() const { return type_; }
  float GetRadius() const { return radius_; }
  bool IsSet() const { return type_ != 0; }

  // A type name and a radius in metres ("shot 30"); an unknown name is the
  // fatal error "Unknown signal".
  void Load(eSDLReader& reader);
  // Signals the entities around the position (see the banner); the source
  // never hears its own signal. Nothing happens outside play.
  void Send(eEntity* source, const Vec3& position, const void* extra) const;

 private:
  int32_t type_ = 0;
  float radius_ = 0.0f;
};

}  // namespace Scene
