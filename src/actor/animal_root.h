// The animals: actors with a plain brain whose root state is "animal" and
// whose state machine's handler is "animal" (two registries: the name never
// meets itself).
//
// The root state keeps an animal out of obstacles and out of the way of
// vehicles (and of people, unless the animal carries the tag "big"), makes
// it panic and run while something threatening is sensed and for 5 s after
// the last brain pass that sensed it, and otherwise follows its waypoints,
// idles or grazes: a random point within 15 m in move mode "free", within
// the hold zone in "zone", none in "hold". Each random point takes two
// draws of the game generator (angle, then distance) after the radius's.
//
// The handler turns the machine's states into animations: "stand" holds the
// first pose of "walk", "walk" loops "walk" (or "run" at movement mode 2),
// "dying" plays "death" once and holds the machine with the lock "death"
// until it ends; "idle" raises the interaction event "idle" with "enter" or
// "exit".
//
// Quant step (brain passes, state-machine walks).
#pragma once

#include <cstdint>
#include <vector>

#include "actor/brain_state.h"
#include "actor/danger_scanners.h"
#include "actor/fsm_handler.h"
#include "core/tag.h"
#include "math/vec2.h"

class eGameEntity;

namespace Actor {

// The crush scanner that also fears people.
class eCrushScannerVehicleHuman : public eCrushScannerVehicle {
 public:
  // A vehicle, or an entity tagged "human" while the animal fears people.
  bool IsCrusher(const eGameEntity& entity) const override;

  bool FearsHumans() const { return fearHumans_; }
  void SetFearsHumans(bool on) { fearHumans_ = on; }

 private:
  bool fearHumans_ = false;
};

class eAS_Root : public eBrainState {
 public:
  // The game-ms span a panic outlasts the last sighting.
  static constexpr int32_t kPanicMs = 5000;
  // The notify kind behind a waypoint order.
  static constexpr int32_t kWaypointDone = 11;

  void HandleEvent(const eBrainEvent& event) override;
  void Tick() override;
  void Think() override;

  bool IsPanicking() const { return panic_ != 0; }
  int32_t GetPanicUntil() const { return panicUntil_; }
  const eCrushScannerVehicleHuman& GetCrushScanner() const { return crush_; }
  const eInObstacleScanner& GetObstacleScanner() const { return obstacle_; }

  // A point in the circle: angle 2 pi r, distance (1 - r'^2) x radius, r
  // and r' drawn from the current generator in that order.
  static Vec2 RandomPointInCircle(const Vec2& centre, float radius);

 private:
  // The state order := the order (wrapped in a complex order when it is a
  // single one); nothing for none.
  void InstallOrder(tRef<Order::eOrder> order);
  void MoveTo(const Vec2& point);
  void SetChassisMode(int32_t mode) const;
  // The interaction event "avoid" for the animal.
  void RaiseAvoid() const;

  eCrushScannerVehicleHuman crush_;
  eInObstacleScanner obstacle_;
  int32_t panic_ = 0;
  int32_t panicUntil_ = 0;
};

class eAnimalFsmHandler : public Fsm::eHandler {
 public:
  void Attach() override;
  // An animation's end report (event 5 with code 3) removes the lock of
  // that name.
  void HandleEvent(const eEntityEvent& event) override;
  bool HandleState(int32_t part, const eTag& name, bool entering) override;

  // The end-report code of the animations it plays once.
  static constexpr int32_t kEndReport = 3;

  const std::vector<eTag>& GetStarted() const { return started_; }

 private:
  // Stops every started animation and empties the list.
  void StopStarted();

  std::vector<eTag> started_;
  // The owner the started list belongs to.
  eActor* listOwner_ = nullptr;
};

}  // namespace Actor
