// The sniping aimer: a bullet aimer (weapons tagged "sniper") that holds its
// aim before the shot. Once the base aimer reports the aim settled, the
// target must stay where it was (the direction to it within acos 0.99) and
// be hittable, checked every 0.2 s, for the weapon's aim time; then the
// weapon's AimedShot flag is set and the aim reported. Meanwhile it reports
// 5 for targets at 0.3 of the range or farther, and fires at nearer ones at
// once; a target found unhittable for more than 0.5 s reports 6.
//
// Its scope view, a private copy of the weapon's scope sprite looping over
// the aim time, shows at the target's aim point from Restart until a Reset
// that stops the weapon, and restarts when an aim is begun.
#pragma once

#include <cstdint>

#include "items/weapons/aimer_kinds.h"
#include "platform/counted_ref.h"
#include "view/sprite_view.h"

namespace Actor::Weapon {

class eSnipingAimer : public eBulletAimer {
 public:
  // Animation commands of the scope: a plain restart, and the restart that
  // also plays.
  static constexpr uint8_t kViewRestart = 64;
  static constexpr uint8_t kViewRestartPlay = 80;
  static constexpr int32_t kCheckPeriodMs = 200;
  static constexpr int32_t kInvalidGraceMs = 500;

  eSnipingAimer() = default;
  // The scope leaves the world.
  ~eSnipingAimer() override;

  int32_t Update() override;
  void Reset(int32_t how) override;
  void Restart() override;
  void SetWeapon(eWeapon* weapon) override;

  eSpriteView* GetScopeView() const { return view_.Get(); }
  bool IsViewShown() const { return shown_; }
  // Game ms when the held aim began; 0 while none is held.
  int32_t GetAimStart() const { return aimStart_; }
  bool IsTargetValid() const { return targetValid_; }

 private:
  void ShowView(const Vec3& at);
  void HideView();

  Vec3 lastAimed_;
  tRef<eSpriteView> view_;
  bool shown_ = false;
  int32_t aimStart_ = 0;
  bool restartView_ = false;
  int32_t nextCheck_ = 0;
  bool targetValid_ = false;
  int32_t lastValid_ = 0;
};

}  // namespace Actor::Weapon
