// Collider profiles: whether two game entities touch, push, block or pass
// through each other is decided by named profiles read from
// "/set/colliders.set", which each description picks with its "Collider"
// key. A profile carries one collider id (a small number naming its class of
// colliders) and sets of ids saying what it collides with, pushes, makes no
// contact with and when its ram volume is used. The first profile of the
// file is the default.
//
// The profiles and the id names are used on the main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"

class eGameEntity;
class eSDLReader;

namespace Entity {
class eVolume;
}

struct eColliderProfile {
  static constexpr uint8_t kNoId = 255;

  // Whether the id set holds the collider id (a profile without an id is in
  // no set).
  static bool Holds(uint32_t set, uint8_t id) { return id < 32 && ((set >> id) & 1u) != 0; }

  eTag name;
  bool acceptByVolume = true;
  bool pointCollider = false;
  bool noCollideForStable = false;
  bool noContactsAtAll = false;
  uint32_t canPush = 0;
  uint32_t canPushBroken = 0;
  uint32_t useRamVolume = 0;
  uint32_t noContactWith = 0;
  uint32_t collideWith = 0;
  uint8_t colliderId = kNoId;
  bool blocking = false;
  float blockingSpeed = 0.0f;        // km/h
  float blockingPenetration = 0.0f;  // metres
};

class eGameEntityColliders {
 public:
  static constexpr int kMaxIds = 32;

  // Empties the profiles and reads "/set/colliders.set" (signature
  // "colliders").
  static void Load();
  // The profiles of the body of a "colliders" block, appended.
  static void Read(eSDLReader& reader);
  // Forgets every profile. The id names stay: ids are never renumbered.
  static void Clear();

  // The first profile of the name, or null.
  static const eColliderProfile* Find(const eTag& name);
  // The first profile; none loaded is the fatal error "no default collider
  // profile".
  static const eColliderProfile& GetDefault();
  static size_t Count();
  // The profile the entity's description names, or the default one.
  static const eColliderProfile& ProfileOf(const eGameEntity& entity);

  // The id of the name (lower-cased), registered when new; a 33rd name is
  // the fatal error "Number of tagged flags overflow (32 is maximum)".
  static int RegisterId(const eTag& name);
  // The id of the name, or -1.
  static int FindId(const eTag& name);
  // The id names in id order. Putting back an earlier list is for tests
  // that fill the table; a running program never renumbers ids.
  static const eTags& GetIdNames();
  static void RestoreIdNames(const eTags& names);

  // Whether a wants a contact with b.
  static bool CanCollide(const eGameEntity& a, const eGameEntity& b);
  // Whether a's side of a pair with b gets no contact response.
  static bool IsContactExcluded(const eGameEntity& a, const eGameEntity& b);
  // Whether a is blocked by b at that penetration depth (world units); an
  // actor's chassis is then marked as blocked.
  static bool IsBlockedBy(eGameEntity& a, const eGameEntity& b, float depth);
  // Before a pair test: a's volume named "ram" takes part in contacts
  // (flag "contact") while a, neither resting nor simulated, is excluded
  // from contacts with b and uses its ram volume against b's id; else it
  // takes part in nothing.
  static void UpdateRamVolume(const eGameEntity& a, const eGameEntity& b, Entity::eVolume& ram);
  // Whether a soldier b of a's side walks through the actor a, which makes
  // no contact either way.
  static bool IsFriendlyPass(const eGameEntity& a, const eGameEntity& b);
};

namespace Entity {

// An actor without a side whose tags hold "destroyed" or whose "body" or
// "turret" component is broken.
bool IsWrecked(const eGameEntity& entity);

}  // namespace Entity
