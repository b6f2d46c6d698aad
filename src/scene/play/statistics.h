// Statistics: everything that happens to units in battle is an event handed
// to one collector, which passes it along its chain of processors. One
// casualty processor per player counts the men and vehicles this player
// killed, lost or saw killed among its allies, by kind of damage; one morale
// processor changes the morale of the units near a kill or a wound. The
// counters are the collector's properties, saved with a saved game (the
// scene file's Statistics block), and restored by processor index.
//
// The processors are rebuilt (every counter back to 0) whenever the player
// count is set.
//
// Main thread (the quant step).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "dda/server.h"
#include "scene/play/entity_identity.h"
#include "scene/players.h"

class eActor;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eStuff;

namespace Scene::Stats {

enum eEventKind : int32_t {
  kEventShot = 1,
  kEventHit = 2,
  kEventKill = 3,
  kEventHealth = 4,
  kEventLeave = 5,
  kEventSceneSetUp = 9,
  kEventSceneDestroyed = 10,
};

// One event, made by the reporting code and passed by reference.
struct eEvent {
  // Everything empty and the time now.
  explicit eEvent(int32_t kind);
  // The damage kind, who and the items from the cause.
  eEvent(int32_t kind, eGameEntity* entity, const eDamageCause& cause);

  int32_t kind = 0;
  int32_t damageKind = kDamageNone;
  int32_t time = 0;
  eGameEntity* entity = nullptr;
  const eStuff* firstItem = nullptr;
  const eStuff* secondItem = nullptr;
  eEntityIdentity who;
  eTag partKey;
  float value = 0.0f;  // health events: the change over the maximum health
};

class eProcessor : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "stats_processor"; }
  // True lets later processors see the event.
  virtual bool Process(const eEvent& event);
  virtual std::string Describe() const { return {}; }
  // Whether Process may do anything with events of the kind; the collector
  // does not call a processor for kinds it does not hear (Process must then
  // be a pass-through). Asked once, when the processor is added.
  virtual bool Hears(int32_t kind) const {
    (void)kind;
    return true;
  }
};

class eCasualtyProcessor : public eProcessor {
 public:
  // Counter indices of each group.
  enum eCounter : int32_t {
    kEnemy = 0,  // enemy units this player killed
    kAlly,       // allied units this player killed
    kOwn,        // own units this player killed
    kLost,       // own units killed by anybody
    kShot,       // enemy units this player killed, by damage kind
    kBlast,
    kBurn,
    kMelee,
    kCrush,
    kCounterCount,
  };
  using eCounters = std::array<int32_t, kCounterCount>;

  explicit eCasualtyProcessor(ePlayerId player) : player_(player) {}

  void DDA_Handle() override;
  bool Process(const eEvent& event) override;
  bool Hears(int32_t kind) const override { return kind == kEventKill; }
  // "<player>$ ", the men's counts, " # " and the vehicles' when any.
  std::string Describe() const override;

  ePlayerId GetPlayer() const { return player_; }
  const eCounters& Men() const { return man_; }
  const eCounters& Vehicles() const { return vehicle_; }

 private:
  ePlayerId player_;
  eCounters man_{};
  eCounters vehicle_{};
};

class eMoraleProcessor : public eProcessor {
 public:
  bool Process(const eEvent& event) override;
  bool Hears(int32_t kind) const override { return kind == kEventKill || kind == kEventHealth; }
  // Shares the amount among the allies the actor's sensor keeps, weighted by
  // 1 − distance ÷ radius; allies at the radius or farther get nothing.
  static void SpreadMorale(eActor* actor, float radius, float amount);
};

class eCollector : public DDA::eServer {
 public:
  eCollector() = default;
  ~eCollector() override;
  eCollector(const eCollector&) = delete;
  eCollector& operator=(const eCollector&) = delete;

  const char* GetServerName() const override { return "statistics"; }
  // A group "processor_<index>" per processor.
  void DDA_Handle() override;

  // Along the chain until a processor says stop; processors that do not
  // hear the kind are passed over.
  void Process(const eEvent& event);
  // Whether any processor hears events of the kind.
  bool Hears(int32_t kind) const { return !processors_.empty() && InMask(anyHeard_, kind); }
  // An event of the entity and the cause (and the struck part, when given),
  // made and processed only when a processor hears its kind: hits are
  // reported on the hot path of every fight, inline up to that test.
  void Report(int32_t kind, eGameEntity* entity, const eDamageCause& cause, const eTag* partKey = nullptr) {
    if (Hears(kind)) {
      ReportHeard(kind, entity, cause, partKey);
    } else {
      // Nobody reads it: the journal still sees the event go by.
      Core::Journal("Scene::Stats::eCollector::Process");
    }
  }
  // One casualty processor per player of the count, then the morale one.
  void Rebuild(int32_t playerCount);
  void Clear();
  void AddProcessor(std::unique_ptr<eProcessor> processor);
  // The player's casualty processor; null for an id of no player.
  eCasualtyProcessor* GetCasualtyProcessor(int32_t player) const;
  const std::vector<std::unique_ptr<eProcessor>>& Processors() const { return processors_; }

  // The scene file's Statistics block.
  void Read(eSDLReader& reader);
  void Write(eSDLWriter& writer);

 private:
  // The kinds each processor hears, one bit per kind below 32 (kinds
  // from 32 up are heard by every processor), and all of them together.
  static uint32_t KindsHeard(const eProcessor& processor);
  static bool InMask(uint32_t mask, int32_t kind) {
    return kind < 0 || kind >= 32 || (mask & (1u << static_cast<uint32_t>(kind))) != 0;
  }
  // Report once a processor hears the kind.
  void ReportHeard(int32_t kind, eGameEntity* entity, const eDamageCause& cause, const eTag* partKey);

  std::vector<std::unique_ptr<eProcessor>> processors_;
  std::vector<uint32_t> heard_;
  uint32_t anyHeard_ = 0;
  std::array<eCasualtyProcessor*, kMaxPlayers> perPlayer_{};
};

}  // namespace Scene::Stats

namespace Scene {
// The one collector of the program (the scene manager's).
Stats::eCollector& GetStatisticsCollector();
}  // namespace Scene
