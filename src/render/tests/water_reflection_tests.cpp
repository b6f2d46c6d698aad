// The water reflection on the recording device: its target by the option,
// which primitives are mirrored and how their culling turns, and how the
// reflection layer orders its draws, biases depth and writes it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/camera.h"
#include "render/context.h"
#include "render/image/target.h"
#include "render/layer_registry.h"
#include "render/screen_formats.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"

namespace {

using RenderTests::Variable;
namespace Reflection = Render::WaterReflection;

// What the device had when each mirrored draw reached its mesh.
struct eReflectedDraw {
  // The layer the copy came from, not the reflection layer that draws it.
  int32_t layer;
  float depthBias;
  uint32_t depthWrite;
};

// One list shared by the mesh, which appends to it, and the tests, which read it. It lives as long
// as the program, so SetUp has to empty it.
std::vector<eReflectedDraw>& ReflectedDraws() {
  static std::vector<eReflectedDraw> draws;
  return draws;
}

class eReflectedMesh : public eMesh {
 public:
  explicit eReflectedMesh(D3D9::eCoreDevice& device) : device_(device) {}
  // Binds nothing and only notes the state at this moment. The layer puts its state back after
  // drawing, so the bias and depth writing could not be read later.
  void Bind(Render::eContext&, const Render::ePrimitive& primitive) override {
    ReflectedDraws().push_back(
        {primitive.layer, Reflection::GetCamera().GetDepthBias(), device_.RenderStateValue(D3D9::RS_ZWRITEENABLE)});
  }

 private:
  D3D9::eCoreDevice& device_;
};

class eWaterReflectionTest : public RenderTests::eRenderTest {
 protected:
  // The depth format and the real reflection option (2) must be in place before CreateTarget,
  // which makes no target for the fake option. The base fixture comes first because it provides
  // the device.
  void SetUp() override {
    eRenderTest::SetUp();
    Variable("r_stateOptimize").SetInt(0);  // states reach the device as they are set
    ReflectedDraws().clear();
    context_.Init(true);
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;  // the mode's depth format
    Render::VideoSettings().waterReflection = 2;
    Reflection::CreateTarget();
  }
  // The target and the context go while the base fixture still has its device.
  void TearDown() override {
    Reflection::ReleaseTarget();
    context_.Destroy();
    Render::VideoSettings() = saved_;
    Render::ScreenFormats() = savedFormats_;
    eRenderTest::TearDown();
  }
  Render::eLayer& ReflectionLayer() { return *context_.FindLayer(Render::LAYER_WATER_REFLECTION); }
  // A primitive of the layer, handed to the context and to the reflection
  // as a producer does.
  void Produce(int32_t layer, uint16_t flags = 0) {
    // The reflection makes its copy first, while the primitive still belongs to this function.
    // Submitting to the context gives the primitive away, so it must come last and the pointer
    // must not be used after it.
    Render::ePrimitive* primitive = RenderTests::MakePrimitive(layer, material_.Get());
    primitive->flags = flags;
    Reflection::Submit(context_, *primitive);
    primitive->Submit(context_);
  }
  // The pointers belong to the reflection layer and are good only until its operations are
  // cleared. The cast relies on the layer holding nothing but primitives.
  std::vector<const Render::ePrimitive*> Mirrored() {
    std::vector<const Render::ePrimitive*> copies;
    for (const auto& operation : ReflectionLayer().GetOperations())
      copies.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
    return copies;
  }

  // Copied when the fixture is constructed, before SetUp changes the shared values.
  const Render::eVideoSettings saved_ = Render::VideoSettings();
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  Render::eContext context_;
  tRef<RenderTests::eTestMaterial> material_ = RenderTests::MakeMaterial();
};

TEST_F(eWaterReflectionTest, TheTargetExistsOnlyForRealReflections) {
  Render::eTarget* target = Reflection::GetTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetSurface()->GetSize(), tPoint2<int>(512, 512));
  EXPECT_NE(target->GetDepth(), nullptr);
  Reflection::CreateTarget();
  EXPECT_EQ(Reflection::GetTarget(), target) << "made once";
  // Released first, because CreateTarget keeps an existing target and the check for null would
  // fail whatever the option.
  Reflection::ReleaseTarget();
  Render::VideoSettings().waterReflection = 1;
  Reflection::CreateTarget();
  EXPECT_EQ(Reflection::GetTarget(), nullptr);
}

TEST_F(eWaterReflectionTest, FakeReflectionsMirrorNothing) {
  Render::VideoSettings().waterReflection = 1;
  EXPECT_FALSE(Reflection::Activate(0.0f));
  Produce(Render::LAYER_ENTITY_OPAQUE);
  EXPECT_TRUE(Mirrored().empty());
  EXPECT_FALSE(ReflectionLayer().HasItems());
}

TEST_F(eWaterReflectionTest, OnlyTheSceneLayersAroundTheWaterAreMirrored) {
  ASSERT_TRUE(Reflection::Activate(10.0f));
  // The plane's last component is the negated water height, so a height of 10 gives -10.
  EXPECT_FLOAT_EQ(Reflection::GetWaterPlane()[3], -10.0f);
  for (int32_t layer = Render::LAYER_SHADOWCASTER; layer <= Render::LAYER_DIALOG; ++layer) Produce(layer);
  std::vector<int32_t> layers;
  for (const Render::ePrimitive* copy : Mirrored()) layers.push_back(copy->layer);
  // Layers 10 and 11 are left out, and so is everything above 16. The copies keep the order in
  // which they were produced.
  EXPECT_EQ(layers, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16}));
  EXPECT_TRUE(ReflectionLayer().HasItems());
  // No water in sight: the next frame mirrors nothing.
  context_.ClearLayers();
  Reflection::Deactivate();
  Produce(Render::LAYER_HALO);
  EXPECT_TRUE(Mirrored().empty());
}

TEST_F(eWaterReflectionTest, AMirroredCopyIsCulledTheOtherWayRound) {
  ASSERT_TRUE(Reflection::Activate(0.0f));
  using Render::ePrimitive;
  const struct {
    uint16_t flags;
    uint16_t mirrored;
  } cases[] = {
      {ePrimitive::CullCCW, ePrimitive::CullCW},
      {ePrimitive::CullCW, ePrimitive::CullCCW},
      {0, 0},
      {ePrimitive::CullCCW | ePrimitive::CullCW, ePrimitive::CullCW},  // CCW wins
      {ePrimitive::CullCW | ePrimitive::Lit, ePrimitive::CullCCW | ePrimitive::Lit},
  };
  // All go into the same layer in table order, so copy i can be compared with row i.
  for (const auto& c : cases) Produce(Render::LAYER_GROUND, c.flags);
  const std::vector<const ePrimitive*> copies = Mirrored();
  ASSERT_EQ(copies.size(), std::size(cases));
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i]->flags, cases[i].mirrored) << i;
    EXPECT_EQ(copies[i]->material.Get(), material_.Get()) << "the same material";
  }
}

TEST_F(eWaterReflectionTest, TheLayerDrawsTheOpaqueLayersFirstThenTheRestBiasedAndTheAlphaOnesWithoutDepth) {
  eCamera& perspective = eCamera::Perspective();
  perspective.SetPosition(Vec3(100.0f, 100.0f, 0.0f));
  perspective.Update();
  ASSERT_TRUE(Reflection::Activate(5.0f));
  const Mat44 sceneView = perspective.GetView();
  const tRef<eReflectedMesh> mesh(new eReflectedMesh(Recording()), kAdoptRef);
  // Deliberately out of order, so that the sorted result below must come from the layer and not
  // from the order of submission.
  for (int32_t layer : {14, 2, 7, 0, 12, 16, 4}) {
    Render::ePrimitive* primitive = RenderTests::MakePrimitive(layer, material_.Get());
    primitive->mesh = mesh;
    Reflection::Submit(context_, *primitive);
    // This primitive never reaches a context that would own it, so the test deletes it. The layer
    // draws its own copies.
    delete primitive;
  }
  Log().Clear();
  ReflectionLayer().Draw();

  std::vector<int32_t> order;
  for (const eReflectedDraw& draw : ReflectedDraws()) {
    order.push_back(draw.layer);
    // The opaque layers end at 4 and draw unbiased. Depth writing has other limits, 1 to 11: layer
    // 7 is biased and still writes depth, layer 0 does neither, and 12, 14 and 16 are biased
    // without writing.
    const bool biased = draw.layer > 4;
    EXPECT_EQ(draw.depthBias, biased ? 1.0f : 0.0f) << draw.layer;
    EXPECT_EQ(draw.depthWrite, draw.layer >= 1 && draw.layer <= 11 ? 1u : 0u) << draw.layer;
  }
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 4, 7, 12, 14, 16}));
  // Drawn into the target, clipped by the water plane, and everything put back.
  const auto targets = Log().Find("SetRenderTarget");
  ASSERT_GE(targets.size(), 2u);
  EXPECT_EQ(targets.front().args[1], reinterpret_cast<uintptr_t>(Reflection::GetTarget()->GetSurface()->GetSurface()));
  EXPECT_EQ(Log().Count("SetClipPlane"), 1u);
  EXPECT_EQ(State(D3D9::RS_CLIPPLANEENABLE), 0u);
  // The last target bound must be the back buffer again, or whatever is drawn next would land in
  // the reflection.
  EXPECT_EQ(Recording().BoundRenderTarget(), Render::GetScreenBackBuffer()->GetSurface());
  // Compared byte for byte with the copy taken before drawing, so even a small rounding difference
  // in the restored view would show.
  EXPECT_EQ(std::memcmp(perspective.GetView().m, sceneView.m, sizeof sceneView.m), 0)
      << "the scene camera is itself again";
}

}  // namespace
