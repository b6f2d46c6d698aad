// Throwing humans: throw_off on a human, crew_throw_off on a vehicle's
// visible crew. One procedure builds the throw's velocity from the
// context's direction and the human's forward axis, decides whether the
// human dies, and either starts the thrown-body flight or, for a weak throw
// (the context's data at most 1.0, the human not carried), knocks the human
// down where it stands.
#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "rules/actor/actor_words.h"
#include "rules/services.h"

namespace Interaction {

namespace {

// Turns the throw_off and crew_throw_off words into motion of a human body. Both fill an
// eThrowParams while the rule data is read and both end in its Throw, which the crew word calls
// for each human occupant it finds. Throw draws the random parameters, builds a velocity, asks for
// the predicted flight and only then settles whether the human dies, since the flight's length
// takes part in that. The outcome is a knockdown on the spot, a simulated flight or, failing both,
// the die event for a dying human.
constexpr float kThrowMetresPerSecond = 0.02f;  // to world units per millisecond
constexpr float kThrowDegrees = 0.017453292f;
constexpr int32_t kThrowLongFlight = 2500;  // ms: past it, the chance of dying is not drawn
constexpr float kThrowNoChance = 0.00001f;
constexpr uint32_t kThrowKillKeptLow = 0x2F;  // pistol, smg, mgun, rifle, blast

const tActionRegistrar<eAction_ThrowOff> g_wordThrowOff("throw_off");
const tActionRegistrar<eAction_CrewThrowOff> g_wordCrewThrowOff("crew_throw_off");

}  // namespace

void eThrowParams::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::Keyword)) {
    const std::string word = reader.GetIdent(true);
    if (word == "up") {
      up = ActorReading::ReadRandom(reader);
    } else if (word == "dir") {
      dir = ActorReading::ReadRandom(reader);
    } else if (word == "forward") {
      forward = ActorReading::ReadRandom(reader);
    } else if (word == "turn") {
      turn = ActorReading::ReadRandom(reader);
      // The data gives degrees while cos and sin need radians. The spread is an angle too, so both
      // are scaled: `turn 30` becomes about 0.5236.
      turn.center *= kThrowDegrees;
      turn.spread *= kThrowDegrees;
    } else if (word == "force") {
      force = ActorReading::ReadSwitch(reader);
    } else if (word == "die") {
      die = ActorReading::ReadSwitch(reader);
    } else if (word == "rnd_die") {
      rndDie = reader.GetFloat();
    } else if (word == "rotate_to_dir") {
      rotateToDir = ActorReading::ReadSwitch(reader);
    } else {
      ERROR_REPORT("invalid parameter");
    }
  }
}

void eThrowParams::Throw(const eInfo& info, eGameEntity& human) const {
  static const eTag kDieScream("die_scream");
  static const eTag kDie("die");
  // A human already being simulated is refused before anything is drawn or changed, so a second
  // throw leaves the running one alone.
  if (human.HasFlag(eGameEntity::FlagSimulated)) {
    ERROR_WARNING_FMT(eFormat("Trying to throw_off simulating human : %1%") << Entity::GetDebugName(&human));
    return;
  }
  // Without a context direction `dir` pushes straight up and adds to `up`: dir 4 and up 3 give z =
  // 7 * 0.02 = 0.14, plus any forward share.
  const Vec3 d = info.Has(eInfo::FlagDirection) ? info.GetDirection() : Vec3(0.0f, 0.0f, 1.0f);
  const float a = ActorReading::Draw(dir);
  const float b = ActorReading::Draw(up);
  const float c = ActorReading::Draw(forward);
  const Vec3& f = human.GetWorldMatrix().R0;
  // A direction pointing down throws along the ground, not into it.
  Vec3 v((a * d.x + c * f.x) * kThrowMetresPerSecond, (a * d.y + c * f.y) * kThrowMetresPerSecond,
         (a * std::max(d.z, 0.0f) + b + c * f.z) * kThrowMetresPerSecond);
  const float t = ActorReading::Draw(turn);
  const float cosT = std::cos(t);
  const float sinT = std::sin(t);
  // Only the horizontal part swings about the vertical axis: at 90 degrees (1, 0) becomes (0, 1),
  // and z stays.
  v = Vec3(v.x * cosT - v.y * sinT, v.x * sinT + v.y * cosT, v.z);

  const bool linked = human.IsLinked();
  // The carrier's motion joins after the scaling and the turn, so it has to be in world units per
  // millisecond already and is not swung with the throw.
  if (linked) {
    const Vec3 carrier = human.GetVelocity();
    v = Vec3(v.x + carrier.x, v.y + carrier.y, v.z + carrier.z);
  }
  const bool weak = info.Has(eInfo::FlagData) && info.GetData() <= 1.0f && !linked;

  Rules::eHumanWordCalls& humans = Rules::HumanWordCalls();
  if (weak) {
    // A push along the facing counts as coming from behind, hence the back flag. Piercing, front
    // and back are dropped from the low byte and the higher bits stay: 0x150 becomes 0x1A0 for a
    // forward push.
    const bool front = v.x * f.x + v.y * f.y > 0.0f;
    const uint32_t old = Rules::HumanCalls().getKillFlags(&human);
    humans.setKillFlags(&human,
                        (old & ~0xFFu) | (old & kThrowKillKeptLow) | kKillBlast | (front ? kKillBack : kKillFront));
    Mat3 axes;
    // The body is aligned with the push or its reverse, whichever is nearer its present facing, so
    // it is not spun round.
    Entity::BuildUprightBasis(axes, front ? v : Vec3(-v.x, -v.y, -v.z), Vec3(0.0f, 0.0f, 1.0f));
    Mat34 world = human.GetWorldMatrix();
    world.R0 = axes.R0;
    world.R1 = axes.R1;
    world.R2 = axes.R2;
    human.MoveOwner(world);
    human.NotifyTransform();
  } else if (rotateToDir) {
    // Turns the body by the same drawn angle as the velocity, leaving its position alone.
    Mat34 world = human.GetWorldMatrix();
    for (Vec3* axis : {&world.R0, &world.R1, &world.R2}) {
      *axis = Vec3(axis->x * cosT - axis->y * sinT, axis->x * sinT + axis->y * cosT, axis->z);
    }
    human.MoveOwner(world);
    human.NotifyTransform();
  }

  const int32_t flight = humans.predictThrow(&human, v);
  // With rnd_die 0.3 and a flight of 1200 ms, a draw below 0.3 kills, whatever `die` says; at 3000
  // ms, or with no chance given, `die` alone decides.
  const bool dies =
      (flight > kThrowLongFlight || std::abs(rndDie) < kThrowNoChance) ? die : Core::RandomUnit() < rndDie;
  if (dies) {
    eInfo scream(&human);
    scream.Raise(kDieScream);
  }
  if (force || flight > 0) {
    if (weak) {
      Rules::CoverWordCalls().clearCover(&human);
      humans.setKillFlags(&human, Rules::HumanCalls().getKillFlags(&human) | kThrowKillKeptLow);
      human.SendEvent(kEventKnocked, 1, 0);
      if (dies) {
        Rules::ActorWordCalls().die(&human);
      } else {
        humans.knockDown(&human, 4.5f + 1.5f * Core::RandomSigned());
      }
      // Death was already dealt with directly above, so returning here keeps the die event from
      // being raised as well.
      return;
    }
    // If the simulation does not start, control falls through to the die event; if it does,
    // startThrow takes over the death decision.
    if (human.StartSimulation(0, "throw_off")) {
      humans.startThrow(&human, v, dies);
      return;
    }
  }
  if (dies) {
    eInfo death(&human);
    death.Raise(kDie);
  }
}

void eAction_ThrowOff::ExecuteFor(eInfo& info, eGameEntity& human) { params_.Throw(info, human); }

void eAction_CrewThrowOff::ExecuteFor(eInfo& info, eGameEntity& actor) {
  Entity::ePlacer& placer = actor.GetPlacer();
  // Occupants share the parameters and the vehicle's context, but each gets its own random draws.
  for (size_t i = 0; i < placer.Size(); ++i) {
    const Entity::ePlacer::ePlace* place = placer.GetPlace(static_cast<int32_t>(i));
    if (place->linkBoneName.IsEmpty()) continue;
    eGameEntity* occupant = place->GetOccupant();
    if (occupant && (occupant->GetKind() & eEntity::KindHuman)) params_.Throw(info, *occupant);
  }
}

}  // namespace Interaction
