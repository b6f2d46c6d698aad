/*
 * Keeps an actor's health, energy and life state, and turns them into regeneration, tiring and a
 * limit on how fast it may move. Events drive it: a quant event runs the periodic tick, a refresh
 * carries out a death or dying that reading merely marked, and damage starts the health bar. Die
 * picks between real death and a mortal, senseless state, and both paths tell brain, sensor, state
 * machine and interface. Health is stored without the owner's multiplier, which the getters and
 * SetHealth apply. Facts that are the same for every actor are read once per quant time and
 * shared.
 */
#include "actor/vitality_extender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "actor/state_names.h"
#include "actor/talk.h"
#include "actor/vitality.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/string_helpers.h"
#include "core/tags.h"
#include "dda/handlers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/entity_manager.h"
#include "entity/services.h"
#include "interaction/entity_handler.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "scene/play/difficulty.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"
#include "scene/players.h"
#include "script/tagged_flags.h"

namespace {

const Entity::eExtenderRegistrar g_vitalityKind("vitality", &Entity::MakeExtender<Actor::eVitalityExtender>);

// Head of the keyword list. Read and Write push this list on the reader or writer while they need
// these words, and must pop it again on each way out.
eSDLKeyword* g_vitalityKeywords = nullptr;
const eSDLKeyword g_vitalityDead(g_vitalityKeywords, "Dead", Actor::eVitalityExtender::kDead);
const eSDLKeyword g_vitalityDying(g_vitalityKeywords, "Dying", Actor::eVitalityExtender::kDying);
const eSDLKeyword g_vitalityEnergy(g_vitalityKeywords, "Energy", Actor::eVitalityExtender::kEnergy);
const eSDLKeyword g_vitalityHealth(g_vitalityKeywords, "Health", Actor::eVitalityExtender::kHealth);
const eSDLKeyword g_vitalityTick(g_vitalityKeywords, "Tick", Actor::eVitalityExtender::kTick);

Core::eConsoleVariable ui_showHealthBar("ui_showHealthBar", 1);

// Serves both as the floor that keeps a maximum health above zero for divisions and as the
// smallest change the tick counts as a change.
constexpr float kLeast = 0.00001f;
// The interface events of the active unit: its life state, its health or
// energy changed.
constexpr int32_t kInterfaceLife = 1004;
constexpr int32_t kInterfaceValues = 1005;

// The position of a name is its mode number, so the order must match the Movement constants, and
// the loop in MovementModeOf must match the length.
const char* const kMovementModeNames[] = {"slow", "normal", "fast", "walk", "bow", "assault", "sneak", "spot"};

// The movement mode of the name (lower case), -1 for none or another word.
int32_t MovementModeOf(const std::string& name) {
  for (int32_t i = 0; i < 8; ++i) {
    if (name == kMovementModeNames[i]) return i;
  }
  return -1;
}

// The rate row of a movement mode while moving.
int32_t RowOfMode(int32_t mode) {
  switch (mode) {
    case Actor::MovementWalk:
    case Actor::MovementSneak:
    case Actor::MovementSpot:
      return 1;
    case Actor::MovementSlow:
      return 2;
    case Actor::MovementNormal:
      return 3;
    case Actor::MovementFast:
    case Actor::MovementBow:
    case Actor::MovementAssault:
      return 4;
    default:
      return 0;
  }
}

// The row the `update` block fills for a name.
int32_t RowOfName(const std::string& name) {
  if (name == "walk") return 1;
  if (name == "slow") return 2;
  if (name == "normal") return 3;
  if (name == "fast") return 4;
  return 0;
}

// Relies on Error::Report not coming back, as returning from a noreturn function is undefined.
// Callers use this and go on with no return of their own.
[[noreturn]] void UnexpectedToken(int line) { Error::Report("eActorVitality", line, "unexpected token"); }

// A whole number: decimal, or hexadecimal after "0x"; false for anything else.
bool ParseInteger(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  // More than two characters are needed, so a bare "0x" is parsed as decimal, stops at the x and
  // fails. "0x1F" gives 31.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  char* end = nullptr;
  out = std::strtoll(begin, &end, hex ? 16 : 10);
  // Both tests matter: the first refuses text without digits, the second refuses trailing
  // characters, as in "12a".
  return end != begin && *end == '\0';
}

void EndLine(eSDLWriter& writer) { writer << eSDLWriter::EndBlock; }

}  // namespace

namespace Actor {

// Walks the limits from the highest mode down and takes the first one the energy allows. Each has
// two thresholds so that the limit does not flicker: with keep 20 and enter 40, an energy of 30
// holds the mode if it is the present limit but does not win it back once lost. Without a list the
// limit is 2 ("fast"); when nothing fits it is 0 ("slow").
int32_t eEnergy::GetMovementLimit() const {
  if (movementLimits.empty()) return 2;
  for (auto it = movementLimits.rbegin(); it != movementLimits.rend(); ++it) {
    if (energy >= it->enter || (it->mode == limit && energy >= it->keep)) return it->mode;
  }
  return 0;
}

eVitalityExtender::eVitalityExtender() {
  Subscribe(2, true);  // saved with its entity
  for (const int32_t kind : {EventRefresh, EventLoadEnd, EventShutdown, EventQuant, EventActorArgument}) {
    Subscribe(kind, true);
  }
}

eVitalityExtender::~eVitalityExtender() = default;

eVitalityExtender* eVitalityExtender::Of(const eGameEntity* entity) {
  static const eTag kName("vitality");
  return entity ? dynamic_cast<eVitalityExtender*>(entity->FindExtender(kName)) : nullptr;
}

// Clears the events the constructor subscribed to, so that the mask copied afterwards decides
// alone. The new object's first reference passes to the returned pointer.
tRef<eResource> eVitalityExtender::New() const {
  tRef<eResource> made(new eVitalityExtender(), kAdoptRef);
  // An instance hears what the copied mask says.
  auto* extender = static_cast<eVitalityExtender*>(made.Get());
  for (int32_t bit = 0; bit < 32; ++bit) {
    if (extender->HasMaskBit(bit)) extender->Subscribe(bit, false);
  }
  return made;
}

// Life state and tick times are not copied: they belong to each instance. A source of another kind
// gives just the base part.
eResource* eVitalityExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eVitalityExtender*>(&source);
  if (!other) return this;
  health_ = other->health_;
  energy_ = other->energy_;
  return this;
}

// The owner is an actor (OnAttach makes sure): its kind bit is enough, and
// the tick asks for it for every soldier of every quant.
eActor* eVitalityExtender::Owner() const {
  eGameEntity* owner = GetOwner();
  return owner && (owner->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(owner) : nullptr;
}

void eVitalityExtender::OnAttach() {
  if (GetOwner() && !Owner())
    Error::Report("eActorVitality", __LINE__, "Vitality extender can be used only with Actor");
}

// --- Health --------------------------------------------------------------------------------------

float eVitalityExtender::Multiplier() const {
  const eActor* owner = Owner();
  if (!owner) return 1.0f;
  float value = 1.0f;
  owner->ModifyParameter(1, value);
  return value * Actor::HumanCalls().abilityFactor(owner, "Health");
}

float eVitalityExtender::GetMaxHealth() const {
  const float value = health_.hmax * Multiplier();
  return value <= kLeast ? kLeast : value;
}

float eVitalityExtender::GetHealth() const { return health_.hcurrent * Multiplier(); }

// Takes effective health and stores it without the multiplier: 75 at a multiplier of 1.5 is kept
// as 50. An unchanged value ends here, with no statistics and no report.
void eVitalityExtender::SetHealth(float value) {
  float multiplier = Multiplier();
  // A zero multiplier would divide by zero, so the value is then stored as given.
  if (multiplier == 0.0f) multiplier = 1.0f;
  const float updated = value / multiplier;
  const float old = health_.hcurrent;
  if (updated == old) return;
  health_.hcurrent = updated;
  if (!IsDead()) {
    if (eActor* owner = Owner()) {
      Scene::Stats::eEvent event(Scene::Stats::kEventHealth);
      event.entity = owner;
      // The statistics get the change as a share of the maximum: from 80 to 60 with a maximum of
      // 100 is -0.2.
      event.value = (updated - old) / health_.hmax;
      Scene::GetStatisticsCollector().Process(event);
    }
  }
  ReportHealth();
}

// Keeps the current health at the same proportion: 50 of 100 becomes 100 of 200. The old maximum
// counts as at least 1, which avoids a division by zero.
void eVitalityExtender::SetMaxHealth(float value) {
  const float old = health_.hmax < 1.0f ? 1.0f : health_.hmax;
  health_.hmax = value;
  health_.hcurrent = health_.hcurrent * value / old;
}

// Changes health and energy from text; an empty text leaves its value alone. Health is a whole
// number in stored units, and a bad one gives a warning. Energy is an absolute number, and a bad
// one is ignored silently.
void eVitalityExtender::ApplyStateCommand(const std::string& healthText, const std::string& energyText) {
  if (!healthText.empty()) {
    const char sign = healthText[0];
    int64_t number = 0;
    if (!ParseInteger(sign == '+' || sign == '-' ? healthText.substr(1) : healthText, number)) {
      Error::WarningFmt("eActorVitality", __LINE__, eFormat("Invalid health value \"%1%\"") << healthText);
    } else {
      float value = static_cast<float>(number);
      // A sign makes the number relative to the maximum, not to the current health. With a maximum
      // of 100, "+50" gives 150 and "-30" gives 70, and the result becomes both maximum and
      // current health.
      if (sign == '+') value = health_.hmax + value;
      if (sign == '-') value = health_.hmax - value;
      health_.hmax = value;
      health_.hcurrent = value;
      ReportHealth();
    }
  }
  if (!energyText.empty()) {
    char* end = nullptr;
    const float value = std::strtof(energyText.c_str(), &end);
    // strtof also accepts "inf" and "nan", so the finite test has to stand beside the test for
    // trailing characters.
    if (end != energyText.c_str() && *end == '\0' && std::isfinite(value)) SetEnergy(value);
  }
}

void eVitalityExtender::SetEnergy(float value) {
  energy_.energy = std::clamp(value, 0.0f, 100.0f);
  ReportEnergy();
}

// The revision counts health changes, which is why ReportEnergy does not raise it though it sends
// the same interface event.
void eVitalityExtender::ReportHealth() {
  ++revision_;
  if (eActor* owner = Owner()) owner->NotifyInterface(kInterfaceValues, 0);
}

void eVitalityExtender::ReportEnergy() {
  if (eActor* owner = Owner()) owner->NotifyInterface(kInterfaceValues, 0);
}

// --- Life states ---------------------------------------------------------------------------------

void eVitalityExtender::ReportDeath() {
  eActor* owner = Owner();
  if (!owner || !owner->HasState(eEntity::StateSpawned)) return;
  Scene::Stats::eEvent event(Scene::Stats::kEventKill);
  event.entity = owner;
  Scene::GetStatisticsCollector().Process(event);
}

// An actor with the Personage ability does not get StateDead: it becomes senseless and mortally
// wounded, and SetSenseless(false, ...) can bring it back. Any other actor dies for good through
// OnDeath. Repeated calls do nothing, since each path first tests for its own end state.
void eVitalityExtender::Die() {
  eActor* owner = Owner();
  if (!owner) return;
  if (owner->GetAbility(eAbles::Personage)) {
    if (IsSenseless() && (state_ & StateMortal)) return;
    const bool wasSenseless = IsSenseless();
    ReportDeath();
    SetSenseless(true, true);
    SetHealth(0.0f);
    energy_.energy = 0.01f;
    // An actor that was already senseless gets neither event 33 nor the state machine request; it
    // only becomes mortally wounded.
    if (!wasSenseless) {
      owner->SendEvent(33);
      if (eFsm* fsm = owner->GetFsm()) fsm->RequestWithEvent(StateNames::kDead, 0);
    }
    return;
  }
  if (IsDead()) return;
  // Must come before StateDead is set: it undoes the brain's and sensor's incapacity and clears
  // the senseless bit, so the two states do not overlap here.
  if (IsSenseless()) SetSenseless(false, true);
  state_ |= StateDead;
  ReportDeath();
  OnDeath();
}

// Die calls this with StateDead set and the owner already checked, so the owner is used without a
// null test. Brain, cover, chassis-independent obstacles and sensor are released in this order,
// and the entity is registered with the manager last.
void eVitalityExtender::OnDeath() {
  eActor* owner = Owner();
  energy_.energy = 0.01f;
  Actor::SilenceTalk(owner);
  owner->SetAbility(eAbles::Select, false);
  owner->UpdateOperatable();
  owner->SendEvent(35);
  eBrain* brain = owner->GetBrain();
  if (brain) brain->Reset(0x107);
  owner->SendEvent(33);
  if (eResource* cover = owner->GetCover()) Actor::CoverCalls().leave(cover);
  if (owner->HasActorState(eActor::StateSelected)) owner->Deselect();
  // The body shows where the current player's enemies fell, and elsewhere
  // where nothing hides it.
  const int32_t relation = Scene::GetPlayerRelation(Scene::ePlayerId(owner->GetPlayer()), Scene::GetCurrentPlayer());
  if (relation == Scene::RelationEnemy ||
      (!owner->HasState(eEntity::StateSpawnedInFog) && !Actor::SensorCalls().isHiddenByOccluder(owner))) {
    owner->SetState(eEntity::StateSpawnedInFog, true);
  }
  owner->UpdateFogState();
  owner->NotifyInterface(kInterfaceLife, 0);
  if (eFsm* fsm = owner->GetFsm()) fsm->RequestWithEvent(StateNames::kDead, 0);
  owner->EnableObstacles(false);
  if (brain) {
    // Switched off after the last events and the state machine request have gone out; the orders
    // are stopped after that.
    brain->SetStatus(eBrain::StatusOff, true);
    brain->StopOrders();
  }
  if (eResource* sensor = owner->GetSensor()) Actor::SensorCalls().onReset(sensor);
  owner->UpdateSelectionMarker();
  Entity::eManager::Register(owner);
}

// Switches senselessness on or off and brings the owner's parts in line. The mortal flag counts
// only when switching on; waking looks at the stored StateMortal instead.
void eVitalityExtender::SetSenseless(bool on, bool mortal) {
  eActor* owner = Owner();
  if (IsSenseless() == on) {
    // A senseless actor can be made mortally wounded, but a later call without the flag does not
    // take that back.
    if (on && mortal) state_ |= StateMortal;
    return;
  }
  // The state changes before the owner's parts are told, so whatever they ask back already shows
  // the new state.
  state_ = on ? (state_ | StateSenseless) : (state_ & ~StateSenseless);
  if (owner) {
    owner->EnableObstacles(!on);
    Entity::ItemCalls().notifyReceivers(owner, 1);
    // The brain is touched only if its status differs, so ApplyIncapacity runs once per change.
    if (eBrain* brain = owner->GetBrain(); brain && brain->HasStatus(eBrain::StatusIncapacitated) != on) {
      brain->SetStatus(eBrain::StatusIncapacitated, on);
      brain->ApplyIncapacity();
    }
    owner->UpdateOperatable();
    if (eResource* sensor = owner->GetSensor()) Actor::SensorCalls().setSenseless(sensor, on);
  }
  if (on) {
    state_ = mortal ? (state_ | StateMortal) : (state_ & ~StateMortal);
  } else if (state_ & StateMortal) {
    state_ &= ~StateMortal;
    // Waking from a mortal wound gives half the maximum health. The multiplier in GetMaxHealth
    // cancels against the one in SetHealth, so a stored maximum of 100 gives a stored 50.
    SetHealth(GetMaxHealth() * 0.5f);
    energy_.energy = 0.5f;
    if (owner) {
      if (Interaction::eEntityHandler* handler = owner->CreateInteractionHandler()) {
        static const eTag kDieSound("die_sound");
        handler->SetFlag(eTaggedFlags::FindOrAdd(kDieSound), false);
      }
    }
    // Energy was written directly and SetHealth stays silent on an equal value, so both are
    // reported here.
    ReportHealth();
    ReportEnergy();
  }
  if (owner) {
    owner->UpdateSelectionMarker();
    owner->NotifyInterface(kInterfaceLife, 0);
  }
}

namespace {

// The facts of the quant whose time they carry; a refresh or a level load
// forgets them, so a new scene that starts at the same time reads afresh.
struct eKeptVitalityFacts {
  bool valid = false;
  int32_t time = 0;
  eVitalityExtender::eQuantFacts facts;
};

eKeptVitalityFacts& KeptVitalityFacts() {
  static eKeptVitalityFacts kept;
  return kept;
}

const eVitalityExtender::eQuantFacts& VitalityFactsOfQuant(int32_t now) {
  eKeptVitalityFacts& kept = KeptVitalityFacts();
  // The valid flag is needed beside the time because 0 is a possible quant time and must not match
  // the initial record.
  if (!kept.valid || kept.time != now) {
    kept.facts = eVitalityExtender::eQuantFacts::Read();
    kept.time = now;
    kept.valid = true;
  }
  return kept.facts;
}

}  // namespace

// --- The tick ------------------------------------------------------------------------------------

// Every due time passed counts one period of game time, so the figures
// follow game time whatever the quant step (a late quant catches up tick by
// tick); a gap of more than a second since the last tick (the simulation
// stopped and went on) counts one second and starts the ticks afresh.
void eVitalityExtender::OnQuant() {
  const int32_t now = Core::GetQuantControl().GetTime();
  // A zero in either time means the tick has not started, so no gap is measured. Example: last
  // tick at 5000, now 9000; the 4000 ms count as one second, and the next tick is due kTickMs
  // after 9000.
  if (tickDue_ != 0 && lastTick_ != 0 && now - lastTick_ > kMaxTickGapMs) {
    lastTick_ = now;
    tickDue_ = now + kTickMs;
    Tick(kMaxTickGapMs, VitalityFactsOfQuant(now));
    return;
  }
  if (!Core::CheckPeriod(&tickDue_, kTickMs)) return;
  lastTick_ = now;
  Tick(kTickMs, VitalityFactsOfQuant(now));
}

eVitalityExtender::eQuantFacts eVitalityExtender::eQuantFacts::Read() {
  eQuantFacts facts;
  const Scene::Difficulty::eModifiers& record = Scene::Difficulty::GetRecordInForce();
  for (size_t group = 0; group < facts.regeneration.size(); ++group) {
    facts.regeneration[group] = record.groups[group].factors[Scene::Difficulty::kHealthIncrease];
  }
  facts.currentPlayer = Scene::GetCurrentPlayer().Get();
  // Unbound, every actor's factor is 1.
  facts.breeds = Actor::HumanCalls().abilityFactor.IsBound();
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  // Without a game control there is no active unit, and Tick then sends no interface events.
  facts.activeUnit = control.exists() ? control.activeUnit() : nullptr;
  return facts;
}

void eVitalityExtender::ForgetQuantFacts() { KeptVitalityFacts().valid = false; }

// Applies one period: regenerates health, changes energy by load and movement, then sets the
// movement limit from the new energy. The dead and the senseless neither recover nor tire.
void eVitalityExtender::Tick(int32_t elapsedMs, const eQuantFacts& facts) {
  eActor* owner = Owner();
  if (!owner || (state_ & (StateDead | StateSenseless))) return;
  // The common tick's length is a constant (the same value the division
  // gives), which keeps a division off every actor's chain of arithmetic.
  constexpr float kTickSeconds = static_cast<float>(kTickMs) / 1000.0f;
  const float seconds = elapsedMs == kTickMs ? kTickSeconds : static_cast<float>(elapsedMs) / 1000.0f;
  const float oldHealth = health_.hcurrent;
  const float oldEnergy = energy_.energy;
  if (health_.hcurrent < health_.hmax) {
    // The difficulty's factor of health_increase for the owner's relation
    // group, as the actor's own modifier gives it.
    const int32_t relation =
        Scene::GetPlayerRelation(Scene::ePlayerId(facts.currentPlayer), Scene::ePlayerId(owner->GetPlayer()));
    const size_t group =
        Scene::Difficulty::GroupOf(Scene::Difficulty::kHealthIncrease, relation, owner->GetAbility(eAbles::Select));
    // Over one second, an increase of 2 with a difficulty factor of 1.5 adds 3 points of stored
    // health.
    float r = seconds * health_.inc;
    r *= facts.regeneration[group];
    health_.hcurrent += r;
  }
  // Stands outside the branch above, so it also pulls down health that exceeds the maximum for
  // other reasons, such as a lowered maximum.
  if (health_.hcurrent > health_.hmax) health_.hcurrent = health_.hmax;

  float load = owner->GetCarriedMass();
  // A higher "Power" factor makes the same mass weigh less: 30 at a factor of 1.5 counts as 20.
  if (facts.breeds) load /= Actor::HumanCalls().abilityFactor(owner, "Power");
  const auto& levels = energy_.loadLevels;
  int32_t level = 0;
  // Searches from the heaviest level down, so the load levels must be in ascending order. A load
  // below all of them stays at level 0.
  for (int32_t i = 3; i >= 0; --i) {
    if (load >= levels[static_cast<size_t>(i)]) {
      level = i;
      break;
    }
  }
  float f = 0.0f;
  // The place of the load between two levels. At level 3 there is no next one, so f stays 0, which
  // also keeps the read of column level + 1 below inside the row.
  if (level < 3 && load >= levels[0]) {
    const float span = levels[static_cast<size_t>(level) + 1] - levels[static_cast<size_t>(level)];
    if (span > 0.0f) f = (load - levels[static_cast<size_t>(level)]) / span;
  }
  int32_t row = 0;
  eResource* chassis = owner->GetChassis();
  if (chassis && Actor::ChassisCalls().isMoving(chassis))
    row = RowOfMode(Actor::ChassisCalls().getMovementMode(chassis));
  const auto& rates = energy_.rates[static_cast<size_t>(row)];
  float rate = rates[static_cast<size_t>(level)];
  // With levels 0, 10, 20, 40 a load of 15 is level 1 and f 0.5; rates of -2 and -4 then give -3
  // per second.
  if (f > 0.0f) rate = rates[static_cast<size_t>(level)] + f * (rates[static_cast<size_t>(level) + 1] - rate);
  energy_.energy = std::clamp(energy_.energy + seconds * rate, 0.0f, 100.0f);
  const bool healthChanged = std::fabs(health_.hcurrent - oldHealth) > kLeast;
  const bool energyChanged = std::fabs(energy_.energy - oldEnergy) > kLeast;
  if (healthChanged) ++revision_;
  // The tick tells the interface about the active unit alone, unlike ReportHealth and
  // ReportEnergy, which notify for whichever owner they have.
  if ((healthChanged || energyChanged) && owner == facts.activeUnit) {
    if (energyChanged) owner->NotifyInterface(kInterfaceValues, 0);
    if (healthChanged) owner->NotifyInterface(kInterfaceValues, 0);
  }

  static const eTag kTwoHands("itemin2hands");
  static const eTag kOneHand("itemin1hand");
  static const eTag kHuman("human");
  const eStuff* held = Inventory::GetRightHandStuff(owner);
  const bool carries = held && (held->GetAllTags().Contains(kTwoHands) || held->GetAllTags().Contains(kOneHand) ||
                                held->GetAllTags().Contains(kHuman));
  // The stored limit is also the next tick's input to GetMovementLimit. Carrying overwrites it
  // with walk, so afterwards another listed mode has to reach its enter threshold again, its keep
  // threshold no longer being enough.
  energy_.limit = carries ? MovementWalk : energy_.GetMovementLimit();
  if (chassis) Actor::ChassisCalls().setMovementModeLimit(chassis, energy_.limit);
}

// --- Events --------------------------------------------------------------------------------------

void eVitalityExtender::HandleEvent(const Entity::eExtenderEvent& event) {
  eActor* owner = Owner();
  switch (event.kind) {
    case EventRefresh:
      ForgetQuantFacts();
      // Reading only marks the state, and the death happens here. The marks are cleared first so
      // it runs once, and Die, not the keyword read, decides between dead and dying.
      if (state_ & (StatePendingDead | StatePendingDying)) {
        state_ &= ~(StatePendingDead | StatePendingDying);
        Die();
      }
      health_.baseMax = health_.hmax;
      break;
    case EventLoadEnd:
      // Whatever has vitality is a creature to the rules and commands that
      // ask for the tag.
      if (owner) {
        static const eTag kCreature("creature");
        if (!owner->GetTags().Contains(kCreature)) {
          eTags tags = owner->GetTags();
          tags.Add(kCreature);
          owner->SetTags(tags);
        }
      }
      break;
    case EventShutdown:
      // Sets the bit alone: no statistics, events or state change as in OnDeath.
      state_ |= StateDead;
      break;
    case EventQuant:
      OnQuant();
      break;
    case EventDraw:
      if (owner && event.argument) {
        auto& context = *reinterpret_cast<Render::eContext*>(event.argument);
        const float hmax = health_.hmax > 0.0f ? health_.hmax : kLeast;
        // Drawing is subscribed just while the bar shows: Draw returning false ends it, and the
        // next relevant damage subscribes again.
        if (!owner->GetBar().Draw(*owner, health_.hcurrent / hmax, context)) Subscribe(EventDraw, false);
      }
      break;
    case EventActorArgument: {
      if (!owner || IsDead() || ui_showHealthBar.GetInt() == 0) break;
      const Scene::eDamageCause& cause = Scene::CurrentDamageCause();
      const eActor* by = Actor::FromEntity(cause.who.GetEntity());
      // The bar appears when a user-controlled actor is hit or does the hitting; damage among
      // others shows nothing.
      if (owner->IsUserControlled() || (by && by->IsUserControlled())) {
        owner->GetBar().Start(kHealthBarMs);
        Subscribe(EventDraw, true);
      }
      break;
    }
    default:
      break;
  }
}

// --- Reading and writing -------------------------------------------------------------------------

void eVitalityExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_vitalityKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  reader.PopKeywordList();
  switch (keyword) {
    case kDead:
      state_ |= StatePendingDead;
      break;
    case kDying:
      state_ |= StatePendingDying;
      break;
    case kEnergy:
      ReadEnergy(reader);
      break;
    case kHealth:
      ReadHealth(reader);
      break;
    case kTick:
      Core::LoadPeriodDue(&tickDue_, reader);
      if (reader.Peek(eSDLToken::Number)) {
        // The file holds the age of the last tick, not its time: an age of 200 loaded at time 1000
        // gives 800. Unsigned subtraction keeps a wrap from being undefined.
        lastTick_ = static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(reader.GetInt()));
      }
      break;
    default:
      UnexpectedToken(__LINE__);
  }
}

// Reads an optional energy number, then named blocks in any order. Without the number the energy
// stays as it was, which is how Write leaves out a full value.
void eVitalityExtender::ReadEnergy(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::Number)) energy_.energy = reader.GetFloat();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "movement_limits") {
      // A list in the file replaces the inherited one as a whole instead of adding to it.
      energy_.movementLimits.clear();
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        eMovementLimit entry;
        entry.mode = MovementModeOf(reader.GetIdent(true));
        if (entry.mode < 0) UnexpectedToken(__LINE__);
        entry.keep = reader.GetFloat();
        entry.enter = reader.GetFloat();
        reader.ExpectBlockEnd();
        energy_.movementLimits.push_back(entry);
      }
      // GetMovementLimit walks from the back and needs ascending modes. The stable sort keeps
      // entries of the same mode in file order, so the later one is tried first.
      std::stable_sort(energy_.movementLimits.begin(), energy_.movementLimits.end(),
                       [](const eMovementLimit& a, const eMovementLimit& b) { return a.mode < b.mode; });
    } else if (name == "update") {
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        auto& row = energy_.rates[static_cast<size_t>(RowOfName(reader.GetIdent(true)))];
        for (float& rate : row) rate = reader.GetFloat();
        reader.ExpectBlockEnd();
      }
    } else if (name == "load") {
      // The first level is fixed at 0 and the file gives the other three, which Tick expects in
      // ascending order.
      energy_.loadLevels[0] = 0.0f;
      for (size_t i = 1; i < 4; ++i) energy_.loadLevels[i] = reader.GetFloat();
    } else {
      UnexpectedToken(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
}

// Fields not named keep their values, so a file needs to hold just what differs from the preset.
void eVitalityExtender::ReadHealth(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "max") {
      health_.hmax = reader.GetFloat();
    } else if (name == "current") {
      health_.hcurrent = reader.GetFloat();
    } else if (name == "inc") {
      health_.inc = reader.GetFloat();
    } else {
      UnexpectedToken(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
}

void eVitalityExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  const auto* base = dynamic_cast<const eVitalityExtender*>(reference);
  const eHealth defaults = base ? base->health_ : eHealth();
  writer.PushKeywordList(g_vitalityKeywords);
  const eActor* owner = Owner();
  if (IsDead()) {
    writer.OpenBlock(kDead);
    EndLine(writer);
  } else if ((state_ & StateMortal) && owner && owner->GetAbility(eAbles::Personage)) {
    writer.OpenBlock(kDying);
    EndLine(writer);
  }
  writer.OpenBlock(kHealth);
  writer.MarkOptional();
  const struct {
    const char* name;
    float current;
    float preset;
  } fields[] = {{"max", health_.hmax, defaults.hmax},
                {"current", health_.hcurrent, defaults.hcurrent},
                {"inc", health_.inc, defaults.inc}};
  for (const auto& field : fields) {
    // Exact comparison is meant: a value equal to the reference is left out and comes from there
    // again on loading.
    if (field.current == field.preset) continue;
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent(field.name, -1);
    writer.Stream().WriteFloat(field.current);
    writer.Stream().WriteToken(eSDLToken::BlockEnd);
  }
  EndLine(writer);
  // Only a game saved during play (the editor's undo records and clipboard
  // ask for the instance state too) keeps the energy exactly and the tick's
  // times: without them the resumed game would tire differently and its
  // tick would start afresh and draw a new phase.
  const bool inPlay = (Entity::SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState) &&
                      Entity::SceneCalls().isPlayRunning();
  writer.OpenBlock(kEnergy);
  // Outside play an energy within 1 of full counts as full: 99.5 is left out and 98 is written. In
  // play 99.5 is written too.
  if (inPlay ? energy_.energy != 100.0f : std::fabs(energy_.energy - 100.0f) > 1.0f) {
    writer.Stream().WriteFloat(energy_.energy);
  }
  EndLine(writer);
  if (inPlay && tickDue_ != 0) {
    writer.OpenBlock(kTick);
    Core::SavePeriodDue(&tickDue_, writer);
    if (lastTick_ != 0) {
      // Written as an age, the form Read turns back into a time on the clock of the loading game.
      writer.Stream().WriteInt(static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(lastTick_)));
    }
    EndLine(writer);
  }
  writer.PopKeywordList();
}

// --- Properties ----------------------------------------------------------------------------------

void eVitalityExtender::DDA_Handle() {
  const float hmax = health_.hmax;
  float value = hmax;
  DDA::Parameter<float>("hmax", &value);
  if (value != hmax) {
    health_.hmax = value;
    health_.baseMax = value;
    ReportHealth();
  }
  const float hcurrent = health_.hcurrent;
  value = hcurrent;
  DDA::Parameter<float>("hcurrent", &value);
  if (value != hcurrent) {
    health_.hcurrent = value;
    ReportHealth();
  }
  const float energy = energy_.energy;
  value = energy;
  DDA::Parameter<float>("energy", &value);
  if (value != energy) SetEnergy(value);
}

}  // namespace Actor
