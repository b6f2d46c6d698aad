/*
 * Turns the sources configured for a selection group into candidates and passes them one by one
 * through Collect, the single way into the run's result list. A source's Gather looks up its place
 * in the scene and ends quietly when a name or id leads to nothing. The actor restriction, the
 * duplicate check and the filter sit in Collect and use the state of CurrentRun, so offering an
 * entity outside a run has no effect. Collect appends, so the order in which sources offer is the
 * order of the result.
 */
#include "mission/selection/selection_gatherers.h"

#include <cstdio>
#include <vector>

#include "core/format.h"
#include "core/string_helpers.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/spatial_storage.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id_parameter.h"
#include "mission/selection/selection_filter.h"
#include "mission/selection/selection_properties.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"

namespace Helper::Selection {

namespace {

// These words fill the editor's list of new items, and Create has to know each of them; a word
// added here alone would make it return null.
const char* const kGathererKinds[] = {"mids", "tag", "zone", "zone_ex", "squad", "id", "inventory_items"};

}  // namespace

// --- Collect step ------------------------------------------------------------------

void Collect(eGameEntity* candidate) {
  eRunState* run = CurrentRun();
  if (!candidate || !run || !run->out) return;
  if (run->actorsOnly && !IsActorEntity(candidate)) return;
  // Tested before the filter, so an entity already taken through another source is not filtered
  // again. A refused candidate is not recorded and is tested anew when offered again.
  if (run->collected.contains(candidate)) return;
  if (run->filter && !run->filter->Matches(candidate)) return;
  run->collected.insert(candidate);
  run->out->push_back(candidate);
}

// --- Base and list -------------------------------------------------------------------

void eGatherer::Gather() {
  for (const auto& [id, actor] : Scene::GetActorMap()) {
    eGameEntity* entity = EntityOf(actor);
    // Crew inside a vehicle or a building is not a unit of the scene's own.
    if (entity && entity->HasState(eEntity::StateHidden) && entity->IsLinked()) continue;
    // The entity may be null here, which Collect drops.
    Collect(entity);
  }
}

void eGatherer::VisitNames(eSearch&) {}

eGatherers::eGatherers() {
  SetCapabilities(CapExpanded | CapAdd | CapDelete);
  SetOptions(OptAddFromList | OptMove | OptBareNames);
}

// The caller receives a newly allocated object. A null keyword is treated as the empty text,
// because a string_view must not be built from null, and gives null like any unknown word. That
// includes "all", which has no entry here.
eGatherer* eGatherers::Create(const char* keyword) {
  const std::string_view kind(keyword ? keyword : "");
  if (kind == "mids") return new eSG_Mids();
  if (kind == "tag") return new eSG_Tag();
  if (kind == "zone") return new eSG_Zone();
  if (kind == "zone_ex") return new eSG_ZoneEx();
  if (kind == "squad") return new eSG_Squad();
  if (kind == "id") return new eSG_Id();
  if (kind == "inventory_items") return new eSG_InventoryItems();
  return nullptr;
}

void eGatherers::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<eGatherer*>(item)->GetName());
}

void eGatherers::ListNewItemNames(DDA::eBrowseItems& names) {
  for (const char* kind : kGathererKinds) names.Add(kind);
}

// --- Kinds ---------------------------------------------------------------------------

void eSG_Mids::DDA_Handle() { DeclareMids("mids", mids); }

// Offers in the order of the list: ids 7, 3, 7 offer the first actor twice, and Collect keeps it
// once, ahead of 3.
void eSG_Mids::Gather() {
  for (uint16_t id : mids) {
    if (eActor* actor = Scene::FindActor(id)) Collect(EntityOf(actor));
  }
}

void eSG_Mids::VisitNames(eSearch& search) { search.VisitMids(mids); }

std::string eSG_Mids::Describe() const {
  std::string text;
  for (uint16_t id : mids) text += (text.empty() ? "" : " ") + std::to_string(id);
  return text;
}

void eSG_Tag::DDA_Handle() {
  // The argument is the write flag: an empty tag leaves it off.
  const DDA::eParamHints hints = TagNameHints(!tag.IsEmpty());
  DDA::Parameter<eTag>("tag", &tag, &hints);
}

void eSG_Tag::Gather() {
  // The tagged search refills a list of its own, which a filter may ask again.
  const std::vector<eGameEntity*> tagged = eGameEntity::FindTagged(tag);
  for (eGameEntity* entity : tagged) Collect(entity);
}

void eSG_Tag::VisitNames(eSearch& search) { search.VisitTag(tag); }

std::string eSG_Tag::Describe() const { return (eFormat("\"%1%\"") << tag.GetText()).GetText(); }

void eSG_Zone::DDA_Handle() {
  const DDA::eParamHints hints = ZoneNameHints(!zone.IsEmpty());
  DDA::Parameter<eRemapableId>("zone", &zone, &hints);
}

void eSG_Zone::Gather() {
  eZone* found = eZones::Instance().Find(zone);
  if (!found) return;
  found->Update();
  // A copy, so the loop does not depend on the zone's own list staying unchanged while Collect
  // runs the filter.
  const std::vector<SoftLink<eGameEntity>> inside = found->GetInside();
  for (const SoftLink<eGameEntity>& entry : inside) Collect(entry.Get());
}

void eSG_Zone::VisitNames(eSearch& search) { search.VisitZone(zone); }

std::string eSG_Zone::Describe() const { return (eFormat("Z:%1%") << zone.GetText()).GetText(); }

// Settings, name visit and text come from eSG_Zone; only the search differs, asking the spatial
// storage directly instead of refreshing the zone's inside list.
void eSG_ZoneEx::Gather() {
  eZone* found = eZones::Instance().Find(zone);
  if (!found) return;
  // A query handle over the zone's area: no category of its own, finding
  // the entities' bodies.
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), const_cast<eBoundingArea*>(&found->GetArea()), 0, eGameEntityZone::MaskBody);
  std::vector<eSpatialStorage::eHandle*> overlapping;
  query.Query(overlapping);
  // The unchecked downcast below holds only because the query mask limits the results to bodies.
  // An entity found through several bodies is still collected once.
  for (eSpatialStorage::eHandle* handle : overlapping) {
    // Bodies are zone entries, which name their entity.
    Collect(static_cast<Entity::eZoneHandle*>(handle)->owner);
  }
}

void eSG_Squad::DDA_Handle() {
  const DDA::eParamHints hints = SquadNameHints(!squad.IsEmpty());
  DDA::Parameter<eTag>("name", &squad, &hints);
}

void eSG_Squad::Gather() {
  if (squad.IsEmpty()) return;
  Actor::eSquad* found = SquadCalls().findSquad(squad);
  if (!found) return;
  for (eActor* member : SquadCalls().members(found)) Collect(EntityOf(member));
}

void eSG_Squad::VisitNames(eSearch& search) {
  // The search takes an eRemapableId while this class stores an eTag, so the name travels through
  // a temporary and is copied back to keep whatever the search put there.
  eRemapableId name(squad);
  search.VisitSquad(name);
  squad = name.GetTag();
}

std::string eSG_Squad::Describe() const { return (eFormat("Sq:%1%") << squad.GetText()).GetText(); }

uint16_t eSG_Id::ParseId(const std::string& text) {
  if (text.empty()) return kNone;
  uint32_t value = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    value = static_cast<uint32_t>(Core::HexToInt(text.c_str() + 2));
  } else {
    for (char c : text) {
      if (c < '0' || c > '9') break;
      // Unsigned arithmetic wraps on overlong input, and the mask below keeps the low 16 bits:
      // 70000 becomes 4464. "12ab" gives 12, and 65535 equals kNone.
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  return static_cast<uint16_t>(value & 0xFFFF);
}

void eSG_Id::DDA_Handle() {
  // Besides the return value, the text is compared with a fresh Describe, so a value changed by
  // the call is parsed even when the call returns false.
  std::string text = Describe();
  // Always written, "" for none.
  if (DDA::Parameter<std::string>("id", &text) || text != Describe()) {
    id = ParseId(text);
    // Read from a file, the identifier follows its entity when the load
    // gave that entity another one; a value typed in the editor is taken
    // as it is.
    const DDA::eRequest* request = DDA::CurrentRequest();
    if (id != kNone && request != nullptr && request->Mode() == DDA::eRequest::Unpack) Scene::RemapEntityId(id);
  }
}

void eSG_Id::Gather() {
  if (id != kNone) Collect(Scene::FindEntity(id));
}

std::string eSG_Id::Describe() const {
  if (id == kNone) return std::string();
  // "0x", four digits and the terminator take 7 of the 8 bytes. Id 31 gives "0x001f", which
  // ParseId reads back as 31.
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04x", id);
  return text;
}

eSG_InventoryItems::eSG_InventoryItems() { from.Init(DomainEntities, SourceStandart); }

void eSG_InventoryItems::DDA_Handle() {
  if (!DDA::BeginGroup("from_entities")) return;
  from.DDA_Handle();
  DDA::EndGroup();
}

void eSG_InventoryItems::Gather() {
  const int32_t source = from.GetSource();
  eEngine* engine = from.GetEngine();
  if ((source != SourceStandart && source != SourceAdvanced) || !engine) return;
  eSelectionList holders;
  // The holders go into a list of their own and need not be actors, since they are only the place
  // to look; the run's own restriction is applied to each item by Collect.
  engine->Select(holders, false);
  for (eGameEntity* holder : holders) {
    for (const eBoxItem& item : InventoryCalls().getBoxItems(holder)) Collect(item.entity);
  }
}

std::string eSG_InventoryItems::Describe() const {
  std::string text;
  from.GetText(text);
  return text;
}

}  // namespace Helper::Selection
