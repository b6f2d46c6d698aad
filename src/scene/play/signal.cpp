/*
 * Turns signal names into type ids and delivers a signal to the entities around a point. Send
 * first collects the owners of the zones found by a spatial query, then offers the signal to each
 * owner that still exists, and last hands the same record to the mission zones. One name table
 * serves loading, the reverse lookup and the enumeration.
 */
#include "scene/play/signal.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/named_entry.h"
#include "core/soft_link.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "io/sdl_reader.h"
#include "scene/actor_services.h"
#include "scene/play/play_services.h"
#include "scene/play_flag.h"
#include "scene/scene_storage.h"

namespace {

// The values have to match Signal::eType. No named row may use 0, which FindType returns for an
// unknown name, and the row with the null name ends the loop in GetTypeName.
const DDA::eEnumEntry kSceneSignalTypes[] = {{"movement", 1}, {"shot", 2},      {"hit", 3},
                                             {"injure", 4},   {"explosion", 5}, {"mandie", 6},
                                             {"sound", 7},    {"ally_info", 8}, {nullptr, 0}};

// The category the entities' sensible zones carry in the area storage.
constexpr uint32_t kSignalReceiverMask = eGameEntityZone::MaskSensible;

}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Scene::Signal::eType>::Get() {
  static const eEnumeration enumeration{kSceneSignalTypes, nullptr};
  return enumeration;
}

namespace Scene {

namespace Signal {

int32_t FindType(const std::string& name) {
  const DDA::eEnumEntry* entry = Core::FindNamedEntry(kSceneSignalTypes, name.c_str());
  return entry ? entry->value : 0;
}

std::string GetTypeName(int32_t type) {
  for (const DDA::eEnumEntry* entry = kSceneSignalTypes; entry->name; ++entry) {
    if (entry->value == type) return entry->name;
  }
  return {};
}

}  // namespace Signal

void eSignal::Load(eSDLReader& reader) {
  const int32_t type = Signal::FindType(reader.GetIdent(true));
  if (type == 0) ERROR_REPORT("Unknown signal");
  type_ = type;
  // For "shot 30" the type becomes 2 and the radius 30 times UnitsPerMetre, so the rest of the
  // class works in world units.
  radius_ = reader.GetFloat() * Core::UnitsPerMetre;
}

void eSignal::Send(eEntity* source, const Vec3& position, const void* extra) const {
  if (!IsPlayRunning()) return;
  eSignalInfo info;
  info.type = type_;
  info.radius = radius_;
  info.position = position;
  info.source = source ? ActorCalls().fromEntity(source) : nullptr;
  info.extra = extra;

  eBoundingSphere3 sphere(radius_, position);
  eSpatialStorage::eHandle query;
  query.Init(&GetSpatialStorage(0), &sphere, 0, kSignalReceiverMask);
  std::vector<eSpatialStorage::eHandle*> handles;
  query.Query(handles);
  // The receivers are gathered first, each once: an entity may have several
  // zones, and a handler may move entities or send signals of its own.
  // Weak links, so that an entity a handler destroys is passed over.
  std::vector<SoftLink<eEntity>> receivers;
  receivers.reserve(handles.size());
  for (eSpatialStorage::eHandle* handle : handles) {
    eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    // Zones without an owner are dropped first, so with a null source this comparison excludes
    // nobody.
    if (!owner || owner == source) continue;
    const auto known = std::find_if(receivers.begin(), receivers.end(),
                                    [owner](const SoftLink<eEntity>& link) { return link.Get() == owner; });
    if (known == receivers.end()) receivers.emplace_back(owner);
  }
  for (const SoftLink<eEntity>& link : receivers) {
    auto* receiver = static_cast<eGameEntity*>(link.Get());
    // HearsSignal is asked just before delivery and not while gathering, so it sees changes made
    // by the handlers that ran earlier in this loop.
    if (!receiver || !receiver->HearsSignal(info)) continue;
    receiver->HandleSignal(info);
  }
  // Reached even when no entity was found or listening, so the zones learn of every signal sent
  // during play.
  ZoneCalls().testSignal(info);
}

}  // namespace Scene
