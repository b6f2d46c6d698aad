/*
 * Checks preview data without opening a render device. The first test turns preview lights into
 * device lights and reads back the numbers. The second parses an entity description, looks its
 * previews up by name, copies the entity and asks for a drawing of an unsuitable one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "entity/extenders/preview_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "render/image/target.h"

namespace {

using Entity::Preview::eLight;

TEST(PreviewLights, BecomeDeviceLightsWithHalvedColours) {
  eLight sun;
  sun.direction = Vec3(0, 0, -1);
  // Halving is done on whole bytes, so odd values round down: 0xFF gives 127, 0x80 gives 64 and
  // 0x01 gives 0. The zero alpha byte isn't carried over, since the device colour has alpha 1.
  sun.diffuse = eRGBAColor(0x00FF8001);
  sun.ambient = eRGBAColor(0xFFFF4000);
  const D3D9::eLight device = sun.ToDeviceLight();
  EXPECT_EQ(device.type, D3D9::LIGHT_POINT);
  EXPECT_EQ(device.position.x, 0.0f);
  // A light with only a direction becomes a point light far back along it: -1 in z puts it at
  // +100000, inside its 200000 range.
  EXPECT_EQ(device.position.z, 100000.0f);
  EXPECT_EQ(device.range, 200000.0f);
  EXPECT_EQ(device.attenuation0, 1.0f);
  EXPECT_FLOAT_EQ(device.diffuse.r, 127.0f / 255.0f);
  EXPECT_FLOAT_EQ(device.diffuse.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(device.diffuse.b, 0.0f);
  EXPECT_EQ(device.diffuse.a, 1.0f);
  EXPECT_EQ(device.ambient.r, 0.0f) << "no ambient of its own";
  EXPECT_FLOAT_EQ(sun.GetAmbientShare().x, 127.0f / 255.0f);
  EXPECT_FLOAT_EQ(sun.GetAmbientShare().y, 32.0f / 255.0f);

  eLight spot;
  spot.type = eLight::Spot;
  spot.position = Vec3(1, 2, 3);
  // Length 2 on purpose: the device direction must come out normalised, with y 1.
  spot.direction = Vec3(0, 2, 0);
  spot.falloff = 0.5f;
  const D3D9::eLight cone = spot.ToDeviceLight();
  EXPECT_EQ(cone.type, D3D9::LIGHT_SPOT);
  EXPECT_EQ(cone.position.z, 3.0f);
  EXPECT_EQ(cone.direction.y, 1.0f);
  EXPECT_EQ(cone.range, 10000.0f);
  EXPECT_NEAR(cone.theta, 0.785398f, 1e-5f) << "45 degrees by default";
  EXPECT_NEAR(cone.phi, 1.570796f, 1e-5f) << "90 degrees by default";
  EXPECT_EQ(cone.falloff, 0.5f);

  eLight lamp;
  lamp.type = eLight::Point;
  lamp.position = Vec3(5, 6, 7);
  lamp.range = 30.0f;
  EXPECT_EQ(lamp.ToDeviceLight().position.y, 6.0f);
  EXPECT_EQ(lamp.ToDeviceLight().range, 30.0f);
}

TEST(PreviewExtender, ReadsItsPreviewsFromTheDescriptionAndSharesThem) {
  // Declared first, so it is destroyed after the entities below.
  const EntityTests::eSceneDouble scene;
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(R"({game_entity
      {Skeleton {Bone "b"}}
      {Extender "preview"
        {"Icon" {camera {origin 1 2 3} {fov 30}} {lights {"Key" {type "spot"} {diffuse 0x00FF0000}} {"fill"}}}
        {"side"}
      }
    })");
  ASSERT_NE(prototype, nullptr);
  auto* extender = dynamic_cast<Entity::ePreviewExtender*>(prototype->FindExtender(eTag("preview")));
  ASSERT_NE(extender, nullptr);
  ASSERT_EQ(extender->previews.size(), 2u);
  const Entity::ePreview* icon = extender->previews.Find("icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->camera.origin.z, 3.0f);
  // The description gives no lookat, yet x is 1, the same as the origin's.
  EXPECT_EQ(icon->camera.lookAt.x, 1.0f);
  EXPECT_EQ(icon->camera.fov, 30.0f);
  ASSERT_EQ(icon->lights.size(), 2u);
  // Names are written "Icon" and "Key" but found and reported in lower case.
  EXPECT_EQ(icon->lights[0]->GetName(), "key");
  EXPECT_EQ(icon->lights[0]->type, eLight::Spot);
  EXPECT_EQ(icon->lights[0]->diffuse.GetValue(), 0x00FF0000u);
  // "fill" sets no diffuse, so this is the default white.
  EXPECT_EQ(icon->lights[1]->diffuse.GetValue(), 0x00FFFFFFu);
  EXPECT_EQ(extender->previews.Find("side")->camera.fov, 45.0f);

  const tRef<eGameEntity> copy = EntityTests::GameCopyOf(*prototype);
  EXPECT_EQ(copy->FindExtender(eTag("preview")), extender) << "one object for every copy";

  // Only game entities are drawn.
  tRef<eEntity> plain(new eEntity(), kAdoptRef);
  Render::eTarget target;
  EXPECT_FALSE(Entity::ePreviewExtender::Render(plain.Get(), target, "icon", true));
}

}  // namespace
