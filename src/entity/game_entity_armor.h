// A game entity's armour: its factor, its armour records per side and the
// wounds they bind to the model. Not built yet: this shell stands for the
// shared default armour (factor 1, no records) and answers the calls the
// game entity makes with what such armour does (nothing).
#pragma once

class eGameEntityArmor {
 public:
  eGameEntityArmor() = default;
  eGameEntityArmor(const eGameEntityArmor&) = delete;
  eGameEntityArmor& operator=(const eGameEntityArmor&) = delete;

  // The armour of every game entity that has none of its own.
  static eGameEntityArmor& Default();

  float GetFactor() const { return factor_; }
  void CopyFrom(const eGameEntityArmor& source) { factor_ = source.factor_; }
  void BindWounds() {}
  void RefreshWounds() {}

 private:
  float factor_ = 1.0f;
};

// Never destroyed: an entity released late still finds it.
inline eGameEntityArmor& eGameEntityArmor::Default() {
  static auto* armour = new eGameEntityArmor;
  return *armour;
}
