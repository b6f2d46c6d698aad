/*
 * Declares the fields of two data-only extender kinds as named properties, so that one DDA_Handle
 * per kind covers editing, loading and saving. Hints worked out from the current value just before
 * a declaration keep empty tags and None modes out of the output. CopyFrom moves the same fields
 * by hand, so a new field belongs in both methods. A spawn point's editor choices come from a walk
 * over the scene's entities and the map points found on them.
 */
#include "entity/extenders/map_points.h"

#include <string>
#include <typeinfo>

#include "core/console.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/type_registry.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

// A list of names: in files one quoted string per name (an optional leading
// "clear" when read), in the editor one text of names separated by blanks.
template <>
struct DDA::eValueTraits<eTags> {
  // Packed under the type id of eTags, not of a plain string, so Take has to ask for that same id.
  static void Store(eValue& value, const eTags& field) { value.PackStr(field.ToString(' ').c_str(), &typeid(eTags)); }
  static void Take(const eValue& value, eTags& field) {
    // A value of another type fails the check and leaves the field as it was.
    if (CheckType("UnpackStr", value.GetType(), &typeid(eTags))) field.FromString(value.UnpackStr(&typeid(eTags)), ' ');
  }
  static void Read(eSDLReader& reader, eTags& field, const eParamHints&) { field.Load(reader, false); }
  static void Write(eSDLWriter& writer, const eTags& field, const eParamHints&) { field.Save(writer); }
  static void Text(const eTags& field, SharedBuffer* slot, const eParamHints& hints) {
    StringToText(field.ToString(' ').c_str(), slot, hints);
  }
};

namespace {

using eShowMode = Entity::eMapPointExtender::eShowMode;
using eVisorMode = Entity::eMapPointExtender::eVisorMode;

Core::eConsoleVariable mp_mapPointZones("mp_mapPointZones", true);

// The numbers have to equal the enumerators in the header, and the entry with the null name closes
// the table, so it stays last.
const DDA::eEnumEntry kShowModes[] = {{"None", 0}, {"Scene", 1}, {"MiniMap", 2}, {"All", 3}, {nullptr, 0}};
const DDA::eEnumEntry kVisorModes[] = {{"None", 0}, {"MapPoint", 1}, {"SpawnPoint", 2}, {nullptr, 0}};

// This name is also the tag ListMapPoints looks for in an entity's props and extenders, so the two
// spellings must change together.
const Entity::eExtenderRegistrar g_mapPointKind("map_point", &Entity::MakeExtender<Entity::eMapPointExtender>);
const Entity::eExtenderRegistrar g_spawnPointKind("spawn_point", &Entity::MakeExtender<Entity::eSpawnPointExtender>);

// Hints that write the property only when `written` holds.
DDA::eParamHints WrittenWhen(bool written) { return DDA::eParamHints(DDA::eParamHints::FlagWrite, written); }

// The emptiness test runs before the declaration, so it judges the value held at that moment, not
// one the call may bring in.
bool TagParameter(const char* name, eTag* field) {
  const DDA::eParamHints hints = WrittenWhen(!field->IsEmpty());
  return DDA::Parameter<eTag>(name, field, &hints);
}

bool TagsParameter(const char* name, eTags* field) {
  const DDA::eParamHints hints = WrittenWhen(!field->IsEmpty());
  return DDA::Parameter<eTags>(name, field, &hints);
}

// Both constructors take these same four subscriptions, so a change here reaches map points and
// spawn points alike.
void SubscribeDataPoint(Entity::eExtender& extender) {
  extender.Subscribe(4, true);
  extender.Subscribe(2, true);
  extender.Subscribe(3, true);
  extender.Subscribe(5, true);
}

}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<eShowMode>::Get() {
  static const eEnumeration enumeration{kShowModes, nullptr};
  return enumeration;
}

const DDA::eEnumeration& DDA::eEnumTraits<eVisorMode>::Get() {
  static const eEnumeration enumeration{kVisorModes, nullptr};
  return enumeration;
}

namespace Entity {

// --- Map point --------------------------------------------------------------------

eMapPointExtender::eMapPointExtender() { SubscribeDataPoint(*this); }

void eMapPointExtender::DDA_Handle() {
  TagParameter("name", &name);
  TagParameter("team", &team);
  DDA::NonEmptyStringParameter("unitset", &unitSet);
  // A map point given zones draws them in the editor: it then wants the
  // owner's draw event.
  const bool zoneAChanged = DDA::NonEmptyStringParameter("zoneA", &zoneA);
  // Both results are taken before they are joined: inside the || below, a change of zoneA would
  // skip the declaration of zoneB.
  const bool zoneBChanged = DDA::NonEmptyStringParameter("zoneB", &zoneB);
  if ((zoneAChanged || zoneBChanged) && !SceneCalls().isPlayRunning() && mp_mapPointZones.GetBool()) {
    eExtender::Subscribe(EventDraw, true);
  }
  DDA::Parameter<int32_t>("phase", &phase);
  DDA::Parameter<int32_t>("order", &order);
  // None is what a new map point starts with, so leaving it out of the file loses nothing when the
  // point is loaded again.
  const DDA::eParamHints showHints = WrittenWhen(show != eShowMode::None);
  DDA::EnumParameter("show", &show, &showHints);
  const DDA::eParamHints visorHints = WrittenWhen(visor != eVisorMode::None);
  DDA::EnumParameter("visor", &visor, &visorHints);
  // EndGroup stays inside the branch, as it may close only a group that BeginGroup opened.
  if (DDA::BeginGroup("allow")) {
    TagsParameter("spawn", &spawn);
    TagsParameter("capture", &capture);
    TagsParameter("release", &release);
    DDA::EndGroup();
  }
}

tRef<eResource> eMapPointExtender::New() const { return tRef<eResource>(new eMapPointExtender(), kAdoptRef); }

eResource* eMapPointExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  // A source of another kind still gives its base part, copied above, but none of the fields
  // below.
  const auto* other = dynamic_cast<const eMapPointExtender*>(&source);
  if (!other) return this;
  name = other->name;
  team = other->team;
  order = other->order;
  phase = other->phase;
  show = other->show;
  visor = other->visor;
  unitSet = other->unitSet;
  zoneA = other->zoneA;
  zoneB = other->zoneB;
  spawn = other->spawn;
  capture = other->capture;
  release = other->release;
  return this;
}

// --- Spawn point ------------------------------------------------------------------

eSpawnPointExtender::eSpawnPointExtender() { SubscribeDataPoint(*this); }

void eSpawnPointExtender::DDA_Handle() {
  DDA::eParamHints hints = WrittenWhen(!mapPoint.IsEmpty());
  hints.SetEditor(DDA::eParamHints::EditorCombo).SetListCallback(&ListMapPoints, 0);
  DDA::Parameter<eTag>("mapPoint", &mapPoint, &hints);
  DDA::Parameter<int32_t>("pos", &position);
}

tRef<eResource> eSpawnPointExtender::New() const { return tRef<eResource>(new eSpawnPointExtender(), kAdoptRef); }

eResource* eSpawnPointExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSpawnPointExtender*>(&source)) {
    mapPoint = other->mapPoint;
    position = other->position;
  }
  return this;
}

void eSpawnPointExtender::ListMapPoints(DDA::eBrowseItems& list, intptr_t, int) {
  // One tag does two jobs: the entity's props must hold it, and the extender is looked up by it.
  const eTag prop("map_point");
  for (eEntity* entity : SceneCalls().getEntities()) {
    auto* game = dynamic_cast<eGameEntity*>(entity);
    if (!game || !game->GetGeneric() || !game->GetGeneric()->props.Contains(prop)) continue;
    // The cast turns both a null result and an extender of another kind into null, so one test
    // below covers the two.
    const auto* point = dynamic_cast<const eMapPointExtender*>(game->FindExtender(prop));
    if (point && !point->name.IsEmpty()) list.Add(point->name.GetText().c_str());
  }
}

}  // namespace Entity
