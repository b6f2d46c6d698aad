#include <gtest/gtest.h>

#include "render/camera.h"
#include "render/context.h"
#include "render/fixed_layers.h"
#include "render/haze.h"
#include "render/layer_materials.h"
#include "render/layer_registry.h"
#include "render/material/material_texture.h"
#include "render/surface.h"
#include "render_fixture.h"

namespace FixedLayersTests {

namespace {

using namespace RenderTests;
using Render::ePrimitive;

const ePrimitive& PrimitiveAt(const Render::eLayer& layer, size_t i) {
  return static_cast<const ePrimitive&>(*layer.GetOperations()[i]);
}

class eFixedLayersTest : public eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    savedCamera_.Assign(eCamera::Perspective());
  }
  void TearDown() override {
    context_.Destroy();
    eCamera::Perspective().Assign(savedCamera_);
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

  uint32_t StageState(uint32_t stage, uint32_t type) {
    uint32_t value = 0;
    EXPECT_EQ(Recording().GetTextureStageState(stage, type, value), D3D9::OK);
    return value;
  }

  Render::eContext context_;
  eCamera savedCamera_;
  const CoreTests::eSavedVariable zPass_{Variable("r_useZPassLayer")};
  const CoreTests::eSavedVariable useDepthBias_{Variable("r_useDepthBias")};
};

// The stage of every plain layer (and of the highlight layer, whose stage is
// as plain), read from the device with the cache off: its depth bias (the
// camera's, or the device's own state with r_useDepthBias), depth test and
// writes, colour writes, stencil, haze, and the order it leaves four
// primitives in. Once without and once with the
// z-pass layer, which takes over the opaque layers' depth writes and sort.
TEST_F(eFixedLayersTest, EachPlainLayerSetsTheStatesAndTheOrderOfItsStage) {
  enum eOrder { Submitted, ByMaterial, ByMaterialNearFirst, DepthKeyFarFirst, DistanceFarFirst };
  constexpr float kKeep = -1.0f;
  struct eRow {
    int32_t id;
    float bias;  // kKeep: the previous layer's stays
    bool depthTest;
    bool depthWrite;
    bool colourWrite;
    bool stencilOff;  // false: left as it was
    eOrder order;
    bool hazed;
  };
  // Depth writes and order of layers 1 and 2 as without the z-pass.
  const eRow rows[] = {
      {0, 0.0f, false, false, true, true, Submitted, false},
      {1, 0.0f, true, true, true, true, ByMaterialNearFirst, true},
      {2, 0.2f, true, true, true, true, ByMaterialNearFirst, true},
      {3, 0.0f, true, true, true, true, Submitted, true},
      {4, 0.0f, true, true, true, true, ByMaterial, true},
      {5, 1.0f, true, false, true, true, ByMaterial, true},
      {6, 1.0f, true, false, true, true, ByMaterial, true},
      {7, 1.0f, true, false, true, true, Submitted, true},
      {8, 1.0f, true, false, true, true, ByMaterial, true},
      {10, 1.0f, true, true, false, false, ByMaterial, true},
      {11, 0.0f, true, false, true, true, Submitted, true},
      {12, 1.0f, true, false, true, true, DepthKeyFarFirst, true},
      {13, 0.0f, true, false, true, true, Submitted, true},
      {14, 0.0f, true, true, true, true, DistanceFarFirst, true},
      {15, kKeep, false, false, true, true, Submitted, false},  // highlight
      {16, kKeep, false, false, true, true, ByMaterial, true},
      {18, kKeep, false, false, true, true, Submitted, true},
  };
  // Four primitives, {shader key, depth key, depth in front of the camera}:
  // each order puts them differently.
  struct eSource {
    uint16_t shaderKey;
    uint16_t depthKey;
    float depth;
  };
  const eSource sources[] = {
      {0x0200, 200, 100.0f}, {0x0100, 100, 900.0f}, {0x0100, 300, 500.0f}, {0x0300, 400, 300.0f}};
  const std::vector<int32_t> expectedTags[] = {{1, 2, 3, 4}, {}, {2, 3, 1, 4}, {4, 3, 1, 2}, {2, 3, 4, 1}};
  // The material sort is not stable: only its keys are certain.
  const std::vector<uint16_t> materialKeys = {0x0100, 0x0100, 0x0200, 0x0300};

  // Looking straight down from 1000 above the origin.
  eCamera& camera = eCamera::Perspective();
  camera.SetLocked(true);
  camera.SetFieldOfView(0.5f);
  camera.SetLocked(false);
  camera.SetLookAt(Vec3(0, 0, 1000), Vec3(0, 0, 0), 0.0f, false);
  Variable("r_stateOptimize").SetInt(0);
  const tRef<eTestMaterial> material = MakeMaterial();
  Render::eDevice& device = *Render::GetDevice();

  for (const bool withZPass : {false, true}) {
    Variable("r_useZPassLayer").SetBool(withZPass);
    Variable("r_useDepthBias").SetInt(0);
    context_.Init(false);
    for (const eRow& row : rows) {
      SCOPED_TRACE(testing::Message() << "layer " << row.id << (withZPass ? " with the z-pass" : ""));
      const bool opaque = row.id == 1 || row.id == 2;
      for (int32_t tag = 1; tag <= 4; ++tag) {
        const eSource& source = sources[tag - 1];
        ePrimitive* primitive = MakePrimitive(row.id, material.Get(), source.shaderKey, tag);
        primitive->depthKey = source.depthKey;
        primitive->world.T = Vec3(0, 0, 1000.0f - source.depth);
        primitive->Submit(context_);
      }
      Render::eLayer& layer = Layer(row.id);
      ASSERT_EQ(layer.GetId(), row.id);
      // What the previous stage left.
      device.SetRenderState(D3D9::RS_ZENABLE, 7);
      device.SetRenderState(D3D9::RS_ZWRITEENABLE, 7);
      device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_ALWAYS);
      device.SetRenderState(D3D9::RS_COLORWRITEENABLE, 5);
      device.SetRenderState(D3D9::RS_STENCILENABLE, 1);
      device.SetRenderState(D3D9::RS_DEPTHBIAS, 0xBADu);
      // The depth bias on the camera, and with r_useDepthBias on the device
      // (which truncates it to a level and sends (2 - level) / 65535).
      for (const bool onDevice : {false, true}) {
        Variable("r_useDepthBias").SetInt(0);
        camera.SetDepthBias(0.5f);
        Variable("r_useDepthBias").SetInt(onDevice ? 1 : 0);
        layer.SetTransforms();
        if (onDevice) {
          EXPECT_EQ(uint64_t{State(D3D9::RS_DEPTHBIAS)},
                    row.bias == kKeep ? uint64_t{0xBAD}
                                      : D3D9::FloatBits(static_cast<float>(2 - static_cast<int>(row.bias)) / 65535.0f));
          EXPECT_EQ(camera.GetDepthBias(), row.bias == kKeep ? 0.5f : 0.0f);
        } else {
          EXPECT_EQ(camera.GetDepthBias(), row.bias == kKeep ? 0.5f : row.bias);
          EXPECT_EQ(State(D3D9::RS_DEPTHBIAS), 0xBADu);
        }
      }
      EXPECT_EQ(State(D3D9::RS_ZENABLE), row.depthTest ? 1u : 0u);
      if (row.depthTest) {
        EXPECT_EQ(State(D3D9::RS_ZFUNC), D3D9::CMP_LESSEQUAL);
      }
      EXPECT_EQ(State(D3D9::RS_ZWRITEENABLE), row.depthWrite && !(opaque && withZPass) ? 1u : 0u);
      EXPECT_EQ(State(D3D9::RS_COLORWRITEENABLE), row.colourWrite ? 0xFu : 0u);
      EXPECT_EQ(State(D3D9::RS_STENCILENABLE), row.stencilOff ? 0u : 1u);

      const eOrder order = opaque && withZPass ? Submitted : row.order;
      std::vector<int32_t> tags;
      std::vector<uint16_t> keys;
      for (size_t i = 0; i < layer.GetOperations().size(); ++i) {
        tags.push_back(PrimitiveAt(layer, i).primitiveCount);
        keys.push_back(PrimitiveAt(layer, i).shaderKey);
      }
      if (order == ByMaterial) {
        EXPECT_EQ(keys, materialKeys);
      } else {
        EXPECT_EQ(tags, expectedTags[order]);
      }

      Render::GetHaze().enabled = true;
      layer.PrepareOperation(*layer.GetOperations()[0]);
      Render::GetHaze().enabled = false;
      EXPECT_EQ(State(D3D9::RS_FOGENABLE), row.hazed ? 1u : 0u);
      layer.Finish();
      layer.Clear();
    }
  }
}

// Both materials draw the texture factor's colour. With a borrowed texture
// they keep its alpha, tested above 127 on a filtered, wrapping stage 0, and
// bind it in pass 0 and unbind it at the end; the highlight material filters
// stage 0 in any case, does its pass work in pass 0 only and also uploads
// the texture's matrix.
TEST_F(eFixedLayersTest, TheSilhouetteAndHighlightMaterialsSetUpAFlatColourStage) {
  Variable("r_stateOptimize").SetInt(0);
  tRef<D3D9::eTexture9> texture;
  Render::GetDevice()->CreateTexture(8, 8, 1, 0, D3D9::FMT_A8R8G8B8, D3D9::POOL_MANAGED, texture, false);
  Render::eMaterialTexture holder;
  holder.SetSurface(Render::eSurface::CreateFromTexture(tRef<D3D9::eBaseTexture9>(texture.Get()), {8, 8}, true));
  const tRef<eTestMaterial> own = MakeMaterial();
  std::unique_ptr<ePrimitive> primitive(MakePrimitive(Render::LAYER_SILHOUETTE, own.Get()));
  // Vertex shader registers: 13 the world matrix, 6 the eye, 7 the texture matrix.
  const auto uploads = [&](uint64_t reg) { return Log().Count("SetVertexShaderConstantF", {reg}); };

  for (const bool highlight : {false, true}) {
    for (const bool textured : {false, true}) {
      SCOPED_TRACE(testing::Message() << (highlight ? "highlight" : "silhouette") << (textured ? ", textured" : ""));
      Render::eSilhouetteMaterial& material =
          highlight ? static_cast<Render::eSilhouetteMaterial&>(Render::GetHighlightMaterial())
                    : Render::GetSilhouetteMaterial();
      material.SetBorrowedTexture(textured ? &holder : nullptr);
      EXPECT_EQ(material.GetShaderKey(0), ((highlight ? 14 : 13) << 8) | (textured ? 1 : 0));
      Log().Clear();
      material.Begin(material.GetShaderKey(0));
      EXPECT_EQ(State(D3D9::RS_ALPHABLENDENABLE), 0u);
      EXPECT_EQ(State(D3D9::RS_ALPHATESTENABLE), textured ? 1u : 0u);
      if (textured) {
        EXPECT_EQ(State(D3D9::RS_ALPHAFUNC), D3D9::CMP_GREATER);
        EXPECT_EQ(State(D3D9::RS_ALPHAREF), 127u);
      }
      EXPECT_EQ(Log().Count("SetSamplerState", {0, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_WRAP}), textured ? 1u : 0u);
      EXPECT_EQ(Log().Count("SetSamplerState", {0, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_WRAP}), textured ? 1u : 0u);
      EXPECT_EQ(Log().Count("SetSamplerState", {0, D3D9::SAMP_MAGFILTER, D3D9::TEXF_LINEAR}) > 0,
                textured || highlight);
      EXPECT_EQ(StageState(0, D3D9::TSS_COLOROP), D3D9::TOP_SELECTARG1);
      EXPECT_EQ(StageState(0, D3D9::TSS_COLORARG1), D3D9::TA_TFACTOR);
      EXPECT_EQ(StageState(0, D3D9::TSS_ALPHAOP), D3D9::TOP_SELECTARG1);
      EXPECT_EQ(StageState(0, D3D9::TSS_ALPHAARG1), textured ? D3D9::TA_TEXTURE : D3D9::TA_TFACTOR);
      EXPECT_EQ(StageState(1, D3D9::TSS_COLOROP), D3D9::TOP_DISABLE);
      EXPECT_EQ(StageState(1, D3D9::TSS_ALPHAOP), D3D9::TOP_DISABLE);
      EXPECT_EQ(StageState(0, D3D9::TSS_TEXCOORDINDEX), 0u);
      EXPECT_EQ(StageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS), D3D9::TTFF_DISABLE);

      Log().Clear();
      material.BeginPass(0, *primitive);
      EXPECT_EQ(uploads(13), 1u);
      EXPECT_EQ(uploads(6), 1u);
      EXPECT_EQ(uploads(7), highlight && textured ? 1u : 0u);
      EXPECT_EQ(Recording().BoundTexture(0), textured ? texture.Get() : nullptr);
      material.EndPass(0, *primitive);
      Log().Clear();
      material.BeginPass(1, *primitive);
      EXPECT_EQ(uploads(13), highlight ? 0u : 1u);
      EXPECT_EQ(Log().Count("SetTexture"), 0u);
      material.EndPass(1, *primitive);
      Log().Clear();
      material.End(material.GetShaderKey(0));
      EXPECT_EQ(Log().Count("SetTexture", {0, 0}), textured ? 1u : 0u);
      EXPECT_EQ(Recording().BoundTexture(0), nullptr);
      material.SetBorrowedTexture(nullptr);
    }
  }
}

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
  eCamera::Perspective().SetDepthBias(0.5f);
  Render::GetDevice()->SetRenderState(D3D9::RS_STENCILENABLE, 1);
  layer.SetTransforms();
  EXPECT_EQ(eCamera::Perspective().GetDepthBias(), 0.0f);
  EXPECT_EQ(State(D3D9::RS_ZENABLE), 1u);
  EXPECT_EQ(State(D3D9::RS_COLORWRITEENABLE), 0xFu);
  EXPECT_EQ(State(D3D9::RS_STENCILENABLE), 0u);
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

}  // namespace FixedLayersTests
