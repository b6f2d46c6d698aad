// The cannon extender ("cannon"): a field gun worked by a crew, in one of
// three states. In "fire" the gun is deployed, the crew sits at the attack
// places (the gunners) and the gun's deployed obstacle counts; in "move" the
// crew pushes the gun on its wheels from the move places (the drivers); in
// "trailing" the gun is towed behind a vehicle and the crew rides in the
// trailing seats. Switching moves the crew between the place lists (place i
// of one list to place i of the other), plays the switch animation, swaps
// the obstacle volumes and, when the gun is limbered, folds the carriage's
// traverse into the entity, so that the barrel keeps its world direction.
// While deployed it drives the crew's animations: aiming while the gun's
// aim bones move, firing on the gun's fire events, reloading when the
// ammunition changes; while pushed, the drivers' push animations follow
// the gun's speed and turn.
//
//   {Extender "cannon" {state "move"} {rotate_bone "basis"}
//     {animation {switch "close"} {move "push_l" "push_r"} {fire "fire_g" ""}
//                {aim "aim_g"} {reload "load_g" "load_c"}}
//     {move {workers "driver1" "driver2"} {obstacle "wheels"}}
//     {attack {workers "gunner" "commander"} {obstacle "spades"}}
//     {trailing {workers "seat1" "seat2"}}}
//
// It lives with the actors rather than with the other extender kinds: its
// work is the crew's, whose brains, orders and animation orders are the
// actors', and it reads the owner's chassis.
//
// Quant step only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "dda/enumeration.h"
#include "dda/string_keys.h"
#include "entity/extenders/extender.h"

class eActor;
class eBone;
class eGameEntity;

namespace Interaction {
class eEntityHandler;
}

namespace Entity {

class eCannonExtender : public eExtender {
 public:
  enum class eState : int32_t { Fire = 0, Move = 1, Trailing = 2 };

  // One crew list: the owner's place names and the current index.
  struct ePlaceList {
    std::vector<eStringKey> names;
    int16_t current = -1;
  };

  // Hears the refresh, the skeleton, the crew, link, ammunition and
  // simulation events; saved, listed and written through its properties.
  eCannonExtender();
  ~eCannonExtender() override;

  // The entity's extender named "cannon", or null.
  static eCannonExtender* Of(const eGameEntity* entity);
  static const eTag& KindName();

  // --- The extender -------------------------------------------------------------
  const char* GetServerName() const override { return "cannon"; }
  void DDA_Handle() override;
  void HandleEvent(const eExtenderEvent& event) override;
  // The gun's fire events and the aim bones' begin and end events.
  void OnInteraction(int32_t handler, const Interaction::eInfo& info) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The state ----------------------------------------------------------------
  eState GetState() const { return state_; }
  // A state outside fire, move and trailing is warned about ("Invalid
  // cannon state %1%") and changes nothing. Before the owner is spawned
  // only the state is stored; afterwards the places, obstacles and
  // quantability of the state are applied and the crew moves.
  virtual void SetState(eState state);
  // The switch animation runs on the owner's animation player.
  bool IsSwitching() const;
  // The gun may be pushed: not disabled, not towed, and move workers given.
  bool CanMove() const;
  // The carriage bone that the traverse turns ("basis"), or null.
  eBone* GetRotateBone() const;
  // Fire or reload: the crew animations queued whose end markers have not
  // been reached yet.
  int32_t GetRunningAnimations() const { return *running_; }
  int32_t GetAimers() const { return aimers_; }
  float GetSpeed() const { return speed_; }
  float GetTurn() const { return turn_; }

  const ePlaceList& GetAttackWorkers() const { return attackWorkers_; }
  const ePlaceList& GetMoveWorkers() const { return moveWorkers_; }
  const ePlaceList& GetTrailingWorkers() const { return trailingWorkers_; }
  uint8_t GetGunHandler() const { return gunVolume_; }
  uint8_t GetMachineGunHandler() const { return mgunVolume_; }

  // The speed of a driver's push animation: |velocity| (units per ms) x 50
  // (metres per second) x the direction of travel (+1 forwards, -1
  // backwards) + turn x the driver's side (+1 right, -1 left of the gun's
  // axis), within -2 and 2.
  static float PushAnimationSpeed(float speed, float direction, float turn, float side);

  static constexpr uint8_t kNoHandler = 255;

 private:
  // The state's places, obstacles and quantability.
  void ApplyPlaces();
  void ApplyObstacles();
  // Occupant of place i of the first list to place i of the second, as far
  // as both lists reach; lists of unequal length are warned about.
  void MoveCrew(const ePlaceList& from, const ePlaceList& to);
  // The carriage's traverse folded into the owner's transform.
  void FoldRotation();
  void OnRefresh();
  void OnQuant();
  void OnLinkChanged();
  // Speed and turn read from the owner's chassis; whether either changed.
  bool ReadMotion();
  void RefreshPushAnimations();
  void StopPushAnimations();
  // The places' occupants play the named animations, each followed by an
  // end marker.
  void PlayCrewAnimations(const ePlaceList& places, const std::vector<eStringKey>& names, bool backwards);
  void StartAimAnimations();
  void StopAimAnimations();
  // The actor in the named place of the owner, or null.
  eActor* Occupant(const eStringKey& place) const;

  std::vector<eStringKey> moveAnimations_;
  std::vector<eStringKey> fireAnimations_;
  std::vector<eStringKey> aimAnimations_;
  std::vector<eStringKey> reloadAnimations_;
  eTag switchAnimation_{"close"};
  ePlaceList attackWorkers_;
  ePlaceList moveWorkers_;
  ePlaceList trailingWorkers_;
  std::string attackObstacle_;
  std::string moveObstacle_;
  eState state_ = eState::Fire;
  float speed_ = 0.0f;
  float turn_ = 0.0f;
  int32_t aimers_ = 0;
  int32_t lastQuant_ = 0;
  eBone* pivot_ = nullptr;
  eTag rotateBone_{"basis"};
  bool disable_ = false;
  int32_t pivotCheck_ = 0;
  // Shared with the end markers, which may outlive the extender.
  std::shared_ptr<int32_t> running_ = std::make_shared<int32_t>(0);
  uint16_t pivotRevision_ = 0;
  uint8_t gunVolume_ = kNoHandler;
  uint8_t mgunVolume_ = kNoHandler;
  // The owner's interaction state this extender is bound to.
  Interaction::eEntityHandler* bound_ = nullptr;
};

// The entity's cannon extender, or null.
inline eCannonExtender* GetCannonExtender(const eGameEntity* entity) { return eCannonExtender::Of(entity); }

}  // namespace Entity

template <>
struct DDA::eEnumTraits<Entity::eCannonExtender::eState> {
  static const DDA::eEnumeration& Get();
};
