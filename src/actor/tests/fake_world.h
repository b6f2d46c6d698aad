// The shared fake world of the actor tests: the groups the actors call
// above them bound to doubles, and what the scene answers set up for each
// test.
//
// - A scripted chassis (its position, motion word, movement mode, manual
//   and marker states, whether it can take a driver and needs quants).
// - A sensor with editable memory lists (four stages), its think answer, an
//   external target and the occluder test.
// - A cover that holds a spot or not (and the spot it was given).
// - A cover base with three spots and their reservations.
// - The path network kinds "foot" (0) and "wheels" (1).
// - Game control with an active unit, a selection list, an open exchange
//   (one per player, opened by the orders), the interface actions reset,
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
#include "actor/cover_spot.h"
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
  // Runs inside the chassis' movement (a part that deactivates the actor).
  std::function<void()> onMove;
};

class eFakeSensor : public eResource {
 public:
  bool think = false;
  std::array<std::vector<Actor::eMemoryRecord>, 4> memory;
  bool externalTarget = false;
  bool hiddenByOccluder = false;
  std::function<void()> onUpdate;
};

class eFakeCover : public eResource {
 public:
  bool spot = false;
  Cover::eSpot taken;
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

  // --- The cover base and the exchange (the cover and examine orders) -----------------
  // A spot of the base with the actor that reserved it.
  struct eFakeSpot {
    Cover::eSpot spot;
    eActor* reservedBy = nullptr;
  };
  // Three spots of type 1 at (100, 0), (0, 100) and (-100, -100).
  std::vector<eFakeSpot> spots;
  // The exchange the orders open: its player and parties.
  struct eExchange {
    bool open = false;
    uint8_t player = eActor::kNoPlayer;
    eActor* actor = nullptr;
    eEntity* target = nullptr;
    bool useHeldItem = false;
  };
  eExchange exchange;
  // The interface actions game control was told to drop.
  std::vector<std::string> actionsReset;
  // The spot at the position (within 0.01), or null.
  eFakeSpot* SpotAt(const Vec3& position);
  // How many spots are reserved.
  size_t Reservations() const;

 private:
  void BindCoverBase();

  std::vector<std::string> journal_;
  CoreTests::eRandomState random_;
  CoreTests::eQuantControlState quant_;
  Scene::ePlayersState savedPlayers_;
};

}  // namespace ActorTests
