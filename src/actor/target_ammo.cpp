/*
 * Loads the table of target classes and their ammunition entries, and answers which entry applies
 * when a given ammunition is fired at a subject. Loading appends classes in file order, and
 * SelectAmmo walks them in that order and returns the first entry that passes its tests. File
 * order therefore decides both the priority of entries and which class gets to answer. The result
 * points into the table, so clearing or extending the table invalidates it. Clearing is left to
 * the caller.
 */
#include "actor/target_ammo.h"

#include <cmath>
#include <string>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/components.h"
#include "actor/target_select.h"
#include "core/error.h"
#include "core/string_helpers.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/stuff.h"

namespace Target {

namespace {

constexpr const char* kAmmoSource = "eTargetSelectAmmo";
constexpr int32_t kCoverBushStatus = 3;

std::vector<eAmmoClass> g_table;

// Lower-cases the text first, so that tags from the file compare alike however they were typed;
// empty text becomes the default tag.
eTag AmmoTag(std::string text) {
  Core::ToLower(text);
  return text.empty() ? eTag() : eTag(text);
}

// Can clear as well as set, which the two enable flags need, as they start out on.
void SetFlag(eAmmoEntry& entry, uint8_t flag, bool on) {
  entry.flags = on ? static_cast<uint8_t>(entry.flags | flag) : static_cast<uint8_t>(entry.flags & ~flag);
}

void ReadEntry(eSDLReader& reader, eAmmoEntry& entry) {
  entry.ammo.FromString(reader.GetString(), ' ');
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string option = reader.GetIdent(true);
    if (option == "ground") {
      SetFlag(entry, eAmmoEntry::FlagGround, reader.GetBool());
    } else if (option == "volume") {
      SetFlag(entry, eAmmoEntry::FlagVolume, reader.GetBool());
      entry.volume = AmmoTag(reader.GetString());
    } else if (option == "enable_for_ai") {
      SetFlag(entry, eAmmoEntry::FlagEnableForAi, reader.GetBool());
    } else if (option == "enable_for_user") {
      SetFlag(entry, eAmmoEntry::FlagEnableForUser, reader.GetBool());
    } else if (option == "check_grenade") {
      SetFlag(entry, eAmmoEntry::FlagCheckGrenade, reader.GetBool());
    } else {
      Error::Report(kAmmoSource, __LINE__, "unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void ReadClass(eSDLReader& reader, eAmmoClass& ammoClass) {
  ammoClass.tag = AmmoTag(reader.GetIdent(true));
  if (reader.Peek(eSDLToken::Ident)) {
    const std::string cover = reader.GetIdent(true);
    if (cover == "in_bush") {
      ammoClass.cover = eAmmoClass::CoverBush;
    } else if (cover == "in_cover") {
      ammoClass.cover = eAmmoClass::CoverShielded;
    } else {
      Error::Report(kAmmoSource, __LINE__, "unexpected token");
    }
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    ammoClass.entries.emplace_back();
    ReadEntry(reader, ammoClass.entries.back());
    reader.ExpectBlockEnd();
  }
  // Numbered before the catch-all is added, so that one keeps its default of -1. Three listed
  // entries get 2, 1 and 0.
  int32_t preference = static_cast<int32_t>(ammoClass.entries.size());
  for (eAmmoEntry& entry : ammoClass.entries) entry.preference = --preference;
  // Has no tags and both enable flags on, so it accepts any ammunition and shooter. A class with a
  // cover condition must therefore stand before the plain class of the same tag, or it is never
  // reached.
  ammoClass.entries.emplace_back();  // the catch-all
}

// The subject's cover status (0 without an actor or a cover part).
int32_t CoverStatus(const eActor* actor) {
  const eResource* cover = actor ? actor->GetCover() : nullptr;
  return cover ? Actor::CoverCalls().status(cover) : 0;
}

bool CoverFits(const eAmmoClass& ammoClass, const Actor::Sensor::eEntry& subject) {
  switch (ammoClass.cover) {
    case eAmmoClass::CoverBush:
      return subject.unit && CoverStatus(subject.unit) == kCoverBushStatus;
    case eAmmoClass::CoverShielded:
      // Any non-zero status will do, so a unit in a bush (3) also fits an in_cover class.
      return subject.unit && CoverStatus(subject.unit) != 0;
    default:
      return true;
  }
}

// A hit volume of the actor whose tags hold the tag and whose component
// works.
bool HasIntactVolume(const eActor& actor, const eTag& tag) {
  for (const Entity::eVolume* volume : actor.GetVolumeSet().Volumes()) {
    if (volume->component && !volume->component->IsBroken() && volume->GetGeneric().tags.Contains(tag)) return true;
  }
  return false;
}

bool GrenadeFits(const eStuff& ammo, const Actor::Sensor::eEntry& subject, const Vec3& from) {
  // Refused when the shooter would stand inside the blast: a damage radius of 100 rules out a
  // target 80 away, while one exactly 100 away passes.
  if (ammo.GetDamageRadius() > std::sqrt(Vec3::DistanceSquared(from, subject.point))) return false;
  if (!subject.unit) return true;
  const eResource* cover = subject.unit->GetCover();
  // A known unit is worth a grenade only if its cover shields it from the shooter's position; one
  // without cover is refused.
  return cover && Actor::CoverCalls().shields(cover, from);
}

}  // namespace

const std::vector<eAmmoClass>& GetAmmoTable() { return g_table; }

void LoadAmmoTable() {
  eSDLReader reader(eResourceName("/set/target/ammo.set"), "select_ammo");
  LoadAmmoClasses(reader);
  reader.Close();
}

// Appends without clearing, so loading the same file twice would leave a second copy behind the
// first.
void LoadAmmoClasses(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    g_table.emplace_back();
    ReadClass(reader, g_table.back());
    reader.ExpectBlockEnd();
  }
}

void ClearAmmoTable() { g_table.clear(); }

const eAmmoEntry* SelectAmmo(const eStuff& ammo, const eActor& shooter, const Actor::Sensor::eEntry& subject) {
  const eClass record = GetClass(subject);
  if (!record) return nullptr;
  const Actor::eBrain* brain = shooter.GetBrain();
  // A shooter without a brain is handled like control 0, the AI case.
  const int32_t control = brain ? brain->GetControl() : 0;
  Vec3 from;
  shooter.GetPosition(from);
  for (const eAmmoClass& ammoClass : g_table) {
    if (ammoClass.tag != *record.tag || !CoverFits(ammoClass, subject)) continue;
    for (const eAmmoEntry& entry : ammoClass.entries) {
      // An entry's tags must all be on the ammunition, which may carry more: "shell ap" needs both
      // words.
      if (!ammo.GetAllTags().ContainsAll(entry.ammo)) continue;
      if (!entry.Has(eAmmoEntry::FlagEnableForAi) && control == 0) continue;
      // Control values other than 0 and 1 pass both enable tests.
      if (!entry.Has(eAmmoEntry::FlagEnableForUser) && control == 1) continue;
      if (entry.Has(eAmmoEntry::FlagCheckGrenade) && !GrenadeFits(ammo, subject, from)) continue;
      if (!entry.Has(eAmmoEntry::FlagVolume)) return &entry;
      // When no working volume carries the tag, the search goes on to the next entry, in the end
      // to the catch-all, rather than giving up.
      if (subject.unit && HasIntactVolume(*subject.unit, entry.volume)) return &entry;
    }
  }
  return nullptr;
}

}  // namespace Target
