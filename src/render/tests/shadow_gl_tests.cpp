// A box's shadow on a plane through the real "shadow/sm" and "simple"
// shaders of the sample game folder, on the OpenGL back end (SDL's
// offscreen driver): the caster layer draws the box into the shadow map
// from the sun, the simple material draws the plane receiving it, and the
// pixels show the shadow where the light throws it and nowhere else. Every
// shadow path the device offers: the ground map, the cross map in a float
// target (plain and filtered) and, where the device has depth textures, the
// cross map in a depth texture sampled with comparison. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device/screen.h"
#include "io/repository.h"
#include "platform/d3d9/gl_back_end.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/mesh.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/screen_surfaces.h"
#include "render/services.h"
#include "render/shadow/shadow_layers.h"
#include "render/shadow/shadow_map.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/render_fixture.h"
#include "render/tests/shadow_test_view.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace ShadowGlTests {

namespace {

using namespace D3D9;

// The unit cube around the origin, drawn from memory.
class eCubeMesh final : public eMesh {
 public:
  void Bind(Render::eContext&, const Render::ePrimitive&) override {
    const int faces[36] = {0, 2, 1, 1, 2, 3, 0, 1, 4, 4, 1, 5, 1, 3, 5, 5, 3, 7,
                           2, 0, 4, 2, 4, 6, 3, 2, 6, 3, 6, 7, 4, 5, 6, 6, 5, 7};
    float triangles[36][3];
    for (int i = 0; i < 36; ++i) {
      triangles[i][0] = faces[i] & 1 ? 0.5f : -0.5f;
      triangles[i][1] = faces[i] & 2 ? 0.5f : -0.5f;
      triangles[i][2] = faces[i] & 4 ? 0.5f : -0.5f;
    }
    Render::GetDevice()->DrawPrimitiveUP(PT_TRIANGLELIST, 12, triangles, sizeof triangles[0]);
  }
};

struct eShadowPath {
  const char* name;
  int32_t type;
  bool depthTexture;
};

class eShadowGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    RenderTests::Variable("r_shadowSingleSize").SetInt(128);
    // The shadows fall back to none on a screen device type short of video
    // memory; one an earlier test enumerated must not decide this device's.
    if (Device::eScreen::eDeviceType* type = Device::eScreen::GetCurrentDeviceType()) {
      screenType_ = type;
      savedLowMemory_ = type->lowMemory;
      type->lowMemory = false;
    }
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, kLight);

    // The scene: running, with a world; the map's shadow part is the plane
    // and the pyramid holds the box.
    Render::Services::Scene().getLoadState.Bind([] { return 1; });
    Render::Services::Scene().hasWorld.Bind([] { return true; });
    Render::Services::Scene().getTerrainHeights.Bind([](float& low, float& high) {
      low = 0.0f;
      high = 10.0f;
      return true;
    });
    Render::Services::Views().getMapMeshShadowBoxes.Bind([] {
      static const std::vector<Box3> boxes{Box3(Vec3(-30, -30, -0.5f), Vec3(30, 30, 0.5f))};
      return &boxes;
    });
    Render::Services::Views().getViewShadowBox.Bind([](const eView&, Box3& box) -> uint16_t {
      box = kBox;
      return 0x104;
    });
    Render::Services::Entities().collectShadowViews.Bind(
        [this](int32_t, int32_t, int32_t, const Render::Shadow::eCasterTest& test, std::vector<eView*>& out) {
          if (!test.Accepts(kBox)) return false;
          out.push_back(&boxView_);
          return true;
        });

    // The main camera looks almost straight down at the origin.
    eCamera& main = eCamera::Perspective();
    main.SetViewport(Vec2(kSize, kSize));
    main.SetPosition(Vec3(0, 0, 0));
    main.SetFieldOfView(1.0f);
    main.SetDistance(40.0f);
    main.SetViewAngle(89.5f * 3.14159265f / 180.0f);
    main.SetYawAngle(0.0f);
    main.Update();
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::Shadow::Shutdown();
    Render::Shadow::SetType(savedType_);
    Render::eMaterial::DeviceNotify(false);  // the shaders belong to this device
    for (const Core::eServiceGroup* group : {static_cast<const Core::eServiceGroup*>(&Render::Services::Views()),
                                             static_cast<const Core::eServiceGroup*>(&Render::Services::Entities()),
                                             static_cast<const Core::eServiceGroup*>(&Render::Services::Scene())}) {
      for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    eCamera::Perspective().Assign(savedMain_);
    eCamera::ShadowMap().Assign(savedLight_);
    Render::InitLights();
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
    if (screenType_) screenType_->lowMemory = savedLowMemory_;
  }

  // The frame: the boxes collected, the box queued as a caster and drawn
  // into the map, then the plane drawn receiving the shadow.
  void DrawFrame() {
    Render::eContext context;
    context.Init(true);
    std::vector<eView*> views;
    Render::Shadow::CollectBoxes(context, views);
    ASSERT_TRUE(Render::Shadow::FoundObjects());

    const tRef<RenderTests::eUntexturedMaterial> material(new RenderTests::eUntexturedMaterial(), kAdoptRef);
    const tRef<eCubeMesh> cube(new eCubeMesh(), kAdoptRef);
    Render::ePrimitive box;
    box.layer = Render::LAYER_ENTITY_OPAQUE;
    box.SetMaterial(material.Get());
    box.mesh = cube;
    box.vertexFormat = FVF_XYZ;
    box.flags = 0x100;
    box.colour = 0xFFFFFFFF;
    box.world.R0 = Vec3(kBox.max.x - kBox.min.x, 0, 0);
    box.world.R1 = Vec3(0, kBox.max.y - kBox.min.y, 0);
    box.world.R2 = Vec3(0, 0, kBox.max.z - kBox.min.z);
    box.world.T = Vec3((kBox.min.x + kBox.max.x) / 2, (kBox.min.y + kBox.max.y) / 2, (kBox.min.z + kBox.max.z) / 2);
    Render::Shadow::AddCasterItem(context, box);
    auto* casters = dynamic_cast<Render::eLayerShadowCaster*>(context.FindLayer(Render::LAYER_SHADOWCASTER));
    ASSERT_NE(casters, nullptr);
    ASSERT_TRUE(casters->HasItems());
    casters->Draw();

    // The plane at height 0, facing up, lit by the sun and receiving.
    std::unique_ptr<Render::ePrimitive> plane(new Render::ePrimitive());
    plane->layer = Render::LAYER_GROUND;
    plane->SetMaterial(material.Get());
    plane->shaderKey = material->GetShaderKey(0x40);
    plane->flags = Render::ePrimitive::Lit;
    plane->vertexFormat = FVF_XYZ | FVF_NORMAL;
    material->PreparePrimitive(*plane);
    ASSERT_NE(plane->shaderKey & Render::eMaterial::KeyShadowReceiver, 0);
    Render::eDevice& device = *Render::GetDevice();
    context.BeginScene(true);
    const float* m = eCamera::Perspective().GetViewProjection().m;
    const float viewProjection[16] = {m[0], m[4], m[8],  m[12], m[1], m[5], m[9],  m[13],
                                      m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
    device.SetVertexShaderConstantF(9, viewProjection, 4);
    device.SetRenderState(RS_CULLMODE, CULL_NONE);
    device.SetRenderState(RS_ZENABLE, 1);
    device.SetRenderState(RS_ZWRITEENABLE, 1);
    device.SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    device.SetRenderState(RS_COLORWRITEENABLE, 0xF);
    device.SetRenderState(RS_ALPHATESTENABLE, 0);
    device.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device.BeginScene();
    material->Begin(plane->shaderKey);
    device.SetFVF(plane->vertexFormat);
    device.SetVertexShader(plane->vertexShader);
    material->BeginPass(0, *plane);
    const float quad[4][6] = {
        {-30, 30, 0, 0, 0, 1}, {30, 30, 0, 0, 0, 1}, {-30, -30, 0, 0, 0, 1}, {30, -30, 0, 0, 0, 1}};
    device.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    material->EndPass(0, *plane);
    material->End(plane->shaderKey);
    device.EndScene();
    context.Destroy();
  }

  // The back buffer's pixel where a world point lands.
  uint32_t PixelOf(const Vec3& world) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const auto x = static_cast<uint32_t>((clip.x + 1.0f) * 0.5f * kSize);
    const auto y = static_cast<uint32_t>((1.0f - clip.y) * 0.5f * kSize);
    EXPECT_LT(x, kSize);
    EXPECT_LT(y, kSize);
    return D3D9Tests::BackBufferPixel(*device_, std::min(x, kSize - 1), std::min(y, kSize - 1));
  }

  static constexpr uint32_t kSize = 64;
  // The sun comes from the left and above; the box stands 4 to 8 units over
  // the plane, so its shadow falls 1.2 to 2.4 units to its right: x from
  // -0.8 to 4.4, y from -2 to 2.
  static constexpr Vec3 kLight{0.3f, 0.0f, -1.0f};
  static constexpr Box3 kBox{Vec3(-2, -2, 4), Vec3(2, 2, 8)};
  const int32_t savedType_ = Render::Shadow::GetType();
  const eCamera savedMain_ = eCamera::Perspective();
  const eCamera savedLight_ = eCamera::ShadowMap();
  const CoreTests::eSavedVariable size_{RenderTests::Variable("r_shadowSingleSize")};
  eView boxView_;
  Device::eScreen::eDeviceType* screenType_ = nullptr;
  bool savedLowMemory_ = false;
};

int ShadowGreen(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }

TEST_F(eShadowGlTest, ABoxShadowsThePlaneWhereTheSunThrowsItThroughEveryShadowPath) {
  eDisplayMode display;
  ASSERT_EQ(direct3d_->GetAdapterDisplayMode(0, display), OK);
  const bool depthTextures = Succeeded(
      direct3d_->CheckDeviceFormat(0, DEVTYPE_HAL, display.format, USAGE_DEPTHSTENCIL, RTYPE_TEXTURE, FMT_D24X8));
  std::vector<eShadowPath> paths = {
      {"ground map", 2, false}, {"cross map in a float target", 3, false}, {"filtered cross map", 4, false}};
  if (depthTextures) paths.push_back({"cross map in a depth texture", 3, true});
  for (const eShadowPath& path : paths) {
    SCOPED_TRACE(path.name);
    Render::Shadow::Shutdown();
    Render::Caps().hardwareShadows = path.depthTexture;
    Render::Shadow::SetType(path.type);
    ASSERT_EQ(Render::Shadow::Init(true), path.type);
    ASSERT_EQ(Render::Shadow::HasDepthTexture(), path.depthTexture);
    Render::eMaterial::DeviceNotify(false);  // the receivers' variants follow the path
    DrawFrame();
    if (HasFatalFailure()) return;

    const uint32_t shadowed = PixelOf(Vec3(1.8f, 0.0f, 0.0f));
    const uint32_t shadowedToo = PixelOf(Vec3(1.0f, -1.0f, 0.0f));
    const uint32_t underBoxLeft = PixelOf(Vec3(-1.5f, 0.0f, 0.0f));  // the sun reaches under its left edge
    const uint32_t pastShadow = PixelOf(Vec3(6.0f, 0.0f, 0.0f));
    const uint32_t lit = PixelOf(Vec3(-12.0f, 10.0f, 0.0f));
    // In shadow the ambient alone (0x40, doubled by the simple stages to
    // 0x80); in the sun the ambient and the white diffuse at 0.96: white.
    // A depth map sampled as raw depth would light the shadow by the box's
    // depth.
    EXPECT_LE(ShadowGreen(shadowed), 0x84) << std::hex << shadowed;
    EXPECT_LE(ShadowGreen(shadowedToo), 0x84) << std::hex << shadowedToo;
    EXPECT_GT(ShadowGreen(underBoxLeft), 0xF0) << std::hex << underBoxLeft;
    EXPECT_GT(ShadowGreen(pastShadow), 0xF0) << std::hex << pastShadow;
    EXPECT_GT(ShadowGreen(lit), 0xF0) << std::hex << lit;
  }
}

}  // namespace

}  // namespace ShadowGlTests
