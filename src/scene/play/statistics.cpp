/*
 * Counts kills for each player and changes morale in answer to battle events. An event reaches the
 * collector through Report or Process, is matched against the mask of each processor and travels
 * down the chain until one returns false. The processors, their masks and the per-player pointers
 * are separate containers that AddProcessor, Rebuild and Clear keep in step. Counters are saved
 * under the processor's index, so the chain needs the same order when reading as when writing.
 */
#include "scene/play/statistics.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/game_time.h"
#include "core/service.h"
#include "core/unit_constants.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/object_id_type.h"
#include "dda/param_hints.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "scene/actor_services.h"
#include "scene/play/play_services.h"

namespace Scene::Stats {

namespace {

// The order has to follow eCounter. The names are also the property names in saved data, so
// renaming one changes the format.
const char* const kCounterNames[eCasualtyProcessor::kCounterCount] = {"enemy", "ally", "own",   "lost", "shot",
                                                                      "blast", "burn", "melee", "crush"};

// Radius and amounts of the morale rules.
constexpr float kMoraleRadius = 20.0f * Core::UnitsPerMetre;
// This and the killer's share are totals divided among the allies nearby, not amounts for each of
// them; the health amount is multiplied by the change in health.
constexpr float kKillMorale = -60.0f;
constexpr float kKillerMorale = 10.0f;
constexpr float kHealthMorale = 20.0f;

// The counter a kill of an enemy adds to for the damage kind, or -1.
int32_t CounterOfDamage(int32_t damageKind) {
  switch (damageKind) {
    case kDamageShot:
      return eCasualtyProcessor::kShot;
    case kDamageBlast:
      return eCasualtyProcessor::kBlast;
    case kDamageMelee:
      return eCasualtyProcessor::kMelee;
    case kDamageCrush:
      return eCasualtyProcessor::kCrush;
    case kDamageBurn:
      return eCasualtyProcessor::kBurn;
    // Other damage kinds still count as an enemy killed, but under no kind, so the kind counters
    // may add up to less than kEnemy.
    default:
      return -1;
  }
}

// Zero counters are left out, so a group with no kills gives an empty text, which Describe uses to
// drop the vehicle part. Two enemies shot give " enemy 2 shot 2".
std::string GroupText(const eCasualtyProcessor::eCounters& counters) {
  std::string text;
  for (size_t i = 0; i < counters.size(); ++i) {
    if (counters[i] != 0) text += " " + std::string(kCounterNames[i]) + " " + std::to_string(counters[i]);
  }
  return text;
}

void DeclareCounters(const char* group, eCasualtyProcessor::eCounters& counters) {
  if (!DDA::BeginGroup(group)) return;
  for (size_t i = 0; i < counters.size(); ++i) {
    DDA::eParamHints hints;
    hints.SetFlag(DDA::eParamHints::FlagWrite, counters[i] != 0);
    DDA::Parameter<int32_t>(kCounterNames[i], &counters[i], &hints);
  }
  DDA::EndGroup();
}

// The actor the morale rules work on: one with a brain and a sensor.
eActor* MoraleActor(eEntity* entity) {
  // Null covers a missing entity, one that is no actor, and an actor without brain and sensor, so
  // callers need a single test.
  eActor* actor = entity ? ActorCalls().fromEntity(entity) : nullptr;
  return actor && MoraleCalls().hasBrainAndSensor(actor) ? actor : nullptr;
}

// Registered for the console; nothing reads it.
Core::eConsoleVariable g_dbgStats("dbg_stats", 0);

}  // namespace

// --- eEvent ------------------------------------------------------------------------------

eEvent::eEvent(int32_t kind_) : kind(kind_), time(Core::GetTime()) {}

// The value stays 0 and the part key empty: ReportHeard fills in the key, and a health event needs
// its value set before Process, or the morale change is 0.
eEvent::eEvent(int32_t kind_, eGameEntity* entity_, const eDamageCause& cause)
    : kind(kind_),
      damageKind(cause.kind),
      time(Core::GetTime()),
      entity(entity_),
      firstItem(cause.firstItem),
      secondItem(cause.secondItem),
      who(cause.who) {}

// --- Processors --------------------------------------------------------------------------

bool eProcessor::Process(const eEvent& event) {
  (void)event;
  return true;
}

void eCasualtyProcessor::DDA_Handle() {
  DDA::eParamHints playerHints;
  playerHints.SetListFunction("gih_player", 0);
  playerHints.SetFlag(DDA::eParamHints::FlagWrite, player_.Get() != 255);
  DDA::Parameter<ePlayerId>("player", &player_, &playerHints);
  DeclareCounters("man", man_);
  DeclareCounters("vehicle", vehicle_);
}

bool eCasualtyProcessor::Process(const eEvent& event) {
  // Every path returns true, so the processors further down the chain still get the kill. If
  // player 1 shoots an enemy man of player 2, processor 1 adds to kEnemy and kShot and processor 2
  // adds to kLost.
  if (event.kind != kEventKill || !event.entity) return true;
  const eTags& tags = event.entity->GetTags();
  eCounters* counters = nullptr;
  // Tested before "human", so an entity with both tags counts as a vehicle; one with neither is
  // not counted.
  if (tags.Contains(eTag("vehicle"))) {
    counters = &vehicle_;
  } else if (tags.Contains(eTag("human"))) {
    counters = &man_;
  } else {
    return true;
  }
  const eActor* victim = ActorCalls().fromEntity(event.entity);
  // A victim that is no actor gets player 255, the value DDA_Handle leaves unwritten as its
  // default.
  const ePlayerId victimPlayer(victim ? ActorCalls().getPlayer(victim) : uint8_t{255});
  if (event.who.GetPlayer() == player_) {
    if (victimPlayer == player_) {
      ++(*counters)[kOwn];
    } else {
      const int32_t relation = GetPlayerRelation(player_, victimPlayer);
      if (relation == RelationEnemy) {
        ++(*counters)[kEnemy];
        const int32_t byDamage = CounterOfDamage(event.damageKind);
        if (byDamage >= 0) ++(*counters)[static_cast<size_t>(byDamage)];
      } else if (relation == RelationAlly) {
        ++(*counters)[kAlly];
      }
    }
  }
  // Outside the killer test, because a loss counts whoever caused it. A player who kills an own
  // unit therefore adds to both kOwn and kLost.
  if (victimPlayer == player_) ++(*counters)[kLost];
  return true;
}

std::string eCasualtyProcessor::Describe() const {
  std::string text = std::to_string(player_.Get()) + "$ " + GroupText(man_);
  const std::string vehicles = GroupText(vehicle_);
  if (!vehicles.empty()) text += " # " + vehicles;
  return text;
}

bool eMoraleProcessor::Process(const eEvent& event) {
  eActor* actor = MoraleActor(event.entity);
  // Without a suitable victim nothing happens at all, so the killer gains no morale from it
  // either.
  if (!actor) return true;
  eActor* other = MoraleActor(event.who.GetEntity());
  eMoraleCalls& morale = MoraleCalls();
  if (event.kind == kEventKill) {
    // The victim's allies share -60. An enemy killer gets 10 for himself, and a further 10 is
    // shared among his own allies.
    SpreadMorale(actor, kMoraleRadius, kKillMorale);
    if (other && GetEntityRelation(actor, other, false) == RelationEnemy) {
      morale.changeMorale(other, kKillerMorale);
      SpreadMorale(other, kMoraleRadius, kKillerMorale);
    }
  } else if (event.kind == kEventHealth) {
    const float v = event.value;
    // A wound of a quarter of the maximum health has v = -0.25: the victim changes by -5 and an
    // enemy who caused it by +5. Healing has a positive v and touches only the healed actor.
    morale.changeMorale(actor, kHealthMorale * v);
    if (v < 0.0f) {
      morale.limitMoraleByHealth(actor);
      if (other && GetEntityRelation(actor, other, false) == RelationEnemy) {
        morale.changeMorale(other, -kHealthMorale * v);
      }
    }
  }
  return true;
}

void eMoraleProcessor::SpreadMorale(eActor* actor, float radius, float amount) {
  const eEntity* centre = ActorCalls().toEntity(actor);
  if (!centre || radius <= 0.0f) return;
  struct eShare {
    eActor* unit;
    float weight;
  };
  // The shares are collected first because each part depends on the sum of all weights. With
  // allies at 0, 10 and 20 metres and a radius of 20, the weights are 1, 0.5 and 0, so -60 is
  // split into -40, -20 and 0.
  std::vector<eShare> shares;
  float sum = 0.0f;
  for (eActor* unit : MoraleCalls().getAllies(actor)) {
    const eEntity* entity = unit ? ActorCalls().toEntity(unit) : nullptr;
    if (!entity) continue;
    Vec3 offset;
    entity->GetPosition().Minus(offset, centre->GetPosition());
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    const float weight = 1.0f - std::min(std::max(distance / radius, 0.0f), 1.0f);
    shares.push_back({unit, weight});
    sum += weight;
  }
  // Avoids dividing by zero when there are no allies or all are at the radius or beyond. Written
  // as a negation so that a sum that is not a number also ends here.
  if (!(sum > 0.0f)) return;
  for (const eShare& share : shares) MoraleCalls().changeMorale(share.unit, share.weight * amount / sum);
}

// --- eCollector --------------------------------------------------------------------------

eCollector::~eCollector() { Clear(); }

void eCollector::DDA_Handle() {
  for (size_t i = 0; i < processors_.size(); ++i) {
    const std::string name = "processor_" + std::to_string(i);
    if (DDA::BeginGroup(name.c_str())) {
      processors_[i]->DDA_Handle();
      DDA::EndGroup();
    }
  }
}

void eCollector::Process(const eEvent& event) {
  Core::Journal("Scene::Stats::eCollector::Process");
  for (size_t i = 0; i < processors_.size(); ++i) {
    if (!InMask(heard_[i], event.kind)) continue;
    // A false result ends the chain for this event, so the order in which processors were added
    // matters.
    if (!processors_[i]->Process(event)) break;
  }
}

void eCollector::ReportHeard(int32_t kind, eGameEntity* entity, const eDamageCause& cause, const eTag* partKey) {
  eEvent event(kind, entity, cause);
  if (partKey) event.partKey = *partKey;
  Process(event);
}

uint32_t eCollector::KindsHeard(const eProcessor& processor) {
  // A casualty processor hears kind 3 and gets mask 8; the morale processor hears 3 and 4 and gets
  // 24. Since the mask is taken once, a processor whose Hears changes later has to be added again.
  uint32_t mask = 0;
  for (int32_t kind = 0; kind < 32; ++kind) {
    if (processor.Hears(kind)) mask |= 1u << static_cast<uint32_t>(kind);
  }
  return mask;
}

void eCollector::Rebuild(int32_t playerCount) {
  Core::Journal("Scene::Stats::eCollector::Rebuild");
  // Destroys the old processors with their counters, so pointers obtained earlier from
  // GetCasualtyProcessor are no longer valid.
  Clear();
  // Keeps the index within perPlayer_; a count of 0 or less leaves the morale processor alone in
  // the chain.
  const int32_t count = std::clamp(playerCount, 0, kMaxPlayers);
  for (int32_t player = 0; player < count; ++player) {
    auto processor = std::make_unique<eCasualtyProcessor>(ePlayerId(static_cast<unsigned char>(player)));
    // Taken before the move empties the unique_ptr. The object itself stays where it is, so the
    // pointer holds even when the vector grows.
    perPlayer_[static_cast<size_t>(player)] = processor.get();
    AddProcessor(std::move(processor));
  }
  AddProcessor(std::make_unique<eMoraleProcessor>());
}

void eCollector::Clear() {
  processors_.clear();
  heard_.clear();
  anyHeard_ = 0;
  // These pointers do not own their processors and would dangle after the clear above.
  perPlayer_.fill(nullptr);
}

void eCollector::AddProcessor(std::unique_ptr<eProcessor> processor) {
  if (!processor) return;
  // Has to come before the move below, which leaves the parameter null. One push to each vector
  // keeps heard_[i] belonging to processors_[i].
  heard_.push_back(KindsHeard(*processor));
  anyHeard_ |= heard_.back();
  processors_.push_back(std::move(processor));
}

eCasualtyProcessor* eCollector::GetCasualtyProcessor(int32_t player) const {
  // An id in range but above the current player count passes this test and finds a null slot.
  if (player < 0 || player >= kMaxPlayers) return nullptr;
  return perPlayer_[static_cast<size_t>(player)];
}

void eCollector::Read(eSDLReader& reader) { DDA::Unpack(*this, reader); }

void eCollector::Write(eSDLWriter& writer) { DDA::Pack(*this, writer); }

}  // namespace Scene::Stats

namespace Scene {

Stats::eCollector& GetStatisticsCollector() {
  // Built on first use with the default player count, so events can be counted before anyone calls
  // Rebuild. It is never deleted.
  static auto* collector = [] {
    auto* made = new Stats::eCollector();
    made->Rebuild(kDefaultPlayerCount);
    return made;
  }();
  return *collector;
}

}  // namespace Scene
