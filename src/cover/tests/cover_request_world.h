// The scene of the cover request's tests: flat ground of 10-unit terrain
// cells with the visibility grid built over it, the spatial storages, a
// pather profile "human" with a path network over the map, the vision
// profiles "eyes" and "cover-detector", the cover database, humans and a
// vehicle, threats that look through a visor on a head bone and that a
// unit's sensor knows, the scene's placed covers, and walls of collision
// objects with obstacle areas that give edge covers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "editor/mission/cover_record.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "io/key_tree.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/profiles.h"
#include "pather/tests/pather_fixtures.h"
#include "perception/sensor.h"
#include "perception/sensor_entry.h"
#include "perception/tests/grid_world.h"
#include "perception/vision.h"
#include "platform/counted_ref.h"
#include "scene/camera/clip_regions.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace CoverTests {

inline constexpr float kM = Cover::kMetre;

inline const char* const kCoverPathers = R"({pathers
  {Profile "human" {Network} {Radius 0.05} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0} {Terrain "ground" 1}}
})";
inline const char* const kCoverObstacleKinds = R"({registry {obstacles {wall {human "100000"}}}})";
inline const char* const kCoverVisions = R"({visions
  {"eyes" {h_fov 90} {v_fov 170} {human 60} {actor 60}}
  {"cover-detector" {h_fov 10} {v_fov 170} {human 60} {actor 60}}})";

// An actor of the human kind.
class eCoverHuman : public eActor {
 public:
  eCoverHuman() { SetKind(static_cast<uint8_t>(GetKind() | eEntity::KindHuman)); }
};

class eCoverWorld : public PerceptionTests::eGridTest {
 protected:
  // The map: 60 x 60 terrain cells, 600 units a side.
  static constexpr int kCells = 60;

  void SetUp() override {
    eGridTest::SetUp();
    Core::GetQuantControl().SetTime(10000);
    MakeFlat(kCells, kCells);
    const Vec2 lo = Corner();
    const Box3 map(Vec3(lo.x - 100.0f, lo.y - 100.0f, -100.0f), Vec3(lo.x + 700.0f, lo.y + 700.0f, 100.0f));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::eClipper& common = Scene::Clippers().Common();
    savedWorld_ = common.world;
    common.world = Box2(lo, Vec2(lo.x + 599.0f, lo.y + 599.0f));
    ReadText(kCoverPathers, [](eSDLReader& reader) { Pather::ReadProfiles(reader); });
    eRegistry::eNode root;
    PatherTests::ReadKeyTree(root, kCoverObstacleKinds);
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    ReadText(kCoverVisions, [](eSDLReader& reader) { Actor::ReadVisions(reader); });
    Cover::InitReservations(lo, Vec2(lo.x + 600.0f, lo.y + 600.0f));
  }
  void TearDown() override {
    bodies_.clear();
    Cover::ClearSceneCovers();
    Cover::GetGrid().Clear();
    Cover::ClearReservations();
    for (const tRef<eActor>& actor : actors_) {
      if (auto* sensor = Actor::AsSensor(actor->GetSensor())) sensor->Reset();
    }
    for (const tRef<eGameEntity>& entity : entities_) {
      if (entity->GetId() != 0) Scene::RegisterEntity(entity.Get(), false);
    }
    entities_.clear();
    prototypes_.clear();
    actors_.clear();
    Pather::Network::DestroyAll();
    Pather::Network::g_pnetGridSize.SetFloat(640.0f);
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    Actor::ReleaseVisions();
    Scene::Clippers().Common().world = savedWorld_;
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    eGridTest::TearDown();
  }

  template <class Read>
  static void ReadText(const char* text, Read read) {
    IoTests::eTextReader reader(text);
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    read(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
  }

  // The low corner of the map, and the point of terrain cell (x, y).
  static Vec2 Corner() {
    const eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    return Vec2(-map.offset.x, -map.offset.y);
  }
  static Vec2 At(float x, float y) {
    const Vec2 lo = Corner();
    return Vec2(lo.x + x, lo.y + y);
  }

  // The path network of the profile over the map, round the walls.
  static void BuildNetwork(const std::vector<eBoundingBox2>& walls = {}) {
    Pather::Network::DestroyAll();
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
    Pather::Network::eWorld world;
    world.area = Scene::Clippers().Common().world;
    world.addEntityObstacles = [&walls] {
      for (const eBoundingBox2& wall : walls) (void)Pather::Network::AddObstacleAll(wall, nullptr, 0);
    };
    Pather::Network::BuildAll(world);
    ASSERT_NE(Pather::Network::GetNetwork(Pather::FindProfile("human")), nullptr);
  }

  // A human standing at the point, with an empty sensor of its own.
  eActor& Human(const Vec2& at, uint8_t player = 0) {
    return Place(tRef<eActor>(new eCoverHuman(), kAdoptRef), at, player);
  }
  // An actor that is no human.
  eActor& Vehicle(const Vec2& at) { return Place(tRef<eActor>(new eActor(), kAdoptRef), at, 0); }
  // A unit of player 1 whose head, 1.5 m up, looks along the direction
  // through a visor of the profile "eyes".
  eActor& Threat(const Vec2& at, const Vec3& look) {
    eActor& threat = Place(tRef<eActor>(new eCoverHuman(), kAdoptRef), at, 1);
    eSkeleton& skeleton = threat.GetOrCreateSkeleton();
    Mat34 placed = Mat34::Identity;
    placed.T = Vec3(at.x, at.y, 0.0f);
    skeleton.SetLocalMatrix(placed);
    tRef<eBone> head(new eBone(), kAdoptRef);
    head->SetTag(eTag("head"));
    Mat34 local = Mat34::Identity;
    local.R0 = look;
    local.R1 = Vec3(-look.y, look.x, 0.0f);
    local.R2 = Vec3(0.0f, 0.0f, 1.0f);
    local.T = Vec3(0.0f, 0.0f, 1.5f * kM);
    head->SetLocalMatrix(local);
    head->AttachTo(&skeleton);
    auto* sensor = Actor::AsSensor(threat.GetSensor());
    IoTests::eTextReader reader(R"({visor "eyes" {bone "head"} {vision "eyes"}})");
    sensor->Load(*reader);
    reader->Close();
    sensor->Attach(&threat);
    return threat;
  }
  // The unit's sensor knows the other as a hostile enemy at its place,
  // weighing the threat by its attack rate within its weapon range.
  static Actor::Sensor::eMemoryEntry& Knows(eActor& unit, eActor& other, float weaponRange = 10.0f * kM,
                                            float attackRate = 1.0f) {
    auto* sensor = Actor::AsSensor(unit.GetSensor());
    Actor::Sensor::eMemoryEntry& entry = *sensor->CreateEntry(&other);
    entry.classification |= Actor::Sensor::eMemoryEntry::Classified | Actor::Sensor::eMemoryEntry::Hostile;
    entry.state |= Actor::Sensor::eMemoryEntry::PositionKnown;
    entry.position = other.GetPosition();
    entry.positionTime = Core::GetTime();
    entry.weaponRange = weaponRange;
    entry.attackRates[0] = attackRate;
    return entry;
  }

  // A placed scene cover of the kind facing the direction (radians).
  static Cover::eRecord Placed(int32_t kind, const Vec2& at, float direction, const char* name = "") {
    Cover::eRecord record;
    record.name = eTag(name);
    record.x = at.x;
    record.y = at.y;
    record.direction = direction;
    record.SetKind(kind);
    return record;
  }

  // A box of solid hit volume (sizes x, y, z) standing at the point, its
  // box area an obstacle in the storage; registered under the next id.
  eGameEntity& Wall(const Vec2& at, float x, float y, float z) {
    const std::string body = "{Skeleton {Bone \"hull\"}} {Volume \"hull\" {Bone \"hull\"} {Box " + std::to_string(x) +
                             " " + std::to_string(y) + " " + std::to_string(z) + "} {Position 0 0 " +
                             std::to_string(z / 2.0f) + "} {able clear {bullet}}}";
    prototypes_.push_back(EntityTests::ParseGameEntity("{game_entity " + body + "}"));
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototypes_.back());
    const Vec3 place(at.x, at.y, 0.0f);
    entity->SetPlacement(&place, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    auto zone = std::make_unique<eGameEntityZone>();
    zone->SetKind(eGameEntityZone::KindObstacle)
        .SetMotion(eGameEntityZone::MotionRotate)
        .SetMasks(eGameEntityZone::MaskObstacle, 0)
        .SetCopyFlags(true, true)
        .SetBounding(std::make_unique<eBoundingObb2>(Vec2(0, 0), Vec2(1, 0), x / 2.0f, y / 2.0f))
        .Attach(entity.Get());
    eGameEntityZone& added = *zone;
    entity->AddZone(std::move(zone));
    entity->UpdateZone(added);
    EXPECT_TRUE(added.GetHandle().IsRegistered());
    entity->SetId(nextId_++);
    Scene::RegisterEntity(entity.Get(), true);
    entities_.push_back(entity);
    return *entity;
  }
  // Takes the wall out of the scene (its id then names no entity).
  void Unregister(eGameEntity& entity) {
    Scene::RegisterEntity(&entity, false);
    entity.SetId(0);
  }

  // The unit's body in the area storage, a circle of the radius.
  void Body(eActor& unit, float radius = 5.0f) {
    auto body = std::make_unique<eBody>();
    body->circle = eBoundingCircle2(Vec2(unit.GetPosition().x, unit.GetPosition().y), radius);
    body->handle.owner = &unit;
    body->handle.Init(&Scene::GetSpatialStorage(0), &body->circle, eGameEntityZone::MaskBody, 0);
    body->handle.Register(-1);
    bodies_.push_back(std::move(body));
  }
  // An obstacle of the profile's wall kind over the box, in the obstacle
  // storage (no owner).
  void Obstacle(const Vec2& min, const Vec2& max) {
    auto body = std::make_unique<eBody>();
    body->box = eBoundingBox2(min, max);
    body->handle.Init(&Scene::GetSpatialStorage(1), &body->box, eGameEntityZone::MaskObstacle, 0);
    body->handle.SetUserByte(0);
    body->handle.Register(-1);
    bodies_.push_back(std::move(body));
  }

  std::vector<tRef<eActor>> actors_;

 private:
  struct eBody {
    eBoundingCircle2 circle;
    eBoundingBox2 box;
    Entity::eZoneHandle handle;
    ~eBody() { handle.Destroy(); }
  };

  eActor& Place(tRef<eActor> actor, const Vec2& at, uint8_t player) {
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetState(eEntity::StateShown, true);
    const Vec3 place(at.x, at.y, 0.0f);
    actor->SetPlacement(&place, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    actor->ChangePlayer(player);
    actor->SetActorState(eActor::StateOperatable, true);
    actor->SetMid(nextId_);
    actor->SetId(nextId_++);
    tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
    actor->SetSensor(sensor);
    sensor->Attach(actor.Get());
    actors_.push_back(std::move(actor));
    return *actors_.back();
  }

  const CoreTests::eQuantControlState time_;
  const CoreTests::eFreshRandom random_;
  Box2 savedWorld_;
  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> entities_;
  uint16_t nextId_ = 0x140;
  std::vector<std::unique_ptr<eBody>> bodies_;
};

}  // namespace CoverTests
