// The world the cover benchmarks search: flat ground of `cells` terrain
// cells of 10 units a side with the visibility grid over it, both spatial
// storages and the clip regions (common and players 0 and 1) over it, the
// pather profile "human" with its path network round the buildings, the
// vision profile "eyes", the cover database, and box buildings: game
// entities of one solid hit volume with a box obstacle area, registered in
// the scene under their ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "cover/cover_spot.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "io/buffer_stream.h"
#include "io/key_tree.h"
#include "io/sdl_reader.h"
#include "map_files.h"
#include "math/box3.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/profiles.h"
#include "perception/visibility_heightmap.h"
#include "perception/vision.h"
#include "platform/counted_ref.h"
#include "scene/camera/clip_regions.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "testsupport/io/text_data.h"

namespace Bench {

// An actor of the human kind.
class eCoverHuman : public eActor {
 public:
  eCoverHuman() { SetKind(static_cast<uint8_t>(GetKind() | eEntity::KindHuman)); }
};

struct eBuilding {
  Vec2 centre;
  float width = 0.0f;   // along x
  float depth = 0.0f;   // along y
  float height = 0.0f;
  tRef<eGameEntity> entity;
};

class eCoverWorld {
 public:
  explicit eCoverWorld(int cells) : side_(static_cast<float>(cells) * 10.0f) {
    Scene::InitBuiltInTerrainTypes();
    const Box3 map(Vec3(-100, -100, -1024), Vec3(side_ + 100, side_ + 100, 4096));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::CreateTerritory();
    std::string bytes = MapHeightmapBytes(cells, true);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    Scene::GetCurrentTerritory()->GetHeightmap()->Read(stream);
    const Box2 world(Vec2(0, 0), Vec2(side_ - 1.0f, side_ - 1.0f));
    // The map's first region (the one the common region is worked out
    // from), the common region and the players'.
    Scene::Clippers().Recompute();
    for (Scene::eClipper* region : {Scene::Clippers().front(), &Scene::Clippers().Common(),
                                    &Scene::Clippers().GetParams(0), &Scene::Clippers().GetParams(1)}) {
      region->world = world;
      region->pather = world;
      region->camera = world;
    }
    Visibility::GetHeightmap().Build();
    Read(R"({pathers {Profile "human" {Network} {Radius 0.25} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}
                       {Terrain "ground" 1}}})",
         [](eSDLReader& reader) { Pather::ReadProfiles(reader); });
    eRegistry::eNode root;
    Read(R"({registry {obstacles {wall {human "100000"}}}})", [&root](eSDLReader& reader) { root.Load(reader); });
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    Read(R"({visions {"eyes" {h_fov 120} {v_fov 170} {human 60} {actor 60}}})",
         [](eSDLReader& reader) { Actor::ReadVisions(reader); });
    Cover::InitReservations(Vec2(0, 0), Vec2(side_, side_));
  }

  float Side() const { return side_; }

  // A box building standing on the ground at the point.
  eBuilding& Build(const Vec2& at, float width, float depth, float height) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "{game_entity {Skeleton {Bone \"hull\"}} {Volume \"hull\" {Bone \"hull\"} {Box %g %g %g}"
                  " {Position 0 0 %g} {able clear {bullet}}}}",
                  static_cast<double>(width), static_cast<double>(depth), static_cast<double>(height),
                  static_cast<double>(height / 2.0f));
    std::string copy = text;
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    eSDLReader reader(stream);
    tRef<eEntity> parsed;
    Entity::Raw::Parse(reader, parsed, "hut");
    reader.Close();
    prototypes_.push_back(tRef<eGameEntity>(dynamic_cast<eGameEntity*>(parsed.Get())));
    tRef<eResource> instance = prototypes_.back()->Instance(eResource::CopyFlag);
    tRef<eGameEntity> entity(static_cast<eGameEntity*>(instance.Get()));
    entity->SetState(eEntity::StatePrototype, false);
    const Vec3 place(at.x, at.y, 0.0f);
    entity->SetPlacement(&place, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    auto zone = std::make_unique<eGameEntityZone>();
    zone->SetKind(eGameEntityZone::KindObstacle)
        .SetMotion(eGameEntityZone::MotionRotate)
        .SetMasks(eGameEntityZone::MaskObstacle, 0)
        .SetCopyFlags(true, true)
        .SetBounding(std::make_unique<eBoundingObb2>(Vec2(0, 0), Vec2(1, 0), width / 2.0f, depth / 2.0f))
        .Attach(entity.Get());
    eGameEntityZone& added = *zone;
    entity->AddZone(std::move(zone));
    entity->UpdateZone(added);
    entity->SetId(nextId_++);
    Scene::RegisterEntity(entity.Get(), true);
    buildings_.push_back({at, width, depth, height, entity});
    return buildings_.back();
  }
  const std::vector<eBuilding>& Buildings() const { return buildings_; }

  // The path network of "human" round the buildings.
  void BuildNetwork() {
    Pather::Network::DestroyAll();
    Pather::Network::eWorld world;
    world.area = Scene::Clippers().Common().world;
    world.addEntityObstacles = [this] {
      for (const eBuilding& b : buildings_) {
        const eBoundingBox2 box(Vec2(b.centre.x - b.width / 2.0f, b.centre.y - b.depth / 2.0f),
                                Vec2(b.centre.x + b.width / 2.0f, b.centre.y + b.depth / 2.0f));
        (void)Pather::Network::AddObstacleAll(box, b.entity.Get(), 0);
      }
    };
    Pather::Network::BuildAll(world);
  }

  template <class Reading>
  static void Read(const char* text, Reading read) {
    IoTests::eTextReader reader(text);
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    read(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
  }

 private:
  float side_;
  uint16_t nextId_ = 0x100;
  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<eBuilding> buildings_;
};

}  // namespace Bench
