// The calls of the extender kinds that need more of their neighbours than a
// game entity does: the scene's players (the current one, the diplomacy
// between them, what a save includes), the identity records that remember
// who armed an item or set an entity on fire, and the items and their stuff
// that a stuff holder keeps lying in the world. Each group is named for its
// owner, which binds it (core/service.h).
//
// Unbound: there is no current player and no two players are enemies; saves
// include no burning state and no free-item filter; nobody is remembered
// (identities are not made, their blocks are skipped when read); items are
// not made, their blocks are skipped, and no stuff has weight, fillings,
// activation or damage effects. The groups are on the core's stand-in report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "math/vec3.h"

class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSkeleton;
class eStuff;

namespace Scene {
// Who did something (an actor and what it was), kept beyond its death.
class eEntityIdentity;
}  // namespace Scene

namespace Inventory {
// One item: a stuff and its amount, with an optional filling.
class eItem;
}  // namespace Inventory

namespace Entity {

struct ePlayerCalls : Core::eServiceGroup {
  static constexpr uint8_t kNoPlayer = 255;

  ePlayerCalls();

  // The local player's id, kNoPlayer when none.
  Core::tService<uint8_t()> getCurrentPlayer{*this, "Scene::GetCurrentPlayer", "there is no current player",
                                             [] { return kNoPlayer; }};
  // 2 for the same player, 0 when an id is above 17, else the diplomacy cell
  // (1: enemies).
  Core::tService<int32_t(uint8_t a, uint8_t b)> getPlayerRelation{*this, "Scene::GetPlayerRelation",
                                                                  "no two players are enemies",
                                                                  [](uint8_t a, uint8_t b) { return a == b ? 2 : 0; }};
  // What the save being made includes: bit 5 (0x20) the burning state, bit
  // 6 (0x40) leaves out the free items of stuff holders.
  Core::tService<uint32_t()> getSaveContentFlags{*this, "Scene::GetSaveContentFlags", "saves include no burning state"};

  // Identity records: made empty, freed, read from and written to the body
  // of a block, copied, and asked for their player (kNoPlayer when none)
  // and the entity they still refer to.
  Core::tService<Scene::eEntityIdentity*()> createIdentity{*this, "Scene::eEntityIdentity::eEntityIdentity",
                                                           "nobody is remembered as activator or heater"};
  Core::tService<void(Scene::eEntityIdentity* identity)> destroyIdentity{*this,
                                                                         "Scene::eEntityIdentity::~eEntityIdentity"};
  Core::tService<void(Scene::eEntityIdentity* identity, eSDLReader& reader)> loadIdentity{
      *this, "Scene::eEntityIdentity::Load", "identity blocks are skipped",
      [](Scene::eEntityIdentity*, eSDLReader& reader) { SkipToBlockEnd(reader); }};
  Core::tService<void(const Scene::eEntityIdentity* identity, eSDLWriter& writer)> saveIdentity{
      *this, "Scene::eEntityIdentity::Save"};
  Core::tService<void(Scene::eEntityIdentity* identity, const Scene::eEntityIdentity* other)> assignIdentity{
      *this, "Scene::eEntityIdentity::Assign"};
  Core::tService<uint8_t(const Scene::eEntityIdentity* identity)> getIdentityPlayer{
      *this, "Scene::eEntityIdentity::GetPlayer", [](const Scene::eEntityIdentity*) { return kNoPlayer; }};
  Core::tService<eGameEntity*(const Scene::eEntityIdentity* identity)> getIdentityEntity{
      *this, "Scene::eEntityIdentity::GetEntity"};
  // The identity of the scene's current damage source, or null while none
  // is set.
  Core::tService<const Scene::eEntityIdentity*()> getDamageSource{*this, "Scene::CurrentDamageCause",
                                                                  "fires name no damage source"};

  // Skips the rest of the current block, leaving its '}' to be read.
  static void SkipToBlockEnd(eSDLReader& reader);
};
ePlayerCalls& PlayerCalls();

// An identity record owned by an extender: made on first need, freed with
// it. Empty (no record) it names nobody.
class eIdentity {
 public:
  eIdentity() = default;
  ~eIdentity() { Clear(); }
  eIdentity(const eIdentity&) = delete;
  eIdentity& operator=(const eIdentity&) = delete;

  uint8_t GetPlayer() const;
  eGameEntity* GetEntity() const;
  const Scene::eEntityIdentity* Get() const { return record_; }
  // The body of an identity block.
  void Load(eSDLReader& reader);
  void Save(eSDLWriter& writer) const;
  // A copy of the other record; null names nobody.
  void Assign(const Scene::eEntityIdentity* other);
  void Clear();

 private:
  Scene::eEntityIdentity* Make();

  Scene::eEntityIdentity* record_ = nullptr;
};

// An item's data: its stuff and amount, and the filling stuff with its
// amount (null and 0 without).
struct eItemData {
  const eStuff* stuff = nullptr;
  int32_t amount = 0;
  const eStuff* filling = nullptr;
  int32_t fillingAmount = 0;
};

struct eStuffCalls : Core::eServiceGroup {
  eStuffCalls();

  // --- Items ---
  // The item text form at the reader (stuff and amount, then "filling" with
  // a stuff and amount, or "filled"); false when no item could be read.
  Core::tService<bool(eSDLReader& reader, eItemData& data)> readItemData{
      *this, "Inventory::eItem::ReadData", "items lying in the world hold nothing", [](eSDLReader& reader, eItemData&) {
        ePlayerCalls::SkipToBlockEnd(reader);
        return false;
      }};
  Core::tService<void(eSDLWriter& writer, const Inventory::eItem* item)> writeItemData{*this,
                                                                                       "Inventory::eItem::WriteData"};
  // A new item of the data for the owner (not attached yet), or null.
  Core::tService<Inventory::eItem*(const eItemData& data, eGameEntity* owner)> createItem{*this,
                                                                                          "Inventory::eItem::eItem"};
  Core::tService<void(Inventory::eItem* item)> deleteItem{*this, "Inventory::eItem::~eItem"};
  Core::tService<eItemData(const Inventory::eItem* item)> getItemData{*this, "Inventory::eItem::GetData"};
  Core::tService<void(Inventory::eItem* item, eGameEntity* entity)> attachItem{*this, "Inventory::eItem::Attach"};
  Core::tService<void(Inventory::eItem* item, eGameEntity* entity)> detachItem{*this, "Inventory::eItem::Detach"};
  // Whether a save that leaves out free items leaves this one out.
  Core::tService<bool(const Inventory::eItem* item)> isFreeItem{*this, "Inventory::IsFreeItem"};
  // Sets the filling, warning and clipping as every filling does.
  Core::tService<void(Inventory::eItem* item, const eStuff* filling, int32_t amount)> setFilling{
      *this, "Inventory::eItem::SetFilling"};
  // Shows the item's filling bones on the skeleton.
  Core::tService<void(const Inventory::eItem* item, eSkeleton* skeleton)> showFilling{*this,
                                                                                      "Inventory::eItem::ShowFilling"};

  // --- Stuff ---
  Core::tService<bool(const eStuff* stuff)> isStackable{*this, "eStuff::IsStackable"};
  // Whether its tags hold "throwable": an entity holding such an item puts
  // the damage of its contacts down to a throw.
  Core::tService<bool(const eStuff* stuff)> isThrowable{*this, "eStuff::IsThrowable", "nothing counts as thrown"};
  // Its names joined by blanks.
  Core::tService<std::string(const eStuff* stuff)> getNames{*this, "eStuff::GetNames"};
  Core::tService<float(const eStuff* stuff)> getWeight{*this, "eStuff::GetWeight"};
  Core::tService<int32_t(const eStuff* stuff)> getFillingCapacity{*this, "eStuff::GetFillingCapacity"};
  // Whether its list of filling tags is not empty.
  Core::tService<bool(const eStuff* stuff)> acceptsFillings{*this, "eStuff::AcceptsFillings"};
  // The names (joined by blanks) of every stuff of the table that has all
  // its filling tags and is no pattern.
  Core::tService<std::vector<std::string>(const eStuff* stuff)> listFillings{*this, "Stuff::ListFillings"};
  // The stuff of the names (blank-separated), or null; unknown names are
  // reported by the owner.
  Core::tService<const eStuff*(const std::string& names)> findStuff{*this, "Stuff::Get"};
  // The activation's preparation time in seconds, negative without
  // activation settings; the activation kind (2: detonate).
  Core::tService<float(const eStuff* stuff)> getPreparationTime{
      *this, "eStuff::GetPreparationTime", "no item counts down", [](const eStuff*) { return -1.0f; }};
  Core::tService<int32_t(const eStuff* stuff)> getActivationKind{*this, "eStuff::GetActivationKind"};
  // Its damage effects, applied one by one at a position along a direction
  // with the damage cause made from the identity.
  Core::tService<int32_t(const eStuff* stuff)> getDamageEffectCount{*this, "eStuff::GetDamageEffects",
                                                                    "detonations do no damage"};
  Core::tService<void(const eStuff* stuff, int32_t index, const Vec3& position, const Vec3& direction,
                      const Scene::eEntityIdentity* who)>
      applyDamageEffect{*this, "Damage::eEffectDesc::Apply"};
  // The terrain effect of the kind (2: a detonation) for a context of the
  // entity at the position, with the stuff and the context flags.
  Core::tService<void(int32_t kind, eGameEntity* entity, const Vec3& position, const eStuff* stuff, uint32_t flags)>
      applyTerrainEffect{*this, "Interaction::ApplyTerrainEffect", "detonations leave no mark on the ground"};
};
eStuffCalls& StuffCalls();

}  // namespace Entity
