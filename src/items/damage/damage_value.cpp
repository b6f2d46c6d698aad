#include "items/damage/damage_value.h"

#include "core/console.h"

namespace Damage {

namespace {

Core::eConsoleVariable g_perProjective("g_enegryperprojective", 1.0f);
Core::eConsoleVariable g_perHealth("g_enegryperhealth", 0.025f);
Core::eConsoleVariable g_perBlastwave("g_enegryperblastwave", 4.0f);

// The energy of one unit of the kind; 0 for a kind that has none.
float EnergyPerUnit(int32_t kind) {
  switch (kind) {
    case eValue::kProjective:
      return g_perProjective.GetFloat();
    case eValue::kHealth:
      return g_perHealth.GetFloat();
    case eValue::kBlastwave:
      return g_perBlastwave.GetFloat();
    case eValue::kEnergy:
      return 1.0f;
    default:
      return 0.0f;
  }
}

}  // namespace

void eValue::ReadEnergies(std::array<float, kKinds>& perUnit) {
  // EnergyPerUnit's answers, each variable read once.
  perUnit = {g_perProjective.GetFloat(), g_perHealth.GetFloat(), g_perBlastwave.GetFloat(), 0.0f, 0.0f, 1.0f};
}

float eValue::Convert(int32_t from, int32_t to, float amount) {
  const float into = EnergyPerUnit(to);
  const float energy = EnergyPerUnit(from);
  // A zeroed console variable must not turn damage into infinity or NaN.
  if (into == 0.0f || energy == 0.0f) return 0.0f;
  return amount * energy / into;
}

void eValue::Set(int32_t kind, float amount) {
  if (kind_ == kUnset) {
    kind_ = kind;
    amount_ = amount;
    return;
  }
  amount_ = Convert(kind, kind_, amount);
}

float eValue::Get(int32_t kind) const {
  if (kind_ == kUnset) return 0.0f;
  return Convert(kind_, kind, amount_);
}

}  // namespace Damage
