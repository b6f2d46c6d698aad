// The zone collection: every zone of the mission by name, walked in name
// order (saving included). The scene's signals are tested against the zones
// that listen for their kind; on event 1012 (the scene is initialised) every
// zone is put on the ground, and on event 1013 (the scene's tear-down
// begins) every zone goes, before the rest of the scene.
//
// Every zone is in the collection: a zone read without a name, or under a
// name another zone holds, is kept under "zone" and the lowest free number
// with a warning, so it neither leaks nor drops out of the next save.
//
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "math/vec3.h"
#include "mission/helpers.h"
#include "mission/objects/zone.h"
#include "mission/remapable_id.h"
#include "platform/counted_ref.h"
#include "view/line_mesh.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Helper {

class eZones : public eHelpers {
 public:
  static eZones& Instance();

  eZones();
  ~eZones() override;

  // The block keyword the zones are saved under.
  const char* GetName() const override;

  eZone* Find(const eRemapableId& name) const;
  const std::map<eRemapableId, tRef<eZone>>& GetZones() const { return zones_; }

  // Registers a new zone under the name, or under a generated one (with the
  // warning) when the name is empty or taken; returns the zone.
  eZone* Add(tRef<eZone> zone, const eRemapableId& name);
  // The zone leaves the collection (and is freed when nobody else holds it).
  void Remove(eZone* zone);
  // eZone::Rename's work.
  bool Rename(eZone& zone, const eRemapableId& name);
  // Deletes every zone and forgets the shared view.
  void Clear();

  // One "zone" block after its keyword: the kind as a quoted string
  // ("circle", "poly": compared exactly), then the zone's blocks.
  void Load(eSDLReader& reader);
  // One "zone" block per zone, in name order.
  void Save(eSDLWriter& writer) const;

  // Records the signal kind in every listening zone whose area holds the
  // point; kinds of 32 and above are never recorded.
  void TestSignal(int32_t kind, const Vec3& point);

  void HandleEvent(eEvent& event) override;

  // A scene actor that is a game entity, and the actor that entity answers
  // for itself (null when its kind word has no actor bit): what the
  // selection's test would ask of it.
  struct eSceneUnit {
    eGameEntity* entity = nullptr;
    eActor* actor = nullptr;
  };
  // The scene's actors that are game entities, in the actor map's order (by
  // identifier), as the zones' refresh walks them: made again only when the
  // actor map has changed since, an actor's entity (and that entity's actor)
  // being its own for life.
  const std::vector<eSceneUnit>& SceneUnits();

  // The editor's drawing of every zone, in name order.
  void Draw(Render::eContext& context);
  // The shared view of zones ("editor/view/zone"), made on first use.
  eBone* GetView();

 private:
  eRemapableId FreeName() const;

  std::map<eRemapableId, tRef<eZone>> zones_;
  std::vector<eSceneUnit> units_;
  uint64_t unitsVersion_ = 0;
  bool unitsMade_ = false;
  tRef<eBone> view_;
  bool viewLooked_ = false;
  tRef<eLineMesh> lines_;
};

}  // namespace Helper
