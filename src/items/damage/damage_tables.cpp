/*
 * Loads two tag-keyed tables from the key tree and answers how tough an entity is and how hard it
 * can hit. Look-ups scan a table in order and return a pair of zeros when nothing matches. Attack
 * rates pass through a memo keyed by stuff, which has to be emptied whenever their table changes.
 * The best-rate query walks a human's box or another entity's weaponry and merges the rates found
 * there.
 */
#include "items/damage/damage_tables.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"

namespace Damage {

namespace {

std::vector<eTableEntry>& HitpointTable() {
  static std::vector<eTableEntry> table;
  return table;
}

std::vector<eTableEntry>& AttackRateTable() {
  static std::vector<eTableEntry> table;
  return table;
}

// The attack rates found per stuff since the tables were loaded: the AI asks
// for the same few stuffs over and over. Each stuff is held, so that its
// address cannot come back as another stuff's after the stuffs are reloaded.
using eRateMemo = std::unordered_map<const eStuff*, std::pair<tRef<eStuff>, eRates>>;

eRateMemo& RateMemo() {
  static auto* memo = new eRateMemo;  // never destroyed: no stuff is released after exit
  return *memo;
}

// A missing key gives 0 silently; a malformed one gives 0 with a warning. Blanks and tabs may
// follow the number, so "12 " reads as 12, while "12x" and an empty value are refused.
float ReadValue(const eRegistry::eNode& entry, const char* name, const std::string& top) {
  const eRegistry::eNode* node = entry.FindChild(name);
  if (!node) return 0.0f;
  const char* text = node->value.c_str();
  char* end = nullptr;
  // strtof reports a value out of range through errno but does not reset it on success, so a stale
  // ERANGE would reject a good number.
  errno = 0;
  const float value = std::strtof(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == text || !end || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    ERROR_WARNING_FMT(eFormat("%1%/%2%/%3%: \"%4%\" is not a number, read as 0")
                      << top << entry.name << name << node->value);
    return 0.0f;
  }
  return value;
}

void LoadTable(std::vector<eTableEntry>& table, const char* top) {
  // Emptied before the top key is looked up, so a reload without that key leaves no old entries
  // behind.
  table.clear();
  const eRegistry::eNode* root = eRegistry::GetRoot().FindChild(top);
  if (!root) return;
  table.reserve(root->ChildCount());
  for (const auto& child : root->children) {
    eTableEntry entry;
    entry.tags.FromString(child->name, ' ');
    entry.rates.human = ReadValue(*child, "human", top);
    entry.rates.tank = ReadValue(*child, "tank", top);
    table.push_back(std::move(entry));
  }
}

// The first match wins, so a specific entry must stand before a general one: with "tank" ahead of
// "tiger tank", an entity carrying both tags gets the "tank" rates.
eRates Lookup(const std::vector<eTableEntry>& table, const eTags& tags) {
  for (const eTableEntry& entry : table) {
    if (tags.ContainsAll(entry.tags)) return entry.rates;
  }
  return {};
}

// The entity must not be null. One without a description is not human.
bool IsHuman(const eGameEntity* entity) {
  static const eTag human("human");
  return entity->GetGeneric() && entity->GetGeneric()->props.Contains(human);
}

// The columns are independent: {3, 1} and {2, 5} give {3, 5}, a pair that no single weapon need
// have.
void TakeBest(eRates& best, const eRates& rates) {
  best.human = std::max(best.human, rates.human);
  best.tank = std::max(best.tank, rates.tank);
}

// Whether the entity's box holds units of a stuff carrying every filling tag.
bool HoldsFilling(const eGameEntity* entity, const eTags& filling) {
  const Inventory::eBox* box = Inventory::GetBox(entity);
  if (!box) return false;
  for (const Inventory::eItem* item : box->GetItems()) {
    if (item && item->GetStuff() && item->GetAmount() != 0 && item->GetStuff()->GetAllTags().ContainsAll(filling)) {
      return true;
    }
  }
  return false;
}

// An empty weapon still threatens when the AI drives its owner (it reloads
// without looking) or the owner carries its rounds.
bool EmptyWeaponCounts(const eGameEntity* entity, const eTags& filling) {
  // The box is searched only when the AI does not control the entity.
  return ActorCalls().isAIControlled(entity) || HoldsFilling(entity, filling);
}

eRates BestOfHuman(const eGameEntity* entity) {
  static const eTag weapon("weapon");
  static const eTag missile("missile");
  eRates best;
  const Inventory::eBox* box = Inventory::GetBox(entity);
  if (!box) return best;
  for (const Inventory::eItem* item : box->GetItems()) {
    const eStuff* stuff = item ? item->GetStuff() : nullptr;
    if (!stuff) continue;
    const eTags& tags = stuff->GetAllTags();
    if (!tags.Contains(weapon) && !tags.Contains(missile)) continue;
    // Only a weapon that takes rounds can be empty.
    const eTags& filling = stuff->GetFillingTags();
    // A stuff without filling tags passes here regardless of its item data.
    if (!filling.IsEmpty() && !item->GetData().HasFilling() && !EmptyWeaponCounts(entity, filling)) continue;
    TakeBest(best, GetAttackRate(stuff));
  }
  return best;
}

eRates BestOfWeaponry(const eGameEntity* entity) {
  eRates best;
  const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(entity);
  if (!weaponry) return best;
  for (const Actor::eWeapon* weapon : weaponry->GetWeapons()) {
    if (!weapon || !weapon->IsReadyToAim() || !weapon->GetStuff()) continue;
    // Unlike in BestOfHuman, a weapon with nothing loaded and no filling tags is left out.
    if (Actor::Weapon::AmmoCalls().getLoadedCount(weapon) <= 0) {
      const eTags& filling = weapon->GetStuff()->GetFillingTags();
      if (filling.IsEmpty() || !EmptyWeaponCounts(entity, filling)) continue;
    }
    TakeBest(best, GetAttackRate(weapon->GetStuff()));
  }
  return best;
}

}  // namespace

void LoadHitpoints() { LoadTable(HitpointTable(), "hitpoints"); }

void LoadAttackRates() {
  // Remembered rates come from the old table and would otherwise outlive it.
  RateMemo().clear();
  LoadTable(AttackRateTable(), "attackrate");
}

void LoadTables() {
  LoadHitpoints();
  LoadAttackRates();
}

void ClearTables() {
  HitpointTable().clear();
  AttackRateTable().clear();
  RateMemo().clear();
}

const std::vector<eTableEntry>& GetHitpointTable() { return HitpointTable(); }

const std::vector<eTableEntry>& GetAttackRateTable() { return AttackRateTable(); }

eRates GetHitpoints(const eGameEntity* entity) {
  if (!entity) return {};
  if (IsHuman(entity)) return {ActorCalls().modifyHealth(entity, 1.0f), 0.0f};
  return entity->GetGeneric() ? Lookup(HitpointTable(), entity->GetGeneric()->props) : eRates{};
}

eRates GetAttackRate(const eStuff* stuff) {
  if (!stuff) return {};
  eRateMemo& memo = RateMemo();
  // The memo is asked first; a miss scans the table once. A stuff that matches no entry is
  // remembered too, as {0, 0}, so it is not scanned for again.
  if (const auto found = memo.find(stuff); found != memo.end()) return found->second.second;
  const eRates rates = Lookup(AttackRateTable(), stuff->GetAllTags());
  memo.emplace(stuff, std::make_pair(tRef<eStuff>(const_cast<eStuff*>(stuff)), rates));
  return rates;
}

eRates GetActorAttackRate(const eGameEntity* actor) {
  const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(actor);
  const Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  if (!weapon) return {};
  // A throwing weapon is rated by the stuff in the hand, not by its own.
  if (weapon->IsThrowing()) return GetAttackRate(Inventory::GetRightHandStuff(actor));
  return GetAttackRate(weapon->GetStuff());
}

eRates GetBestAttackRate(const eGameEntity* entity) {
  if (!entity) return {};
  return IsHuman(entity) ? BestOfHuman(entity) : BestOfWeaponry(entity);
}

// The 0.1 floor avoids dividing by zero and makes a negligible divisor count as a comfortable 10.
// For a = {5, 12} and b = {10, 0.05} the columns are 0.5 and 10, so the result is 0.5. Two
// negligible divisors give 10.
float MinRatio(const eRates& a, const eRates& b) {
  const float human = b.human < 0.1f ? 10.0f : a.human / b.human;
  const float tank = b.tank < 0.1f ? 10.0f : a.tank / b.tank;
  return std::min(human, tank);
}

}  // namespace Damage
