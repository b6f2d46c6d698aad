// Map points and spawn points: two extender kinds that only carry data for
// the mission's team play. A map point ("map_point") names a point of the
// map, the team that holds it, its zones, phase and order, how the scene and
// the minimap show it, and which unit sets may spawn at it, capture it or
// release it; a spawn point ("spawn_point") ties its entity to one map point
// by name. Everything they hold is a reflected property: the editor's
// property windows edit it, the entity's "Extender" entry saves and reads it
// through the properties, and whoever needs it reads it by path.
#pragma once

#include <cstdint>
#include <string>

#include "core/eventable.h"
#include "core/tag.h"
#include "core/tags.h"
#include "dda/enumeration.h"
#include "entity/extenders/extender.h"

namespace DDA {
class eBrowseItems;
}

namespace Entity {

// The common base of both kinds; it adds nothing to the extender.
class eGenericPointExtender : public eExtender {};

class eMapPointExtender : public eGenericPointExtender, public eEventable {
 public:
  enum class eShowMode : int32_t { None = 0, Scene = 1, MiniMap = 2, All = 3 };
  enum class eVisorMode : int32_t { None = 0, MapPoint = 1, SpawnPoint = 2 };

  // Grouped, saved, listed, written through the properties.
  eMapPointExtender();

  void DDA_Handle() override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  eTag name;
  eTag team;
  int32_t order = 0;
  int32_t phase = 0;
  eShowMode show = eShowMode::None;
  eVisorMode visor = eVisorMode::None;
  std::string unitSet;
  std::string zoneA;
  std::string zoneB;
  eTags spawn;
  eTags capture;
  eTags release;
};

class eSpawnPointExtender : public eGenericPointExtender {
 public:
  // Grouped, saved, listed, written through the properties.
  eSpawnPointExtender();

  void DDA_Handle() override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The editor's choices for "mapPoint", made when asked: the non-empty
  // names of the map points of the scene's entities whose props hold
  // "map_point", in the scene's order.
  static void ListMapPoints(DDA::eBrowseItems& list, intptr_t argument, int extra);

  eTag mapPoint;
  int32_t position = 0;
};

}  // namespace Entity

template <>
struct DDA::eEnumTraits<Entity::eMapPointExtender::eShowMode> {
  static const eEnumeration& Get();
};

template <>
struct DDA::eEnumTraits<Entity::eMapPointExtender::eVisorMode> {
  static const eEnumeration& Get();
};
