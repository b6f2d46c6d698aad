/*
 * Holds the zones in a map whose key must equal the name stored in each zone, so Add and Rename
 * set both together. Load makes a zone of the kind read, lets it read its blocks and passes it to
 * Add, which settles the final name; Save walks the same map. Signals and scene events reach the
 * zones through this map too, while SceneUnits keeps a separate list that follows the actor map's
 * version.
 */
#include "mission/objects/zones.h"

#include <string>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "scene/actor_services.h"
#include "scene/files/load_progress.h"
#include "scene/id_registries.h"

namespace Helper {

namespace {
// Indexed by eKind when loading and saving, so the order must follow the enum: "poly" stands at
// KindPolygon, 1.
const char* const kZoneKinds[] = {"circle", "poly"};

const eBlockBinding g_zoneBlock(kBlockZone, {[](eSDLReader& reader) { eZones::Instance().Load(reader); },
                                             [](eSDLWriter& writer) { eZones::Instance().Save(writer); }});
}  // namespace

eZones& eZones::Instance() {
  static eZones* zones = new eZones();
  return *zones;
}

eZones::eZones() {
  Subscribe(kEventInitEnding);
  Subscribe(kEventDestroying);
}

const char* eZones::GetName() const { return BlockKeyword(kBlockZone); }

eZones::~eZones() { Clear(); }

eZone* eZones::Find(const eRemapableId& name) const {
  const auto it = zones_.find(name);
  return it == zones_.end() ? nullptr : it->second.Get();
}

const std::vector<eZones::eSceneUnit>& eZones::SceneUnits() {
  const uint64_t version = Scene::GetActorMapVersion();
  // The flag is needed beside the version: unitsVersion_ starts at 0, so a first call at version 0
  // would otherwise return the unfilled list.
  if (unitsMade_ && version == unitsVersion_) return units_;
  units_.clear();
  Scene::eActorCalls& actors = Scene::ActorCalls();
  for (const auto& [id, actor] : Scene::GetActorMap()) {
    // The entity's kind word says whether it is a game entity, without a
    // run-time type search per actor.
    eEntity* entity = actors.toEntity(actor);
    // This bit test is what permits the unchecked static_cast below.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity)) continue;
    eActor* own = (entity->GetKind() & eEntity::KindActor) != 0 ? actors.fromEntity(entity) : nullptr;
    units_.push_back({static_cast<eGameEntity*>(entity), own});
  }
  unitsVersion_ = version;
  unitsMade_ = true;
  return units_;
}

eRemapableId eZones::FreeName() const {
  // Counting restarts at 1, so gaps are filled: with "zone1" and "zone3" held, the result is
  // "zone2".
  for (int number = 1;; ++number) {
    eRemapableId name("zone" + std::to_string(number));
    if (zones_.find(name) == zones_.end()) return name;
  }
}

eZone* eZones::Add(tRef<eZone> zone, const eRemapableId& name) {
  // Taken before the reference is moved into the map; the zone must not be null.
  eZone* added = zone.Get();
  eRemapableId key = name;
  if (key.IsEmpty() || zones_.find(key) != zones_.end()) {
    key = FreeName();
    ERROR_WARNING_FMT(eFormat("Zone name \"%1%\" taken or missing, stored as \"%2%\"")
                      << name.GetText() << key.GetText());
  }
  added->name_ = key;
  added->SetViewFrom(GetView());
  zones_.emplace(key, std::move(zone));
  return added;
}

void eZones::Remove(eZone* zone) {
  const auto it = zones_.find(zone->name_);
  // The pointer is compared too, so a zone outside the collection cannot evict another one holding
  // its name.
  if (it != zones_.end() && it->second.Get() == zone) zones_.erase(it);
}

bool eZones::Rename(eZone& zone, const eRemapableId& name) {
  // Must precede the lookup, which would find this very zone and answer false.
  if (zone.name_ == name) return true;
  if (zones_.find(name) != zones_.end()) return false;
  // Keeps the zone alive while erase drops the map's reference.
  tRef<eZone> held(&zone);
  const auto it = zones_.find(zone.name_);
  if (it != zones_.end() && it->second.Get() == &zone) zones_.erase(it);
  zone.name_ = name;
  zones_.emplace(name, std::move(held));
  return true;
}

void eZones::Clear() {
  lines_ = nullptr;
  view_ = nullptr;
  viewLooked_ = false;
  zones_.clear();
}

void eZones::Load(eSDLReader& reader) {
  const std::string kind = reader.GetString();
  tRef<eZone> zone;
  if (kind == kZoneKinds[eZone::KindCircle]) {
    zone = tRef<eZone>(new eZoneCircle(), kAdoptRef);
  } else if (kind == kZoneKinds[eZone::KindPolygon]) {
    zone = tRef<eZone>(new eZonePolygonal(), kAdoptRef);
  } else {
    ERROR_REPORT("Unknown zone type");
  }
  zone->LoadBlocks(reader);
  const auto* polygon = dynamic_cast<const eZonePolygonal*>(zone.Get());
  if (polygon != nullptr && !polygon->IsConvex()) {
    ERROR_WARNING_FMT(eFormat("Zone \"%1%\" is not convex") << zone->GetNameRead().GetText());
  }
  // Copied beforehand because argument order is unspecified: the zone could be moved away before
  // its name was read.
  const eRemapableId name = zone->GetNameRead();
  Add(std::move(zone), name);
}

void eZones::Save(eSDLWriter& writer) const {
  for (const auto& [name, zone] : zones_) {
    writer.PushKeywordList(HelperKeywords());
    writer << eSDLWriter::NewLine;
    writer.OpenBlock(kBlockZone);
    writer.PopKeywordList();
    writer.WriteString(kZoneKinds[zone->GetKind()]);
    zone->WriteZone(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    Scene::LoadProgress::Advance("storing/zones", 1.0f);
  }
}

void eZones::TestSignal(int32_t kind, const Vec3& point) {
  // Keeps the shift within 32 bits; kind 5 gives 0x20.
  if (kind < 0 || kind >= 32) return;
  const uint32_t bit = 1u << kind;
  for (auto& [name, zone] : zones_) {
    // Tested first, so zones that are not listening never build an area here.
    if ((zone->listenMask & bit) == 0) continue;
    if (zone->GetArea().Contains(point)) zone->receivedMask |= bit;
  }
}

void eZones::HandleEvent(eEvent& event) {
  if (event.id == kEventInitEnding) {
    for (auto& [name, zone] : zones_) zone->PlaceOnGround();
  } else if (event.id == kEventDestroying) {
    Clear();
  }
}

eBone* eZones::GetView() {
  // A flag rather than a null test, so a load that gave no view is not repeated until Clear.
  if (!viewLooked_) {
    view_ = LoadEditorView("editor/view/zone");
    viewLooked_ = true;
  }
  return view_.Get();
}

}  // namespace Helper
