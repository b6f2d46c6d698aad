/*
 * Switches each building between its inside and outside look. Every quant the collection calls
 * Update on its buildings, and when a building's period is due, IsOccupied gathers its parts and
 * searches the contacts of their interior zones for a unit that counts. Only a changed answer is
 * stored and passed on by Apply to the bones of the parts. Both steps fill the same reused part
 * list, so they must run one after the other, never nested.
 */
#include "mission/objects/edifices.h"

#include <algorithm>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/game_time.h"
#include "dda/dispatcher.h"
#include "dda/operation_record.h"
#include "entity/entity.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/placement/placer.h"
#include "geometry/bounding_object.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "platform/char_table.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/play_flag.h"
#include "scene/players.h"

namespace Helper {

namespace {

// Setting this to 0 while a building shows its interior closes it at its next check, since the
// answer then changes to false.
Core::eConsoleVariable s_interior("v_interior", 1);

constexpr char kInteriorPrefix[] = "interior";
constexpr char kExteriorPrefix[] = "exterior";
// Both prefixes are 8 characters long, so one length serves both comparisons.
constexpr size_t kPrefixLength = 8;

// One reused list of parts: a check gathers them anew each time.
std::vector<eGameEntity*>& PartScratch() {
  // The next gathering empties the list, so a caller must not keep the reference or start another
  // gathering while walking it.
  static std::vector<eGameEntity*> parts;
  return parts;
}

// Whether the unit counts as someone inside: an actor that can be operated,
// standing inside the area, and the current player's unless the mission is
// stopped (the editor shows any unit's building).
bool CountsAsOccupant(eGameEntity* unit, const eGameEntityZone& zone, bool playing) {
  if (!unit || !(unit->GetKind() & eEntity::KindActor)) return false;
  // A contact between zones is not enough: the unit's own position has to lie within the shape.
  const eBoundingObject* shape = zone.GetWorld();
  if (!shape || !shape->Contains(unit->GetPosition())) return false;
  Scene::eActorCalls& actors = Scene::ActorCalls();
  const eActor* actor = actors.fromEntity(unit);
  if (!actor) return false;
  // Skipped while the mission is stopped, so units of every player count then.
  if (playing && !Scene::IsCurrentPlayer(Scene::ePlayerId(actors.getPlayer(actor)))) return false;
  return actors.isOperatable(actor);
}

bool IsPartOccupied(const eGameEntity& part, bool playing) {
  for (const eGameEntityZone* zone : part.GetZones()) {
    if (!zone->HasFlag(eGameEntityZone::FlagInterior)) continue;
    for (const eSpatialStorage::eContact& contact : zone->GetHandle().Contacts()) {
      // The cast relies on the partners of a game entity zone's contacts being zone handles too;
      // the handle leads to the unit that owns it.
      const auto* partner = static_cast<const Entity::eZoneHandle*>(contact.partner);
      if (partner && CountsAsOccupant(partner->owner, *zone, playing)) return true;
    }
  }
  return false;
}

}  // namespace

// Links whose entity is gone are passed over. A structure's root is not listed itself, and an
// occupant of its places counts only if it is a structure bone.
void CollectEdificeParts(const std::vector<SoftLink<eGameEntity>>& entities, std::vector<eGameEntity*>& parts) {
  parts.clear();
  for (const SoftLink<eGameEntity>& link : entities) {
    eGameEntity* entity = link.Get();
    if (!entity) continue;
    if (!Entity::eStructureRoot::Find(entity)) {
      parts.push_back(entity);
      continue;
    }
    for (const Entity::ePlacer::ePlace& place : entity->GetPlacer().GetPlaces()) {
      eGameEntity* occupant = place.GetOccupant();
      if (occupant && Entity::eStructureBone::Find(occupant)) parts.push_back(occupant);
    }
  }
}

void ApplyInteriorBones(eBone& bone, bool inside) {
  // Compared as stored, with case; the whole subtree follows, and a deeper
  // prefixed bone, visited after, overrides it.
  const std::string& name = bone.GetTag().GetText();
  // A name shorter than the prefix compares unequal, and anything may follow it: "interior_wall"
  // matches, "int" does not.
  if (name.compare(0, kPrefixLength, kInteriorPrefix) == 0) {
    bone.SetVisibility(inside);
  } else if (name.compare(0, kPrefixLength, kExteriorPrefix) == 0) {
    bone.SetVisibility(!inside);
  }
  // Children come after the bone's own switch. With someone inside, an "interior" bone shows its
  // whole subtree, then an "exterior" child hides its own part again.
  for (const tRef<eBone>& child : bone.GetChildren()) {
    if (child) ApplyInteriorBones(*child, inside);
  }
}

// --- One building --------------------------------------------------------------------------

void eEdifice::DDA_Handle() {
  // Links to entities that are gone do not count as content for the block.
  bool any = false;
  for (const SoftLink<eGameEntity>& link : entities_) any = any || link.Get() != nullptr;
  switch (DDA::DeclareBlock("entities", any)) {
    case DDA::eOperation::Unpack:
      ReadEntities(DDA::CurrentOperation()->Reader());
      break;
    case DDA::eOperation::Pack:
      WriteEntities(DDA::CurrentOperation()->Writer());
      break;
    default:
      break;
  }
  HandleCheckSchedule(nextCheck_);
}

void eEdifice::ReadEntities(eSDLReader& reader) {
  // What is read replaces the old links instead of adding to them.
  entities_.clear();
  std::vector<uint16_t> missing;
  while (reader.Peek(eSDLToken::Int)) {
    const uint16_t written = static_cast<uint16_t>(reader.GetInt());
    // The written identifier is kept apart from the remapped one, so the warning shows the number
    // found in the file.
    uint16_t id = written;
    Scene::RemapEntityId(id);
    if (eGameEntity* entity = Scene::FindEntity(id)) {
      entities_.emplace_back(entity);
      continue;
    }
    // One warning per identifier, however often the list repeats it.
    if (std::find(missing.begin(), missing.end(), written) != missing.end()) continue;
    missing.push_back(written);
    ERROR_WARNING_FMT(eFormat("Edifice item failed: entity 0x%x not found") << static_cast<uint32_t>(written));
  }
}

void eEdifice::WriteEntities(eSDLWriter& writer) const {
  for (const SoftLink<eGameEntity>& link : entities_) {
    const eGameEntity* entity = link.Get();
    if (!entity) continue;
    // Asked for again before each number, as it covers only the next one. Entities that are gone
    // are left out, so saving drops their links.
    writer.SetHexNext();
    writer.Stream().WriteInt(entity->GetId());
  }
}

void eEdifice::Update() {
  // The member holds the time of the next check, so each building keeps its own rhythm.
  if (!Core::CheckPeriod(&nextCheck_, kPeriodMs)) return;
  const bool occupied = IsOccupied();
  if (occupied == inside_) return;
  // Stored before the call because Apply reads the answer from here.
  inside_ = occupied;
  Apply();
}

bool eEdifice::IsOccupied() const {
  if (s_interior.GetInt() == 0) return false;
  std::vector<eGameEntity*>& parts = PartScratch();
  CollectEdificeParts(entities_, parts);
  const bool playing = Scene::IsPlayRunning();
  return std::any_of(parts.begin(), parts.end(),
                     [playing](const eGameEntity* part) { return IsPartOccupied(*part, playing); });
}

// Gathers the parts afresh, so entities that vanished since the check are skipped. Parts without a
// skeleton have no bones to switch.
void eEdifice::Apply() {
  std::vector<eGameEntity*>& parts = PartScratch();
  CollectEdificeParts(entities_, parts);
  for (eGameEntity* part : parts) {
    if (eSkeleton* root = part->GetSkeleton()) ApplyInteriorBones(*root, inside_);
  }
}

// The bones of a newly linked entity are left alone here; they follow at the next Apply, which
// Update makes only when the answer changes.
void eEdifice::AddEntity(eGameEntity* entity) {
  if (!entity) return;
  for (const SoftLink<eGameEntity>& link : entities_) {
    if (link.Get() == entity) return;
  }
  entities_.emplace_back(entity);
}

// The index must be below GetEntityCount; unlike RemoveEntity, nothing checks it here.
eGameEntity* eEdifice::GetEntity(size_t index) const { return entities_[index].Get(); }

void eEdifice::RemoveEntity(size_t index) {
  if (index < entities_.size()) entities_.erase(entities_.begin() + static_cast<std::ptrdiff_t>(index));
}

// --- The collection ------------------------------------------------------------------------

eEdifices::eEdifices() {
  // Item blocks open with the bare name when it is a plain word.
  SetOptions(GetOptions() | OptBareNames);
  Subscribe(kEventWorldGone);
  Subscribe(kEventQuant);
}

eEdifices::~eEdifices() { Clear(); }

const char* eEdifices::GetName() const { return BlockKeyword(kBlockEdifice); }

eEdifices& Edifices() {
  static eEdifices edifices;
  return edifices;
}

void eEdifices::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventWorldGone:
      Clear();
      break;
    case kEventQuant:
      for (size_t i = 0; i < size(); ++i) (*this)[i]->Update();
      break;
    default:
      eHelpers::HandleEvent(event);
      break;
  }
}

namespace {

// Naming the collection here also creates it at start-up, so its subscriptions exist before the
// first scene's events.
const eBlockBinding g_edificesBlock(kBlockEdifice, VectorBlock(Edifices()));

}  // namespace

int eEdifices::FindByName(const char* name) {
  // A null name is searched for as the empty string.
  const std::string lower = Platform::ToLowerCopy(name ? name : "");
  return DDA::eNamedVector<eEdifice>::FindByName(lower.c_str());
}

}  // namespace Helper
