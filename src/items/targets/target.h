// What a weapon, an aimer, an order or a squad aims at: nothing, an actor
// (optionally one named hit volume of it) or a fixed point of the world.
// A target that names an actor hears that actor's delivery sender (mask 1),
// so it learns when the actor dies, changes side or leaves the scene, and
// then keeps the actor's last position as its point. An eTarget drops the
// actor on every such notification; an eOperationTarget, kept by orders,
// only when the actor leaves the scene.
//
// Text form, inside the owner's block after its keyword: nothing for none,
// `1 <actor id> "<volume>"` for an actor, `2 x y z` for a point. The binary
// form (kind, then the actor id or the point) feeds the sync checksum.
//
// A target never holds kind 1 without an actor: an actor lost while
// loading makes it none.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "items/delivery.h"
#include "math/vec3.h"

class eActor;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Entity {
class eVolume;
}

namespace IO {
class eStream;
}

class eTarget : public Entity::Delivery::eReceiver {
 public:
  enum eKind : int32_t { kNone = 0, kEntity = 1, kPoint = 2 };

  eTarget() { Init(); }
  eTarget(const eTarget& other) : eReceiver() {
    Init();
    Assign(other);
  }
  eTarget& operator=(const eTarget& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~eTarget() override;

  // None, without unlinking anything.
  void Init();
  // Drops the actor, then none.
  void Clear();
  void SetPoint(const Vec3& point);
  // A null actor clears; otherwise links it, keeps the volume name and its
  // current position.
  void SetEntity(eActor* actor, const eTag& volume);
  void SetEntityVolume(eActor* actor, const Entity::eVolume* volume);
  // Drops the volume name and the old actor (keeping its position), then
  // hears the new one (or none).
  void Link(eActor* actor);
  // Takes the other's target; a volume name the actor lacks is dropped. The
  // other's point is copied in every case.
  void Assign(const eTarget& other);

  // The actor's position for kind 1, else the point.
  const Vec3& GetPosition() const;
  // The actor's hit volume of the name, or null.
  Entity::eVolume* GetVolume() const;
  // Kind 1: the named volume's centre (its matrix brought up to date), or
  // the actor's position; otherwise the point.
  const Vec3& GetAimPoint() const { return kind_ != kEntity ? point_ : EntityAimPoint(); }
  // None: true; a point: false; an actor that cannot be operated, or whose
  // targeted volume's component is broken: true.
  bool IsDestroyed() const;

  void OnSenderLost(const Entity::Delivery::eNotification& notification) override;

  void Save(eSDLWriter& writer) const;
  // Nothing when no number follows; the point of an actor target is not
  // read.
  void Load(eSDLReader& reader);
  // Little-endian: the kind in 4 bytes, then the actor id in 2 (kind 1) or
  // the point in 12.
  void SaveBinary(IO::eStream& stream) const;

  int32_t GetKind() const { return kind_; }
  eActor* GetActor() const { return actor_; }
  const Vec3& GetPoint() const { return point_; }
  const eTag& GetVolumeName() const { return volume_; }

 private:
  // GetAimPoint of kind 1.
  const Vec3& EntityAimPoint() const;

  int32_t kind_ = kNone;
  Vec3 point_;
  eActor* actor_ = nullptr;
  eGameEntity* heard_ = nullptr;  // the entity whose sender we hear
  eTag volume_;
};

class eOperationTarget : public eTarget {
 public:
  using eTarget::eTarget;
  using eTarget::operator=;

  // Only leaving the scene (bit 2) drops the actor.
  void OnSenderLost(const Entity::Delivery::eNotification& notification) override;
};
