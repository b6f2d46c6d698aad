/*
 * Delays a bullet aimer's "aimed" answer until the aim has been held for the weapon's aim time,
 * and drives the scope sprite beside it. Each Update first services the view, then runs the base
 * aimer, and only a settled result with idle ammunition goes on to the movement, validity and
 * hold-time tests. The start time of the held aim ties these together: zero means none is held,
 * which clears the AimedShot flag and rewinds the scope.
 */
#include "items/weapons/sniping_aimer.h"

#include <cmath>

#include "core/game_time.h"
#include "entity/game_entity/game_entity.h"
#include "items/services.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "render/sprite/sprite_animation.h"

namespace Actor::Weapon {

namespace {

// Directions to the target that differ by more than acos(0.99) mean it moved.
constexpr float kSameDirection = 0.99f;
// Nearer than this share of the range, a target is fired at without the
// full aim time.
constexpr float kNearShare = 0.3f;

// Points closer than 0.00001 give the zero vector. Its dot product with anything is 0, below
// kSameDirection, so Update then treats the target as moved.
Vec3 UnitTowards(const Vec3& from, const Vec3& to) {
  const Vec3 d = Difference(to, from);
  const float length = std::sqrt(DotProduct(d, d));
  if (!(length > 0.00001f)) return Vec3();
  return Vec3(d.x / length, d.y / length, d.z / length);
}

}  // namespace

eSnipingAimer::~eSnipingAimer() { HideView(); }

void eSnipingAimer::SetWeapon(eWeapon* weapon) {
  eBulletAimer::SetWeapon(weapon);
  // The old view must be hidden while view_ still refers to it; after the reset HideView would
  // return at once.
  HideView();
  view_.Reset();
  const eStuffWeapon* stuff = weapon ? weapon->GetStuff() : nullptr;
  if (!stuff || !stuff->GetSniper().scope) return;
  // A private copy on game time, looping once over the aim time.
  const tRef<eResource> copy = stuff->GetSniper().scope->Instance(eResource::CopyFlag);
  tRef<eSprite> sprite(static_cast<eSprite*>(copy.Get()));
  sprite->SetFlag(eSprite::FlagRealTime, false);
  if (const Sprite::eFXAnimator* animator = sprite->GetAnimator()) {
    // The duration is set on a clone, so the animator the sprite came with keeps its own timing.
    tRef<Sprite::eFXAnimator> own = animator->Clone();
    own->timer.duration = Core::SecondsToMs(stuff->GetSniper().aimTime);
    sprite->SetAnimator(own);
  }
  view_ = tRef<eSpriteView>(new eSpriteView(), kAdoptRef);
  view_->SetSprite(sprite);
}

void eSnipingAimer::ShowView(const Vec3& at) {
  if (!view_) return;
  ViewListCalls().show(view_.Get(), at);
  shown_ = true;
}

void eSnipingAimer::HideView() {
  if (!view_ || !shown_) return;
  ViewListCalls().hide(view_.Get());
  shown_ = false;
}

void eSnipingAimer::Restart() {
  eBulletAimer::Restart();
  if (weapon_) ShowView(weapon_->GetTarget().GetAimPoint());
}

void eSnipingAimer::Reset(int32_t how) {
  eBulletAimer::Reset(how);
  if (how == 0) return;
  if (weapon_) weapon_->SetFlag(eWeapon::AimedShot, false);
  HideView();
}

int32_t eSnipingAimer::Update() {
  if (!weapon_) return eBulletAimer::Update();
  if (aimStart_ == 0) weapon_->SetFlag(eWeapon::AimedShot, false);
  const eTarget& target = weapon_->GetTarget();
  const Vec3 aimPoint = target.GetAimPoint();
  if (eSprite* sprite = view_ ? view_->GetSprite() : nullptr) {
    if (aimStart_ == 0) sprite->ControlTimers(kViewRestart);
    if (restartView_) {
      sprite->ControlTimers(kViewRestartPlay);
      restartView_ = false;
    }
    // Showing again passes on the current aim point, so the view follows a moving target.
    if (shown_) ShowView(aimPoint);
  }

  const int32_t r = eBulletAimer::Update();
  // A held aim counts only while the ammunition is idle: while it recovers
  // from a round or loads, the aim starts again.
  if ((r != StateAimed && r != StateAimedFlag) || !weapon_->IsAmmoIdle()) {
    aimStart_ = 0;
    return r;
  }
  const eGameEntity* actor = weapon_->GetActor();
  const Vec3 from = actor ? actor->GetPosition() : GetAimPosition();
  // The reference point is replaced only when this test fails, so slow drift adds up: steps of 3
  // degrees pass twice, and the third, at 9 degrees, exceeds the limit of about 8.1 and restarts
  // the aim.
  if (DotProduct(UnitTowards(from, aimPoint), UnitTowards(from, lastAimed_)) < kSameDirection) {
    lastAimed_ = aimPoint;
    aimStart_ = 0;
    return StateAiming;
  }

  const int32_t now = Core::GetTime();
  // Between checks the last verdict is reused. A player's weapon skips the shot classification
  // altogether.
  if (now >= nextCheck_) {
    nextCheck_ = now + kCheckPeriodMs;
    targetValid_ = weapon_->GetSource() == eWeapon::SourcePlayer ||
                   (target.GetKind() == eTarget::kEntity && ClassifyShot(target, 0) == ShotHits);
  }
  if (targetValid_) {
    lastValid_ = now;
    if (aimStart_ == 0) {
      aimStart_ = now;
      // The view was already serviced above, so this request takes effect on the next Update.
      restartView_ = true;
    }
    const float held = static_cast<float>(now - aimStart_) / 1000.0f;
    const eStuffWeapon* stuff = weapon_->GetStuff();
    if (stuff && held >= stuff->GetSniper().aimTime) {
      weapon_->SetFlag(eWeapon::AimedShot, true);
      return r;
    }
  } else {
    aimStart_ = 0;
    if (now - lastValid_ > kInvalidGraceMs) return StateAimingFlag;
  }
  const Vec3 d = Difference(aimPoint, from);
  // With a range of 200 the limit is 60: a target at 60 keeps aiming, one at 59 gets the base
  // result without AimedShot.
  if (std::sqrt(DotProduct(d, d)) >= kNearShare * weapon_->GetRange()) return StateAiming;
  return r;
}

}  // namespace Actor::Weapon
