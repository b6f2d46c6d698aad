// The shared fake world of the actor tests: the groups the actors call
// above them bound to doubles, and what the scene answers set up for each
// test.
//
// - A scripted chassis (its position, motion word, movement mode, manual
//   and marker states, whether it can take a driver and needs quants).
// - A sensor with editable memory lists (four stages), its think answer, an
//   external target and the occluder test.
// - A cover that holds a spot or not (for target selection: its status,
//   whether it shields, the spots a search finds).
// - The path network kinds "foot" (0) and "wheels" (1).
// - Game control with an active unit, a selection list, an open exchange,
//   the replay flag and the marker settings.
// - The scene's players (count, current player, diplomacy) and the game
//   time, put back afterwards.
// - A journal of every call and actor step, in order; Journal() gives the
//   entries that begin with one of the given prefixes.
//
// Later texts grow it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "io/resource.h"
#include "scene/players.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace ActorTests {

class eScriptedChassis : public eResource {
 public:
  Vec3 position;
  uint32_t motion = 0;
  std::string mode = "walk";
  bool manual = false;
  bool hidesMarker = false;
  bool takesDriver = true;
  bool needsQuants = false;
  bool terrainEffects = false;
  // Target selection: the chassis kind's tag.
  eTag kind;
  // Runs inside the chassis' movement (a part that deactivates the actor).
  std::function<void()> onMove;
};

class eFakeSensor : public eResource {
 public:
  bool think = false;
  std::array<std::vector<Actor::Sensor::eEntry>, 4> memory;
  bool externalTarget = false;
  bool hiddenByOccluder = false;
  // Target selection: the external subject (null: none).
  Actor::Sensor::eEntry* external = nullptr;
  std::function<void()> onUpdate;
};

class eFakeCover : public eResource {
 public:
  bool spot = false;
  // Target and ammunition selection: the status, whether it shields the
  // owner, the spot positions a search finds, and the searches made.
  int32_t status = 0;
  bool shields = false;
  std::vector<Vec3> spots;
  int32_t searches = 0;
};

class eFakeWorld {
 public:
  eFakeWorld();
  ~eFakeWorld();
  eFakeWorld(const eFakeWorld&) = delete;
  eFakeWorld& operator=(const eFakeWorld&) = delete;

  // A new actor in the world (no prototype), with a brain when asked.
  tRef<eActor> NewActor(bool brain = true);
  tRef<eScriptedChassis> GiveChassis(eActor& actor);
  tRef<eFakeSensor> GiveSensor(eActor& actor);
  tRef<eFakeCover> GiveCover(eActor& actor);

  // The journal's entries that begin with one of the prefixes, in order.
  std::vector<std::string> Journal(std::initializer_list<const char*> prefixes) const;
  void ClearJournal() { journal_.clear(); }

  // Game time, ms.
  void SetTime(int32_t ms) { Core::GetQuantControl().SetTime(ms); }
  void Advance(int32_t ms) { SetTime(Core::GetQuantControl().GetTime() + ms); }
  void SetCurrentPlayer(uint8_t player);
  void SetRelation(uint8_t a, uint8_t b, int32_t relation);

  // Game control.
  bool gameControl = false;
  eActor* activeUnit = nullptr;
  std::vector<eActor*> selection;
  eActor* inExchange = nullptr;
  bool replaying = false;

 private:
  std::vector<std::string> journal_;
  CoreTests::eRandomState random_;
  CoreTests::eQuantControlState quant_;
  Scene::ePlayersState savedPlayers_;
};

}  // namespace ActorTests
