/*
 * Captures who acted and with what while the entity is still there, by asking the actor and
 * identity services once and storing the answers. Identities are filled by Set, directly or
 * through SetFromSource, or read back by Load. eDamageCause wraps one identity with items and a
 * kind, and its Resolve picks between the program-wide cause, a fire and a human's stored cause.
 * Copies go through Assign, so a resolved cause does not change when the program-wide one is
 * cleared.
 */
#include "scene/play/entity_identity.h"

#include <sstream>
#include <vector>

#include "entity/entity.h"
#include "entity/extenders/burning.h"
#include "entity/extenders/extender_services.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/play/play_services.h"

namespace Scene {

namespace {

std::string LowerCased(std::string text) {
  // The cast to unsigned char makes a byte such as 0xC4 arrive as 196 rather than -60 where char
  // is signed.
  for (char& c : text) c = static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
  return text;
}

// An item type by its tags joined with blanks.
const eStuff* ReadStuff(eSDLReader& reader) { return Entity::StuffCalls().findStuff(reader.GetString()); }

}  // namespace

// --- eEntityIdentity ---------------------------------------------------------------------

eEntity* eEntityIdentity::GetEntity() const { return link_.Get(); }

void eEntityIdentity::Set(eEntity* entity) {
  if (!entity) {
    Clear();
    return;
  }
  if (link_.Get() != entity) link_.Set(entity);
  // Reset here because only the human branch below sets it; an identity reused for a vehicle would
  // otherwise stay human.
  isHuman_ = 0;
  const eActor* actor = ActorCalls().fromEntity(entity);
  player_ = actor ? ePlayerId(ActorCalls().getPlayer(actor)) : ePlayerId();
  actorId_ = actor ? ActorCalls().getId(actor) : 0;
  if (IdentityCalls().isHuman(entity)) {
    kindKey_ = IdentityCalls().getBreedKey(entity);
    isHuman_ = 1;
  } else {
    const std::string& desc = entity->GetDescName();
    // Lower-cased as in Load, so a key made from a description name matches the same key read from
    // a file.
    kindKey_ = desc.empty() ? eTag::Empty() : eTag(LowerCased(desc));
  }
  name_ = IdentityCalls().getDisplayName(entity);
}

// A recorded source wins even if it is itself empty. Without one, a non-actor ends in
// Set(nullptr), which clears the identity.
void eEntityIdentity::SetFromSource(eEntity* entity) {
  if (entity) {
    if (const eEntityIdentity* thrower = IdentityCalls().getSourceIdentity(entity)) {
      Assign(*thrower);
      return;
    }
  }
  Set(entity && ActorCalls().fromEntity(entity) ? entity : nullptr);
}

// Out of line: the copy's registers are saved only when there is a name.
[[gnu::noinline]] void eEntityIdentity::AssignName(const std::string& name) { name_ = name; }

void eEntityIdentity::Load(eSDLReader& reader) {
  // The file holds three values only, so after a load the link, the human flag and the name stay
  // empty.
  Clear();
  auto id = static_cast<uint16_t>(reader.GetInt());
  RemapActorId(id);
  actorId_ = id;
  player_ = ePlayerId(static_cast<unsigned char>(reader.GetInt() & 0xFF));
  const std::string key = LowerCased(reader.GetString());
  kindKey_ = key.empty() ? eTag::Empty() : eTag(key);
}

void eEntityIdentity::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(actorId_);
  writer.Stream().WriteInt(player_.Get());
  writer.WriteString(kindKey_.GetText());
}

// --- eDamageCause ------------------------------------------------------------------------

void eDamageCause::Assign(const eDamageCause& other) {
  if (&other == this) return;
  who.Assign(other.who);
  firstItem = other.firstItem;
  secondItem = other.secondItem;
  kind = other.kind;
}

void eDamageCause::Resolve(eEntity* entity) {
  Assign(CurrentDamageCause());
  // A kind in progress ends the search here. With kind 0, a burning human whose stored cause has
  // kind 2 first gets 5 from the fire, then 2 from the stored cause.
  if (kind != kDamageNone || !entity) return;
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (Entity::eBurning* burning = game ? Entity::eBurning::Find(game, false) : nullptr) {
    if (burning->IsBurning()) {
      if (const eEntityIdentity* heater = burning->GetHeater().Get()) {
        who.Assign(*heater);
      } else {
        // A fire without a known heater still counts as a burn, but names nobody.
        who.Clear();
      }
      kind = kDamageBurn;
    }
  }
  if (IdentityCalls().isHuman(entity)) {
    const eDamageCause* stored = IdentityCalls().getStoredCause(entity);
    if (stored && stored->kind != kDamageNone) Assign(*stored);
  }
}

void eDamageCause::Load(eSDLReader& reader) {
  Clear();
  who.Load(reader);
  kind = reader.GetInt();
  if (reader.Peek(eSDLToken::String)) firstItem = ReadStuff(reader);
  if (reader.Peek(eSDLToken::String)) secondItem = ReadStuff(reader);
}

void eDamageCause::Save(eSDLWriter& writer) const {
  who.Save(writer);
  writer.Stream().WriteInt(kind);
  if (firstItem) writer.WriteString(Entity::StuffCalls().getNames(firstItem));
  if (secondItem) writer.WriteString(Entity::StuffCalls().getNames(secondItem));
}

eDamageCause& CurrentDamageCause() {
  // Allocated once and never deleted, so the reference stays valid during program exit.
  static auto* cause = new eDamageCause;
  return *cause;
}

}  // namespace Scene
