// Wound decals drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the sample game folder's shaders: a damage mark on
// a plane shows its stage's picture around the hit point and nowhere else,
// a new stage swaps the picture, a hole shows over it, and removing the
// decals leaves the plane as it was. Skipped where no OpenGL context can be
// made.
#include <gtest/gtest.h>

#include <string>

#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_wound.h"
#include "entity/tests/entity_test_support.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/io/memory_storage.h"
#include "view/poly_view.h"
#include "view/tests/mesh_decal_test_support.h"

namespace {

class WoundGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // Full white ambient and no sun: every surface shows its own colour.
    LightScene(0xFF000000, 0xFFFFFFFF, Vec3(0, 0, -1));
    AimCamera(kSize, Vec3(5, -3, 12), Vec3(5, 5, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Entity::ClearMaterials();
    Render::InitLights();
    CloseGlDevice();
  }

  // A sprite of one colour, 2 x 2 texels.
  static tRef<eSprite> Plain(const std::string& name, uint32_t argb) {
    std::string pixels;
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
    IoTests::PutMemoryFile("resource/texture/test/" + name + ".tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
    IoTests::PutMemoryFile("resource/texture/test/" + name + ".mtl",
                           "{material simple {Diffuse \"/texture/test/" + name + "\"} {Blend NONE}}");
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->Load("/texture/test/" + name + ".mtl", eSprite::KindSprite, 0);
    EXPECT_NE(sprite->GetMaterial()->GetSurface(0), nullptr);
    EXPECT_TRUE(sprite->Refresh());
    return sprite;
  }

  // Draws the entity on black.
  void Present(eGameEntity& entity) {
    Render::eContext context;
    context.Init(true);
    entity.Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
  }
  uint32_t At(float x, float y) { return PixelOf(Vec3(x, y, 0), kSize) & 0xFFFFFF; }

  static constexpr uint32_t kSize = 64;
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(WoundGl, AMarkShowsItsStageAroundTheHitAndAHoleOverItUntilTheirDecalsGo) {
  if (!Opened()) return;
  // Marks 2 units wide (a damage radius of 0.1 m), red below a fraction of
  // 0.5, green from it; holes of calibres (5, 9] 2 units wide and blue.
  IoTests::PutMemoryFile("resource/set/material.set",
                         R"({materials {steel {Damage {Radius 0.1} {Stage "" 0} {Stage "" 0.5}})"
                         R"( {Wound {Range 5 9} {Scale 2} {Stage}}}})");
  Entity::LoadMaterials();
  eGameEntityMaterial& steel = *Entity::FindMaterial(eTag("steel"));
  steel.damageStages[0].sprite = Plain("red", 0xFFFF0000);
  steel.damageStages[1].sprite = Plain("green", 0xFF00FF00);
  steel.wounds[0].stages[0].first = Plain("blue", 0xFF0000FF);

  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "body"}} {Volume "hull" {Bone "body"} {Box 10 10 1} {Position 5 5 -0.5})"
      R"( {Thickness 10} {Material "steel"}} {Armor {setting "all"}}})");
  const tRef<eGameEntity> tank = EntityTests::GameCopyOf(*prototype);
  tank->SetState(eEntity::StatePrototype, false);
  tank->SetConstraint(eEntity::ConstrainNone);
  // A grey 10 x 10 plane on the hull's bone.
  tRef<ePolyMesh> plane = ViewTests::MakeGridMesh(4, 10, 0);
  plane->meshFlags |= eMultiMesh::FlagNoColour;
  plane->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
  plane->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
  plane->subMeshes[0].info->flags |= eMultiMesh::SubRead;
  eBone* body = tank->GetSkeleton()->FindBone(eTag("body"));
  ASSERT_NE(body, nullptr);
  body->AttachView(ViewTests::MakeGridView(plane).Get(), 0, true);
  tank->NotifyTransform();

  Present(*tank);
  const uint32_t clean = At(5, 5);
  ASSERT_NE(clean, 0u);
  ASSERT_NE(clean, 0xFF0000u);

  // Shot from above at the plane's middle.
  eArmorHit hit;
  hit.point = Vec3(5, 5, 0);
  hit.direction = Vec3(0, 0, 1);
  hit.volume = tank->GetVolumeSet().Find(eTag("hull"));
  eGameEntityWound& wounds = tank->GetArmour().GetWounds();
  const Vec3 outside[] = {Vec3(2, 2, 0), Vec3(8, 8, 0), Vec3(5, 7.5f, 0), Vec3(2.5f, 5, 0)};
  const auto expectOnlyTheMiddle = [&](uint32_t middle, const char* when) {
    Present(*tank);
    EXPECT_EQ(At(5, 5), middle) << when;
    EXPECT_EQ(At(5.4f, 4.6f), middle) << when;
    for (const Vec3& p : outside) EXPECT_EQ(At(p.x, p.y), clean) << when << " " << p.x << "," << p.y;
  };

  wounds.AddDamage(hit, 0.2f, 0.0f, false);
  ASSERT_EQ(wounds.Damages().size(), 1u);
  ASSERT_EQ(wounds.Damages()[0].decals.size(), 1u);
  const uint32_t first = wounds.Damages()[0].decals[0].key;
  expectOnlyTheMiddle(0xFF0000u, "first stage");

  wounds.AddDamage(hit, 0.1f, 0.0f, false);  // the same stage: the same decal
  ASSERT_EQ(wounds.Damages()[0].decals.size(), 1u);
  EXPECT_EQ(wounds.Damages()[0].decals[0].key, first);

  wounds.AddDamage(hit, 0.3f, 0.0f, false);  // 0.6: the next stage
  ASSERT_EQ(wounds.Damages()[0].decals.size(), 1u);
  EXPECT_NE(wounds.Damages()[0].decals[0].key, first);
  expectOnlyTheMiddle(0x00FF00u, "second stage");

  // A hole draws over the mark; a calibre no definition knows makes none.
  wounds.AddDamage(hit, 0.0f, 7.0f, false);
  wounds.AddDamage(hit, 0.0f, 12.0f, false);
  ASSERT_EQ(wounds.Wounds().size(), 2u);
  EXPECT_EQ(wounds.Wounds()[0].decals.size(), 1u);  // the stage has no second sprite
  EXPECT_TRUE(wounds.Wounds()[1].decals.empty());
  expectOnlyTheMiddle(0x0000FFu, "hole");

  wounds.RemoveDecals(const_cast<eGameEntityWound::eWound&>(wounds.Wounds()[0]));
  expectOnlyTheMiddle(0x00FF00u, "hole removed");
  wounds.RemoveDecals(const_cast<eGameEntityWound::eDamage&>(wounds.Damages()[0]));
  expectOnlyTheMiddle(clean, "mark removed");
}

}  // namespace
