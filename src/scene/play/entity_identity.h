// Who did something, kept beyond the death of the unit. An entity identity
// remembers an actor: a weak link while it lives and, copied when it is
// filled, its player, actor id, kind key (a human's breed, else its
// description name) and display name. A damage cause adds the item types
// involved and the kind of damage. Weapons, blows, explosions, burning and
// collisions fill them; the statistics read them.
//
// The damage in progress is kept in one program-wide cause
// (CurrentDamageCause): the code that deals damage fills it, applies the
// damage and clears it; the receiving side asks Resolve what hurt it.
//
// In files an identity is its actor id, player and kind key ("12 1 \"rifleman\"");
// a cause adds its kind and, when set, its items' tags as strings.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "core/tag.h"
#include "scene/players.h"

class eEntity;
class eSDLReader;
class eSDLWriter;
class eStuff;

namespace Scene {

class eEntityIdentity {
 public:
  eEntityIdentity() = default;
  eEntityIdentity(const eEntityIdentity& other) { Assign(other); }
  eEntityIdentity& operator=(const eEntityIdentity& other) {
    Assign(other);
    return *this;
  }
  ~eEntityIdentity() = default;

  // Clearing and copying run twice per hit of every shot (the damage
  // cause): inline, they skip what is already as wanted.
  // Back to the empty identity.
  void Clear() {
    if (link_) link_.Reset();
    player_ = ePlayerId();
    actorId_ = 0;
    if (!kindKey_.IsEmpty()) kindKey_ = eTag::Empty();
    isHuman_ = 0;
    name_.clear();
  }
  // Filled from the actor (null: Clear).
  void Set(eEntity* entity);
  // Whoever the entity acts for: the thrower its physics body records, else
  // the entity itself when it is an actor, else nobody.
  void SetFromSource(eEntity* entity);
  void Assign(const eEntityIdentity& other) {
    if (&other == this) return;
    if (!link_.SameTarget(other.link_)) link_.Follow(other.link_);
    player_ = other.player_;
    actorId_ = other.actorId_;
    kindKey_ = other.kindKey_;
    isHuman_ = other.isHuman_;
    if (!name_.empty() || !other.name_.empty()) AssignName(other.name_);
  }

  void Load(eSDLReader& reader);
  void Save(eSDLWriter& writer) const;

  // The identified entity while it lives, else null.
  eEntity* GetEntity() const;
  ePlayerId GetPlayer() const { return player_; }
  uint16_t GetActorId() const { return actorId_; }
  const eTag& GetKindKey() const { return kindKey_; }
  bool IsHuman() const { return isHuman_ != 0; }
  const std::string& GetName() const { return name_; }

 private:
  void AssignName(const std::string& name);

  SoftLink<eEntity> link_;
  ePlayerId player_;
  uint16_t actorId_ = 0;
  eTag kindKey_;
  uint8_t isHuman_ = 0;
  std::string name_;
};

// Kinds of damage (the statistics count kills by them).
enum eDamageKind : int32_t {
  kDamageNone = 0,
  kDamageShot = 1,
  kDamageBlast = 2,
  kDamageMelee = 3,
  kDamageCrush = 4,
  kDamageBurn = 5,
};

class eDamageCause {
 public:
  void Clear() {
    who.Clear();
    firstItem = nullptr;
    secondItem = nullptr;
    kind = kDamageNone;
  }
  void Assign(const eDamageCause& other);
  // The cause of the damage the entity suffers now: the damage in progress
  // when it names a kind, else the fire that burns the entity, and a
  // human's own stored cause over both.
  void Resolve(eEntity* entity);

  void Load(eSDLReader& reader);
  void Save(eSDLWriter& writer) const;

  eEntityIdentity who;
  const eStuff* firstItem = nullptr;
  const eStuff* secondItem = nullptr;
  int32_t kind = kDamageNone;
};

// The damage in progress (empty between acts of damage).
eDamageCause& CurrentDamageCause();

}  // namespace Scene
