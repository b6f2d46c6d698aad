/*
 * Moves an actor on foot: it turns requested modes, speeds and postures into a speed, a turn rate
 * and a place on the ground or in the water. Requests and results are kept apart. The speed
 * setters end in UpdateSpeed, which either commits through RefreshSpeed or, in the "move" state,
 * asks the owner's state machine to switch. SetMovementType likewise only records a posture and
 * requests a state, while ApplyMovementType makes it current and places the actor again. Tick
 * starts and ends swimming by the terrain and moves swimHeight_, which PlaceOnGround reads.
 */
#include "chassis/chassis_foot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/vehicle_flags.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_registry.h"
#include "chassis/services.h"
#include "chassis/track_marks.h"
#include "core/error.h"
#include "entity/entity.h"
#include "entity/game_entity/linker.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "items/targets/target.h"
#include "items/weapons/weapon.h"
#include "math/math_constants.h"
#include "math/mat34.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"

namespace {

using Actor::eChassisFoot;
using Actor::eSpeedTriple;

constexpr const char* kFootSource = "eChassisFoot";
// Also compared with squared lengths, where it means a vector shorter than about 0.003.
constexpr float kFootLeast = 0.00001f;

// The order matters: ReadTriples adds the distance from kSlow to a triple index, and ReadStrafe
// stores the distance from kForth as the motion's code.
enum eFootKeyword : int32_t {
  kRun = 134,
  kCrawl = 135,
  kSwim = 136,
  kSlow = 137,
  kNormal = 138,
  kFast = 139,
  kWalk = 140,
  kSneak = 141,
  kSpot = 142,
  kBow = 143,
  kStrafe = 144,
  kForth = 145,
  kBack = 146,
  kLeft = 147,
  kRight = 148,
};

eSDLKeyword* g_footKeywords = nullptr;
const eSDLKeyword g_footRun(g_footKeywords, "Run", kRun);
const eSDLKeyword g_footCrawl(g_footKeywords, "Crawl", kCrawl);
const eSDLKeyword g_footSwim(g_footKeywords, "Swim", kSwim);
const eSDLKeyword g_footSlow(g_footKeywords, "Slow", kSlow);
const eSDLKeyword g_footNormal(g_footKeywords, "Normal", kNormal);
const eSDLKeyword g_footFast(g_footKeywords, "Fast", kFast);
const eSDLKeyword g_footWalk(g_footKeywords, "Walk", kWalk);
const eSDLKeyword g_footSneak(g_footKeywords, "Sneak", kSneak);
const eSDLKeyword g_footSpot(g_footKeywords, "Spot", kSpot);
const eSDLKeyword g_footBow(g_footKeywords, "Bow", kBow);
const eSDLKeyword g_footStrafe(g_footKeywords, "Strafe", kStrafe);
const eSDLKeyword g_footForth(g_footKeywords, "Forth", kForth);
const eSDLKeyword g_footBack(g_footKeywords, "Back", kBack);
const eSDLKeyword g_footLeft(g_footKeywords, "Left", kLeft);
const eSDLKeyword g_footRight(g_footKeywords, "Right", kRight);

const Actor::eChassisRegistration g_footChassis("foot", [] {
  return tRef<Actor::eChassis>(new eChassisFoot(), kAdoptRef);
});

// Data files give km/h and degrees per second.
constexpr float KmhToSpeed(float kmh) { return kmh * (1.0f / 180.0f); }
// Both results are per millisecond. At 20 units to the metre, 9 km/h is 2.5 m or 50 units a
// second, which is 0.05 = 9 / 180; 180 degrees a second become pi / 1000 radians.
constexpr float DegreesPerSecondToRate(float degrees) { return degrees * MATH_PI / 180000.0f; }

constexpr eSpeedTriple DefaultTriple(float kmh, float degrees) {
  // The 1 is a plain animation speed, not converted from km/h.
  return {KmhToSpeed(kmh), 1.0f, DegreesPerSecondToRate(degrees)};
}

// Must not return: ReadTriples would go on to use the index -1.
[[noreturn]] void FootUnexpected(int line) { Error::Report(kFootSource, line, "unexpected token"); }

// Row: the limit (slow, normal, fast, walk); column: the requested mode
// (slow ... spot).
constexpr int32_t kLimitTable[4][8] = {
    {Actor::MovementSlow, Actor::MovementSlow, Actor::MovementSlow, Actor::MovementWalk, Actor::MovementSlow,
     Actor::MovementSlow, Actor::MovementSneak, Actor::MovementSpot},
    {Actor::MovementSlow, Actor::MovementNormal, Actor::MovementNormal, Actor::MovementWalk, Actor::MovementBow,
     Actor::MovementAssault, Actor::MovementSneak, Actor::MovementSpot},
    {Actor::MovementSlow, Actor::MovementNormal, Actor::MovementFast, Actor::MovementWalk, Actor::MovementBow,
     Actor::MovementAssault, Actor::MovementSneak, Actor::MovementSpot},
    {Actor::MovementWalk, Actor::MovementWalk, Actor::MovementWalk, Actor::MovementWalk, Actor::MovementWalk,
     Actor::MovementWalk, Actor::MovementSneak, Actor::MovementSpot},
};

// Wider than MustSwim, where terrain 3 counts only for a crawling actor.
bool IsWaterTerrain(uint8_t terrain) { return terrain >= 3 && terrain <= 5; }

std::string Lowered(std::string text) {
  // The unsigned char matters, as std::tolower is undefined for negative values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

namespace Actor {

// --- Life --------------------------------------------------------------------------------------

eChassisFoot::eChassisFoot()
    : maxima_(0.0f, 0.0f, MATH_PI / 180.0f), turnRate_(DegreesPerSecondToRate(250.0f)) {
  triples_[TripleWalk] = DefaultTriple(2.0f, 100.0f);
  triples_[TripleSpot] = DefaultTriple(2.0f, 100.0f);
  triples_[TripleSneak] = DefaultTriple(1.0f, 100.0f);
  triples_[TripleBow] = DefaultTriple(9.0f, 400.0f);
  triples_[TripleRunSlow] = DefaultTriple(2.0f, 200.0f);
  triples_[TripleRunNormal] = DefaultTriple(5.0f, 250.0f);
  triples_[TripleRunFast] = DefaultTriple(9.0f, 400.0f);
  // Crawl and swim each hold slow, normal and fast in three consecutive entries, an order that
  // BaseTriple and ReadTriples also index by.
  for (const int32_t first : {TripleCrawlSlow, TripleSwimSlow}) {
    triples_[first] = DefaultTriple(1.0f, 70.0f);
    triples_[first + 1] = DefaultTriple(2.0f, 100.0f);
    triples_[first + 2] = DefaultTriple(5.0f, 200.0f);
  }
  SetFlag(FlagNoAimTarget, true);
  SetFlag(FlagAvoidingGrenade, false);
}

eChassisFoot::~eChassisFoot() = default;

tRef<eChassis> eChassisFoot::CreateNew() const { return tRef<eChassis>(new eChassisFoot(), kAdoptRef); }

eResource* eChassisFoot::CopyFrom(const eResource& source, uint32_t flags) {
  eChassis::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eChassisFoot*>(&source);
  // A source of another type hands over only what the base class copies.
  if (!other || other == this) return this;
  std::copy(std::begin(other->triples_), std::end(other->triples_), std::begin(triples_));
  strafeCount_ = other->strafeCount_;
  std::copy(std::begin(other->strafe_), std::end(other->strafe_), std::begin(strafe_));
  // The largest speed and turn rate are worked out again from the copied triples; only z is taken
  // from the source.
  maxima_.x = 0.0f;
  maxima_.y = 0.0f;
  for (const eSpeedTriple& triple : triples_) {
    maxima_.x = std::max(maxima_.x, triple.speed);
    maxima_.y = std::max(maxima_.y, triple.turnRate);
  }
  maxima_.z = other->maxima_.z;
  // Modes above fast have no Run triple: they take their own mode's.
  const eSpeedTriple triple = GetModeTriple(movementMode_, movementMode_ <= MovementFast ? TypeStand : movementType_);
  movementSpeed_ = triple.speed;
  turnRate_ = triple.turnRate;
  return this;
}

// --- Reading -----------------------------------------------------------------------------------

void eChassisFoot::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eChassis::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_footKeywords);
  // Anything that does not start with a keyword belongs to the base class, which reads it after
  // this keyword list is popped.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eChassis::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  switch (keyword) {
    case kRun:
    case kCrawl:
    case kSwim:
      ReadTriples(reader, keyword);
      break;
    case kStrafe:
      ReadStrafe(reader);
      break;
    // Reached by keywords that are valid only inside an item, such as Walk outside Run.
    default:
      FootUnexpected(__LINE__);
  }
  reader.PopKeywordList();
}

// Each block holds a speed, an animation speed and a turn rate: {Fast 9 9 400} inside Run fills
// TripleRunFast with a speed of 0.05. Modes that are not listed keep the values they had.
void eChassisFoot::ReadTriples(eSDLReader& reader, int32_t item) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t sub = reader.GetKeywordId();
    int32_t index = -1;
    if (sub >= kSlow && sub <= kFast) {
      const int32_t first = item == kRun ? TripleRunSlow : item == kCrawl ? TripleCrawlSlow : TripleSwimSlow;
      index = first + (sub - kSlow);
    } else if (item == kRun) {
      // These four have no crawling or swimming version, so inside Crawl or Swim they leave the
      // index at -1 and are reported.
      switch (sub) {
        case kWalk: index = TripleWalk; break;
        case kSneak: index = TripleSneak; break;
        case kSpot: index = TripleSpot; break;
        case kBow: index = TripleBow; break;
        default: break;
      }
    }
    if (index < 0) FootUnexpected(__LINE__);
    eSpeedTriple& triple = triples_[index];
    triple.speed = KmhToSpeed(reader.GetFloat());
    triple.animationSpeed = KmhToSpeed(reader.GetFloat());
    triple.turnRate = DegreesPerSecondToRate(reader.GetFloat());
    reader.ExpectBlockEnd();
  }
}

void eChassisFoot::ReadStrafe(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t sub = reader.GetKeywordId();
    if (sub < kForth || sub > kRight) FootUnexpected(__LINE__);
    // Motions are added to those already present, so the count runs on over several Strafe items
    // and is checked before the array is touched.
    if (strafeCount_ >= kMaxStrafeMotions) Error::Report(kFootSource, __LINE__, "Too many strafe motions");
    eStrafeMotion& motion = strafe_[strafeCount_];
    motion = eStrafeMotion();
    motion.code = static_cast<uint8_t>(sub - kForth);
    motion.maxLength = reader.GetFloat() * 20.0f;
    const int32_t period = reader.GetInt();
    const int32_t phase = reader.GetInt();
    // Two four-bit values share a byte, the period in the low half: period 6 and phase 2 give
    // 0x26. Higher bits are dropped, so each must lie in 0 to 15.
    motion.periodPhase = static_cast<uint8_t>((period & 0xF) | ((phase & 0xF) << 4));
    motion.speed = KmhToSpeed(reader.GetFloat());
    motion.value = reader.GetFloat();
    const std::string first = Lowered(reader.GetString());
    const std::string second = Lowered(reader.GetString());
    motion.first = first.empty() ? eTag() : eTag(first);
    motion.second = second.empty() ? eTag() : eTag(second);
    ++strafeCount_;
    reader.ExpectBlockEnd();
  }
}

// --- Speeds --------------------------------------------------------------------------------------

const eSpeedTriple& eChassisFoot::BaseTriple(int32_t mode, int32_t type) const {
  // Relies on MovementSlow, MovementNormal and MovementFast being 0, 1 and 2, as the mode is added
  // straight to the first index. A crawling actor in bow mode gets the fast crawl, one in walk
  // mode the slow crawl.
  if (type == TypeCrawl || type == TypeSwim) {
    const int32_t first = type == TypeCrawl ? TripleCrawlSlow : TripleSwimSlow;
    // Only slow, normal and fast reach here from the speed update; the
    // others are taken as the limit table takes them for these types.
    if (mode >= MovementSlow && mode <= MovementFast) return triples_[first + mode];
    return triples_[first + ((mode == MovementBow || mode == MovementAssault) ? 2 : 0)];
  }
  // An unknown posture is survivable: it gives a warning and the walking triple.
  if (type != TypeStand && type != TypeSquat) {
    Error::Warning(kFootSource, __LINE__, "Unknown movement type");
    return triples_[TripleWalk];
  }
  switch (mode) {
    case MovementSlow:
    case MovementNormal:
    case MovementFast:
      return triples_[TripleRunSlow + mode];
    case MovementSpot:
      return triples_[TripleSpot];
    case MovementSneak:
      return triples_[TripleSneak];
    case MovementBow:
    case MovementAssault:
      return triples_[TripleBow];
    default:
      return triples_[TripleWalk];
  }
}

float eChassisFoot::HumanFactor(int32_t mode, int32_t type) const {
  // Only human owners have a factor; with any other owner, or none, the speeds from the data hold
  // unchanged.
  if (!owner_ || (owner_->GetKind() & eEntity::KindHuman) == 0) return 1.0f;
  return Chassis::HumanCalls().speedFactor(owner_, mode, type);
}

eSpeedTriple eChassisFoot::GetModeTriple(int32_t mode, int32_t type) const {
  eSpeedTriple triple = BaseTriple(mode, type);
  // Scales the speed and the turn rate but not the animation speed, so AnimationRate follows the
  // factor and the steps stay matched to the ground covered.
  const float factor = HumanFactor(mode, type);
  triple.speed *= factor;
  triple.turnRate *= factor;
  return triple;
}

float eChassisFoot::GetModeSpeed(int32_t mode, int32_t type) const { return GetModeTriple(mode, type).speed; }

// Picks the mode whose speed lies nearest. A tie keeps the earlier entry: with the default speeds
// and no human factor, 3 km/h lies 1 from both walk and slow (2 km/h) and 2 from normal (5 km/h),
// so an upright actor walks. Sneak, spot, bow and assault are never chosen.
int32_t eChassisFoot::ModeForSpeed(float speed, int32_t type) const {
  static constexpr int32_t kUpright[] = {MovementWalk, MovementSlow, MovementNormal, MovementFast};
  static constexpr int32_t kLow[] = {MovementSlow, MovementNormal, MovementFast};
  const bool low = type == TypeCrawl || type == TypeSwim;
  const int32_t* first = low ? std::begin(kLow) : std::begin(kUpright);
  const int32_t* last = low ? std::end(kLow) : std::end(kUpright);
  int32_t best = *first;
  float bestGap = std::fabs(GetModeSpeed(best, type) - speed);
  for (const int32_t* mode = first + 1; mode != last; ++mode) {
    const float gap = std::fabs(GetModeSpeed(*mode, type) - speed);
    if (gap < bestGap) {
      bestGap = gap;
      best = *mode;
    }
  }
  return best;
}

float eChassisFoot::AnimationRate() const {
  const float animation = GetModeTriple(movementMode_, movementType_).animationSpeed;
  // An animation speed near zero gives a rate of 0 instead of a division by it.
  return std::fabs(animation) < kFootLeast ? 0.0f : movementSpeed_ / animation;
}

void eChassisFoot::ComputeModeAndSpeed(int32_t& mode, float& speed) const {
  // The requested posture is used, not the current one, so the result already fits the posture
  // being changed to.
  const int32_t type = requestedType_;
  // With a requested speed the limit caps the number first and the mode is then chosen to fit.
  // With a requested mode the limit changes the mode first and the speed follows from it.
  if (speedDriven_) {
    const float limit = GetModeSpeed(modeLimit_, type) * speedFactor_;
    speed = std::min(requestedSpeed_, limit);
    mode = ModeForSpeed(speed, type);
    return;
  }
  mode = requestedMode_;
  if (mode >= MovementSlow && mode <= MovementSpot) {
    // Any limit other than slow, normal or walk counts as fast.
    int32_t row = 2;
    if (modeLimit_ == MovementSlow) row = 0;
    if (modeLimit_ == MovementNormal) row = 1;
    if (modeLimit_ == MovementWalk) row = 3;
    // Fast under a normal limit becomes normal, and bow under a slow limit becomes slow. Sneak and
    // spot pass through every row unchanged.
    mode = kLimitTable[row][mode];
    // Away from standing only slow, normal and fast remain: bow and assault turn into fast, and
    // walk, sneak and spot into slow.
    if (type != TypeStand && mode >= MovementWalk) {
      mode = (mode == MovementBow || mode == MovementAssault) ? MovementFast : MovementSlow;
    }
  }
  speed = GetModeSpeed(mode, type) * speedFactor_;
}

bool eChassisFoot::RequestState(const char* name, int32_t kind) const {
  // Without an owner or a state machine nothing can refuse the request, so it counts as granted.
  if (!owner_) return true;
  eFsm* fsm = owner_->GetFsm();
  return !fsm || fsm->Request(kind, eTag(name), 0, eTag("none"));
}

void eChassisFoot::UpdateSpeed() {
  int32_t mode = 0;
  float speed = 0.0f;
  ComputeModeAndSpeed(mode, speed);
  // During a posture change only the mode is noted. The speed stays as it is, because the triple
  // of the new posture does not apply yet.
  if (requestedType_ != movementType_) {
    effectiveMode_ = mode;
    return;
  }
  // The tolerance keeps rounding differences from causing another state request or event.
  if (mode == effectiveMode_ && std::fabs(speed - movementSpeed_) <= kFootLeast) return;
  effectiveMode_ = mode;
  const eFsm* fsm = owner_ ? owner_->GetFsm() : nullptr;
  const Fsm::eState* state = fsm ? fsm->GetCurrentState() : nullptr;
  // A moving actor changes speed through its state machine, so movementSpeed_ keeps its old value
  // here.
  if (state && state->name == eTag("move")) {
    (void)RequestState("switch-move", 0);
    return;
  }
  RefreshSpeed();
}

void eChassisFoot::RefreshSpeed() {
  if (requestedType_ != movementType_) return;
  int32_t mode = 0;
  float speed = 0.0f;
  // Computes again instead of taking over the result of UpdateSpeed, since the requests may have
  // changed between the two.
  ComputeModeAndSpeed(mode, speed);
  movementMode_ = mode;
  movementSpeed_ = speed;
  effectiveMode_ = mode;
  turnRate_ = GetModeTriple(mode, movementType_).turnRate;
  if (owner_) {
    // Sent last, so a handler that reads the mode, speed or turn rate finds the new values.
    eEntityEvent event{EventStateBit, 7, mode};
    owner_->HandleEvent(event);
  }
}

void eChassisFoot::SetMovementSpeed(float speed) {
  // The latest setter wins: this makes the requested speed count, and SetMovementMode makes the
  // mode count again.
  speedDriven_ = 1;
  requestedSpeed_ = speed;
  UpdateSpeed();
}

void eChassisFoot::SetMovementMode(int32_t mode) {
  speedDriven_ = 0;
  requestedMode_ = mode;
  UpdateSpeed();
}

void eChassisFoot::SetMovementModeLimit(int32_t limit) {
  if (limit != modeLimit_) modeLimit_ = limit;
  UpdateSpeed();
}

void eChassisFoot::SetTerrain(uint8_t terrain) {
  eChassis::SetTerrain(terrain);
  // Comes after the base call so that a factor of 1 holds in water whatever was set there, and
  // before UpdateSpeed, which multiplies by it.
  if (terrain == 4 || terrain == 5 || (terrain == 3 && movementType_ == TypeCrawl)) speedFactor_ = 1.0f;
  UpdateSpeed();
}

// --- Postures ------------------------------------------------------------------------------------

uint8_t eChassisFoot::TerrainUnder() const {
  // The 0 returned without an owner or a territory is not a water terrain, so it never leads to
  // swimming.
  if (!owner_ || !Scene::GetCurrentTerritory()) return 0;
  Scene::eTerrainKind kind;
  return Scene::GetTerrainPPAt(kind, owner_->GetPosition()).pp;
}

// Answers for the posture given, which need not be the current one: Tick asks with returnType_
// whether the actor could leave the water in it. Linked actors and those not yet spawned never
// swim.
bool eChassisFoot::MustSwim(int32_t type) const {
  if (!owner_ || !owner_->HasState(eEntity::StateSpawned) || owner_->IsLinked()) return false;
  const uint8_t terrain = TerrainUnder();
  return terrain == 4 || terrain == 5 || (terrain == 3 && type == TypeCrawl);
}

void eChassisFoot::SetMovementType(int32_t type) {
  if (type == movementType_ || type < TypeStand || type > TypeSwim) return;
  if (type == TypeSwim) {
    // Asking as a crawler is the widest test, as it accepts terrain 3, 4 and 5.
    if (!MustSwim(TypeCrawl)) return;
    requestedType_ = TypeSwim;
    returnType_ = movementType_;
    (void)RequestState("swim", 0);
    return;
  }
  // A posture that is impossible in this water is kept in returnType_ and swimming is requested
  // instead. Crawling on terrain 3 therefore starts a swim, and Tick brings the crawl back on dry
  // ground.
  if (MustSwim(type)) {
    returnType_ = type;
    requestedType_ = TypeSwim;
    (void)RequestState("swim", 0);
    return;
  }
  // From here until ApplyMovementType the two types differ, and UpdateSpeed and RefreshSpeed hold
  // the speed back.
  requestedType_ = type;
  // The state's name depends on the posture being left: from crawling to standing it is
  // "quick-up", from squatting "up".
  switch (type) {
    case TypeStand:
      (void)RequestState(movementType_ == TypeCrawl ? "quick-up" : "up", 0);
      break;
    case TypeCrawl:
      (void)RequestState(movementType_ == TypeStand ? "quick-down" : "down", 0);
      break;
    default:
      (void)RequestState("squat", 0);
      break;
  }
}

void eChassisFoot::ApplyMovementType(int32_t type) {
  if (type == movementType_) return;
  if (type == TypeSwim) {
    if (driveState_ != DriveIdle) interrupted_ = 1;
    // Swimming starts from the height of the "body" bone, or of the owner if there is none, plus
    // 3: a body at 40 gives 43. A height fixed by LockDriverPlaces is kept instead, for this one
    // change only.
    if (!swimHeightFixed_ && owner_) {
      float height = owner_->GetPosition().z;
      if (eSkeleton* skeleton = owner_->GetSkeleton()) {
        if (eBone* top = skeleton->GetTopBone()) {
          if (eBone* body = top->FindBone(eTag("body"))) height = body->GetWorldMatrix().T.z;
        }
      }
      swimHeight_ = height + 3.0f;
    }
    swimHeightFixed_ = 0;
  }
  movementType_ = type;
  // Ends the pending change, so that speed updates take effect again.
  requestedType_ = type;
  if (!owner_) return;
  eEntityEvent stop{EventStop, 0, 0};
  owner_->HandleEvent(stop);
  eEntityEvent changed{EventStateBit, 6, type};
  owner_->HandleEvent(changed);
  // Needed because the posture decides the height and the up axis in PlaceOnGround.
  SetHeadingAndPlace(owner_->GetPosition(), heading_);
}

bool eChassisFoot::IsSinking() const { return owner_ && owner_->HasTaggedFlag(SinkingFlag()); }

bool eChassisFoot::IsHeldByPhysics() const { return owner_ && owner_->HasFlag(eGameEntity::FlagSimulated); }

void eChassisFoot::LockDriverPlaces() {
  eChassis::LockDriverPlaces();
  if (!owner_) return;
  const eTerritory* territory = Scene::GetCurrentTerritory();
  // On water the actor is to swim at the surface, so the level is fixed and the next change to
  // swimming does not measure the body bone.
  if (territory && !IsSinking() && IsWaterTerrain(TerrainUnder())) {
    swimHeight_ = territory->GetWaterLevel();
    swimHeightFixed_ = 1;
  } else {
    swimHeight_ = owner_->GetPosition().z;
    swimHeightFixed_ = 0;
  }
}

void eChassisFoot::PlaceAgain() {
  Mat34& world = owner_->WorldMatrix();
  // A copy, because the matrix is rewritten while the position is still in use. The owner must
  // exist; Tick has tested it.
  const Vec3 position = owner_->GetPosition();
  PlaceOnGround(world, &position, nullptr);
  owner_->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 1);
}

void eChassisFoot::Tick() {
  if (!owner_ || IsHeldByPhysics()) return;
  if (movementType_ == TypeSwim) {
    // Testing requestedType_ avoids asking again on every tick while the way out of the water is
    // still pending.
    if (requestedType_ == TypeSwim && !MustSwim(returnType_)) SetMovementType(returnType_);
  } else if (requestedType_ != TypeSwim && MustSwim(movementType_)) {
    SetMovementType(TypeSwim);
  }
  const eTerritory* territory = Scene::GetCurrentTerritory();
  if (territory) {
    if (IsSinking() && IsWaterTerrain(TerrainUnder())) {
      // Sinks 0.15 a tick until the height is no longer above the ground: from 10 over ground at
      // 9.5 it passes 9.85, 9.7 and 9.55 and stops at 9.4.
      if (Scene::GetTerrainHeight(owner_->GetPosition()) < swimHeight_) {
        swimHeight_ -= 0.15f;
        PlaceAgain();
      }
    } else if (movementType_ == TypeSwim && swimHeight_ < territory->GetWaterLevel()) {
      // The last step may overshoot, but PlaceOnGround caps the height at the water level: 9.9
      // under a level of 10 becomes 10.2 and is placed at 10.
      swimHeight_ += 0.3f;
      PlaceAgain();
    }
  }
  if (IsDirectControl()) DriveTick();
}

bool eChassisFoot::IsMoving() const {
  // Only sinking counts as moving here, so a walking actor gives false. IsSinking comes first
  // because it also tests the owner used below.
  if (!IsSinking() || !Scene::GetCurrentTerritory() || !IsWaterTerrain(TerrainUnder())) return false;
  return Scene::GetTerrainHeight(owner_->GetPosition()) < swimHeight_;
}

// --- Placing --------------------------------------------------------------------------------------

void eChassisFoot::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  if (!owner_) return;
  const Vec3 at = position ? *position : owner_->GetPosition();
  const Vec3 forward = direction ? *direction : Vec3(heading_.x, heading_.y, 0.0f);
  const eTerritory* territory = Scene::GetCurrentTerritory();
  Vec3 up(0.0f, 0.0f, 1.0f);
  float height = at.z;
  if (movementType_ == TypeSwim) {
    height = territory ? std::min(territory->GetWaterLevel(), swimHeight_) : swimHeight_;
  } else if (!owner_->IsLinked() && territory) {
    height = Scene::GetTerrainHeight(at);
    // Only a crawling actor lies along the slope; in the other postures up stays vertical.
    if (movementType_ == TypeCrawl) Scene::GetTerrainNormal(up, at);
  } else if (owner_->IsLinked()) {
    // A linked actor keeps its own height, whatever height the given position has.
    height = owner_->GetPosition().z;
  }
  Vec3 axis = forward;
  // Takes the part along up out of the forward direction, leaving an axis in the ground plane.
  // With up (0.6, 0, 0.8) and forward (1, 0, 0) this leaves (0.64, 0, -0.48), which scales to
  // (0.8, 0, -0.6).
  const float along = DotProduct(axis, up);
  axis = Vec3(axis.x - up.x * along, axis.y - up.y * along, axis.z - up.z * along);
  if (axis.LengthSquared() <= kFootLeast) {
    // Facing straight along the up axis: any horizontal axis will do.
    const Vec3 fallback = std::fabs(up.x) < 0.9f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    const float part = DotProduct(fallback, up);
    axis = Vec3(fallback.x - up.x * part, fallback.y - up.y * part, fallback.z - up.z * part);
  }
  axis.ScaleToLength(1.0f);
  transform.R0 = axis;
  // The order of the factors matters: up crossed with forward gives left, the reverse would give
  // right.
  transform.R1 = CrossProduct(up, axis);
  transform.R2 = up;
  transform.T = Vec3(at.x, at.y, height);
}

void eChassisFoot::SetHeadingAndPlace(const Vec3& position, const Vec2& direction) {
  Vec2 heading = direction;
  if (heading.LengthSquared() <= kFootLeast) {
    heading = Vec2(1.0f, 0.0f);
  } else {
    heading.ScaleToLength(1.0f);
  }
  // Must be set before PlaceOnGround, which gets no direction and reads heading_. It is kept even
  // without an owner.
  heading_ = heading;
  if (!owner_) return;
  Mat34& world = owner_->WorldMatrix();
  PlaceOnGround(world, &position, nullptr);
  // Flag 1: the actor does not hand the move back to its chassis.
  owner_->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 1);
}

void eChassisFoot::Turn(float angle) {
  SetStateBits(1u << 0, angle > 0.0f);
  SetStateBits(1u << 1, angle < 0.0f);
  // A positive angle turns clockwise seen from above: pi / 2 takes (1, 0) to (0, -1). An angle of
  // zero clears both turning bits.
  const float c = std::cos(-angle);
  const float s = std::sin(-angle);
  const Vec2 turned(heading_.x * c - heading_.y * s, heading_.x * s + heading_.y * c);
  SetHeadingAndPlace(owner_ ? owner_->GetPosition() : Vec3(0.0f, 0.0f, 0.0f), turned);
}

float eChassisFoot::AngleTo(const Vec2& direction) const {
  // Counted anticlockwise, opposite to Turn, so Turn(-AngleTo(d)) faces d. One correction is
  // enough, as the difference never exceeds a full turn: from 170 to -170 degrees it is -340,
  // which becomes 20.
  float angle = std::atan2(direction.y, direction.x) - std::atan2(heading_.y, heading_.x);
  if (angle > MATH_PI) angle -= 2.0f * MATH_PI;
  if (angle < -MATH_PI) angle += 2.0f * MATH_PI;
  return angle;
}

void eChassisFoot::OnCollide(int32_t flags, eGameEntity*) {
  if ((flags & 2) == 0 || !owner_) return;
  // Takes the heading from the matrix the actor already has, flattened to the ground, and does not
  // place it again.
  const Vec3& forward = owner_->GetWorldMatrix().R0;
  Vec2 heading(forward.x, forward.y);
  if (heading.LengthSquared() <= kFootLeast) {
    heading = Vec2(1.0f, 0.0f);
  } else {
    heading.ScaleToLength(1.0f);
  }
  heading_ = heading;
}

// --- Manual control ----------------------------------------------------------------------------

void eChassisFoot::GetManualCommands(uint8_t& mask) const { mask |= 0x2F; }

void eChassisFoot::ManualCommand(int32_t command, bool on) {
  if (!CanMove()) return;
  if (command < 0 || command > 3) Error::Report(kFootSource, __LINE__, "unknown manual command");
  // Commands 0 to 3 each own one bit, so several can be held at once: command 2 sets or clears the
  // value 4.
  const int32_t bit = 1 << command;
  commands_ = on ? (commands_ | bit) : (commands_ & ~bit);
}

void eChassisFoot::Stop() {
  eChassis::Stop();
  // Also drops a requested speed, because SetMovementMode clears speedDriven_.
  if (IsDirectControl()) SetMovementMode(MovementNormal);
}

void eChassisFoot::SetStrafeAngle(float angle) { controlDirection_ = Vec2(std::cos(angle), std::sin(angle)); }

// --- Aiming ----------------------------------------------------------------------------------------

void eChassisFoot::SetAimingWeapon(eWeapon* weapon) {
  aimingWeapon_ = weapon;
  SetFlag(FlagNoAimTarget, weapon == nullptr);
  // Without a weapon, owner or target the last aim direction stays in place, as it does when the
  // target is straight above or below the actor.
  if (!weapon || !owner_ || weapon->GetTarget().GetKind() == eTarget::kNone) return;
  const Vec3 to = weapon->GetTarget().GetPosition();
  const Vec3& from = owner_->GetPosition();
  Vec2 direction(to.x - from.x, to.y - from.y);
  if (direction.LengthSquared() > kFootLeast) {
    direction.ScaleToLength(1.0f);
    aimDirection_ = direction;
  }
}

bool eChassisFoot::IsTurningFor(const eWeapon* weapon) const {
  return weapon && weapon == aimingWeapon_ && !HasFlag(FlagNoAimTarget);
}

}  // namespace Actor
