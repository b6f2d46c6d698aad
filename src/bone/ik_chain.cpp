// Inverse-kinematics chains: the operations an effector bone runs over its
// chain, itself and its ancestors up to and including the first terminator.
// Only the joints of the chain act; plain bones only carry the effector's
// frame up the chain.
//
// A solving pass walks up from the effector and carries the effector's frame
// along (F, the effector in the moving frame of the joint being solved):
// the joints that the level leaves fixed are passed with their current
// motion, then each joint that may move solves for its own value as if the
// joints above it stood still, and passes F on with its new value.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "core/error.h"

namespace {

// The mode that a solve at some level compares: a joint's IK mode; plain
// bones are never solved.
constexpr int kFixedMode = 3;

eParametricBone* AsJoint(eBone* bone) {
  return bone->HasFlag(eBone::FlagParametric) ? static_cast<eParametricBone*>(bone) : nullptr;
}

int ModeOf(eBone* bone) {
  const eParametricBone* joint = AsJoint(bone);
  return joint ? joint->GetIkMode() : kFixedMode;
}

// The bone's local transform with its joint's motion.
Mat34 MovedLocal(const eBone& bone) {
  Mat34 local = bone.GetLocalMatrix();
  bone.ApplyOwnTransform(local);
  return local;
}

// Whether no entry is a negative zero, an infinity or a NaN.
#if defined(__SSE2__)
// The twelve entries in three loads, inline: a chain solved aside asks once
// a quant.
[[gnu::always_inline]] inline bool PlainEntries(const Mat34& m) {
  const float* entry = &m.R0.x;
  const __m128i negativeZero = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry + 4));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry + 8));
  const __m128i zeros = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(a, negativeZero), _mm_cmpeq_epi32(b, negativeZero)),
                                     _mm_cmpeq_epi32(c, negativeZero));
  const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(a, exponent), exponent),
                                                _mm_cmpeq_epi32(_mm_and_si128(b, exponent), exponent)),
                                   _mm_cmpeq_epi32(_mm_and_si128(c, exponent), exponent));
  return _mm_movemask_epi8(_mm_or_si128(zeros, odd)) == 0;
}
#else
bool PlainEntries(const Mat34& m) {
  const float* entry = &m.R0.x;
  bool plain = true;
  for (int i = 0; i < 12; ++i) {
    uint32_t bits;
    std::memcpy(&bits, entry + i, sizeof(bits));
    plain = plain && bits != 0x80000000u && (bits & 0x7F800000u) != 0x7F800000u;
  }
  return plain;
}
#endif

// The frame carried one bone further up: frame x moved. The first bone's
// frame is the identity's product with its moved local transform, which
// is that transform itself when no entry is a negative zero or not finite
// (the identity's zeros would turn a -0 into +0 and an infinity into NaN).
void CarryUp(Mat34& frame, bool& identity, const Mat34& moved) {
  if (identity) {
    identity = false;
    if (PlainEntries(moved)) {
      frame = moved;
      return;
    }
  }
  Mat34 next;
  MultiplyMat34(next, frame, moved);
  frame = next;
}

// Every joint of the chain, from the effector up.
template <class Action>
void ForEachJoint(eBone* effector, Action&& action) {
  for (eBone* bone = effector; bone; bone = bone->GetParent()) {
    if (eParametricBone* joint = AsJoint(bone)) action(*joint);
    if (bone->HasFlag(eBone::FlagTerminator)) return;
  }
}

// The joints that mode 2 of the chain apply collects, bottom up.
std::vector<eParametricBone*>& ApplyBuffer() {
  static auto* buffer = new std::vector<eParametricBone*>;
  return *buffer;
}

// Inlined: the aimers ask for two cosines a quant.
[[gnu::always_inline]] inline Vec3 UnitOrZ(const Vec3& v) {
  Vec3 out;
  ScaleToLength(out, v, 1.0f);
  return out;
}

}  // namespace

bool eBone::IK_SolveChain(const Bone::eIkTarget& target, const void* owner, int level) {
  return IK_SolveChain(target, owner, level, 1);
}

// The effector's frame below the first joint that solves is the same in
// every pass (no bone below it moves), so it is carried up once.
bool eBone::IK_SolveChain(const Bone::eIkTarget& target, const void* owner, int level, int passes) {
  Mat34 below = Mat34::Identity;
  bool identity = true;
  eBone* start = nullptr;
  for (eBone* bone = this; bone; bone = bone->parent_) {
    if (AsJoint(bone) && level >= ModeOf(bone)) {
      start = bone;
      break;
    }
    CarryUp(below, identity, MovedLocal(*bone));
    if (bone->HasFlag(FlagTerminator)) break;
  }
  bool converged = true;
  eParametricBone* lone = nullptr;
  for (int pass = 0; pass < passes; ++pass) {
    // When a single joint solves, nothing else in the chain moves between
    // passes: the next one repeats its frames and target.
    if (lone && lone->SolveAgain(target, converged)) continue;
    converged = IK_SolveFrom(start, below, target, owner, level, &lone);
  }
  return converged;
}

bool eBone::IK_SolveFrom(eBone* start, const Mat34& below, const Bone::eIkTarget& target, const void* owner,
                         int level, eParametricBone** lone) {
  Mat34 frame = below;
  bool converged = true;
  int solved = 0;
  *lone = nullptr;
  for (eBone* bone = start; bone; bone = bone->parent_) {
    eParametricBone* joint = AsJoint(bone);
    if (joint && level >= joint->GetIkMode() &&
        (!owner || !joint->GetClaimOwner() || joint->GetClaimOwner() == owner)) {
      converged = joint->Solve(frame, target) && converged;
      *lone = ++solved == 1 ? joint : nullptr;
    }
    // The chain's last bone passes its frame to nobody.
    if (bone->HasFlag(FlagTerminator) || !bone->parent_) break;
    Mat34 moved;
    MultiplyMat34(moved, frame, MovedLocal(*bone));
    frame = moved;
  }
  return converged;
}

namespace {

// Mode 2 of the chain apply, apart: the modes that aimers use every quant
// then walk the chain without this one's frame.
[[gnu::noinline]] void ApplyTopDown(eBone* effector) {
  std::vector<eParametricBone*>& joints = ApplyBuffer();
  joints.clear();
  ForEachJoint(effector, [&joints](eParametricBone& joint) {
    if (joint.GetIkMode() == 0) joints.push_back(&joint);
  });
  // Outer joints first; the inner ones wait until those are there.
  for (auto it = joints.rbegin(); it != joints.rend(); ++it) {
    (*it)->ApplySolution(false);
    if ((*it)->GetRemainingTime() >= 1) break;
  }
}

}  // namespace

void eBone::IK_ChainApply(int mode) {
  switch (mode) {
    case 0:
    case 1:
      ForEachJoint(this, [mode](eParametricBone& joint) {
        if (joint.GetIkMode() == 0) joint.ApplySolution(mode == 0);
      });
      return;
    case 2:
      ApplyTopDown(this);
      return;
    default:
      ERROR_REPORT("<eBone::IK_ChainApply> unknown mode");
  }
}

void eBone::IK_SaveChain() {
  ForEachJoint(this, [](eParametricBone& joint) { joint.Save(); });
}

void eBone::IK_RestoreChain() {
  ForEachJoint(this, [](eParametricBone& joint) { joint.Restore(); });
}

void eBone::IK_MarkChainPose() {
  ForEachJoint(this, [](eParametricBone& joint) { joint.MarkPose(); });
}

bool eBone::IK_ChainAtMarkedPose() {
  for (eBone* bone = this; bone; bone = bone->parent_) {
    if (eParametricBone* joint = AsJoint(bone); joint && !joint->AtMarkedPose()) return false;
    if (bone->HasFlag(FlagTerminator)) break;
  }
  return true;
}

bool eBone::IK_SolveChainAside(const Bone::eIkTarget& target, const void* owner, int level, int passes,
                               Mat34& solvedWorld) {
  // The bones below the joint that solves, from the effector up.
  constexpr int kMostBelow = 16;
  std::array<eBone*, kMostBelow> below;
  int count = 0;
  eParametricBone* lone = nullptr;
  for (eBone* bone = this; bone; bone = bone->parent_) {
    eParametricBone* joint = AsJoint(bone);
    if (joint && level >= joint->GetIkMode() &&
        (!owner || !joint->GetClaimOwner() || joint->GetClaimOwner() == owner)) {
      if (lone) return false;
      lone = joint;
    }
    if (!lone) {
      if (count == kMostBelow) return false;
      below[count++] = bone;
    }
    if (bone->HasFlag(FlagTerminator)) break;
  }
  // Only a joint that the apply then moves is invalidated there as the
  // round trip would have invalidated it.
  if (!lone || lone->GetIkMode() != 0) return false;
  // The effector's frame in the joint's moving frame, carried up as a pass
  // carries it: the first moved transform itself when the identity's
  // product would leave it as it is. A plain bone's moved transform is its
  // local transform as it stands (only joints have a motion), read in place.
  const Mat34* effector = &Mat34::Identity;
  Mat34 frame;
  // `lasting`: the moved transform stays where it is while the joint solves.
  auto carry = [&](const Mat34& moved, bool lasting) {
    if (effector == &Mat34::Identity && PlainEntries(moved)) {
      if (lasting) {
        effector = &moved;
        return;
      }
      frame = moved;
    } else {
      MultiplyMat34(frame, *effector, moved);
    }
    effector = &frame;
  };
  for (int i = 0; i < count; ++i) {
    if (below[i]->HasFlag(FlagParametric)) {
      carry(MovedLocal(*below[i]), false);
    } else {
      carry(below[i]->GetLocalMatrix(), true);
    }
  }
  // The joint's local transform with its motion at the solved value, then
  // down again as the world transforms are rebuilt: each bone's own
  // transform times its parent's world transform (the product may write
  // over one of its inputs).
  (void)lone->SolveAside(*effector, target, passes, solvedWorld);
  if (lone->parent_) MultiplyMat34(solvedWorld, solvedWorld, lone->parent_->GetWorldMatrix());
  for (int i = count - 1; i >= 0; --i) {
    if (below[i]->HasFlag(FlagParametric)) {
      MultiplyMat34(solvedWorld, MovedLocal(*below[i]), solvedWorld);
    } else {
      MultiplyMat34(solvedWorld, below[i]->GetLocalMatrix(), solvedWorld);
    }
  }
  // The save, the marks and the restore of the round trip: the joint that
  // solved aside marked its own pose, and nothing that the solve read
  // depends on when the others save or mark theirs.
  ForEachJoint(this, [lone](eParametricBone& joint) { joint.SaveMarkRestore(&joint != lone); });
  return true;
}

void eBone::IK_StopChain() {
  ForEachJoint(this, [](eParametricBone& joint) { joint.Stop(); });
}

void eBone::IK_ResetChain(bool immediately) {
  ForEachJoint(this, [immediately](eParametricBone& joint) { joint.ReturnToRest(immediately); });
}

int32_t eBone::IK_RemainingTime() {
  int32_t longest = 0;
  ForEachJoint(this, [&longest](eParametricBone& joint) { longest = std::max(longest, joint.GetRemainingTime()); });
  return longest;
}

int32_t eBone::IK_ReturnTime() {
  int32_t longest = 0;
  ForEachJoint(this, [&longest](eParametricBone& joint) { longest = std::max(longest, joint.GetReturnTime()); });
  return longest;
}

void eBone::IK_ClaimChain(const void* owner, uint32_t priority) {
  ForEachJoint(this, [owner, priority](eParametricBone& joint) {
    if (joint.GetClaimPriority() >= priority) joint.SetClaim(owner, priority);
  });
}

void eBone::IK_ReleaseChain(const void* owner) {
  ForEachJoint(this, [owner](eParametricBone& joint) {
    if (joint.GetClaimOwner() == owner) joint.SetClaim(nullptr, eParametricBone::kUnclaimed);
  });
}

eBone* eBone::IK_ChainTop() {
  eBone* top = nullptr;
  ForEachJoint(this, [&top](eParametricBone& joint) { top = &joint; });
  return top ? top : GetRoot();
}

float eBone::IK_AimError(const Bone::eIkTarget& target) {
  if (target.kind == Bone::eIkTarget::Point) {
    return std::sqrt(Vec3::DistanceSquared(GetWorldMatrix().T, target.vector));
  }
  return std::acos(IK_AimCosine(target));
}

float eBone::IK_AimCosine(const Bone::eIkTarget& target) { return IK_AimCosineAt(GetWorldMatrix(), target); }

float eBone::IK_AimCosineAt(const Mat34& world, const Bone::eIkTarget& target) {
  // A point on the aiming line is aimed at along the way to it.
  const Vec3 wanted = target.kind == Bone::eIkTarget::AimPoint ? Difference(target.vector, world.T) : target.vector;
  return IK_AimCosineAlong(world, UnitOrZ(wanted));
}

float eBone::IK_AimCosineAlong(const Mat34& world, const Vec3& unitWanted) {
  return std::clamp(DotProduct(IK_AimUnit(world.R0), unitWanted), -1.0f, 1.0f);
}
