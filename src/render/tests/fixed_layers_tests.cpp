#include <gtest/gtest.h>

#include "render/context.h"
#include "render/fixed_layers.h"
#include "render/layer_materials.h"
#include "render/layer_registry.h"
#include "render_fixture.h"

namespace {

using namespace RenderTests;
using Render::ePrimitive;

const ePrimitive& PrimitiveAt(const Render::eLayer& layer, size_t i) {
  return static_cast<const ePrimitive&>(*layer.GetOperations()[i]);
}

class eFixedLayersTest : public eRenderTest {
 protected:
  void TearDown() override {
    context_.Destroy();
    eRenderTest::TearDown();
  }

  Render::eLayer& Layer(int32_t id) { return *context_.FindLayer(id); }
  // The draws the recording mesh saw, by primitive count (tag).
  static std::vector<std::string> Binds() {
    std::vector<std::string> binds;
    for (const std::string& event : Events()) {
      if (event.rfind("Bind ", 0) == 0) binds.push_back(event);
    }
    return binds;
  }

  Render::eContext context_;
};

// Three sources become three silhouettes (drawn only behind something, with
// the silhouette material) followed by three copies in full colour with
// their own material.
TEST_F(eFixedLayersTest, TheSilhouetteLayerDrawsEachPrimitiveAsASilhouetteThenAsABrightCopy) {
  Variable("r_stateOptimize").SetInt(0);
  context_.Init(false);
  const tRef<eTestMaterial> tested = MakeMaterial(0x101);  // alpha-tested
  const tRef<eTestMaterial> opaque = MakeMaterial(0x001);  // blend mode none
  for (int32_t tag = 1; tag <= 3; ++tag) {
    ePrimitive* primitive =
        MakePrimitive(Render::LAYER_SILHOUETTE, tag == 2 ? opaque.Get() : tested.Get(), 0x0100, tag);
    primitive->colour = 0x80102030;
    primitive->Submit(context_);
  }
  Render::eLayer& layer = Layer(Render::LAYER_SILHOUETTE);
  layer.SetTransforms();
  ASSERT_EQ(layer.GetOperations().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    ePrimitive& primitive = const_cast<ePrimitive&>(PrimitiveAt(layer, i));
    layer.PrepareOperation(primitive);
    EXPECT_EQ(State(D3D9::RS_ZFUNC), i < 3 ? D3D9::CMP_GREATER : D3D9::CMP_LESSEQUAL) << i;
    EXPECT_EQ(State(D3D9::RS_ZWRITEENABLE), i < 3 ? 0u : 1u) << i;
    if (i < 3) {
      EXPECT_EQ(primitive.shaderKey, 0x0D00) << i;
      EXPECT_EQ(primitive.material.Get(), &Render::GetSilhouetteMaterial()) << i;
      // An alpha-tested source lends its texture for the test; an opaque one
      // is a flat colour.
      EXPECT_EQ(Render::GetSilhouetteMaterial().GetBorrowedTexture(), i == 1 ? nullptr : &tested->texture) << i;
    } else {
      EXPECT_EQ(primitive.shaderKey, 0x0100) << i;
      EXPECT_EQ(primitive.colour, 0x80FFFFFFu) << i;
      EXPECT_EQ(primitive.material.Get(), i == 4 ? opaque.Get() : tested.Get()) << i;
    }
    primitive.Execute(context_);
  }
  layer.Finish();
  EXPECT_EQ(Binds(), (std::vector<std::string>{"Bind 1", "Bind 2", "Bind 3", "Bind 1", "Bind 2", "Bind 3"}));
  layer.Clear();
  EXPECT_EQ(Render::GetSilhouetteMaterial().GetBorrowedTexture(), nullptr);
}

// The highlight material stands in for the primitive's own, whose texture it
// borrows; the replaced material lives until the layer is cleared even when
// the primitive held its last reference.
TEST_F(eFixedLayersTest, TheHighlightLayerKeepsTheMaterialItReplacesAliveUntilCleared) {
  context_.Init(false);
  bool destroyed = false;
  {
    const tRef<eTestMaterial> own = MakeMaterial(0x101, &destroyed);
    MakePrimitive(Render::LAYER_HIGHLIGHT, own.Get(), 0x0100, 1)->Submit(context_);
  }
  Render::eLayer& layer = Layer(Render::LAYER_HIGHLIGHT);
  layer.Draw();
  const ePrimitive& primitive = PrimitiveAt(layer, 0);
  EXPECT_EQ(primitive.material.Get(), &Render::GetHighlightMaterial());
  EXPECT_EQ(primitive.shaderKey, Render::GetHighlightMaterial().GetShaderKey(0));
  EXPECT_EQ(primitive.shaderKey >> 8, Render::eMaterial::KindHighlight);
  EXPECT_FALSE(destroyed);
  layer.Clear();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Render::GetHighlightMaterial().GetBorrowedTexture(), nullptr);
}

// With the z-pass layer the opaque layer is sorted and drawn depth-only
// first (the z-pass material, no layer), then drawn by its own layer with
// depth writes off; its primitives keep their materials and layer.
TEST_F(eFixedLayersTest, TheZPassLayerDrawsTheOpaqueDepthFirstAndLeavesItsPrimitivesAsFound) {
  const CoreTests::eSavedVariable zPass(Variable("r_useZPassLayer"));
  const CoreTests::eSavedVariable sortEntity(Variable("r_sortEntity"));
  Variable("r_useZPassLayer").SetBool(true);
  Variable("r_sortEntity").SetBool(true);
  Variable("r_stateOptimize").SetInt(0);
  context_.Init(false);
  const tRef<eTestMaterial> first = MakeMaterial();
  const tRef<eTestMaterial> second = MakeMaterial();
  MakePrimitive(Render::LAYER_ENTITY_OPAQUE, second.Get(), 0x0200, 2)->Submit(context_);
  MakePrimitive(Render::LAYER_ENTITY_OPAQUE, first.Get(), 0x0100, 1)->Submit(context_);
  ASSERT_TRUE(Layer(Render::LAYER_ZPASS).HasItems());

  Layer(Render::LAYER_ZPASS).Draw();
  // Depth only: no material of the opaque layer was begun.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Bind 1", "Bind 2"}));
  EXPECT_EQ(State(D3D9::RS_COLORWRITEENABLE), 0u);
  EXPECT_EQ(State(D3D9::RS_ZFUNC), D3D9::CMP_LESS);
  const Render::eLayer& opaque = Layer(Render::LAYER_ENTITY_OPAQUE);
  EXPECT_EQ(PrimitiveAt(opaque, 0).material.Get(), first.Get());
  EXPECT_EQ(PrimitiveAt(opaque, 1).material.Get(), second.Get());
  EXPECT_EQ(PrimitiveAt(opaque, 0).layer, Render::LAYER_ENTITY_OPAQUE);
  EXPECT_EQ(PrimitiveAt(opaque, 1).layer, Render::LAYER_ENTITY_OPAQUE);

  Events().clear();
  Layer(Render::LAYER_ENTITY_OPAQUE).Draw();
  EXPECT_EQ(State(D3D9::RS_ZWRITEENABLE), 0u);
  EXPECT_EQ(Events().front(), "Begin 0x0100");
  EXPECT_EQ(Binds(), (std::vector<std::string>{"Bind 1", "Bind 2"}));

  // Drawn even without opaque primitives.
  context_.ClearLayers();
  EXPECT_TRUE(Layer(Render::LAYER_ZPASS).HasItems());
}

}  // namespace
