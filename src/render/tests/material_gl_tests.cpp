// The simple material drawing through the real "simple" shaders of the
// sample game folder on the OpenGL back end (SDL's offscreen driver): the
// material picks its shader variants, uploads its constants and the lights
// that the light choice listed, and the pixels show the result. Skipped
// where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "io/repository.h"
#include "platform/d3d9/gl_back_end.h"
#include "render/caps.h"
#include "render/light_selection.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace MaterialGlTests {

namespace {

using namespace D3D9;

struct eAlwaysOn final : Render::eLightSourceOwner {
  bool TakesPart() override { return true; }
};

class eSimpleMaterialGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::InitLights();
  }
  void TearDown() override {
    Render::eMaterial::DeviceNotify(false);  // the shaders belong to this device
    light_.reset();
    Render::ClearLightRegistry();
    Render::RebuildActiveLights();
    Render::InitLights();
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    if (direct3d_) Render::DeleteDevice();
  }

  uint32_t Pixel(uint32_t x, uint32_t y) { return D3D9Tests::BackBufferPixel(*device_, x, y); }

  static constexpr uint32_t kSize = 16;
  eAlwaysOn owner_;
  std::unique_ptr<Render::eLightSource> light_;
};

int Green(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }

TEST_F(eSimpleMaterialGlTest, ALitQuadIsBrighterNearItsPointLightThanFarFromIt) {
  // No sun, a faint ambient; one grey point light half a unit above the
  // quad's left edge, falling off as 1 / d.
  Render::SetLightDiffuse(0xFF000000);
  Render::SetLightAmbient(0xFF080808);
  light_ = std::make_unique<Render::eLightSource>();
  light_->owner = &owner_;
  light_->light.type = LIGHT_POINT;
  light_->light.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  light_->light.position = {-0.9f, 0.0f, 1.0f};
  light_->light.range = 5.0f;
  light_->light.attenuation1 = 1.0f;
  light_->rangeSquared = 25.0f;
  light_->SetRegistered(true);
  Render::RebuildActiveLights();

  // The quad over the whole target at depth 0.5 (identity view-projection
  // and world), facing up at the light.
  Render::eLightList lights;
  ASSERT_EQ(Render::SelectLights(Box3(Vec3(-1, -1, 0.5f), Vec3(1, 1, 0.5f)), Vec3(0, 0, 0.5f), 1.5f, lights), 1);
  const tRef<RenderTests::eUntexturedMaterial> material(new RenderTests::eUntexturedMaterial(), kAdoptRef);
  std::unique_ptr<Render::ePrimitive> primitive(new Render::ePrimitive());
  primitive->layer = 1;
  primitive->SetMaterial(material.Get());
  primitive->shaderKey = material->GetShaderKey(0);
  primitive->flags = Render::ePrimitive::Lit;
  primitive->lights = &lights;
  primitive->lightTag = Render::LightListChecksum(lights);
  primitive->vertexFormat = FVF_XYZ | FVF_NORMAL;
  material->PreparePrimitive(*primitive);
  ASSERT_EQ(primitive->passes, 1);
  ASSERT_NE(primitive->vertexShader, nullptr);

  Render::eDevice& device = *Render::GetDevice();
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device.SetVertexShaderConstantF(9, identity[0], 4);
  const float quad[4][6] = {
      {-1, 1, 0.5f, 0, 0, 1}, {1, 1, 0.5f, 0, 0, 1}, {-1, -1, 0.5f, 0, 0, 1}, {1, -1, 0.5f, 0, 0, 1}};
  device.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device.BeginScene();
  material->Begin(primitive->shaderKey);
  device.SetFVF(primitive->vertexFormat);
  device.SetVertexShader(primitive->vertexShader);
  material->BeginPass(0, *primitive);
  device.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  material->EndPass(0, *primitive);
  material->End(primitive->shaderKey);
  device.EndScene();

  const uint32_t mid = kSize / 2;
  const uint32_t near = Pixel(0, mid), middle = Pixel(mid, mid), far = Pixel(kSize - 1, mid);
  // Lit per vertex: the left corners get about 0.23 (x 2), the right ones
  // about 0.08 (x 2).
  EXPECT_GT(Green(near), 0x60) << std::hex << near;
  EXPECT_GT(Green(near), Green(middle)) << std::hex << near << " " << middle;
  EXPECT_GT(Green(middle), Green(far)) << std::hex << middle << " " << far;
  EXPECT_LT(Green(far), 0x38) << std::hex << far;
  // Lit grey: the point light is white-ish, so red and blue follow.
  EXPECT_EQ((near >> 16) & 0xFF, near & 0xFF);
}

}  // namespace

}  // namespace MaterialGlTests
