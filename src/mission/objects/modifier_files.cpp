/*
 * Reads lists of modifiers from files and applies them to the scene's entities. Each modifier
 * pairs a filter with parameters that change armour, maximum health, weapon accuracy or aim range.
 * LoadAll or a single Load fills the lists, and UpdateAll or ApplyTo then puts an entity back to
 * its plain values before running every enabled file over it in list order. The bindings at the
 * end let the scene and entity code start this, and the end of the world clears the list.
 */
#include "mission/objects/modifier_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/services.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/modifier_services.h"
#include "mission/selection/selection_engine.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/services.h"

namespace Helper {

namespace {

// These are the names the editor offers for a new item. Each needs a branch in Create, which
// returns null for a name it does not know.
constexpr const char* kModifierParamaterKinds[] = {"armor", "health", "accuracy", "aim_range"};

DDA::eParamHints ModifierWrittenWhen(bool write) {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

void DeclareScale(float& scale) {
  // The write flag is set only when the scale really differs from 1: 1.2 sets it, 1.000005 does
  // not.
  const DDA::eParamHints hints = ModifierWrittenWhen(std::fabs(scale - 1.0f) > 0.00001f);
  DDA::Parameter<float>("scale", &scale, &hints);
}

}  // namespace

// --- Parameters ----------------------------------------------------------------------------

void eModifierParamater::ApplyTo(eGameEntity*) const {}
// Does nothing by default; the accuracy and aim range kinds supply their own, which the weapon
// kind's ApplyTo calls for each matching weapon.
void eModifierParamater::ApplyToWeapon(Actor::eWeapon*) const {}

void eModifierParamaterArmor::DDA_Handle() { DeclareScale(scale); }

void eModifierParamaterArmor::ApplyTo(eGameEntity* entity) const {
  // The shared default armour must stay at 1 for every other entity.
  if (!entity->HasOwnArmour() && scale == 1.0f) return;
  // The factor is set, not multiplied: of two armour modifiers that match one entity, the later
  // decides, even when its scale is 1.
  entity->MakeOwnArmour().SetFactor(scale);
}

void eModifierParamaterHealth::DDA_Handle() { DDA::NonEmptyStringParameter("value", &value); }

void eModifierParamaterHealth::ApplyTo(eGameEntity* entity) const {
  if (!Selection::IsActorEntity(entity)) return;
  float health = 0.0f;
  float maximum = 0.0f;
  if (!VitalityLimitCalls().getHealth(entity, health, maximum)) return;
  // A zero maximum would kill the unit: a value that is no positive number
  // is ignored.
  const char* text = value.c_str();
  char* end = nullptr;
  // strtof reports a range error through errno but does not clear an old one, so it is zeroed
  // first.
  errno = 0;
  const float read = std::strtof(text, &end);
  // The whole text must be one finite number. "150" passes; "150hp" stops at the h, "1e99"
  // overflows a float and sets errno, and "inf" fails the finite test. Zero and negative numbers
  // are turned away by the next line.
  const bool number = !value.empty() && end != text && *end == '\0' && errno == 0 && std::isfinite(read);
  if (!number || read <= 0.0f) {
    ERROR_WARNING_FMT(eFormat("Modifier health \"%1%\" ignored") << value);
    return;
  }
  SetMaximumHealth(entity, read);
}

void eModifierParamaterWeapon::DDA_Handle() {
  DDA::NonEmptyStringParameter("place", &place);
  DeclareScale(scale);
}

void eModifierParamaterWeapon::ApplyTo(eGameEntity* entity) const {
  if (!Selection::IsActorEntity(entity)) return;
  eWeaponryCalls& weaponry = WeaponryCalls();
  for (Actor::eWeapon* weapon : weaponry.getWeapons(entity)) {
    // The place field is a mask matched against the name of each weapon's place, so one parameter
    // can reach several weapons.
    if (weapon && MatchVolumeMask(weaponry.getPlaceName(weapon), place)) ApplyToWeapon(weapon);
  }
}

void eModifierParamaterAccuracy::ApplyToWeapon(Actor::eWeapon* weapon) const {
  WeaponryCalls().setAccuracyFactor(weapon, scale);
}

void eModifierParamaterAimRange::ApplyToWeapon(Actor::eWeapon* weapon) const {
  WeaponryCalls().scaleAimRange(weapon, scale);
}

// The caller receives a new object to own, or null for a null or unknown kind.
eModifierParamater* eModifierParamaters::Create(const char* kind) {
  const std::string_view name(kind ? kind : "");
  if (name == "armor") return new eModifierParamaterArmor();
  if (name == "health") return new eModifierParamaterHealth();
  if (name == "accuracy") return new eModifierParamaterAccuracy();
  if (name == "aim_range") return new eModifierParamaterAimRange();
  return nullptr;
}

void eModifierParamaters::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<eModifierParamater*>(item)->GetKindName());
}

void eModifierParamaters::ListNewItemNames(DDA::eBrowseItems& names) {
  for (const char* kind : kModifierParamaterKinds) names.Add(kind);
}

// --- Modifiers -----------------------------------------------------------------------------

void eModifier::DDA_Handle() {
  DDA::NonEmptyStringParameter("name", &name);
  if (DDA::BeginGroup("filter")) {
    filter.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("parameters")) {
    parameters.DDA_Handle();
    DDA::EndGroup();
  }
}

void eModifier::ApplyTo(eGameEntity* entity) const {
  // The filter is asked once, before any parameter runs, so a change made by one parameter cannot
  // stop the rest of the same modifier.
  if (!filter.Matches(entity)) return;
  for (const eModifierParamater* parameter : parameters) parameter->ApplyTo(entity);
}

void eModifiers::GetItemName(DDA::eValueBuffer& name, DDA::eServer*) { name.Assign("modifier"); }

// --- Files ---------------------------------------------------------------------------------

void eModifierFile::DDA_Handle() {
  if (!DDA::NonEmptyStringParameter("name", &name_)) return;
  // A name set by the editor (not read from a mission file, which loads
  // every file once the scene is set up) takes effect at once: the file is
  // read and the whole list applied again.
  const DDA::eRequest* request = DDA::CurrentRequest();
  if (!request || (request->Mode() != DDA::eRequest::Set && request->Mode() != DDA::eRequest::Apply)) return;
  SetName(std::string(name_));
  Load();
  ModifierFiles().UpdateAll();
}

std::string eModifierFile::FullPath(const std::string& name, const std::string& mapName) {
  // A name with a slash of either kind is taken as a path of its own. A bare "a.set" on map "town"
  // becomes "/map/town/a.set".
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return name;
  std::string path = "/map/" + mapName;
  if (!path.ends_with('/')) path += '/';
  return path + name;
}

std::string eModifierFile::FullPath() const { return FullPath(name_, Scene::GetLevelLocation().mapName); }

void eModifierFile::SetName(const std::string& text) {
  const std::string mapFolder = FullPath("", Scene::GetLevelLocation().mapName);
  const size_t slash = text.find_last_of('/');
  // A file directly in the current map's folder is stored by its bare name, so "/map/town/a.set"
  // becomes "a.set" and FullPath can rebuild it. A path into a subfolder, such as
  // "/map/town/mods/a.set", does not equal the folder up to its last slash and is kept whole.
  name_ = slash != std::string::npos && text.compare(0, slash + 1, mapFolder) == 0 ? text.substr(slash + 1) : text;
}

void eModifierFile::Load() {
  // Cleared before any check, so a file that is refused or missing leaves no modifiers from an
  // earlier load.
  modifiers.Clear();
  if (name_.empty()) return;
  const std::string path = FullPath();
  // Names come from mission files: they must stay in the game tree.
  std::string_view inside = path;
  if (inside.starts_with('/')) inside.remove_prefix(1);
  if (inside.empty() || !IO::StaysInsideFolder(inside)) {
    ERROR_WARNING_FMT(eFormat("Modifier file refused - %1%") << name_);
    return;
  }
  const eResourceName resource(path.c_str());
  if (!IO::Repository::Exists(resource)) {
    ERROR_WARNING_FMT(eFormat("File \"%1%\" not found") << path);
    return;
  }
  eSDLReader reader(resource, "modifiers");
  DDA::Unpack(modifiers, reader);
  reader.Close();
}

eModifierFiles::eModifierFiles() { Subscribe(kEventWorldGone); }

const char* eModifierFiles::GetName() const { return BlockKeyword(kBlockModifiers); }

void eModifierFiles::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldGone) {
    Clear();
    return;
  }
  eHelpers::HandleEvent(event);
}

void eModifierFiles::GetItemName(DDA::eValueBuffer& name, DDA::eServer*) { name.Assign("file"); }

void eModifierFiles::SetItemEnabled(DDA::eServer* item, bool enabled) {
  static_cast<eModifierFile*>(item)->disabled = !enabled;
}

bool eModifierFiles::IsItemEnabled(DDA::eServer* item) { return !static_cast<eModifierFile*>(item)->disabled; }

void eModifierFiles::LoadAll() {
  // Disabled files are read as well; ApplyTo is what skips them, so enabling one later needs a new
  // update but no new load.
  for (eModifierFile* file : *this) file->Load();
}

void eModifierFiles::UpdateAll() const {
  eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  // Applying can add nothing to the list, but copy the references so that
  // an entity removed meanwhile stays valid.
  const std::vector<tRef<eGameEntity>> entities = scene->GetEntities();
  for (const tRef<eGameEntity>& entity : entities) {
    if (entity) ApplyTo(entity.Get());
  }
}

void eModifierFiles::ApplyTo(eGameEntity* entity) const {
  if (!entity) return;
  // Starting from the plain values keeps a file that was changed or disabled from leaving its old
  // armour or weapon factors behind.
  ResetEntity(entity);
  for (const eModifierFile* file : *this) {
    if (file->disabled) continue;
    for (const eModifier* modifier : file->modifiers) modifier->ApplyTo(entity);
  }
}

void eModifierFiles::ResetEntity(eGameEntity* entity) {
  // Only an entity's own armour is reset; the default one shared with others is not touched.
  if (entity->HasOwnArmour()) entity->GetArmour().SetFactor(1.0f);
  if (!Selection::IsActorEntity(entity)) return;
  // In scene state 2 the maximum health stays as it is, and so a health modifier that no longer
  // applies keeps its effect there.
  if (Scene::GetState() != 2) {
    float health = 0.0f;
    float maximum = 0.0f;
    if (VitalityLimitCalls().getHealth(entity, health, maximum)) {
      SetMaximumHealth(entity, VitalityLimitCalls().getDescribedMaximum(entity));
    }
  }
  eWeaponryCalls& weaponry = WeaponryCalls();
  for (Actor::eWeapon* weapon : weaponry.getWeapons(entity)) {
    if (!weapon) continue;
    weaponry.setAccuracyFactor(weapon, 1.0f);
    weaponry.resetAimRange(entity, weapon);
  }
}

eModifierFiles& ModifierFiles() {
  static eModifierFiles files;
  return files;
}

void SetMaximumHealth(eGameEntity* actor, float maximum) {
  float health = 0.0f;
  float old = 0.0f;
  // Nothing is changed for an entity whose health cannot be read.
  if (!VitalityLimitCalls().getHealth(actor, health, old)) return;
  // The current health keeps its share of the maximum: 50 of 100 with a new maximum of 200 becomes
  // 100 of 200. The divisor is at least 1, so an old maximum of 0 does not divide by zero.
  VitalityLimitCalls().setHealth(actor, health * maximum / std::max(old, 1.0f), maximum);
}

namespace {

// ModifierFiles builds the list on its first call, so the binding can refer to it during start-up.
const eBlockBinding g_modifierFilesBlock(kBlockModifiers, VectorBlock(ModifierFiles()));
// The files have to be read before the update, which works only from the modifiers in memory.
const Core::tBinding g_updateModifierFiles(Scene::MissionCalls().updateModifierFiles, [] {
  ModifierFiles().LoadAll();
  ModifierFiles().UpdateAll();
});
// A single entity gets the modifiers already loaded; no file is read again here.
const Core::tBinding g_applyModifierFiles(Entity::MissionCalls().applyModifierFiles,
                                          [](eGameEntity* entity) { ModifierFiles().ApplyTo(entity); });

}  // namespace

}  // namespace Helper
