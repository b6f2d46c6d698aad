// The ammunition table of "/set/target/ammo.set" (signature "select_ammo"):
// for each target class, which ammunition suits a target and how to aim it
// (at the target's ground point, at a tagged hit volume, or at a random
// volume). A class may require the target in a bush or in cover:
//
//   {tank {"shell ap" {volume "turret"} {enable_for_user 0}} {"grenade" {check_grenade}}}
//   {human in_bush {"shell he" ground}}
//
// The listed entries of a class rank n-1 down to 0 in file order; each
// class ends with a catch-all entry of preference -1 (no tags, any shooter),
// so the first class whose tag and cover condition fit a target always
// answers. The brains compare the preferences of their weapons' answers.
//
// Loading on the main thread at mission start; the queries on the quant.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/services.h"
#include "core/tag.h"
#include "core/tags.h"

class eActor;
class eSDLReader;
class eStuff;

namespace Target {

struct eAmmoEntry {
  enum eFlag : uint8_t {
    FlagGround = 0x1,
    FlagVolume = 0x2,
    FlagEnableForAi = 0x4,
    FlagEnableForUser = 0x8,
    FlagCheckGrenade = 0x10,
  };

  bool Has(uint8_t flag) const { return (flags & flag) != 0; }

  eTags ammo;
  eTag volume;
  int32_t preference = -1;
  uint8_t flags = FlagEnableForAi | FlagEnableForUser;
};

struct eAmmoClass {
  enum eCover : int32_t { CoverAny = 0, CoverBush = 1, CoverShielded = 2 };

  eTag tag;
  int32_t cover = CoverAny;  // `in_bush`: CoverBush, `in_cover`: CoverShielded
  std::vector<eAmmoEntry> entries;
};

// The classes in file order.
const std::vector<eAmmoClass>& GetAmmoTable();
// Reads "/set/target/ammo.set".
void LoadAmmoTable();
// The body of an ammunition file: class blocks, appended.
void LoadAmmoClasses(eSDLReader& reader);
void ClearAmmoTable();

// The entry for firing the ammunition stuff from the shooter at the
// subject, or null (no class for the subject, or none of its classes
// fits). Valid until the table is read again.
const eAmmoEntry* SelectAmmo(const eStuff& ammo, const eActor& shooter, const Actor::Sensor::eEntry& subject);

}  // namespace Target
