// The fog of war through the real shaders of the sample game folder on the
// OpenGL back end (SDL's offscreen driver): scene geometry that no unit
// sees is darkened by r_fogAmount, the background is not, and what a fog
// draw marks keeps its colour. Skipped where no OpenGL context exists.
#include <gtest/gtest.h>

#include <string>

#include "io/repository.h"
#include "platform/d3d9/gl_back_end.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/fog_material.h"
#include "render/fog_overlay.h"
#include "render/layer_registry.h"
#include "render/material/vertex_color_material.h"
#include "render/post_process.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/screen_surfaces.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace {

constexpr uint32_t kFogSize = 64;

// Scene geometry: a white square at depth 0.5 in the middle of the frame.
class eFogTestGeometry final : public Render::eOperation {
 public:
  eFogTestGeometry() { layer = Render::LAYER_ENTITY_OPAQUE; }
  void Execute(Render::eContext&) override {
    const D3D9::eRect square{16, 16, 48, 48};
    Render::GetDevice()->Clear(1, &square, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFFFFFFFF, 0.5f, 0);
  }
};

// What a unit sees: the left half of the frame, in front of the geometry,
// drawn in clip space through the fixed vertex stage.
class eLeftHalfMesh final : public eMesh {
 public:
  void Bind(Render::eContext&, const Render::ePrimitive&) override {
    Render::eDevice& device = *Render::GetDevice();
    device.SetVertexShader(nullptr);
    device.SetTransform(D3D9::TS_WORLD, Mat44::Identity);
    device.SetTransform(D3D9::TS_VIEW, Mat44::Identity);
    device.SetTransform(D3D9::TS_PROJECTION, Mat44::Identity);
    device.SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
    device.SetFVF(D3D9::FVF_XYZ);
    const float quad[4][3] = {{-1, 1, 0.25f}, {0, 1, 0.25f}, {-1, -1, 0.25f}, {0, -1, 0.25f}};
    device.DrawPrimitiveUP(D3D9::PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  }
};

int Green(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }

class eFogGlTest : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kFogSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::Fog::CreateOverlay();
    Render::Fog::eFogMaterial::DeviceNotify(true);
    ASSERT_NE(Render::Fog::GetFogMap(), nullptr);
    ASSERT_NE(Render::Fog::eFogMaterial::GetFogPixelShader(0), nullptr);
    ASSERT_NE(Render::Fog::eFogMaterial::GetFogPixelShader(1), nullptr);
    Render::Services::Scene().getSceneMode.Bind([this] { return mode_; });
    Render::Services::Scene().isFogOfWarOn.Bind([] { return true; });
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::Services::Scene().getSceneMode.Unbind();
    Render::Services::Scene().isFogOfWarOn.Unbind();
    Render::Fog::eFogMaterial::DeviceNotify(false);
    Render::eMaterial::DeviceNotify(false);  // the shaders belong to this device
    Render::Fog::ReleaseOverlay();
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
  }

  // One frame on a grey background: the geometry, and the left half marked
  // as seen when `marked`.
  void DrawFrame(bool marked) {
    Render::eContext context;
    context.Init(true);
    context.clearColour = 0xFF808080;
    context.BeginScene(true);
    context.Clear();
    (new eFogTestGeometry())->Submit(context);
    if (marked) {
      const tRef<Render::eMaterial> material(new Render::eMaterialVertexColor(), kAdoptRef);
      const tRef<eLeftHalfMesh> mesh(new eLeftHalfMesh(), kAdoptRef);
      auto* sight = new Render::ePrimitive();
      sight->layer = Render::LAYER_FOGOFWAR;
      sight->SetMaterial(material.Get());
      sight->mesh = mesh;
      sight->vertexFormat = D3D9::FVF_XYZ;
      sight->Submit(context);
    }
    context.Draw(true);
    context.Destroy();
  }
  int GreenAt(uint32_t x, uint32_t y) { return Green(D3D9Tests::BackBufferPixel(*device_, x, y)); }

  int32_t mode_ = 1;
  const CoreTests::eSavedVariable amount_{RenderTests::Variable("r_fogAmount")};
};

TEST_F(eFogGlTest, UnseenGeometryDarkensByTheFogAmountAndTheBackgroundAndWhatIsSeenDoNot) {
  struct eCase {
    const char* name;
    int32_t mode;
    float amount;
    bool marked;
    int seen, unseen;  // green of the geometry's left and right halves
  };
  const eCase cases[] = {
      {"outside game mode nothing changes", 0, 0.4f, false, 0xFF, 0xFF},
      {"no sight: all geometry darkens", 1, 0.4f, false, 0x99, 0x99},
      {"the seen half keeps its colour", 1, 0.4f, true, 0xFF, 0x99},
      {"amount 1 blackens", 1, 1.0f, true, 0xFF, 0x00},
      {"amount 0 leaves the frame", 1, 0.0f, true, 0xFF, 0xFF},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    mode_ = c.mode;
    RenderTests::Variable("r_fogAmount").SetFloat(c.amount);
    DrawFrame(c.marked);
    EXPECT_NEAR(GreenAt(20, 32), c.seen, 2);
    EXPECT_NEAR(GreenAt(44, 32), c.unseen, 2);
    EXPECT_NEAR(GreenAt(4, 4), 0x80, 1) << "the background is never fogged";
    EXPECT_NEAR(GreenAt(60, 60), 0x80, 1);
  }
}

}  // namespace
