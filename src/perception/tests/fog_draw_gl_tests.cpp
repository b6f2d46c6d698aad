// The fog of war drawn through the real shaders of the sample game folder
// on the OpenGL back end (SDL's offscreen driver), in game mode with the fog
// on: the ground inside a unit's cone keeps its colour, the ground behind
// it darkens by r_fogAmount, and an open polygonal zone lifts its polygon.
// Skipped where no OpenGL context exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "actor/actor.h"
#include "geometry/bounding_area.h"
#include "geometry/polygon2.h"
#include "math/vec2.h"
#include "mission/remapable_id.h"
#include "perception/fog_manager.h"
#include "perception/sensor.h"
#include "perception/tests/fog_world.h"
#include "perception/tests/grid_world.h"
#include "perception/vision.h"
#include "platform/counted_ref.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/fog_material.h"
#include "render/fog_overlay.h"
#include "render/layer_registry.h"
#include "render/operation.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/id_registries.h"
#include "scene/players.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/state_guards.h"
#include "view/fog/fog_vision_mesh.h"

namespace {

// The ground: the whole frame white, at the depth at which the camera sees
// the plane z = 0 (it looks straight down, so the depth is the same
// everywhere).
class eFogGround final : public Render::eOperation {
 public:
  explicit eFogGround(float depth) : depth_(depth) { layer = Render::LAYER_ENTITY_OPAQUE; }
  void Execute(Render::eContext&) override {
    Render::GetDevice()->Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFFFFFFFF, depth_, 0);
  }

 private:
  float depth_;
};

class FogDrawGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 96;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::Fog::CreateOverlay();
    Render::Fog::eFogMaterial::DeviceNotify(true);
    Render::Services::Scene().getSceneMode.Bind([] { return 1; });  // game mode
    Render::Services::Scene().isFogOfWarOn.Bind([] { return true; });
    // Flat ground at 0 over 400 x 400 units.
    Scene::InitBuiltInTerrainTypes();
    Scene::CreateTerritory();
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; }));
    FogTests::ReadFogVisions();
    Scene::SetCurrentPlayer(Scene::ePlayerId(FogTests::kPlayer));
    Visibility::FogSimple().SetBool(false);
    Visibility::FogDebug().SetBool(false);
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(kSize, kSize));
    camera.SetFieldOfView(1.2f);
    camera.SetLookAt(Vec3(200, 199.99f, 400), Vec3(200, 200, 0), 0, false);
  }
  void TearDown() override {
    if (!direct3d_) return;
    Visibility::GetFogManager().Done();
    for (const tRef<eActor>& unit : units_) {
      if (auto* sensor = Actor::AsSensor(unit->GetSensor())) sensor->Reset();
      Scene::RegisterActor(unit.Get(), false);
      unit->SetSensor(tRef<eResource>());
    }
    units_.clear();
    Actor::ReleaseVisions();
    Render::Fog::ClearMeshCache();
    Scene::ReleaseTerritory();
    Scene::ClearTerrainTypes();
    Render::Services::Scene().getSceneMode.Unbind();
    Render::Services::Scene().isFogOfWarOn.Unbind();
    Render::Fog::eFogMaterial::DeviceNotify(false);
    Render::Fog::ReleaseOverlay();
    CloseGlDevice();
  }

  void AddUnit(const Vec3& at, float headingDegrees) {
    units_.push_back(FogTests::NewFogUnit(at, headingDegrees, "cone", FogTests::kPlayer));
    units_.back()->SetMid(static_cast<uint16_t>(100 + units_.size()));
    Scene::RegisterActor(units_.back().Get(), true);
  }

  // One frame: the ground, then what the fog manager draws.
  void DrawFrame() {
    Vec3 ground;
    ProjectPoint(ground, Vec3(200, 200, 0), eCamera::Perspective().GetViewProjection());
    Render::eContext context;
    context.Init(true);
    context.clearColour = 0xFF808080;
    context.BeginScene(true);
    context.Clear();
    (new eFogGround(ground.z))->Submit(context);
    Visibility::GetFogManager().Draw(context);
    context.Draw(true);
    context.Destroy();
  }
  int GreenOf(float x, float y) { return static_cast<int>((PixelOf(Vec3(x, y, 0), kSize) >> 8) & 0xFF); }

  std::vector<tRef<eActor>> units_;
  const CoreTests::eSavedVariable amount_{RenderTests::Variable("r_fogAmount")};
  const CoreTests::eSavedVariable simple_{Visibility::FogSimple()};
  const CoreTests::eSavedVariable debug_{Visibility::FogDebug()};
};

TEST_F(FogDrawGl, TheGroundInAConeKeepsItsColourAndAnOpenZoneLiftsItsPolygon) {
  if (!Opened()) return;
  RenderTests::Variable("r_fogAmount").SetFloat(0.4f);
  // A unit at the middle looking along +y with a 90-degree cone of 400.
  AddUnit(Vec3(200, 200, 0), 90.0f);
  Visibility::GetFogManager().Init(Box2(Vec2(0, 0), Vec2(400, 400)));
  DrawFrame();
  EXPECT_NEAR(GreenOf(200, 300), 0xFF, 2) << "ahead of the unit, in its cone";
  EXPECT_NEAR(GreenOf(240, 330), 0xFF, 2);
  EXPECT_NEAR(GreenOf(200, 100), 0x99, 2) << "behind the unit";
  EXPECT_NEAR(GreenOf(320, 230), 0x99, 2) << "beside the cone";
  EXPECT_NEAR(GreenOf(110, 110), 0x99, 2) << "no zone open yet";

  // A square zone behind and to the left of the unit, outside its cone.
  eBoundingPolygon2 yard;
  const Vec2 points[4] = {{80, 80}, {150, 80}, {150, 150}, {80, 150}};
  yard.outline.Init(points, Vec2(115, 115));
  Visibility::GetFogManager().SetZoneOpen(yard, Helper::eRemapableId("yard"), true);
  Visibility::GetFogManager().Update();
  DrawFrame();
  EXPECT_NEAR(GreenOf(115, 115), 0xFF, 2) << "inside the open zone";
  EXPECT_NEAR(GreenOf(95, 140), 0xFF, 2);
  EXPECT_NEAR(GreenOf(175, 115), 0x99, 2) << "beside the zone";
  EXPECT_NEAR(GreenOf(200, 300), 0xFF, 2) << "the cone still";

  // Closed, and another zone opened elsewhere (its copy of the area may
  // take the first one's place in memory): only the new polygon is lifted.
  ASSERT_GT(Render::Fog::GetMeshCacheSize(), 0u);
  Visibility::GetFogManager().SetZoneOpen(yard, Helper::eRemapableId("yard"), false);
  EXPECT_EQ(Render::Fog::GetMeshCacheSize(), 0u) << "no shape outlives the copy of the area it is keyed by";
  eBoundingPolygon2 field;
  const Vec2 corners[4] = {{250, 80}, {330, 80}, {330, 150}, {250, 150}};
  field.outline.Init(corners, Vec2(290, 115));
  Visibility::GetFogManager().SetZoneOpen(field, Helper::eRemapableId("field"), true);
  Visibility::GetFogManager().Update();
  DrawFrame();
  EXPECT_NEAR(GreenOf(115, 115), 0x99, 2) << "the closed zone is fogged again";
  EXPECT_NEAR(GreenOf(290, 115), 0xFF, 2) << "inside the new zone";
  EXPECT_NEAR(GreenOf(270, 140), 0xFF, 2);
}

}  // namespace
