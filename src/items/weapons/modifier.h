// A weapon modifier: the spread and burst settings of a bullet weapon (how
// wide the cone of shots is and how it grows with distance, its shape, how
// accuracy falls over a burst and how a burst walks across the target).
// Every setting carries its operation: Set replaces, Mul multiplies. A Set
// distance or angle is turned into world units or radians on reading;
// a Mul value is a bare factor (BurstAccuracy's percent still becomes a
// fraction).
//
//   {SpreadRadius 1.5} {SpreadRadius Mul 1.2} {BurstAccuracy 100 80 60}
//   {RadiusFunction 0 0.5 1 1 2 1.5}
//
// The operation Mul and the nested entries are carried and copied as data;
// combining them is the business of whoever reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tag.h"
#include "io/resource.h"
#include "items/weapons/curve.h"

namespace Actor::Weapon {

template <class T>
struct tModifierEntry {
  enum : int32_t { kNone = 0, kMul = 1, kSet = 2 };

  eTag name;
  int32_t operation = kNone;
  T value{};
  T current{};
  std::vector<tModifierEntry> nested;

  void Assign(int32_t op, const T& v) {
    operation = op;
    value = v;
    current = v;
  }
};
using eModifierEntry = tModifierEntry<float>;

class eModifier : public eResource {
 public:
  // Keyword ids of a setting block.
  enum : int32_t {
    kSpreadRadius = 62,
    kSpreadXYRatio = 63,
    kSpreadYAdjust = 64,
    kSpreadPower = 65,
    kBurstAccuracy = 66,
    kBurstRecoveryTime = 67,
    kBurstSpreadDelta = 68,
    kBurstSpreadCount = 69,
    kBurstSpreadWidth = 70,
    kMul = 71,
    kSet = 72,
    kRadiusFunction = 73,
  };

  // Every entry takes the name; operations none, values 0, lists empty.
  explicit eModifier(const eTag& name = eTag());
  eModifier(const eModifier& other) : eResource() { CopyFields(other); }
  eModifier& operator=(const eModifier& other) {
    CopyFields(other);
    return *this;
  }

  // One setting block; a block of another word goes to the resource base.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The values a weapon item starts with: ratio and power 1, the rest 0.
  void SetWeaponDefaults();

  eModifierEntry spreadRadius;  // world units
  eModifierEntry spreadXYRatio;
  eModifierEntry spreadYAdjust;  // radians
  eModifierEntry spreadPower;
  tModifierEntry<std::vector<float>> burstAccuracy;  // fractions per shot
  eModifierEntry burstRecoveryTime;                  // seconds
  eModifierEntry burstSpreadDelta;                   // world units
  tModifierEntry<int32_t> burstSpreadCount;
  eModifierEntry burstSpreadWidth;  // world units
  // Sorted by x once the read ends (Load's end phase), as the lookup needs;
  // points of equal x keep the order read.
  eCurve radiusFunction;

 private:
  void CopyFields(const eModifier& other);
};

}  // namespace Actor::Weapon
