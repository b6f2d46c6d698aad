// The game-entity words that switch a state and are done: hit-volume
// abilities, the inactive, explosive and simulation flags, land changes,
// areas, tags, obstacles, the bullet's detonation, the visibility patch,
// the corpse policy, signals, grass, statistics and the heater.
#include <cstring>
#include <string>

#include "core/error.h"
#include "entity/extenders/burning.h"
#include "entity/game_entity/entity_manager.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/land/land_extender.h"
#include "geometry/bounding_area.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "items/bullets/bullet.h"
#include "rules/game_entity/game_entity_words.h"
#include "scene/grass/grass.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"

namespace Interaction {

namespace {

// Covers bits 0 to 14. Bit 15 is left out, so "all" neither sets nor clears it.
constexpr uint16_t kAllVolumeAbilities = 0x7FFF;

// A quoted text of blank-separated tag names.
eTags ReadWordTags(eSDLReader& reader) {
  // The text is optional: without one the default tag set is returned and the next token stays
  // unread for the caller.
  eTags tags;
  if (reader.Peek(eSDLToken::String)) tags.FromString(reader.GetString(), ' ');
  return tags;
}

// "enable" or "disable", else fatal.
bool ReadEnableWord(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  if (word == "enable") return true;
  if (word == "disable") return false;
  ERROR_REPORT("invalid parameter");
  return false;
}

// Ability words while identifiers follow.
uint16_t ReadAbilityWords(eSDLReader& reader) {
  // Words are joined by OR, so their order and repeats make no difference. With no words the mask
  // stays 0, and SwitchAbilities then changes nothing.
  uint16_t mask = 0;
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "all") {
      mask |= kAllVolumeAbilities;
      continue;
    }
    int bit = -1;
    // The position in the name table is the bit number: a word found at index 3 gives 1 << 3, or
    // 0x0008. Reordering the table would therefore change which ability a word switches.
    for (int i = 0; i < Entity::eVolume::kFlagNameCount; ++i) {
      if (word == Entity::eVolume::kFlagNames[i]) bit = i;
    }
    // Must come before the shift: for an unknown word bit is still -1, and shifting by a negative
    // count is undefined.
    if (bit < 0) ERROR_REPORT("invalid volume able");
    mask |= static_cast<uint16_t>(1u << bit);
  }
  return mask;
}

// Touches the masked bits and keeps the rest. With flags 0x0005 and mask 0x0006, on gives 0x0007
// and off gives 0x0001. The cast brings the int result of the bit operators back to 16 bits.
void SwitchAbilities(uint16_t& flags, uint16_t mask, bool on) {
  flags = static_cast<uint16_t>(on ? (flags | mask) : (flags & ~mask));
}

}  // namespace

// --- Volumes ----------------------------------------------------------------------------------

void eAction_CurrentVolume::Parse(eSDLReader& reader) {
  // The switch word comes first, then the abilities, as in "disable all". eAction_Volumes reuses
  // this for the part after its tags.
  enable = ReadEnableWord(reader);
  mask = ReadAbilityWords(reader);
}

// Works on the single volume held by the context and does nothing when there is none, while
// eAction_Volumes goes through the entity's whole set.
void eAction_CurrentVolume::Execute(eInfo& info) {
  if (Physics::eVolumeRecord* volume = info.GetVolume()) SwitchAbilities(volume->flags, mask, enable);
}

void eAction_Volumes::Parse(eSDLReader& reader) {
  // The tags stand before the switch word, so they must be read before the shared parser takes
  // over.
  tags = ReadWordTags(reader);
  eAction_CurrentVolume::Parse(reader);
}

void eAction_Volumes::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  for (Entity::eVolume* volume : entity->GetVolumeSet().Volumes()) {
    // The tags act as a filter: a volume must carry all of them to be switched, so one that has
    // just one of two listed tags is left alone.
    if (volume->GetGeneric().tags.ContainsAll(tags)) SwitchAbilities(volume->flags, mask, enable);
  }
}

// --- Flags ------------------------------------------------------------------------------------

void eAction_Inactive::Parse(eSDLReader& reader) { on = reader.GetBool(); }

void eAction_Inactive::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) entity->SetInactive(on);
}

void eAction_Explosive::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  // Leaves early when the flag already has the wanted value, so Refresh runs only on a real
  // change.
  if (!entity || entity->HasFlag(eGameEntity::FlagExplosive) == on) return;
  entity->SetFlag(eGameEntity::FlagExplosive, on);
  entity->Refresh();
}

void ePhysicsWork::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  entity->SetFlag(eGameEntity::FlagSimulationAble, on);
  // The two directions differ. Switching on only sets the able flag and starts nothing here, while
  // switching off also stops a simulation that is already running.
  if (!on && entity->HasFlag(eGameEntity::FlagSimulated)) entity->StopSimulation();
}

void eAction_Land::Parse(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  // Once other words are refused, a single comparison is enough to tell "on" from "off".
  if (word != "on" && word != "off") ERROR_REPORT("invalid parameter");
  on = word == "on";
}

void eAction_Land::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) Entity::SetLandPatchesApplied(entity, on ? 1 : 0);
}

// --- Areas, tags, obstacles -------------------------------------------------------------------

void eAction_Area::Parse(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  if (word == "enable") {
    mode = kEnable;
  } else if (word == "disable") {
    mode = kDisable;
  } else if (word == "rebuild") {
    mode = kRebuild;
    // A rebuild takes no tags: returning here skips the tag reading, so a text after "rebuild" is
    // not consumed by this word.
    return;
  } else {
    ERROR_REPORT("Invalid area action");
  }
  tags = ReadWordTags(reader);
}

void eAction_Area::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // The mode is tested first because a rebuild ignores the tags. Otherwise the tags choose the
  // target: "disable" alone calls EnableObstacles(false), while "disable" with a tag text calls
  // EnableZones with those tags and false.
  if (mode == kRebuild) {
    entity->RebuildAreas();
  } else if (tags.IsEmpty()) {
    entity->EnableObstacles(mode == kEnable);
  } else {
    entity->EnableZones(tags, mode == kEnable);
  }
}

void eAction_Tags::Parse(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  if (word != "add" && word != "remove") ERROR_REPORT("Invalid tag operation");
  // Kept as a flag, so Execute merges for "add" and takes away for "remove" without looking at the
  // word again.
  add = word == "add";
  tags = ReadWordTags(reader);
}

void eAction_Tags::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // Edits a local set and hands it back whole, so the entity gets one SetTags call however many
  // tags change.
  eTags now = entity->GetTags();
  if (add) {
    now.Merge(tags);
  } else {
    now.RemoveAll(tags);
  }
  entity->SetTags(now);
}

void eAction_ChangeObstacle::Parse(eSDLReader& reader) {
  // The name is optional. Without a text it keeps its default value, and that is what Execute
  // passes to SetObstacleByName.
  if (reader.Peek(eSDLToken::String)) name = eTag(reader.GetString());
}

void eAction_ChangeObstacle::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) entity->SetObstacleByName(name);
}

// --- Small words ------------------------------------------------------------------------------

void eAction_BulletDetonate::Execute(eInfo& info) {
  // Only marks the bullet, and only when the context both declares one and holds a pointer to it.
  // The detonation itself is not carried out here.
  if (info.Has(eInfo::FlagBullet) && info.GetBullet()) info.GetBullet()->SetFlag(Actor::eBullet::kDetonate, true);
}

// The entity's occluder is its visibility patch: built again at once, then
// the fog state follows what it now hides.
void eAction_UpdateVisibilityPatch::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  (void)entity->UpdateOccluder(true);
  entity->UpdateFogState();
}

void eAction_KickEntityManager::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) Entity::eManager::Register(entity);
}

void eAction_Signal::Parse(eSDLReader& reader) { signal.Load(reader); }

void eAction_Signal::Execute(eInfo& info) {
  // The position is read when the word runs, so an entity that has moved signals from where it
  // stands at that moment.
  if (eGameEntity* entity = GameEntityOf(info)) signal.Send(entity, entity->GetPosition(), nullptr);
}

// The number in the rule text is scaled by 20 once, at parse time: 1.5 becomes a radius of 30,
// which Execute uses as it is.
void eAction_RemoveGrass::Parse(eSDLReader& reader) { radius = reader.GetFloat() * 20.0f; }

void eAction_RemoveGrass::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  const Vec3& at = entity->GetPosition();
  // The area is a flat circle around the entity: x and y give its centre, and the height plays no
  // part.
  Scene::Grass::RemoveInArea(eBoundingCircle2(Vec2(at.x, at.y), radius));
}

void eAction_StatNotify::Parse(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  // Both words map to the same kill event, so the statistics cannot tell "die" from "break".
  if (word == "die" || word == "break") {
    kind = Scene::Stats::kEventKill;
  } else if (word == "leave") {
    kind = Scene::Stats::kEventLeave;
  } else {
    ERROR_REPORT("invalid parameter");
  }
  // The cause is optional. "burned" is also accepted after "leave", but Execute looks at it only
  // for kill events.
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) != "burned") ERROR_REPORT("invalid parameter");
    cause = Scene::kDamageBurn;
  }
}

void eAction_StatNotify::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  // Only actors are counted; for other kinds of entity the word has no effect.
  if (!entity || !(entity->GetKind() & eEntity::KindActor)) return;
  Scene::eDamageCause used;
  // Starts from the current damage cause in a local object, so the burn branch can rewrite it
  // without touching the shared one.
  used.Assign(Scene::CurrentDamageCause());
  // A burn death is credited to whoever was recorded as the heater by eAction_SetHeater, not to
  // the source of the current damage. If the entity has no burning extender or no heater is
  // stored, the event still goes out as a burn, with the cleared identity.
  if (kind == Scene::Stats::kEventKill && cause == Scene::kDamageBurn) {
    used.Clear();
    if (Entity::eBurning* burning = Entity::eBurning::Find(entity, false)) {
      if (const Scene::eEntityIdentity* heater = burning->GetHeater().Get()) used.who.Assign(*heater);
    }
    // Set after Clear and outside the heater test, so the event counts as a burn even when nobody
    // can be credited.
    used.kind = Scene::kDamageBurn;
  }
  Scene::GetStatisticsCollector().Process(Scene::Stats::eEvent(kind, entity, used));
}

void eAction_SetHeater::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  const Scene::eDamageCause& current = Scene::CurrentDamageCause();
  // Without a current damage cause there is nobody to record, and returning here keeps a heater
  // stored earlier.
  if (!entity || current.kind == Scene::kDamageNone) return;
  // Stores who is behind the current damage, which eAction_StatNotify later reads for a "burned"
  // kill.
  Entity::eBurning::Find(entity, true)->GetHeater().Assign(&current.who);
}

namespace {

// These objects are built during static initialisation, and each ties an action class to the word
// in quotes. Rule data refers to that word, so changing it breaks the rules that use it.
const tActionRegistrar<eAction_CurrentVolume> g_entityWord_volume("volume");
const tActionRegistrar<eAction_Volumes> g_entityWord_volumes("volumes");
const tActionRegistrar<eAction_Inactive> g_entityWord_inactive("inactive");
const tActionRegistrar<eAction_Explosive> g_entityWord_explosive("explosive");
const tActionRegistrar<ePhysicsWork> g_entityWord_physicsWork("physics_work");
const tActionRegistrar<eAction_Land> g_entityWord_land("land");
const tActionRegistrar<eAction_Area> g_entityWord_area("area");
const tActionRegistrar<eAction_Tags> g_entityWord_tags("tags");
const tActionRegistrar<eAction_ChangeObstacle> g_entityWord_changeObstacle("change_obstacle");
const tActionRegistrar<eAction_BulletDetonate> g_entityWord_bulletDetonate("bullet_detonate");
const tActionRegistrar<eAction_UpdateVisibilityPatch> g_entityWord_updateVisibilityPatch("update_visibility_patch");
const tActionRegistrar<eAction_KickEntityManager> g_entityWord_kickEntityManager("kick_entity_manager");
const tActionRegistrar<eAction_Signal> g_entityWord_signal("signal");
const tActionRegistrar<eAction_RemoveGrass> g_entityWord_removeGrass("remove_grass");
const tActionRegistrar<eAction_StatNotify> g_entityWord_statNotify("stat_notify");
const tActionRegistrar<eAction_SetHeater> g_entityWord_setHeater("set_heater");

}  // namespace

}  // namespace Interaction
