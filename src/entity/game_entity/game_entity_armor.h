// A game entity's armour: what a projectile or a blast does to its hit
// volumes. It decides whether a hit is too weak to matter, how much of it
// the armour takes, whether the armour is pierced and whether the spot is
// used up; and it records the damage it takes as wounds
// (game_entity_wound.h), which weaken that spot for later hits.
//
// A description's "Armor" block makes one; its settings pick, by volume-name
// masks, thicknesses per side that replace the volumes' own, an absorb limit,
// a threshold and whether damage is recorded. Entities without one share the
// default armour, which never records damage. The projectile and blast code
// call, in order: the thicknesses, Pierce or Blast, then AddWound.
//
//   {Armor {setting "hull" {volumes "hull*" "deck"} {thickness 40 20 10 5}
//       {max_absorb 30} {threshold 0.1} {whole_wound}}}
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/tag.h"
#include "entity/game_entity/game_entity_wound.h"
#include "math/vec3.h"

class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Interaction {
class eInfo;
}

namespace Entity {
class eVolume;

// On: armours draw their wounds for debugging (off by default).
extern Core::eConsoleVariable ui_showArmorBar;

// A damage value in the unit kind it was made in.
struct eDamageValue {
  static constexpr int32_t KindPierce = 0;
  static constexpr int32_t KindBlast = 2;
  static constexpr int32_t KindArmour = 5;

  // The amount in another kind, by the damage tables' global factors.
  float Get(int32_t kind) const;
  // Stores the amount as given, in that kind.
  void Set(int32_t newKind, float newAmount) {
    kind = newKind;
    amount = newAmount;
  }

  int32_t kind = KindArmour;
  float amount = 0.0f;
};

// The energy of one unit of each damage kind below kKinds (0: a kind
// without energy), read once by a caller about to convert several amounts:
// the hit code fills it from the damage tables for one hit.
struct eDamageRates {
  static constexpr int32_t kKinds = 6;

  // What eDamageValue::Get gives with the damage tables' conversion bound:
  // the amount as it stands in its own kind, 0 when either kind has no
  // energy.
  float Get(const eDamageValue& value, int32_t wanted) const {
    return wanted == value.kind ? value.amount : Convert(value.kind, value.amount, wanted);
  }
  // The damage tables' conversion itself, also between equal kinds.
  float Convert(int32_t from, float amount, int32_t to) const {
    const float into = EnergyOf(to);
    const float energy = EnergyOf(from);
    if (into == 0.0f || energy == 0.0f) return 0.0f;
    return amount * energy / into;
  }
  float EnergyOf(int32_t kind) const {
    return kind >= 0 && kind < kKinds ? energyPerUnit[static_cast<size_t>(kind)] : 0.0f;
  }

  std::array<float, kKinds> energyPerUnit{};
};
}  // namespace Entity

// Where a projectile or a blast met the entity.
struct eArmorHit {
  Vec3 point;
  // Back along the path the hit came by, out of the struck surface: marks
  // and holes are cast along it onto the faces that met the hit.
  Vec3 direction;
  int32_t side = -1;  // 0 front, 1 top, 2 left, 3 right, 4 rear, 5 bottom; -1 none (taken as front)
  Entity::eVolume* volume = nullptr;
};

// What the hit carries, rewritten by the armour.
struct eArmorDamage {
  static constexpr uint8_t FlagEngaged = 0x1;        // strong enough to act on the armour
  static constexpr uint8_t FlagPierced = 0x2;        // went through, or the absorb limit cut it
  static constexpr uint8_t FlagDestroyed = 0x4;      // the weakened armour at the spot is used up
  static constexpr uint8_t FlagBlastAbsorbed = 0x8;  // the absorb limit cut the blast
  static constexpr uint8_t FlagIgnoreAbsorb = 0x10;  // set by the caller: no absorb limit applies

  uint8_t flags = 0;
  float calibre = 0.0f;  // the projectile's; 0 for blasts
  Entity::eDamageValue value;
  // The unit energies the caller read for this hit; null converts through
  // the damage tables' service.
  const Entity::eDamageRates* rates = nullptr;

  // The value in armour units.
  float ArmourAmount() const {
    return rates ? rates->Get(value, Entity::eDamageValue::KindArmour) : value.Get(Entity::eDamageValue::KindArmour);
  }
};

class eGameEntityArmor {
 public:
  struct eSetting {
    static constexpr uint8_t FlagNoAccumulation = 0x1;  // "disable_damage_acc"
    static constexpr uint8_t FlagWholeWound = 0x2;      // "whole_wound": one mark per volume

    eTag name;
    std::vector<std::string> volumes;  // masks, '*' any run; empty: every volume
    float maxAbsorb = 0.0f;            // 0: no limit
    float threshold = 0.05f;
    std::array<float, 4> thickness{};  // front, side, rear, top/bottom; 0 keeps the volume's
    uint8_t flags = 0;
  };

  eGameEntityArmor() = default;
  eGameEntityArmor(const eGameEntityArmor&) = delete;
  eGameEntityArmor& operator=(const eGameEntityArmor&) = delete;

  // The armour of every game entity that has none of its own.
  // Never destroyed: an entity released late still finds it. Inline, as
  // every hit on an entity without armour of its own asks for it.
  static eGameEntityArmor& Default() {
    static auto* armour = new eGameEntityArmor;
    return *armour;
  }

  // The body of an "Armor" block: "setting" and "wounds" blocks; a word out
  // of place is the fatal error "unexpected token".
  void Read(eSDLReader& reader);
  // The "wounds" block, when there is a record; settings come from the
  // description and are never written.
  void Write(eSDLWriter& writer) const;
  // The factor and settings; wounds stay the copy's own.
  void CopyFrom(const eGameEntityArmor& source);

  // The first setting whose masks are empty or match the hit volume's name;
  // else the shared default setting.
  // Inline for armour without settings, which every hit asks.
  const eSetting& FindSetting(const eArmorHit& hit) const {
    return settings_.empty() ? SharedSetting() : FindListedSetting(hit);
  }
  // The side thickness times the factor.
  float GetThickness(const eArmorHit& hit) const;
  // The thickness, weakened by the damage mark at the hit.
  float GetEffectiveThickness(const eArmorHit& hit);
  // A projectile hit and a blast: rewrite the damage value (in armour units)
  // and its flags.
  void Pierce(const eArmorHit& hit, eArmorDamage& damage);
  void Blast(const eArmorHit& hit, eArmorDamage& damage);
  // Records the damage of the value (in the kind it carries) as a wound,
  // under the damage's flags and calibre.
  void AddWound(const eArmorHit& hit, const Entity::eDamageValue& value, const eArmorDamage& damage);
  // The same three with the setting FindSetting gave for the hit, for a
  // caller that makes several of them for one hit (the projectile code):
  // the setting is searched for once, and the pierce is given the
  // thickness GetThickness gave with it. The settings and the factor must
  // not have changed since.
  float GetThickness(const eArmorHit& hit, const eSetting& setting) const;
  void Pierce(const eArmorHit& hit, const eSetting& setting, float thickness, eArmorDamage& damage);
  // Inline for the common answer (no wound: not engaged, or the shared
  // armour, which never records damage).
  void AddWound(const eArmorHit& hit, const eSetting& setting, const Entity::eDamageValue& value,
                const eArmorDamage& damage) {
    if ((damage.flags & eArmorDamage::FlagEngaged) && this != &Default() && hit.volume) {
      KeepWound(hit, setting, value, damage);
    }
  }

  void BindWounds(eGameEntity* entity) { wounds_.Bind(entity); }
  void RefreshWounds(eGameEntity* entity) { wounds_.Refresh(entity); }
  // The wounds' debug drawing, while "ui_showArmorBar" is on.
  void DebugDraw(Render::eContext& context) const;

  float GetFactor() const { return factor_; }
  // Set by the mission's modifier files, back to 1 when they are undone.
  void SetFactor(float factor) { factor_ = factor; }
  const std::vector<eSetting>& GetSettings() const { return settings_; }
  eGameEntityWound& GetWounds() { return wounds_; }
  const eGameEntityWound& GetWounds() const { return wounds_; }

 private:
  // The setting of armour without settings of its own.
  static const eSetting& SharedSetting() {
    static const eSetting setting;
    return setting;
  }
  const eSetting& FindListedSetting(const eArmorHit& hit) const;
  // AddWound past its checks.
  void KeepWound(const eArmorHit& hit, const eSetting& setting, const Entity::eDamageValue& value,
                 const eArmorDamage& damage);
  void ReadSetting(eSDLReader& reader);
  // The side thickness with the setting's replacement, before the factor.
  static float SideThickness(const eArmorHit& hit, const eSetting& setting);
  float EffectiveThickness(const eArmorHit& hit, const eSetting& setting, float thickness);

  float factor_ = 1.0f;
  std::vector<eSetting> settings_;
  eGameEntityWound wounds_;
};

namespace Entity {

// The break-armour event of the context's entity: nothing when the hit
// volume's actor component is broken already; otherwise the context carries
// the value in armour units and, for a pierce or blast value, the damage
// kind "pierce" or "blast", and runs the handler the entity's interaction
// type declares for breaking armour, if any.
void RaiseArmorBreak(Interaction::eInfo& context, const eDamageValue& value);
// The same for a caller that holds the context's entity and volume as the
// game's own types already (the hit code): no type tests on the way. They
// must be the context's entity and volume (null when it has none).
void RaiseArmorBreak(Interaction::eInfo& context, const eDamageValue& value, eGameEntity& entity,
                     const eVolume* volume);

}  // namespace Entity

// Whether the name matches the mask, '*' standing for any run of characters.
bool MatchVolumeMask(std::string_view name, std::string_view mask);
