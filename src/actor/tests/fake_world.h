// The shared fake world of the actor tests: the groups the actors call
// above them bound to doubles, and what the scene answers set up for each
// test.
//
// - A scripted chassis (its position, motion word, movement mode, manual
//   and marker states, whether it can take a driver and needs quants).
// - A sensor with editable memory lists (four stages), its think answer, an
//   external target and the occluder test.
// - A cover that holds a spot or not (and the spot it was given; for
//   target selection its status, whether it shields, the spots a search
//   finds).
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
// - For the movement orders: the chassis' movement state, option byte,
//   kind, usability, movement types and look-ahead, scripted answers per
//   quant to the move and rotate commands (or a walk along the order's
//   route at a speed), its pather unit (radius, profile, the two profile
//   radii) and occupancy; a pather over a 64 x 64 grid of 16-unit cells
//   (the world from (0, 0) to (1024, 1024)) with one obstacle block,
//   cells 28 to 35 in x and y (world 448 to 576), searched with costs that
//   are the lengths walked.
// - Animals: a cow and a big horse with the animals' root state.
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
  // Target selection: the chassis kind's tag.
  eTag kindTag;
  // Runs inside the chassis' movement (a part that deactivates the actor).
  std::function<void()> onMove;

  // --- The movement orders ------------------------------------------------------------------
  int32_t movementState = 0;
  uint8_t options = 0;
  int32_t kind = 0;
  bool usable = true;
  bool drives = true;
  // Movement types: a set type becomes the requested one when accepted
  // (else the request stays), and the current one follows the request
  // after `typeDelay` reads of it.
  bool acceptsTypes = true;
  int32_t typeDelay = 0;
  int32_t requestedType = 0;
  int32_t currentType = 0;
  int32_t movementMode = 1;
  float lookAhead = 100.0f;
  // The answer to the n-th move (rotate) command is answers[n], the last
  // repeating; without a table, a move answers by its walk (2 while
  // walking, 6 at the end; 3 to a hold or a stop-and-wait, 6 to a stop) and
  // a rotation 6.
  std::vector<int32_t> moveAnswers;
  std::vector<int32_t> rotateAnswers;
  // Every command received, in order.
  std::vector<int32_t> moveCommands;
  std::vector<int32_t> rotateCommands;
  // Units walked per quant along the order's route and side offset while
  // following (0: the chassis stands; the moving bit stays as set).
  float speed = 0.0f;
  bool buildsPath = true;
  bool driversReserved = false;
  int32_t trackInserts = 0;
  bool obstacle = false;
  // The pather unit made from the actor.
  float unitRadius = 8.0f;
  uint32_t profile = Actor::ePatherUnit::ProfileInfantry;
  float profileRadii[2] = {8.0f, 8.0f};
  // The occupancy check's answer (and the refresh's), and the look-ahead's.
  int32_t occupancy = 0;
  int32_t pathAhead = 0;
  // Set by eFakeWorld::Place: the chassis places its owner (its position
  // is the entity's), and its walk moves the entity.
  eActor* placed = nullptr;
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
  // The same with the human kind flag (4), which the crowd handling of
  // moves looks for.
  tRef<eActor> NewHuman(bool brain = true);
  tRef<eScriptedChassis> GiveChassis(eActor& actor);
  tRef<eFakeSensor> GiveSensor(eActor& actor);
  tRef<eFakeCover> GiveCover(eActor& actor);

  // Puts the actor (with a scripted chassis) into the world's area storage
  // at the point, its body a sphere of its
  // unit radius; from then on its chassis places it, and the chassis' walk
  // and eEntity::MoveTo move it there. The storage spans the grid and is
  // emptied when the world goes (the placed actors must go first).
  void Place(eActor& actor, const Vec3& at);

  // The journal's entries that begin with one of the prefixes, in order.
  std::vector<std::string> Journal(std::initializer_list<const char*> prefixes) const;
  void ClearJournal() { journal_.clear(); }

  // Game time, ms.
  void SetTime(int32_t ms) { Core::GetQuantControl().SetTime(ms); }
  void Advance(int32_t ms) { SetTime(Core::GetQuantControl().GetTime() + ms); }
  void SetCurrentPlayer(uint8_t player);
  void SetRelation(uint8_t a, uint8_t b, int32_t relation);

  // --- The pather's grid --------------------------------------------------------------------
  static constexpr int kGrid = 64;
  static constexpr float kCell = 16.0f;
  bool IsCellBlocked(int x, int y) const;
  void SetCellBlocked(int x, int y, bool on) { blocked_[static_cast<size_t>(y * kGrid + x)] = on ? 1 : 0; }
  // Outside the grid counts as blocked.
  bool IsPointBlocked(const Vec2& point) const;
  // The centre of the cell a point lies in.
  static Vec2 CellCentre(const Vec2& point);
  // Searches and escape routes asked for so far.
  int32_t pathSearches = 0;
  int32_t escapeSearches = 0;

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
  // Three spots of type 1 at (100, 100), (300, 100) and (100, 300).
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
  eFakeSpot* SpotAt(const Vec2& position);
  // How many spots are reserved.
  size_t Reservations() const;

  // --- The animals -----------------------------------------------------------------------
  // An animal with the "animal" root state, a scripted chassis at the point
  // and a sensor: a cow (small, so it fears people as well as vehicles) or
  // a horse (tagged "big": only vehicles). The caller keeps the parts.
  struct eAnimal {
    tRef<eActor> actor;
    tRef<eScriptedChassis> chassis;
    tRef<eFakeSensor> sensor;
  };
  eAnimal NewCow(const Vec3& at);
  eAnimal NewHorse(const Vec3& at);

 private:
  void BindCoverBase();

  std::vector<std::string> journal_;
  std::vector<uint8_t> blocked_;
  bool storage_ = false;
  CoreTests::eRandomState random_;
  CoreTests::eQuantControlState quant_;
  Scene::ePlayersState savedPlayers_;
};

}  // namespace ActorTests
