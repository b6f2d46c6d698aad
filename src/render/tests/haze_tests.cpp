// The distance haze on the recording device: the preset's start and end
// keep their order, the zoom and the clip-distance setting move them, the
// haze rectangle follows the current player's clip region, the device fog of
// a primitive, and the boxes the haze hides.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "math/box3.h"
#include "math/frustum.h"
#include "render/camera.h"
#include "render/haze.h"
#include "render/scene_services.h"
#include "render/video_settings.h"
#include "render_fixture.h"

namespace HazeTests {

namespace {

using namespace RenderTests;
using Render::Services::eClipperParams;

// The haze, the clip-distance setting and the scene entries as a test left
// them are put back.
class eHazeTest : public eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    saved_ = Render::GetHaze();
    savedClipDistance_ = Render::VideoSettings().clipDistance;
  }
  void TearDown() override {
    Render::GetHaze() = saved_;
    Render::VideoSettings().clipDistance = savedClipDistance_;
    Render::Services::eSceneServices& scene = Render::Services::Scene();
    scene.getCurrentPlayer.Unbind();
    scene.getCameraDistance.Unbind();
    scene.getClipperParams.Unbind();
    scene.isViewUnbounded.Unbind();
    eRenderTest::TearDown();
  }

  // Player 3 is current; its region keeps the camera from 400 to 1500 units
  // and looks at the world (0, 0)-(1000, 2000); other players have none.
  void BindScene(float cameraDistance) {
    Render::Services::eSceneServices& scene = Render::Services::Scene();
    scene.getCurrentPlayer.Bind([] { return uint8_t{3}; });
    scene.getCameraDistance.Bind([cameraDistance] { return cameraDistance; });
    scene.getClipperParams.Bind([](uint8_t player) {
      eClipperParams params;
      if (player == 3) {
        params.world = Box2({0, 0}, {1000, 2000});
        params.distance = {400.0f, 1500.0f};
      }
      return params;
    });
  }

  // The values of the last upload of vertex shader register 5.
  std::vector<float> HazeRectangle() {
    std::vector<float> values;
    for (const D3D9::eCall& call : Log().Find("SetVertexShaderConstantF")) {
      if (call.args[0] != 5) continue;
      values.clear();
      for (size_t i = 2; i < 6; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(call.args[i])));
    }
    return values;
  }

  Render::eHaze saved_;
  float savedClipDistance_ = 1.0f;
};

TEST_F(eHazeTest, ThePresetsStartAndEndKeepTheirOrder) {
  Render::eHaze& haze = Render::GetHaze();
  haze.baseStart = 2000.0f;
  haze.baseEnd = 1500.0f;
  haze.OnEndChanged();
  EXPECT_EQ(haze.baseStart, 1499.0f);
  EXPECT_EQ(haze.end, 1500.0f);
  EXPECT_EQ(haze.cameraEnd, 1500.0f);

  haze.baseStart = 5000.0f;
  haze.baseEnd = 4200.0f;
  haze.OnStartChanged();
  EXPECT_EQ(haze.start, 5000.0f);
  EXPECT_EQ(haze.baseEnd, 5001.0f);

  // In order, neither moves the other.
  haze.baseStart = 100.0f;
  haze.baseEnd = 300.0f;
  haze.OnStartChanged();
  haze.OnEndChanged();
  EXPECT_EQ(haze.baseStart, 100.0f);
  EXPECT_EQ(haze.baseEnd, 300.0f);
  EXPECT_EQ(haze.start, 100.0f);
  EXPECT_EQ(haze.end, 300.0f);
}

TEST_F(eHazeTest, TheZoomAndTheClipDistanceMoveTheHaze) {
  struct eCase {
    float cameraDistance;
    float clipDistance;
    float start, end;
  };
  const eCase cases[] = {
      {700.0f, 1.0f, 2300.0f, 4500.0f},  // 300 beyond the region's nearest camera
      {400.0f, 1.0f, 2000.0f, 4200.0f},  // at it
      {100.0f, 1.0f, 2000.0f, 4200.0f},  // closer: never nearer than the preset
      {400.0f, 0.5f, 1000.0f, 2100.0f},
  };
  Render::eHaze& haze = Render::GetHaze();
  haze.baseStart = 2000.0f;
  haze.baseEnd = 4200.0f;
  for (const eCase& c : cases) {
    BindScene(c.cameraDistance);
    Render::VideoSettings().clipDistance = c.clipDistance;
    haze.Update();
    EXPECT_EQ(haze.start, c.start) << c.cameraDistance << " x" << c.clipDistance;
    EXPECT_EQ(haze.end, c.end) << c.cameraDistance << " x" << c.clipDistance;
    EXPECT_EQ(haze.cameraEnd, c.end);
  }

  // Without a scene the preset stays where it is.
  Render::Services::Scene().getCameraDistance.Unbind();
  Render::Services::Scene().getClipperParams.Unbind();
  Render::VideoSettings().clipDistance = 1.0f;
  haze.Update();
  EXPECT_EQ(haze.start, 2000.0f);
  EXPECT_EQ(haze.end, 4200.0f);
}

TEST_F(eHazeTest, TheRectangleIsTheCurrentPlayersWorldWidenedByTheBoundary) {
  Variable("r_stateOptimize").SetInt(0);
  const std::vector<float> unbounded = {-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};
  Render::eHaze& haze = Render::GetHaze();
  BindScene(400.0f);

  haze.enabled = false;
  haze.UploadRectangle();
  EXPECT_EQ(HazeRectangle(), unbounded);

  haze.enabled = true;
  haze.UploadRectangle();
  EXPECT_EQ(HazeRectangle(), (std::vector<float>{-500.0f, -500.0f, 1500.0f, 2500.0f}));

  Render::Services::Scene().isViewUnbounded.Bind([] { return true; });
  haze.UploadRectangle();
  EXPECT_EQ(HazeRectangle(), unbounded);
}

TEST_F(eHazeTest, APrimitiveFogsToTheHazeColourAndAnAdditiveOneToBlack) {
  Variable("r_stateOptimize").SetInt(0);
  Render::eHaze& haze = Render::GetHaze();
  haze.enabled = true;
  haze.start = 1000.0f;
  haze.end = 3000.0f;
  haze.colour = 0xFF102030;
  const uint32_t additive = Render::eMaterial::BlendAdd << Render::eMaterial::BlendShift;
  const uint32_t modulate = Render::eMaterial::BlendMod2x << Render::eMaterial::BlendShift;
  const struct {
    uint32_t flags;
    uint32_t colour;
  } cases[] = {{0x101, 0xFF102030}, {additive, 0xFF000000}, {modulate, 0xFF000000}};
  for (const auto& c : cases) {
    const tRef<eTestMaterial> material = MakeMaterial(c.flags);
    std::unique_ptr<Render::ePrimitive> primitive(MakePrimitive(1, material.Get()));
    haze.Apply(*primitive);
    EXPECT_EQ(State(D3D9::RS_FOGENABLE), 1u);
    EXPECT_EQ(State(D3D9::RS_FOGCOLOR), c.colour) << std::hex << c.flags;
    EXPECT_EQ(State(D3D9::RS_FOGVERTEXMODE), static_cast<uint32_t>(D3D9::FOG_LINEAR));
    EXPECT_EQ(State(D3D9::RS_RANGEFOGENABLE), 1u);
  }

  // A haze that starts where it ends draws no fog at all.
  haze.start = haze.end;
  const tRef<eTestMaterial> material = MakeMaterial();
  std::unique_ptr<Render::ePrimitive> primitive(MakePrimitive(1, material.Get()));
  haze.Apply(*primitive);
  EXPECT_EQ(State(D3D9::RS_FOGENABLE), 0u);
}

TEST_F(eHazeTest, ABoxBeyondTheHazesEndIsHidden) {
  // The camera looks from far above the origin: everything below is inside
  // its frustum, the origin about 1000 units from its eye.
  eCamera camera;
  camera.SetFieldOfView(1.0f);
  camera.SetViewAngle(1.5f);
  camera.Update();
  const eFrustum& frustum = camera.GetFrustum();
  const Box3 near({-10, -10, 0}, {10, 10, 10});
  const Box3 behind({-10, -10, 5000}, {10, 10, 5010});  // above the eye
  Render::eHaze& haze = Render::GetHaze();

  haze.enabled = false;
  EXPECT_TRUE(Render::IsBoxVisibleHazed(frustum, near));
  EXPECT_FALSE(Render::IsBoxVisibleHazed(frustum, behind));

  haze.enabled = true;
  haze.end = 2000.0f;
  EXPECT_TRUE(Render::IsBoxVisibleHazed(frustum, near));
  EXPECT_TRUE(Render::IsBoxVisibleHazed(frustum, near.min, near.max));
  haze.end = 500.0f;  // the box lies wholly beyond it
  EXPECT_FALSE(Render::IsBoxVisibleHazed(frustum, near));
  EXPECT_FALSE(Render::IsBoxVisibleHazed(frustum, near.min, near.max));
  haze.enabled = false;
  EXPECT_TRUE(Render::IsBoxVisibleHazed(frustum, near));
}

}  // namespace

}  // namespace HazeTests
