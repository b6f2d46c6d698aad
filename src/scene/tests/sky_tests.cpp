// The sky dome, its global environment texture and the sky material on the
// recording device: which picture each sky set leaves where, the dome's
// matrix, when it is queued and for which pass, and the constants the
// material sets.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/bitmap.h"
#include "render/layer.h"
#include "render/lights.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/scene_services.h"
#include "scene/environment/environment.h"
#include "scene/environment/sky.h"
#include "scene/environment/sky_material.h"
#include "scene/terrain/territory.h"
#include "scene/tests/sky_test_support.h"
#include "testsupport/core/log_capture.h"
#include "view/mesh/multi_mesh.h"

namespace {

using Scene::Environment::eSkyDome;

class SkyDomeTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    eImageTest::SetUp();
    SceneTests::PutDome(0xFF8090A0);
    SceneTests::PutResource("/texture/common/environment/default.tga", SceneTests::PictureOfColour(0xFF000080));
    SceneTests::PutResource("/texture/sky/evening.tga", SceneTests::PictureOfColour(0xFFC08040));
    SceneTests::PutResource("/texture/sky/cube.dds", SceneTests::CubeOfColour(0xFF3060C0));
    Scene::Environment::CreateSkyObjects();
  }
  void TearDown() override {
    Scene::Environment::DestroySkyObjects();
    Scene::ReleaseTerritory();
    eImageTest::TearDown();
  }

  static eSkyDome& Dome() { return *Scene::Environment::GetSkyDome(); }
  // The picture a holder shows, or "" for none.
  static std::string PictureOf(const Render::eMaterialTexture* holder) {
    return holder && holder->GetBitmap() ? holder->GetBitmap()->GetName() : "";
  }
  static std::string DomePicture() { return PictureOf(&Dome().GetMesh()->subMeshes[0].material->texture); }

  // The primitives queued in the context, all layers.
  static std::vector<const Render::ePrimitive*> Queued(const Render::eContext& context) {
    std::vector<const Render::ePrimitive*> primitives;
    for (const auto& layer : context.GetLayers()) {
      for (const auto& operation : layer->GetOperations()) {
        if (operation->GetKind() == Render::eOperation::KindPrimitive) {
          primitives.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
        }
      }
    }
    return primitives;
  }

  const CoreTests::eSavedVariable sameState_{RenderTests::Variable("r_stateOptimize")};
};

TEST_F(SkyDomeTest, TheDomeIsLoadedUnlitWithItsMaterialFromItsFolder) {
  eMultiMesh* mesh = Dome().GetMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  EXPECT_EQ(mesh->subMeshes[0].info->flags & eMultiMesh::SubRead, 0u);
  EXPECT_NE(dynamic_cast<Render::eMaterialSky*>(mesh->subMeshes[0].material.Get()), nullptr);
  EXPECT_NE(DomePicture().find("interface/scene/sky/clouds"), std::string::npos) << DomePicture();
  EXPECT_FALSE(Dome().IsEnabled());
  // Nothing is applied yet: the materials reflect no sky picture.
  EXPECT_FALSE(Render::Services::Scene().getEnvironmentMap()->IsFilled());
}

TEST_F(SkyDomeTest, EachSkySetReplacesTheGlobalPictureAndOnlyAnEnabledOneTheDomes) {
  struct eCase {
    const char* global;
    bool enable;
    const char* expectedGlobal;
    const char* expectedDome;  // a part of the dome's picture name
    size_t warnings;
  };
  const eCase cases[] = {
      {"/texture/sky/missing", false, "/texture/common/environment/default", "clouds", 1},
      {"/texture/sky/missing", true, "/texture/common/environment/default", "clouds",
       2},  // for the global and the dome
      {"", true, "/texture/common/environment/default", "clouds", 0},
      {"/texture/sky/evening", false, "/texture/sky/evening", "clouds", 0},
      {"/texture/sky/evening", true, "/texture/sky/evening", "/texture/sky/evening", 0},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::string(c.global) + (c.enable ? " enabled" : " disabled"));
    Scene::Environment::CreateSkyObjects();  // the dome as loaded
    const CoreTests::eWarnings warnings;
    Dome().Apply(c.enable, c.global);
    EXPECT_EQ(Dome().IsEnabled(), c.enable);
    EXPECT_EQ(PictureOf(Render::Services::Scene().getEnvironmentMap()), c.expectedGlobal);
    EXPECT_NE(DomePicture().find(c.expectedDome), std::string::npos) << DomePicture();
    EXPECT_EQ(warnings.Lines().size(), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(warnings.Count(std::string("Specified texture file \"") + c.global + "\" does not exist"), c.warnings);
    }
  }
}

TEST_F(SkyDomeTest, ACubeDdsBecomesTheReflectedEnvironmentMapAndFollowsTheDevice) {
  Dome().Apply(true, "/texture/sky/cube");
  Render::eMaterialTexture* map = Render::Services::Scene().getEnvironmentMap();
  ASSERT_NE(map, nullptr);
  Render::eSurface* surface = map->GetRestoredSurface();
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(surface->GetTexture(), nullptr);
  EXPECT_EQ(surface->GetTexture()->GetType(), D3D9::RTYPE_CUBETEXTURE);
  // The dome's material shows it too.
  Render::eMaterial& material = *Dome().GetMesh()->subMeshes[0].material;
  EXPECT_EQ(material.GetSurface(0), surface);

  // A lost device takes the surface; a restored one gets a new cube.
  eEvent lost;
  lost.id = 103;
  eEvent::Send(lost, &Dome());
  EXPECT_EQ(map->GetSurface(), nullptr);
  EXPECT_TRUE(map->IsFilled());
  eEvent restored;
  restored.id = 104;
  eEvent::Send(restored, &Dome());
  ASSERT_NE(map->GetSurface(), nullptr);
  EXPECT_EQ(map->GetSurface()->GetTexture()->GetType(), D3D9::RTYPE_CUBETEXTURE);
}

TEST(SkyDomeMatrix, HalfTheWidthSpansTheRadiusFacingAwayFromTheSunAtTheWaterLevel) {
  struct eCase {
    Box3 bounds;
    Vec3 sun;
    Vec3 edge;  // where the dome's +x edge (half its width from its centre line) lands
    Vec3 side;  // where its +y edge lands
  };
  const Vec3 camera(100.0f, -50.0f, 80.0f);
  const float water = -12.0f;
  const eCase cases[] = {
      // The sun shining along +x: the dome's +x turns to -x; the second row
      // negated sends +y to +y.
      {Box3(Vec3(-1, -1, 0), Vec3(1, 1, 1)), Vec3(1, 0, -1), Vec3(100 - 2700, -50, water),
       Vec3(100, -50 + 2700, water)},
      // Along +y, a dome ten units wide: +x turns to -y, +y to -x.
      {Box3(Vec3(-5, -5, 0), Vec3(5, 5, 5)), Vec3(0, 1, -1), Vec3(100, -50 - 2700, water),
       Vec3(100 - 2700, -50, water)},
  };
  for (const eCase& c : cases) {
    Mat34 m;
    ASSERT_TRUE(eSkyDome::MakeMatrix(c.bounds, c.sun, camera, water, m));
    const float half = 0.5f * (c.bounds.max.x - c.bounds.min.x);
    Vec3 edge;
    Vec3 side;
    TransformPoint(edge, Vec3(half, 0, 0), m);
    TransformPoint(side, Vec3(0, half, 0), m);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((&edge.x)[i], (&c.edge.x)[i], 0.01f);
      EXPECT_NEAR((&side.x)[i], (&c.side.x)[i], 0.01f);
    }
    // Up stays up, scaled as the rest.
    EXPECT_NEAR(m.R2.z, 2700.0f / half, 0.001f);
  }
  // Too narrow (or no number at all) to scale: no matrix.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float width : {0.0f, 0.00001f, -3.0f, nan}) {
    Mat34 m;
    EXPECT_FALSE(eSkyDome::MakeMatrix(Box3(Vec3(0, 0, 0), Vec3(width, 1, 1)), Vec3(1, 0, -1), camera, water, m));
  }
}

TEST_F(SkyDomeTest, TheDomeIsQueuedForTheNormalPassOnlyWithAMapAndAWidth) {
  Render::eContext context;
  context.Init(true);
  Scene::CreateTerritory();
  const uint32_t before = Render::SetPassMask(Render::PASS_SHADOW | Render::PASS_FOG);

  Dome().Draw(context);  // not enabled yet
  EXPECT_TRUE(Queued(context).empty());

  Dome().Apply(true, "");
  Dome().Draw(context);
  const std::vector<const Render::ePrimitive*> queued = Queued(context);
  ASSERT_EQ(queued.size(), 1u);  // in the normal pass, not in the shadow map nor the fog of war
  EXPECT_EQ(queued[0]->shaderKey >> 8, Render::eMaterialSky::KindSky);
  EXPECT_EQ(queued[0]->passes, 1);
  EXPECT_EQ(Render::GetPassMask(), Render::PASS_SHADOW | Render::PASS_FOG);
  context.ClearLayers();

  Scene::ReleaseTerritory();  // no map
  Dome().Draw(context);
  EXPECT_TRUE(Queued(context).empty());

  Scene::CreateTerritory();
  Dome().GetMesh()->bounds = Box3(Vec3(0, 0, 0), Vec3(0.00001f, 1, 1));  // too narrow
  Dome().Draw(context);
  EXPECT_TRUE(Queued(context).empty());

  Render::SetPassMask(before);
  context.Destroy();
}

TEST_F(SkyDomeTest, TheMaterialSetsTheDomeCentreAndTheSunsAxes) {
  RenderTests::Variable("r_stateOptimize").SetInt(0);
  Scene::CreateTerritory();
  Scene::GetCurrentTerritory()->SetWaterLevel(-12.0f);
  const eCamera saved = eCamera::Perspective();
  eCamera::Perspective().SetLookAt(Vec3(100, 200, 50), Vec3(100, 300, 0), 0, false);
  Render::InitLights();
  Render::SetMainLightDirection(Vec3(-3, 4, -5));  // azimuth: cos -0.6, sin 0.8

  Render::eMaterialSky material;
  Render::ePrimitive primitive;
  material.PreparePrimitive(primitive);
  EXPECT_EQ(primitive.passes, 1);
  Log().Clear();
  material.BeginPass(0, primitive);

  // The last value each register got.
  std::vector<float> registers(4 * 20, std::numeric_limits<float>::quiet_NaN());
  for (const D3D9::eCall& call : Log().Find("SetVertexShaderConstantF")) {
    for (size_t i = 0; i + 2 < call.args.size(); ++i) {
      const size_t slot = 4 * call.args[0] + i;
      if (slot < registers.size()) registers[slot] = std::bit_cast<float>(static_cast<uint32_t>(call.args[i + 2]));
    }
  }
  const auto reg = [&](int r) { return std::vector<float>(registers.begin() + 4 * r, registers.begin() + 4 * r + 4); };
  EXPECT_EQ(reg(6), (std::vector<float>{100, 200, -12, 1}));
  const std::vector<float> c16 = reg(16);
  const std::vector<float> c17 = reg(17);
  const float expected16[4] = {-0.6f, 0.8f, 0, 0};
  const float expected17[4] = {0.8f, 0.6f, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c16[i], expected16[i], 1e-5f);
    EXPECT_NEAR(c17[i], expected17[i], 1e-5f);
  }
  eCamera::Perspective().Assign(saved);
  Render::InitLights();
}

}  // namespace
