// The danger scanners: small objects owned by a root brain state that, in
// each brain pass, look for one kind of immediate danger to their unit
// (Scan) and, when the root decides to react, make the order that gets the
// unit out of it (MakeOrder, owned by the caller; null for none).
//
// - eCrushScannerVehicle: vehicles whose planned track runs over the unit
//   (a hostile one also within a 1.5 m margin). Its escape is a short move
//   to the cheapest free spot outside every track's capsule, or a random
//   step when there is none. The crush scanner's file also makes the danger
//   zone ahead of a moving vehicle (MakeDangerZone, GetHalfWidth).
// - eInObstacleScanner: a resting unit standing where it cannot stand; its
//   order is the pather's escape move, with the number of tries so far.
// - eBurnScanner: fire spheres touching the unit's box; its escape is a move
//   to the cheapest spot outside every burning circle (none: no order).
// - eGrenadeScanner: a live grenade lying or rolling slowly, or an
//   explosive, that the unit knows of inside the danger zone; its order is
//   the avoid-grenade order.
// - eRetreatOutOfWorldBoundScanner: an AI soldier retreating outside its
//   player's play area for more than a second is taken off the map.
//
// Quant step (brain passes).
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/bounding_area.h"
#include "order/order.h"
#include "platform/counted_ref.h"

class eActor;
class eEntity;
class eGameEntity;

namespace Actor {

class eBrain;

class eScanner {
 public:
  virtual ~eScanner() = default;

  virtual tRef<Order::eOrder> MakeOrder() { return {}; }
  virtual void Scan() {}
  virtual void SetOwner(eBrain* owner) { owner_ = owner; }

  eBrain* GetOwner() const { return owner_; }
  bool IsFound() const { return found_; }

 protected:
  // The owner's actor, or null.
  eActor* Actor() const;

  eBrain* owner_ = nullptr;
  bool found_ = false;
};

class eCrushScanner : public eScanner {
 public:
  // The margin round a hostile vehicle's track, and the clearance of the
  // escape capsules (world units).
  static constexpr float kHostileMargin = 30.0f;
  static constexpr float kClearance = 50.0f;
  // How far the escape goes at most, and the search's reach.
  static constexpr float kEscapeStep = 30.0f;
  static constexpr float kSearchReach = 200.0f;
  // The pather's impassable cost.
  static constexpr float kImpassable = 100000.0f;

  // The capsule ahead of the moving vehicle that the other entity must keep
  // out of; its length.
  static float MakeDangerZone(eBoundingCapsule2& out, const eGameEntity& other, const eGameEntity& vehicle,
                              float minimumLength, float time, bool addWidth);
  // The vehicle's half size across its motion.
  static float GetHalfWidth(const eGameEntity& vehicle);

  const std::vector<eGameEntity*>& GetVehicles() const { return vehicles_; }

 protected:
  // The dangerous vehicles of the last scan.
  std::vector<eGameEntity*> vehicles_;
};

class eCrushScannerVehicle : public eCrushScanner {
 public:
  tRef<Order::eOrder> MakeOrder() override;
  void Scan() override;
  // Whether the entity can run the unit over: a vehicle.
  virtual bool IsCrusher(const eGameEntity& entity) const;
};

class eInObstacleScanner : public eScanner {
 public:
  tRef<Order::eOrder> MakeOrder() override;
  void Scan() override;

  int32_t GetAttempts() const { return attempts_; }

 private:
  int32_t attempts_ = 0;
};

class eBurnScanner : public eScanner {
 public:
  // The fire spheres' storage category bit, how far round the unit's box
  // they are looked for, the margin round each, and the escape search's
  // step and rings.
  static constexpr uint32_t kFireCategory = 1u << 8;
  static constexpr float kReach = 160.0f;
  static constexpr float kMargin = 20.0f;
  static constexpr float kStep = 12.0f;
  static constexpr int kRings = 8;

  tRef<Order::eOrder> MakeOrder() override;
  void Scan() override;

  const std::vector<eBoundingCircle2>& GetCircles() const { return circles_; }

 private:
  std::vector<eBoundingCircle2> circles_;
};

class eGrenadeScanner : public eScanner {
 public:
  // The speed below which a grenade counts (3 m/s in world units per ms).
  static constexpr float kMaxGrenadeSpeed = 0.06f;

  tRef<Order::eOrder> MakeOrder() override;
  void Scan() override;
  // Reads the three distances from the owner's constants.
  void SetOwner(eBrain* owner) override;

  // An item whose item type carries the tag "grenade".
  static bool IsGrenade(const eGameEntity& entity);

  float GetDangerZone() const { return dangerZone_; }
  float GetDetectBoom() const { return detectBoom_; }
  float GetDetectGrenade() const { return detectGrenade_; }
  eGameEntity* GetFound() const { return object_; }

 private:
  float dangerZone_ = 140.0f;
  float detectBoom_ = 80.0f;
  float detectGrenade_ = 20.0f;
  eGameEntity* object_ = nullptr;
};

class eRetreatOutOfWorldBoundScanner : public eScanner {
 public:
  // How long a retreating soldier may stay outside, game ms.
  static constexpr int32_t kOutsideMs = 1000;

  // Removes the actor from the scene; no order.
  tRef<Order::eOrder> MakeOrder() override;
  void Scan() override;
  void SetOwner(eBrain* owner) override;

  int32_t GetInsideSince() const { return insideSince_; }

 private:
  int32_t insideSince_ = 0;
};

}  // namespace Actor
