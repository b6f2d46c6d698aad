// A damage amount with its unit. Projectile damage, health and blast-wave
// strength convert into each other through a common energy, each unit's
// energy a console variable: `g_enegryperprojective` (1.0),
// `g_enegryperhealth` (0.025) and `g_enegryperblastwave` (4.0); energy
// itself is kind 5.
#pragma once

#include <array>
#include <cstdint>

namespace Damage {

class eValue {
 public:
  enum : int32_t { kUnset = -1, kProjective = 0, kHealth = 1, kBlastwave = 2, kEnergy = 5 };

  eValue() = default;
  eValue(int32_t kind, float amount) : kind_(kind), amount_(amount) {}

  // An unset value takes the kind and the amount; a set one keeps its kind
  // and stores the amount converted into it.
  void Set(int32_t kind, float amount);
  // The amount in the asked unit; 0 for an unset value or an unknown kind.
  float Get(int32_t kind) const;

  int32_t GetKind() const { return kind_; }
  float GetAmount() const { return amount_; }

  // The amount of one unit converted into another (0 for unknown kinds).
  static float Convert(int32_t from, int32_t to, float amount);
  // The energy of one unit of each kind from 0 to 5, as Convert reads them
  // (0 for a kind without energy).
  static constexpr int32_t kKinds = 6;
  static void ReadEnergies(std::array<float, kKinds>& perUnit);

 private:
  int32_t kind_ = kUnset;
  float amount_ = 0.0f;
};

}  // namespace Damage
