#include "bone/parametric_bone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bone/matrix_bits.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "geometry/physics_calls.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "math/rotation.h"

namespace {

// Joint diagnostics in the bones' names (drawn by v_bonesNames).
Core::eConsoleVariable v_bonesIk("v_bonesIk", 0);

enum : int32_t {
  kJointSpeed = 894,
  kJointSpeed2 = 895,
  kJointScalarLimits = 914,
  kJointSocketLimits = 936,
};

eSDLKeyword* g_jointKeywords = nullptr;
const eSDLKeyword g_jointSpeed(g_jointKeywords, "Speed", kJointSpeed);
const eSDLKeyword g_jointSpeed2(g_jointKeywords, "Speed2", kJointSpeed2);

eSDLKeyword* g_scalarJointKeywords = nullptr;
const eSDLKeyword g_scalarJointLimits(g_scalarJointKeywords, "Limits", kJointScalarLimits);

eSDLKeyword* g_socketJointKeywords = nullptr;
const eSDLKeyword g_socketJointLimits(g_socketJointKeywords, "Limits", kJointSocketLimits);

constexpr float kJointPi = 3.14159265358979f;
constexpr float kJointTolerance = 0.00001f;
constexpr float kSlowest = 0.00001f;
// Prismatic joints count in metres in data: 20 world units.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kMetresPerUnit = 0.05f;
constexpr float kRadiansPerDegree = kJointPi / 180.0f;
constexpr float kDegreesPerRadian = 57.29578f;

float QuantMs() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }

// The angle brought into -pi..pi by one turn either way.
float WrapAngle(float angle) {
  if (angle > kJointPi) return angle - 2.0f * kJointPi;
  if (angle < -kJointPi) return angle + 2.0f * kJointPi;
  return angle;
}

float JointDistance(float a, float b) { return std::fabs(a - b); }
float JointDistance(const Vec3& a, const Vec3& b) { return std::acos(std::clamp(DotProduct(a, b), -1.0f, 1.0f)); }

bool JointNear(float a, float b) { return std::fabs(a - b) <= kJointTolerance; }
bool JointNear(const Vec3& a, const Vec3& b) {
  return JointNear(a.x, b.x) && JointNear(a.y, b.y) && JointNear(a.z, b.z);
}

// Whether Normalize might change the value: an angle within -pi..pi is
// one already (the revolute joint, the only kind that normalises, leaves
// it as it is, to the bit), which spares the call in the solve's steps.
bool MayNeedNormalizing(float value) { return !(std::fabs(value) <= kJointPi); }
bool MayNeedNormalizing(const Vec3& value) {
  (void)value;
  return true;
}

// The step, negated unless the difference is above zero (a NaN too), without
// a branch: which way a joint turns is as good as random from one joint to
// the next.
#if defined(__SSE2__)
float TowardSign(float step, float difference) {
  const __m128 above = _mm_cmpgt_ss(_mm_set_ss(difference), _mm_setzero_ps());
  return _mm_cvtss_f32(_mm_xor_ps(_mm_set_ss(step), _mm_andnot_ps(above, _mm_set_ss(-0.0f))));
}
#else
float TowardSign(float step, float difference) { return difference > 0.0f ? step : -step; }
#endif

bool JointEqual(float a, float b) { return a == b; }
bool JointEqual(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Milliseconds, truncated toward zero and held within an int.
int32_t JointMs(float time) {
  if (!(time > 0.0f)) return 0;
  return static_cast<int32_t>(std::min(static_cast<double>(time), 2147483647.0));
}

// A figure of the diagnostics, truncated toward zero within an int.
int Figure(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(static_cast<double>(value), -2147483647.0, 2147483647.0));
}

Vec3 Unit(const Vec3& v) {
  Vec3 out;
  ScaleToLength(out, v, 1.0f);
  return out;
}

// The target in the joint's base frame: a direction by the rotation, a
// point by the whole transform.
[[gnu::always_inline]] inline Vec3 TargetInBase(const Mat34& inverseBase, const Bone::eIkTarget& target) {
  Vec3 out;
  if (target.kind == Bone::eIkTarget::Direction) {
    RotateVector(out, target.vector, inverseBase);
  } else {
    TransformPoint(out, target.vector, inverseBase);
  }
  return out;
}

// The farther root t of w t^2 + 2 along t + (oo - r^2) = 0, where along is
// o . a, w is a . a and oo is o . o; false when there is none.
bool ReachRoot(float along, float w, float oo, float r, float& t) {
  if (!(w > 0.0f)) return false;
  const float d = along * along - w * (oo - r * r);
  if (d > 0.0f) {
    const float root = std::sqrt(d);
    t = std::max((-along + root) / w, (-along - root) / w);
    return true;
  }
  if (d == 0.0f) {
    t = -along / w;
    return true;
  }
  return false;
}

// The parameter t at which the line o + t a is r away from the origin
// (the farther of two); false when it never is.
bool LineReach(float ox, float oy, float ax, float ay, float r, float& t) {
  return ReachRoot(ox * ax + oy * ay, ax * ax + ay * ay, ox * ox + oy * oy, r, t);
}

// The same in three dimensions.
bool LineReach3(const Vec3& o, const Vec3& a, float r, float& t) {
  return ReachRoot(DotProduct(a, o), a.LengthSquared(), o.LengthSquared(), r, t);
}

// The z row of the yaw-pitch rotation that turns e onto d.
Vec3 YawPitchBetween(const Vec3& e, const Vec3& d) {
  const float yawE = std::atan2(e.x, e.z);
  const float yawD = std::atan2(d.x, d.z);
  const float theta = std::atan2(e.y, e.z * std::cos(yawE) + e.x * std::sin(yawE)) -
                      std::atan2(d.y, d.z * std::cos(yawD) + d.x * std::sin(yawD));
  const float delta = yawD - yawE;
  return Vec3(std::sin(delta) * std::cos(theta), -std::sin(theta), std::cos(delta) * std::cos(theta));
}

// The z axis turned by the rotation that carries u onto v.
Vec3 ZTurnedBetween(const Vec3& u, const Vec3& v) {
  Mat34 turn;
  RotationBetween(turn, Unit(u), Unit(v));
  Vec3 out;
  RotateVector(out, Vec3::UnitZ, turn);
  return out;
}

}  // namespace

// --- eParametricBone ----------------------------------------------------------------------------

eParametricBone::eParametricBone() { Flags() |= FlagParametric; }

void eParametricBone::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eBone::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_jointKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eBone::Read(phase, reader);
    return;
  }
  const int32_t id = reader.GetKeywordId();
  const float value = reader.GetFloat();
  if (id == kJointSpeed) {
    speed_ = std::fabs(value) * 50.0f / 1000.0f;
  } else {
    SetSpeed(value);
  }
  Flags() |= FlagSpeedGiven;
  if (!(std::fabs(speed_) >= kSlowest)) ERROR_RAISE(eFormat("Zero speed in ik-bone \"%1%\"") << GetTag().GetText());
  reader.PopKeywordList();
}

eResource* eParametricBone::CopyFrom(const eResource& source, uint32_t flags) {
  eBone::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eParametricBone*>(&source)) speed_ = other->speed_;
  return this;
}

void eParametricBone::Propagate(bool immediately) {
  eBone::Propagate(immediately);
  ReturnToRest(immediately);
}

std::string eParametricBone::GetName() const {
  std::string name = eBone::GetName();
  if (v_bonesIk.GetInt() == 0) return name;
  static const char* const kModes[4] = {" +", " -", " =", " x"};
  name += kModes[GetIkMode() & 3];
  name += DescribeJoint();
  return name;
}

void eParametricBone::SetIkMode(int mode) {
  SetFlag(FlagIkMode, false);
  SetFlag(static_cast<uint16_t>((mode & 3) << 5), true);
  if (mode != 0) Stop();
}

void eParametricBone::ReleaseClaims(eBone& subtree) {
  if (auto* joint = dynamic_cast<eParametricBone*>(&subtree)) joint->SetClaim(nullptr, kUnclaimed);
  for (const tRef<eBone>& child : subtree.GetChildren()) ReleaseClaims(*child);
}

bool eParametricBone::FindPart(eBone* bone, const eTag& name, int kind, uint32_t*& flags) {
  if (!bone) return false;
  for (ViewEntry& entry : bone->GetViews()) {
    if (entry.view && entry.view->GetName() == name && (kind < 0 || entry.view->GetKind() == kind)) {
      flags = entry.view->GetFlagWord();
      return true;
    }
  }
  for (const tRef<eBone>& child : bone->GetChildren()) {
    if (FindPart(child.Get(), name, kind, flags)) return true;
  }
  return false;
}

// --- eTemplateIkBone ----------------------------------------------------------------------------

template <class Value, class Limits>
int32_t eTemplateIkBone<Value, Limits>::GetReturnTime() const {
  Value saved = saved_;
  Clamp(saved);
  return JointMs(JointDistance(value_, saved) / GetRawSpeed());
}

template <class Value, class Limits>
int32_t eTemplateIkBone<Value, Limits>::GetRemainingTime() const {
  if (JointEqual(target_, value_)) return 0;
  return JointMs(JointDistance(value_, target_) / GetRawSpeed());
}

template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::Save() {
  if (HasFlag(FlagSaved)) return;
  saved_ = value_;
  SetFlag(FlagSaved, true);
}

template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::SetValueAndInvalidate(const Value& value) {
  Value normalized = value;
  if (MayNeedNormalizing(normalized)) Normalize(normalized);
  // An unchanged pose leaves the subtree's world matrices as they are: an
  // aimer solving twice a quant would otherwise recompute them for nothing.
  if (std::memcmp(&normalized, &value_, sizeof(Value)) == 0) return;
  if (!aside_) Invalidate();
  value_ = normalized;
}

template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::Restore() {
  if (!HasFlag(FlagSaved)) return;
  SetValueAndInvalidate(saved_);
  SetFlag(FlagSaved, false);
}

// A joint not saved yet that Restore would leave as it is (a value that
// needs no normalising is put back to the bit) only keeps its value and,
// when asked, marks it.
template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::SaveMarkRestore(bool mark) {
  if (!HasFlag(FlagSaved) && !MayNeedNormalizing(value_)) {
    saved_ = value_;
    if (mark) MarkPose();
    return;
  }
  Save();
  if (mark) MarkPose();
  Restore();
}

template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::ReturnToRest(bool immediately) {
  Value rest = Rest();
  Clamp(rest);
  if (immediately) {
    Invalidate();
    value_ = rest;
    Normalize(value_);
  } else {
    MoveTowards(rest);
  }
}

template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::ApplySolution(bool immediately) {
  if (!HasFlag(FlagSolved)) return;
  if (immediately) {
    Invalidate();
    value_ = clamped_;
    Normalize(value_);
  } else {
    MoveTowards(clamped_);
  }
  SetFlag(FlagSolved, false);
}

template <class Value, class Limits>
bool eTemplateIkBone<Value, Limits>::Solve(const Mat34& effector, const Bone::eIkTarget& target) {
  if (!HasFlag(FlagEnabled)) {
    SetFlag(FlagSolved, false);
    return true;
  }
  SetFlag(FlagSolved, true);
  const Mat34& parentWorld = GetParent() ? GetParent()->GetWorldMatrix() : Mat34::Identity;
  const Mat34& local = GetLocalMatrix();
  if (!baseKept_ || !Bone::SameTransform(local, baseLocal_)) {
    baseKept_ = false;
  } else if (!Bone::SameTransform(parentWorld, baseParent_)) {
    if (Bone::SameRows(parentWorld, baseParent_)) {
      // Only the parent's translation moved: the base's rotation rows
      // (which a product takes from the rotation rows alone) and their
      // inverse stand; the inverse's translation follows when a solve
      // reads it (FollowParent).
      baseParent_ = parentWorld;
      inverseMoved_ = true;
      solutionKept_ = false;
    } else {
      baseKept_ = false;
    }
  }
  if (!baseKept_) {
    Mat34 base;
    MultiplyMat34(base, local, parentWorld);
    if (!InvertMat34(inverseBase_, base)) {
      // A base frame that cannot be inverted has no solution: the joint
      // stays where it is and the chain does not count as there.
      SetFlag(FlagSolved, false);
      return false;
    }
    baseLocal_ = local;
    baseParent_ = parentWorld;
    baseKept_ = true;
    inverseMoved_ = false;
    solutionKept_ = false;
  }
  // The second pass of a chain whose lower joints stood still repeats the
  // first one's inputs: its solution is the one kept.
  const bool repeated = solutionKept_ && SolvesFromFramesOnly(target) && target.kind == solvedTarget_.kind &&
                        std::memcmp(&target.vector, &solvedTarget_.vector, sizeof(Vec3)) == 0 &&
                        std::memcmp(&effector, &solvedEffector_, sizeof(Mat34)) == 0;
  if (!repeated) {
    // A direction target reads the inverse's rotation rows alone.
    if (inverseMoved_ && target.kind != Bone::eIkTarget::Direction) FollowParent();
    SolveJoint(solution_, inverseBase_, effector, target);
    if (MayNeedNormalizing(solution_)) Normalize(solution_);
    solvedEffector_ = effector;
    solvedTarget_ = target;
    solutionKept_ = SolvesFromFramesOnly(target);
  }
  clamped_ = solution_;
  Clamp(clamped_);
  const bool converged = JointNear(clamped_, value_);
  SetValueAndInvalidate(clamped_);
  return converged;
}

// The base's translation row under the kept parent and the inverse's, as
// the product and the inversion compute them: the rotation rows, and the
// inverse's, are those of the last inversion.
template <class Value, class Limits>
void eTemplateIkBone<Value, Limits>::FollowParent() {
  Vec3 t;
  Bone::ProductTranslation(t, baseLocal_.T, baseParent_);
  Mat34& r = inverseBase_;
  r.T = Vec3(-(t.x * r.R0.x + t.y * r.R1.x + t.z * r.R2.x), -(t.x * r.R0.y + t.y * r.R1.y + t.z * r.R2.y),
             -(t.x * r.R0.z + t.y * r.R1.z + t.z * r.R2.z));
  inverseMoved_ = false;
}

// The passes run as the chain runs them, the value taken quietly in
// between (nothing reads the subtree's world transforms meanwhile: the
// base frame is the parent's) and put back at the end.
template <class Value, class Limits>
bool eTemplateIkBone<Value, Limits>::SolveAside(const Mat34& effector, const Bone::eIkTarget& target, int passes,
                                                Mat34& own) {
  const Value original = value_;
  aside_ = true;
  bool converged = true;
  // A pass after one that solved (the joint enabled, its base invertible)
  // with a solution kept finds what SolveAgain checks as it was: the same
  // target, base frame and solution.
  bool repeatable = false;
  for (int pass = 0; pass < passes; ++pass) {
    if (repeatable) {
      // The clamp gives what it gave, which the joint took already: only
      // the answer remains, as SolveOnceMore would give it.
      converged = ClampsAsBefore() ? JointNear(clamped_, value_) : SolveOnceMore();
      continue;
    }
    if (pass > 0 && SolveAgain(target, converged)) continue;
    converged = Solve(effector, target);
    repeatable = HasFlag(FlagSolved) && solutionKept_;
  }
  aside_ = false;
  marked_ = value_;
  poseMarked_ = true;
  own = GetLocalMatrix();
  ApplyMarkedTransform(own);
  value_ = original;
  return converged;
}

// Solve with the same base frame, effector frame and target finds its base
// kept and its solution repeated: only the clamp from where the joint now
// stands remains.
template <class Value, class Limits>
bool eTemplateIkBone<Value, Limits>::SolveAgain(const Bone::eIkTarget& target, bool& converged) {
  if (!HasFlag(FlagEnabled) || !HasFlag(FlagSolved) || !baseKept_ || !solutionKept_ ||
      !SolvesFromFramesOnly(target) || target.kind != solvedTarget_.kind ||
      std::memcmp(&target.vector, &solvedTarget_.vector, sizeof(Vec3)) != 0) {
    return false;
  }
  converged = SolveOnceMore();
  return true;
}

template <class Value, class Limits>
bool eTemplateIkBone<Value, Limits>::SolveOnceMore() {
  clamped_ = solution_;
  Clamp(clamped_);
  const bool converged = JointNear(clamped_, value_);
  SetValueAndInvalidate(clamped_);
  return converged;
}

template <class Value, class Limits>
eResource* eTemplateIkBone<Value, Limits>::CopyFrom(const eResource& source, uint32_t flags) {
  eParametricBone::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eTemplateIkBone*>(&source)) {
    value_ = other->value_;
    limits_ = other->limits_;
    saved_ = other->saved_;
    clamped_ = other->clamped_;
    target_ = other->target_;
  }
  return this;
}

template class eTemplateIkBone<float, eRangeLimits>;
template class eTemplateIkBone<eSocketValue, float>;

// --- Scalar joints ------------------------------------------------------------------------------

void eSingleParameterIkBone::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    reader.PushKeywordList(g_scalarJointKeywords);
    if (reader.Peek(eSDLToken::Keyword)) {
      reader.GetKeywordId();
      SetFlag(FlagLimitsGiven, true);
      if (reader.Peek(eSDLToken::Number)) {
        const float a = reader.GetFloat();
        const float b = reader.GetFloat();
        SetLimits(eRangeLimits{std::min(a, b), std::max(a, b)});
      } else {
        SetFlag(FlagLimited, false);
      }
      reader.PopKeywordList();
      return;
    }
    reader.PopKeywordList();
  }
  eParametricBone::Read(phase, reader);
}

void eSingleParameterIkBone::MoveTowards(const float& target) {
  target_ = target;
  Clamp(target_);
  const float step = QuantMs() * GetRawSpeed();
  const float difference = target_ - value_;
  InvalidateStepped();
  if (difference == 0.0f || std::fabs(difference) < step) {
    value_ = target_;
  } else {
    value_ += TowardSign(step, difference);
  }
  if (MayNeedNormalizing(value_)) Normalize(value_);
}

ePrizmaticBone::ePrizmaticBone() { SetSpeed(0.25f); }

tRef<eResource> ePrizmaticBone::New() const { return tRef<eResource>(new ePrizmaticBone(), kAdoptRef); }

void ePrizmaticBone::ApplyValueTransform(const float& value, Mat34& local) const {
  local.T.SetAddScaled(local.T, local.R2, value);
}

float ePrizmaticBone::GetSpeed() const { return GetRawSpeed() * 50.0f; }

void ePrizmaticBone::SetSpeed(float speed) { eParametricBone::SetSpeed(speed * 0.02f); }

eRangeLimits ePrizmaticBone::GetLimits() const {
  return eRangeLimits{limits_.lower * kMetresPerUnit, limits_.upper * kMetresPerUnit};
}

void ePrizmaticBone::SetLimits(const eRangeLimits& limits) {
  const float a = limits.lower * kUnitsPerMetre;
  const float b = limits.upper * kUnitsPerMetre;
  limits_ = eRangeLimits{std::min(a, b), std::max(a, b)};
  SetFlag(FlagLimited, true);
}

void ePrizmaticBone::Clamp(float& value) const { value = std::max(limits_.lower, std::min(limits_.upper, value)); }

void ePrizmaticBone::SolveJoint(float& result, const Mat34& inverseBase, const Mat34& effector,
                                const Bone::eIkTarget& target) const {
  if (target.kind != Bone::eIkTarget::Point) {
    result = GetValue();
    return;
  }
  result = TargetInBase(inverseBase, target).z - effector.T.z;
}

std::string ePrizmaticBone::DescribeJoint() const {
  constexpr float kCentimetres = kMetresPerUnit * 100.0f;
  char text[96];
  std::snprintf(text, sizeof(text), "{%d %d - %d}", Figure(limits_.lower * kCentimetres),
                Figure(limits_.upper * kCentimetres), Figure(GetValue() * kCentimetres));
  return text;
}

eRevoluteBone::eRevoluteBone() { SetSpeed(30.0f); }

tRef<eResource> eRevoluteBone::New() const { return tRef<eResource>(new eRevoluteBone(), kAdoptRef); }

namespace {

// The cosine and sine of a revolute joint's value, one call for both.
[[gnu::always_inline]] inline void TurnOf(float value, float& c, float& s) {
  c = std::cos(value);
  s = std::sin(value);
}

#if defined(__SSE2__)

// x' = c x + s y and y' = c y - s x, a lane per column with the products
// and sums of the row-by-row form. The rows are read four floats wide (the
// fourth lane, the next row's first float, masked to zero); x' is stored
// four wide (its fourth lane overwritten by y'), y' three wide.
[[gnu::always_inline]] inline void TurnRows(float c, float s, Mat34& local) {
  const __m128 firstThree = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 x = _mm_and_ps(_mm_loadu_ps(&local.R0.x), firstThree);
  const __m128 y = _mm_and_ps(_mm_loadu_ps(&local.R1.x), firstThree);
  const __m128 vc = _mm_set1_ps(c);
  const __m128 vs = _mm_set1_ps(s);
  const __m128 turnedX = _mm_add_ps(_mm_mul_ps(vc, x), _mm_mul_ps(vs, y));
  const __m128 turnedY = _mm_sub_ps(_mm_mul_ps(vc, y), _mm_mul_ps(vs, x));
  _mm_storeu_ps(&local.R0.x, turnedX);
  _mm_storel_pi(reinterpret_cast<__m64*>(&local.R1.x), turnedY);
  _mm_store_ss(&local.R1.z, _mm_movehl_ps(turnedY, turnedY));
}

#else

inline void TurnRows(float c, float s, Mat34& local) {
  const Vec3 x = local.R0;
  const Vec3 y = local.R1;
  local.R0 = Vec3(c * x.x + s * y.x, c * x.y + s * y.y, c * x.z + s * y.z);
  local.R1 = Vec3(c * y.x - s * x.x, c * y.y - s * x.y, c * y.z - s * x.z);
}

#endif

}  // namespace

void eRevoluteBone::ApplyValueTransform(const float& value, Mat34& local) const {
  float c, s;
  TurnOf(value, c, s);
  TurnRows(c, s, local);
}

void eRevoluteBone::ApplyMarkedTransform(Mat34& local) const {
  keptAt_ = marked_;
  TurnOf(keptAt_, keptCos_, keptSin_);
  motionKept_ = true;
  TurnRows(keptCos_, keptSin_, local);
}

// The kept turn is the one TurnOf gives for the value it was kept at, the
// same to the bit; it is taken, or dropped, by the next own transform.
void eRevoluteBone::ApplyOwnTransform(Mat34& local) const {
  float c, s;
  if (motionKept_) {
    motionKept_ = false;
    if (std::memcmp(&keptAt_, &value_, sizeof(float)) == 0) {
      TurnRows(keptCos_, keptSin_, local);
      return;
    }
  }
  TurnOf(value_, c, s);
  TurnRows(c, s, local);
}

float eRevoluteBone::GetSpeed() const { return GetRawSpeed() * 57295.78f; }

void eRevoluteBone::SetSpeed(float speed) { eParametricBone::SetSpeed(speed * kJointPi / 180000.0f); }

eRangeLimits eRevoluteBone::GetLimits() const {
  return eRangeLimits{limits_.lower * kDegreesPerRadian, limits_.upper * kDegreesPerRadian};
}

void eRevoluteBone::SetLimits(const eRangeLimits& limits) {
  const float a = limits.lower * kRadiansPerDegree;
  const float b = limits.upper * kRadiansPerDegree;
  limits_ = eRangeLimits{std::min(a, b), std::max(a, b)};
  SetFlag(FlagLimited, true);
}

void eRevoluteBone::Normalize(float& value) const {
  // Within a turn the remainder is the value itself: fmod is exact.
  if (!(std::fabs(value) < 2.0f * kJointPi)) value = std::fmod(value, 2.0f * kJointPi);
  value = WrapAngle(value);
}

void eRevoluteBone::Clamp(float& value) const {
  if (MayNeedNormalizing(value)) eRevoluteBone::Normalize(value);
  if (HasFlag(FlagLimited)) {
    if (value >= limits_.lower && value <= limits_.upper) return;
    // The nearer limit the short way round; a tie takes the lower.
    const float toLower = std::fabs(WrapAngle(value - limits_.lower));
    const float toUpper = std::fabs(WrapAngle(value - limits_.upper));
    value = toUpper < toLower ? limits_.upper : limits_.lower;
    return;
  }
  // The turn nearest to where the joint stands.
  value = GetValue() + WrapAngle(value - GetValue());
}

// Within the limits or onto them, the clamp reads the value alone. Without
// them it takes the turn nearest to where the joint stands: a normalised
// solution other than -0 comes back as it is (the value plus the wrapped
// zero difference) to a joint that stands there already.
bool eRevoluteBone::ClampsAsBefore() const {
  if (HasFlag(FlagLimited)) return true;
  const float s = solution_;
  return std::memcmp(&value_, &s, sizeof(float)) == 0 && std::memcmp(&clamped_, &s, sizeof(float)) == 0 &&
         std::fabs(s) <= kJointPi && !(s == 0.0f && std::signbit(s));
}

void eRevoluteBone::SolveJoint(float& result, const Mat34& inverseBase, const Mat34& effector,
                               const Bone::eIkTarget& target) const {
  const Vec3 d = TargetInBase(inverseBase, target);
  const Vec3& x = effector.R0;
  const Vec3& o = effector.T;
  switch (target.kind) {
    case Bone::eIkTarget::Direction: {
      if (std::memcmp(&x.y, &effectorAngle_.y, sizeof(float)) != 0 ||
          std::memcmp(&x.x, &effectorAngle_.x, sizeof(float)) != 0) {
        effectorAngle_ = eAngleKept{x.y, x.x, std::atan2(x.y, x.x)};
      }
      result = std::atan2(d.y, d.x) - effectorAngle_.angle;
      return;
    }
    case Bone::eIkTarget::Point:
      result = std::atan2(d.y, d.x) - std::atan2(o.y, o.x);
      return;
    case Bone::eIkTarget::AimPoint: {
      result = GetValue();
      float ax = x.x;
      float ay = x.y;
      const float length = ax * ax + ay * ay;
      if (length <= 0.00001f) {
        ax = 1.0f;
        ay = 0.0f;
      } else {
        const float root = std::sqrt(length);
        ax /= root;
        ay /= root;
      }
      float t;
      if (!LineReach(o.x, o.y, ax, ay, std::sqrt(d.x * d.x + d.y * d.y), t)) return;
      result = WrapAngle(std::atan2(d.y, d.x) - std::atan2(o.y + t * ay, o.x + t * ax));
      return;
    }
    default:
      ERROR_REPORT("undefined IK mode");
  }
}

std::string eRevoluteBone::DescribeJoint() const {
  char text[96];
  std::snprintf(text, sizeof(text), "{%d %d - %d}", Figure(limits_.lower * kDegreesPerRadian),
                Figure(limits_.upper * kDegreesPerRadian), Figure(GetValue() * kDegreesPerRadian));
  return text;
}

// --- Socket joints ------------------------------------------------------------------------------

eSocketBone::eSocketBone() { SetSpeed(30.0f); }

tRef<eResource> eSocketBone::New() const { return tRef<eResource>(new eSocketBone(), kAdoptRef); }

void eSocketBone::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    reader.PushKeywordList(g_socketJointKeywords);
    if (reader.Peek(eSDLToken::Keyword)) {
      reader.GetKeywordId();
      SetFlag(FlagLimitsGiven, true);
      if (reader.Peek(eSDLToken::Number)) {
        SetLimits(reader.GetFloat());
      } else {
        SetFlag(FlagLimited, false);
      }
      reader.PopKeywordList();
      return;
    }
    reader.PopKeywordList();
  }
  eParametricBone::Read(phase, reader);
}

void eSocketBone::ApplyValueTransform(const Vec3& value, Mat34& local) const {
  const Vec3& v = value;
  const float yaw = std::atan2(v.x, v.z);
  const float cy = std::cos(yaw);
  const float sy = std::sin(yaw);
  const float pitch = -std::atan2(v.y, v.z * cy + v.x * sy);
  const float cp = std::cos(pitch);
  const float sp = std::sin(pitch);
  Mat3 joint;
  joint.R0 = Vec3(cy, 0.0f, -sy);
  joint.R1 = Vec3(sy * sp, cp, cy * sp);
  joint.R2 = Vec3(sy * cp, -sp, cy * cp);
  // Each row of J times the rows of the local transform.
  const Mat3 rows = local;
  RotateVector(local.R0, joint.R0, rows);
  RotateVector(local.R1, joint.R1, rows);
  RotateVector(local.R2, joint.R2, rows);
}

float eSocketBone::GetSpeed() const { return GetRawSpeed() * 57295.78f; }

void eSocketBone::SetSpeed(float speed) { eParametricBone::SetSpeed(speed * kJointPi / 180000.0f); }

float eSocketBone::GetLimits() const { return limits_ * kDegreesPerRadian; }

void eSocketBone::SetLimits(const float& degrees) {
  limits_ = degrees * kRadiansPerDegree;
  SetFlag(FlagLimited, true);
}

void eSocketBone::Clamp(Vec3& value) const {
  value = Unit(value);
  const float h = std::cos(limits_);
  if (!(h > value.z)) return;
  // Onto the cone; straight against its axis the cone point on the x side.
  const float across = value.x * value.x + value.y * value.y;
  const float side = std::sqrt(std::max(0.0f, 1.0f - h * h));
  if (across > 0.0f) {
    const float scale = side / std::sqrt(across);
    value.x *= scale;
    value.y *= scale;
  } else {
    value.x = side;
    value.y = 0.0f;
  }
  value.z = h;
}

void eSocketBone::SolveJoint(Vec3& result, const Mat34& inverseBase, const Mat34& effector,
                             const Bone::eIkTarget& target) const {
  const Vec3 d = TargetInBase(inverseBase, target);
  switch (target.kind) {
    case Bone::eIkTarget::Direction:
      result = YawPitchBetween(effector.R0, d);
      return;
    case Bone::eIkTarget::Point:
      result = ZTurnedBetween(effector.T, d);
      return;
    case Bone::eIkTarget::AimPoint: {
      result = GetValue();
      float t;
      if (!LineReach3(effector.T, effector.R0, d.Length(), t)) return;
      Vec3 point;
      point.SetAddScaled(effector.T, effector.R0, t);
      result = YawPitchBetween(point, d);
      return;
    }
    default:
      ERROR_REPORT("undefined IK mode");
  }
}

void eSocketBone::MoveTowards(const Vec3& target) {
  target_ = target;
  Clamp(target_);
  const float step = QuantMs() * GetRawSpeed();
  const float angle = JointDistance(value_, target_);
  if (angle < step) {
    value_ = target_;
    Invalidate();
    return;
  }
  // Turned toward the target in the plane of the two.
  Vec3 axis = CrossProduct(target_, value_);
  if (axis.LengthSquared() <= 1e-10f) {
    // Straight against the target: any plane through the value will do.
    axis = CrossProduct(value_, std::fabs(value_.x) < 0.9f ? Vec3::UnitX : Vec3::UnitY);
  }
  Mat3 turn;
  MakeAxisAngleRotation(turn, Unit(axis), step);
  const Vec3 from = value_;
  RotateVector(value_, from, turn);
  Invalidate();
  Normalize(value_);
}

std::string eSocketBone::DescribeJoint() const {
  char text[64];
  std::snprintf(text, sizeof(text), "{%d - %d}", Figure(limits_ * kDegreesPerRadian),
                Figure(std::acos(std::clamp(GetValue().z, -1.0f, 1.0f)) * kDegreesPerRadian));
  return text;
}

tRef<eResource> ePlanarSocketBone::New() const { return tRef<eResource>(new ePlanarSocketBone(), kAdoptRef); }

void ePlanarSocketBone::SolveJoint(Vec3& result, const Mat34& inverseBase, const Mat34& effector,
                                   const Bone::eIkTarget& target) const {
  if (target.kind != Bone::eIkTarget::Direction && target.kind != Bone::eIkTarget::AimPoint) {
    eSocketBone::SolveJoint(result, inverseBase, effector, target);
    return;
  }
  const Vec3 d = TargetInBase(inverseBase, target);
  if (target.kind == Bone::eIkTarget::Direction) {
    result = ZTurnedBetween(effector.R0, d);
    return;
  }
  // The aiming line kept in the vertical plane of the aim.
  result = GetValue();
  Vec3 a = effector.R0;
  if (JointNear(a, Vec3::UnitZ)) a = Unit(Vec3(1.0f, 0.0f, 100.0f));
  const Vec3 n = Unit(CrossProduct(a, Vec3::UnitZ));
  const Vec3& o = effector.T;
  Vec3 onPlane;
  onPlane.SetAddScaled(d, n, -DotProduct(d, n));
  Vec3 originOnPlane;
  originOnPlane.SetAddScaled(o, n, -DotProduct(o, n));
  const float h = std::atan2(a.y, a.x);
  const float ch = std::cos(h);
  const float sh = std::sin(h);
  auto inPlane = [ch, sh](const Vec3& v, float& u, float& w) {
    u = v.x * ch + v.y * sh;
    w = v.z;
  };
  float a2u, a2w, p2u, p2w, o2u, o2w;
  inPlane(a, a2u, a2w);
  inPlane(onPlane, p2u, p2w);
  inPlane(originOnPlane, o2u, o2w);
  float t;
  if (!LineReach(o2u, o2w, a2u, a2w, std::sqrt(p2u * p2u + p2w * p2w), t)) return;
  const float qu = o2u + t * a2u;
  const float qw = o2w + t * a2w;
  const float theta = WrapAngle(std::atan2(p2w, p2u) - std::atan2(qw, qu));
  const float o3u = o2u * std::cos(theta) - o2w * std::sin(theta);
  const float o3w = o2u * std::sin(theta) + o2w * std::cos(theta);
  const Vec3 u(o3u * ch, o3u * sh, o3w);
  result = ZTurnedBetween(o, u);
}

// The part search of the physics (the pillar hides its "shadow" view).
namespace {
const Core::tBinding g_findPart(Physics::BoneCalls().findPart, [](eBone* bone, Physics::ePartSearch& search, int kind) {
  return eParametricBone::FindPart(bone, search.name, kind, search.foundFlags);
});
}  // namespace
