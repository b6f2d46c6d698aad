#include "items/weapons/shot_solution.h"

#include <algorithm>
#include <cmath>

#include "bone/bone.h"
#include "core/console.h"
#include "core/game_time.h"
#include "core/unit_constants.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "scene/terrain/line_trace.h"

namespace Actor::Weapon {

namespace {

// The line-of-fire flag of the trace option: shown entities only.
constexpr uint32_t kSolutionShownOnly = Scene::eLineTrace::kShownOnly;

// The angle between two directions; 0 when either has no length.
float SolutionAngle(const Vec3& a, const Vec3& b) {
  const float lengths = a.Length() * b.Length();
  if (!(lengths > 0.0f)) return 0.0f;
  return std::acos(std::clamp(DotProduct(a, b) / lengths, -1.0f, 1.0f));
}

// Whether the weapon could not fire at once: rounds moving, an empty
// weapon that takes rounds, or a wait after the shot too long to ignore.
bool CannotFireNow(eWeapon& weapon) {
  const eAmmo& ammo = weapon.GetAmmo();
  if (ammo.IsBusy()) return true;
  if (const Inventory::eItem* item = weapon.GetItem()) {
    const eStuff* stuff = item->GetStuff();
    if (stuff && stuff->GetFillingCapacity() > 0 && (!item->GetData().filling || item->GetData().fillingAmount == 0)) {
      return true;
    }
  }
  return ammo.GetWaitDuration() > eShotSolution::kReadyWaitMs;
}

bool SolutionTracesShown() {
  static Core::eConsoleVariable* const traces = Core::FindVariable("v_aimTraces");
  return traces && traces->GetInt() != 0;
}

}  // namespace

void eShotSolution::Init(bool traceOption) {
  *this = eShotSolution();
  traceOption_ = traceOption;
}

void eShotSolution::Reset() { Init(traceOption_); }

bool eShotSolution::Update(eGameEntity* actor) {
  hitKind_ = 0;
  notReady_ = false;
  const eWeaponry* weaponry = actor ? eWeaponry::Of(actor) : nullptr;
  eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  eAimer* aimer = weapon ? weapon->GetAimer() : nullptr;
  if (!weapon || !weapon->IsReadyToAim() || !aimer || aimer->IsFollowMode() ||
      weapon->GetTarget().GetKind() == eTarget::kNone) {
    return false;
  }
  notReady_ = CannotFireNow(*weapon);
  aimMatrix_ = aimer->GetAimBone()->GetWorldMatrix();

  std::vector<Vec3> path;
  std::vector<Scene::eTraceHit> records;
  if (eShooter* shooter = weapon->GetShooter()) {
    (void)shooter->PredictHits(path, records, traceOption_ ? kSolutionShownOnly : 0u);
  }
  weapon->GetAimPath().clear();
  if (SolutionTracesShown()) weapon->GetAimPath() = path;
  const Vec3 target = weapon->GetTarget().GetPosition();
  const Vec3 met = records.empty() ? target : records.front().point;
  const int32_t kind = records.empty() ? 0 : records.front().kind;

  const Vec3 aimPosition = aimer->GetAimPosition();
  // A target struck before, or struck now, counts as struck while the aim
  // stays on it and the strike would lie beyond it.
  const bool onTarget = (lastHitKind_ == kHitEntity || kind == kHitEntity) &&
                        Vec3::DistanceSquared(aimPosition, target) < Vec3::DistanceSquared(aimPosition, met) &&
                        SolutionAngle(aimer->GetAimAxis(), Difference(target, aimPosition)) < kOnTargetAngle;
  if (onTarget) {
    hitKind_ = kHitEntity;
    impact_ = target;
  } else if (!records.empty()) {
    hitKind_ = kind;
    impact_ = met;
    holdUntil_ = Core::DeadlineAfter(kHoldMs);
  } else {
    if (Core::DeadlinePassed(&holdUntil_)) lastHitKind_ = 0;
    // Nothing met and no strike held: the mark stands on the target (it
    // would otherwise stay where the last strike was, or at the origin).
    if (holdUntil_ == 0) impact_ = target;
  }
  if (hitKind_ != 0) lastHitKind_ = hitKind_;

  Smooth(Core::GetTime());

  const float d = std::sqrt(Vec3::DistanceSquared(aimPosition, smoothed_));
  if (d > weapon->GetMaxRange()) {
    range_ = RangeBeyond;
  } else if (d < weapon->GetRange()) {
    range_ = RangeWithin;
  } else {
    range_ = RangeMax;
  }
  distance_ = d / Core::UnitsPerMetre;
  return true;
}

void eShotSolution::Smooth(int32_t now) {
  history_.push_back({now, impact_});
  const int32_t covered = history_.back().time - history_.front().time;
  if (history_.size() == 1 || covered < 2) {
    // Updates while the game stands still cover no time: the newest point
    // stands for them all.
    smoothed_ = impact_;
  } else {
    Vec3 sum;
    for (size_t k = 0; k + 1 < history_.size(); ++k) {
      const float dt = static_cast<float>(history_[k + 1].time - history_[k].time);
      const Vec3& a = history_[k].point;
      const Vec3& b = history_[k + 1].point;
      sum = Vec3(sum.x + dt * (a.x + b.x) * 0.5f, sum.y + dt * (a.y + b.y) * 0.5f, sum.z + dt * (a.z + b.z) * 0.5f);
    }
    const float t = static_cast<float>(covered);
    smoothed_ = Vec3(sum.x / t, sum.y / t, sum.z / t);
  }
  // The newest entry always stays.
  const auto stale = std::find_if(history_.begin(), history_.end() - 1,
                                  [now](const eImpact& e) { return now - e.time <= kWindowMs; });
  history_.erase(history_.begin(), stale);
}

}  // namespace Actor::Weapon
