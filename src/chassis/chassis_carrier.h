// The human carrier chassis ("human_carrier"): an object that soldiers
// carry or push by hand. It drives like a tracked vehicle (it pivots in
// place and drives on turn circles) while the soldiers in its carrier
// places walk along with it. It differs in three ways: the object lies
// level on the ground, or with exactly two carriers tilts along the line
// between them; its slope is measured from the terrain, not from its own
// tilt, and it never falls into slope physics; and after every change of
// its position the carriers are moved with it.
//
// The description names the carrier places and, pair by pair, the bones
// where they stand:
//
//   {Chassis "human_carrier" {CarrierPlace "left" "right"} {CarrierBone "hold_l" "hold_r"}}
//
// Quant thread and scene loading only.
#pragma once

#include <cstdint>
#include <vector>

#include "chassis/chassis_track.h"
#include "core/tag.h"

class eBone;
class eGameEntity;

namespace Actor {

class eChassisHumanCarrier : public eChassisTrack {
 public:
  // A carrier pair: the entity in a carrier place and the bone it goes with.
  struct eCarrier {
    eGameEntity* occupant = nullptr;
    eBone* bone = nullptr;
  };

  eChassisHumanCarrier();
  ~eChassisHumanCarrier() override;

  static eChassisHumanCarrier* From(eResource* resource);
  static const eChassisHumanCarrier* From(const eResource* resource);

  // --- Resource ---------------------------------------------------------------------------
  // `CarrierPlace` and `CarrierBone`; every other item is the vehicle's.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eChassis> CreateNew() const override;
  // The tracked chassis' copy and both lists.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Operations answered here -------------------------------------------------------------------
  int32_t GetKind() const override { return KindHumanCarrier; }
  // Level at the ground height, or tilted along the line of exactly two
  // carriers.
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  // The tracked chassis' tick, then the carriers moved when the object's
  // transform changed.
  void Tick() override;
  // Slope physics never starts for a carried object.
  bool CheckSlopePhysics() override { return false; }
  // The slope from the terrain under and ahead of the object.
  void UpdateSlope() override;

  // The pairs of present occupants and bones, in list order.
  std::vector<eCarrier> CollectCarriers() const;
  // Moves every carrier with the object (what Tick does on a change).
  void PlaceCarriers();

  const std::vector<eTag>& GetCarrierPlaces() const { return places_; }
  const std::vector<eTag>& GetCarrierBones() const { return bones_; }

 private:
  // The skeleton root's change counter when the carriers were last placed.
  uint32_t seenRevision_ = 0;
  std::vector<eTag> places_;
  std::vector<eTag> bones_;
};

}  // namespace Actor
