/*
 * Turns a hit's damage into what the armour absorbs, and remembers the loss for later hits. A hit
 * is first matched to a setting by volume name; that setting and the struck side give a thickness,
 * which the factor scales. Pierce and Blast compare the damage with it, then overwrite the damage
 * value and raise flags. AddWound relies on those flags, so it has to come after them; it stores
 * the loss as a fraction of the thickness, and EffectiveThickness takes that fraction off when the
 * same spot is asked about again.
 */
#include "entity/game_entity/game_entity_armor.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/string_helpers.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace {

// Keeps the divisions by a thickness and an efficiency defined.
constexpr float kLeastThickness = 0.001f;
constexpr float kLeastEfficiency = 0.001f;
// A harmless entity takes at most this share of its thickness per hit.
constexpr float kHarmlessShare = 0.01f;

// Falls back to the default material both for a hit without a volume and for a volume without a
// material, so callers need no null check.
const eGameEntityMaterial& ArmourMaterial(const eArmorHit& hit) {
  const eGameEntityMaterial* material = hit.volume ? hit.volume->GetGeneric().GetMaterial() : nullptr;
  return material ? *material : *Entity::GetDefaultMaterial();
}

bool IsHarmless(const eArmorHit& hit) {
  return hit.volume && hit.volume->owner &&
         hit.volume->owner->GetImpregnability() == eGameEntity::ImpregnabilityHarmless;
}

// The setting's thickness slot of a hit side: front, side, rear, top/bottom.
size_t ThicknessSlot(int32_t side) {
  // Six sides fold into four slots: left and right share slot 1, top and bottom share slot 3.
  // Front and any number out of range land in slot 0.
  switch (side) {
    case 2:
    case 3:
      return 1;
    case 4:
      return 2;
    case 1:
    case 5:
      return 3;
    default:
      return 0;
  }
}

bool PeekArmourNumber(eSDLReader& reader) { return reader.Peek(eSDLToken::Number); }

}  // namespace

float Entity::eDamageValue::Get(int32_t wanted) const {
  if (wanted == kind) return amount;
  return ItemCalls().convertDamage(kind, amount, wanted);
}

// One back-track point is enough because a later '*' can take whatever an earlier one would have.
// With "*_b" against "hull_a_b", the first '_' matches but 'a' is not 'b', so the star grows past
// that '_' and the match succeeds at the second one. Case counts, and an empty mask matches only
// an empty name.
bool MatchVolumeMask(std::string_view name, std::string_view mask) {
  // Greedy with one back-track point: the last '*' seen takes one more
  // character whenever the rest fails to match.
  size_t n = 0;
  size_t m = 0;
  size_t starMask = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so a '*' in the mask stays a wildcard even when the
    // name has a '*' at that place.
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == name[n]) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Mask characters left over mean the name ended too early; trailing stars were skipped as empty
  // runs, so "hull*" matches "hull".
  return m == mask.size();
}

namespace Entity {

Core::eConsoleVariable ui_showArmorBar("ui_showArmorBar", false);

void RaiseArmorBreak(Interaction::eInfo& context, const eDamageValue& value) {
  auto* entity = dynamic_cast<eGameEntity*>(context.GetEntity());
  if (!entity) return;
  RaiseArmorBreak(context, value, *entity, dynamic_cast<const eVolume*>(context.GetVolume()));
}

void RaiseArmorBreak(Interaction::eInfo& context, const eDamageValue& value, eGameEntity& entity,
                     const eVolume* volume) {
  static const eTag pierce("pierce");
  static const eTag blast("blast");
  if (volume && volume->component) {
    const eVolumeGeneric& generic = volume->GetGeneric();
    // A volume whose description names no component is looked up under its own name.
    const eTag& component = generic.component.IsEmpty() ? generic.GetName() : generic.component;
    if (ActorCalls().isComponentBroken(&entity, component)) return;
  }
  // Only the number is converted; the name lent below follows the kind the value came in, and
  // other kinds lend none.
  context.SetData(value.Get(eDamageValue::KindArmour));
  // The names live as long as the program: lent, they count no use.
  if (value.kind == eDamageValue::KindPierce) context.LendName(pierce);
  if (value.kind == eDamageValue::KindBlast) context.LendName(blast);
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  context.RunHandler(
      InteractionCalls().getHandler(generic ? generic->interactionType : nullptr, eInteractionCalls::SlotBreakArmour));
}

}  // namespace Entity

void eGameEntityArmor::DebugDraw(Render::eContext& context) const {
  if (Entity::ui_showArmorBar.GetBool()) wounds_.DebugDraw(context);
}

// Replaces the settings, so a reference obtained from FindSetting before this call must not be
// used after it.
void eGameEntityArmor::CopyFrom(const eGameEntityArmor& source) {
  factor_ = source.factor_;
  settings_ = source.settings_;
}

void eGameEntityArmor::Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "setting") {
      ReadSetting(reader);
    } else if (word == "wounds") {
      wounds_.Read(reader);
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

// A name already present reopens its setting: scalar values are overwritten, while volume masks
// are added to the earlier ones. New names go to the end, which matters because the search takes
// the first match.
void eGameEntityArmor::ReadSetting(eSDLReader& reader) {
  std::string text = reader.GetString();
  const eTag name(Core::ToLower(text));
  auto found = std::find_if(settings_.begin(), settings_.end(), [&](const eSetting& s) { return s.name == name; });
  if (found == settings_.end()) {
    settings_.emplace_back();
    settings_.back().name = name;
    // Looked up again because growing the vector may have moved its elements and invalidated the
    // old iterator.
    found = settings_.end() - 1;
  }
  eSetting& setting = *found;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "max_absorb") {
      setting.maxAbsorb = reader.GetFloat();
    } else if (word == "threshold") {
      setting.threshold = reader.GetFloat();
    } else if (word == "disable_damage_acc" || word == "whole_wound") {
      const uint8_t bit = word == "whole_wound" ? eSetting::FlagWholeWound : eSetting::FlagNoAccumulation;
      setting.flags = reader.GetBool() ? (setting.flags | bit) : (setting.flags & ~bit);
    } else if (word == "volumes") {
      while (reader.Peek(eSDLToken::String)) setting.volumes.push_back(reader.GetString());
    } else if (word == "thickness") {
      std::array<float, 4>& t = setting.thickness;
      // One number serves all sides and a second replaces all but the front. "40 20" gives 40, 20,
      // 20, 20; "40 20 10 5" gives front 40, side 20, rear 10, top/bottom 5.
      t.fill(reader.GetFloat());
      if (PeekArmourNumber(reader)) {
        t[1] = t[2] = t[3] = reader.GetFloat();
        if (PeekArmourNumber(reader)) {
          // Three numbers leave the last side unsaid: a fourth must follow.
          t[2] = reader.GetFloat();
          t[3] = reader.GetFloat();
        }
      }
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eGameEntityArmor::Write(eSDLWriter& writer) const {
  if (wounds_.IsEmpty()) return;
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent("wounds", -1);
  writer << eSDLWriter::NewLine;
  wounds_.Write(writer);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

// Order decides: a setting without masks ends the search, so those listed after it are never
// reached. A hit without a volume has an empty name, which such a setting or the mask "*" still
// accepts.
const eGameEntityArmor::eSetting& eGameEntityArmor::FindListedSetting(const eArmorHit& hit) const {
  const std::string_view name = hit.volume ? std::string_view(hit.volume->GetName().GetText()) : std::string_view();
  for (const eSetting& setting : settings_) {
    if (setting.volumes.empty()) return setting;
    for (const std::string& mask : setting.volumes) {
      if (MatchVolumeMask(name, mask)) return setting;
    }
  }
  return SharedSetting();
}

float eGameEntityArmor::SideThickness(const eArmorHit& hit, const eSetting& setting) {
  // Keeps the index within the six sides of the volume; -1 becomes the front.
  const int32_t side = hit.side >= 0 && hit.side < 6 ? hit.side : 0;
  const float replaced = setting.thickness[ThicknessSlot(side)];
  if (replaced != 0.0f) return replaced;
  return hit.volume ? hit.volume->GetGeneric().sides[static_cast<size_t>(side)].thickness : 0.0f;
}

float eGameEntityArmor::GetThickness(const eArmorHit& hit) const { return GetThickness(hit, FindSetting(hit)); }

float eGameEntityArmor::GetThickness(const eArmorHit& hit, const eSetting& setting) const {
  return SideThickness(hit, setting) * factor_;
}

float eGameEntityArmor::EffectiveThickness(const eArmorHit& hit, const eSetting& setting, float thickness) {
  // Most armour has no mark at all, and every hit asks.
  const eGameEntityWound::eDamage* mark =
      wounds_.Damages().empty() ? nullptr : wounds_.FindDamage(hit, (setting.flags & eSetting::FlagWholeWound) != 0);
  // A mark of 0.25 on a thickness of 20 leaves 15.
  return mark ? thickness * (1.0f - mark->fraction) : thickness;
}

float eGameEntityArmor::GetEffectiveThickness(const eArmorHit& hit) {
  const eSetting& setting = FindSetting(hit);
  return EffectiveThickness(hit, setting, SideThickness(hit, setting) * factor_);
}

void eGameEntityArmor::Pierce(const eArmorHit& hit, eArmorDamage& damage) {
  const eSetting& setting = FindSetting(hit);
  Pierce(hit, setting, GetThickness(hit, setting), damage);
}

void eGameEntityArmor::Pierce(const eArmorHit& hit, const eSetting& setting, float thickness, eArmorDamage& damage) {
  const float e = std::max(thickness, kLeastThickness);
  float p = damage.ArmourAmount();
  // Too weak a hit leaves value and flags untouched, and without the engaged flag AddWound records
  // nothing. At threshold 0.05 and thickness 20, damage up to and including 1 stops here.
  if (e * setting.threshold >= p) return;
  damage.flags |= eArmorDamage::FlagEngaged;
  // Has to follow the threshold test: for thickness 20 the cap is 0.2, which the default threshold
  // would reject, so a harmless entity would never be engaged.
  if (IsHarmless(hit)) p = std::min(p, e * kHarmlessShare);
  // The limit replaces the material's efficiency here rather than combining with it.
  if (setting.maxAbsorb > 0.0f && p > setting.maxAbsorb && !(damage.flags & eArmorDamage::FlagIgnoreAbsorb)) {
    damage.flags |= eArmorDamage::FlagPierced;
    p = setting.maxAbsorb;
  } else {
    const float efficiency = ArmourMaterial(hit).pierceEfficiency;
    // Damage beyond the thickness is not absorbed. With thickness 20 and efficiency 0.5, a hit of
    // 30 pierces and leaves 10 absorbed; a hit of 12 does not pierce and leaves 6.
    if (p >= e) {
      damage.flags |= eArmorDamage::FlagPierced;
      p = efficiency * e;
    } else {
      p = efficiency * p;
    }
  }
  // Compares the absorbed amount with what earlier marks left, so a spot can be used up by a hit
  // that does not pierce.
  if (EffectiveThickness(hit, setting, thickness) <= p) damage.flags |= eArmorDamage::FlagDestroyed;
  damage.value.Set(Entity::eDamageValue::KindArmour, p);
}

// Unlike Pierce, the value left behind is normally the blast before efficiency; KeepWound applies
// the efficiency when it records the wound.
void eGameEntityArmor::Blast(const eArmorHit& hit, eArmorDamage& damage) {
  const eSetting& setting = FindSetting(hit);
  const float e = SideThickness(hit, setting) * factor_;
  float b = damage.ArmourAmount();
  if (e * setting.threshold >= b) return;
  damage.flags |= eArmorDamage::FlagEngaged;
  if (IsHarmless(hit)) b = std::min(b, e * kHarmlessShare);
  const float efficiency = ArmourMaterial(hit).blastEfficiency;
  const float absorbed = efficiency * b;
  if (setting.maxAbsorb > 0.0f && absorbed > setting.maxAbsorb && !(damage.flags & eArmorDamage::FlagIgnoreAbsorb)) {
    damage.flags |= eArmorDamage::FlagBlastAbsorbed;
    b = setting.maxAbsorb;
  }
  const float w = EffectiveThickness(hit, setting, e);
  float result = b;
  if (w <= absorbed) {
    // Divides the efficiency back out, giving the blast that just uses up the spot: with 10 left
    // and efficiency 0.5, a blast of 30 would absorb 15, so the result is 20.
    result = w / std::max(efficiency, kLeastEfficiency);
    damage.flags |= eArmorDamage::FlagDestroyed;
  }
  damage.value.Set(Entity::eDamageValue::KindArmour, result);
}

void eGameEntityArmor::AddWound(const eArmorHit& hit, const Entity::eDamageValue& value, const eArmorDamage& damage) {
  // The default armour is shared between entities, so a wound kept there would weaken all of them.
  if (!(damage.flags & eArmorDamage::FlagEngaged) || this == &Default() || !hit.volume) return;
  KeepWound(hit, FindSetting(hit), value, damage);
}

void eGameEntityArmor::KeepWound(const eArmorHit& hit, const eSetting& setting, const Entity::eDamageValue& value,
                                 const eArmorDamage& damage) {
  if (setting.flags & eSetting::FlagNoAccumulation) return;
  float v = value.Get(Entity::eDamageValue::KindArmour);
  // Depends on the kind of the value passed in: one still in the blast kind is scaled here,
  // whereas the value Blast rewrote is in the armour kind and is taken as it stands. An amount cut
  // by the absorb limit is already what the armour took.
  if (value.kind == Entity::eDamageValue::KindBlast && !(damage.flags & eArmorDamage::FlagBlastAbsorbed)) {
    v *= ArmourMaterial(hit).blastEfficiency;
  }
  // Measured against the unweakened thickness, so marks from successive hits share one scale: 5
  // absorbed by 20 is 0.25. The lower bound keeps zero thickness from dividing by zero.
  const float fraction = v / std::max(SideThickness(hit, setting) * factor_, kLeastThickness);
  wounds_.AddDamage(hit, fraction, damage.calibre, (setting.flags & eSetting::FlagWholeWound) != 0);
}
