// A bullet's hit wounds the face it struck, drawn on the OpenGL back end
// (SDL's offscreen driver) with the sample game folder's shaders: a round
// coming down onto a plane leaves its damage mark on the plane's upper
// side, the side it came from, and nowhere else. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_wound.h"
#include "entity/tests/entity_test_support.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/weapons/ballistics.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "geometry/spatial_storage.h"
#include "scene/scene_storage.h"
#include "scene/terrain/line_trace.h"
#include "testsupport/io/memory_storage.h"
#include "view/poly_view.h"
#include "view/tests/mesh_decal_test_support.h"

namespace {

constexpr uint32_t kWoundScreen = 64;

class BulletWoundGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kWoundScreen, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // Full white ambient and no sun: every surface shows its own colour.
    LightScene(0xFF000000, 0xFFFFFFFF, Vec3(0, 0, -1));
    AimCamera(kWoundScreen, Vec3(5, -3, 12), Vec3(5, 5, 0));
    const Box3 world(Vec3(-100, -100, -100), Vec3(100, 100, 100));
    Scene::GetSpatialStorage(0).Init(world);
    Scene::GetSpatialStorage(1).Init(world);
  }
  void TearDown() override {
    if (!direct3d_) return;
    tank_ = tRef<eGameEntity>();
    prototype_ = tRef<eGameEntity>();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    Entity::ClearMaterials();
    Render::InitLights();
    CloseGlDevice();
  }

  // A red sprite of 2 x 2 texels.
  static tRef<eSprite> Red() {
    std::string pixels;
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, 0xFFFF0000u);
    IoTests::PutMemoryFile("resource/texture/test/red.tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->Load("/texture/test/red", eSprite::KindSprite, 0);
    EXPECT_TRUE(sprite->Refresh());
    return sprite;
  }

  // A steel hull (marks need a wound definition, none a calibre of 0 meets) whose upper face, at z = 0, carries a grey 10 x 10 plane.
  void MakeTank() {
    IoTests::PutMemoryFile("resource/set/material.set",
                           R"({materials {steel {Damage {Radius 0.1} {Stage "" 0}} {Wound {Range 5 9} {Stage}}}})");
    Entity::LoadMaterials();
    Entity::FindMaterial(eTag("steel"))->damageStages[0].sprite = Red();
    prototype_ = EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "body"}} {Volume "hull" {Bone "body"} {Box 10 10 1} {Position 5 5 -0.5})"
        R"( {Thickness 10} {Material "steel"}} {Armor {setting "all"}}})");
    tank_ = EntityTests::GameCopyOf(*prototype_);
    tank_->SetState(eEntity::StatePrototype, false);
    tank_->SetConstraint(eEntity::ConstrainNone);
    tRef<ePolyMesh> plane = ViewTests::MakeGridMesh(4, 10, 0);
    plane->meshFlags |= eMultiMesh::FlagNoColour;
    plane->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
    plane->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    plane->subMeshes[0].info->flags |= eMultiMesh::SubRead;
    eBone* body = tank_->GetSkeleton()->FindBone(eTag("body"));
    ASSERT_NE(body, nullptr);
    body->AttachView(ViewTests::MakeGridView(plane).Get(), 0, true);
    tank_->NotifyTransform();
  }

  void Present() {
    Render::eContext context;
    context.Init(true);
    tank_->Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
  }
  uint32_t At(float x, float y) { return PixelOf(Vec3(x, y, 0), kWoundScreen) & 0xFFFFFF; }

  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> tank_;
};

TEST_F(BulletWoundGl, AHitFromAboveMarksTheUpperFaceItStruck) {
  if (!Opened()) return;
  MakeTank();
  Present();
  const uint32_t clean = At(5, 5);
  ASSERT_NE(clean, 0u);
  ASSERT_NE(clean, 0xFF0000u);

  // A round falling straight onto the middle of the plane from 10 up.
  tRef<Actor::eBullet::eParams> params(new Actor::eBullet::eParams, kAdoptRef);
  params->aimRange = 1000.0f;
  params->projectileDamage = 100.0f;
  Actor::Weapon::eDamageCurve curve;
  curve.curve.Add(0.0f, 1.0f);
  curve.curve.Add(2.0f, 1.0f);
  params->curve = &curve;
  Actor::eBullet bullet(nullptr, nullptr);
  bullet.SetParams(params);
  bullet.Launch(Vec3(5, 5, 10), Vec3(0, 0, -10), 0.0f);
  Scene::eTraceHit hit;
  hit.kind = Scene::eTraceHit::kEntityVolume;
  hit.distance = 10.0f;
  hit.point = Vec3(5, 5, 0);
  hit.entity = tank_.Get();
  hit.volume = tank_->GetVolumeSet().Find(eTag("hull"));
  ASSERT_NE(hit.volume, nullptr);
  // Its "bullet_hit" counts as raised already: this world has no rules.
  std::vector<eGameEntity*> hitEntities{tank_.Get()};
  (void)Actor::Bullets::ResolveHit(bullet, hit, Vec3(0, 0, -1), hitEntities);
  ASSERT_EQ(tank_->GetArmour().GetWounds().Damages().size(), 1u);

  Present();
  EXPECT_EQ(At(5, 5), 0xFF0000u) << "the mark on the side the round came from";
  EXPECT_EQ(At(5.4f, 4.6f), 0xFF0000u);
  for (const Vec3& p : {Vec3(2, 2, 0), Vec3(8, 8, 0), Vec3(5, 7.5f, 0), Vec3(2.5f, 5, 0)}) {
    EXPECT_EQ(At(p.x, p.y), clean) << p.x << "," << p.y;
  }
}

}  // namespace
