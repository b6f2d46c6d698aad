// Projectile stuffs (kind word "bullet"): cartridges, shells, rockets. They
// add what a flying projectile needs: the thickness at which it detonates,
// whether it applies projectile damage and is cumulative, its view and its
// tail's, and an optional tracer line.
//
//   {bullet {View "shell/he" {tail "trail/smoke"}} {DetonationThickness 5}
//     {Trace {Length 2} {View "tracer/red"}} {ApplyProjectile} {Cumulative 0}}
//
// A tracer sprite follows the texture table: the projectile hears event
// 1068 (its flag 0 before the table is reloaded, 1 after) and passes it on.
#pragma once

#include <cstdint>

#include "core/eventable.h"
#include "items/damage/damage_value.h"
#include "items/stuff.h"
#include "items/weapons/projectile_view.h"

class eSprite;

class eStuffBullet : public eStuff, public eEventable {
 public:
  enum : int32_t {
    kDetonationThickness = 43,
    kTrace = 44,
    kLength = 45,
    kView = 46,
    kApplyProjectile = 47,
    kCumulative = 48,
  };

  eStuffBullet();
  ~eStuffBullet() override;

  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  void HandleEvent(eEvent& event) override;

  const Stuff::eProjectileView& GetView() const { return view_; }
  const Damage::eValue& GetDetonationThickness() const { return detonation_; }
  bool AppliesProjectile() const { return applyProjectile_; }
  bool IsCumulative() const { return cumulative_; }
  eSprite* GetTracer() const { return tracer_.Get(); }
  float GetTracerLength() const { return tracerLength_; }  // world units

 private:
  void ReadTrace(eSDLReader& reader);

  Stuff::eProjectileView view_;
  Damage::eValue detonation_{Damage::eValue::kProjective, 1e38f};
  bool applyProjectile_ = false;
  bool cumulative_ = false;
  tRef<eSprite> tracer_;
  float tracerLength_ = 0.0f;
};

namespace Stuff {

const eStuffBullet* AsBullet(const eStuff* stuff);

}  // namespace Stuff
