#include <gtest/gtest.h>

#include "mesh_test_support.h"
#include "ply_fixtures.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/image/target_manager.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/shadow/shadow_layers.h"
#include "render/shadow/shadow_map.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"
#include "testsupport/io/game_folder.h"

namespace {

// A mesh drawn on the recording device with the sample game folder's
// shaders, which the simple material compiles; the camera looks along -x at
// the triangle pair from 2501 units, so its centre lies half way between the
// near (2) and far (5000) planes.
class MeshSubmission : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    eCamera::Perspective().SetLookAt(Vec3(2501.5f, 0.5f, 0), Vec3(0.5f, 0.5f, 0), 0, false);
    // A layer drawn by an earlier test may have left its depth offset.
    eCamera::Perspective().SetDepthBias(0.0f);
  }
  void TearDown() override {
    Render::GetDrawState() = Render::eDrawState();
    eCamera::Perspective().Assign(savedCamera_);
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    RenderTests::eRenderTest::TearDown();
  }

  // The triangle pair, or its two triangles as two sub-meshes, each on a
  // simple material of the given blend mode.
  static tRef<ePolyMesh> Load(const std::string& bytes, uint32_t blend) {
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(bytes);
    for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
      sub.material = Render::eMaterial::Create("simple");
      sub.material->SetBlend(blend);
    }
    return mesh;
  }
  static std::string TwoSubMeshes() {
    ViewTests::ePlyWriter w;
    w.Bounds(0, 0, 0, 1, 1, 0);
    w.Mesh(ViewTests::kFormatXyzNormal, 0, 1, 0).Mesh(ViewTests::kFormatXyzNormal, 1, 1, 0).Vert(4, 24, 0);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : corners) w.Position(c[0], c[1], 0).F32(0).F32(0).F32(1);
    return w.Indices({0, 1, 2, 2, 1, 3}).Bytes();
  }

  // The primitives the context holds, over all its layers.
  static std::vector<const Render::ePrimitive*> Queued(const Render::eContext& context) {
    std::vector<const Render::ePrimitive*> primitives;
    for (const auto& layer : context.GetLayers()) {
      for (const auto& operation : layer->GetOperations()) {
        primitives.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
      }
    }
    return primitives;
  }

  const eCamera savedCamera_ = eCamera::Perspective();
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(MeshSubmission, TheLayerColourAndStateFollowTheBlendModeAndTheDrawState) {
  struct Case {
    const char* name;
    uint32_t blend;
    bool ground;
    int32_t layer;      // the layer argument
    uint32_t subFlags;  // added to the sub-mesh's flags
    Render::eDrawState state;
    int32_t expectedLayer;
    uint32_t expectedColour;
    uint16_t expectedFactorBit;  // state bit 0x10
    uint16_t expectedKeyBits;    // the shader key's low nibble
  };
  Render::eDrawState none;
  Render::eDrawState faded;
  faded.overrideAlpha = 0x80;
  Render::eDrawState highlighted = faded;
  highlighted.highlight = 0x7F123456;
  Render::eDrawState outlined = faded;
  outlined.silhouette = 0x00ABCDEF;
  Render::eDrawState tinted;
  tinted.tint = 0xFF102030;
  using M = Render::eMaterial;
  const Case cases[] = {
      {"opaque", M::BlendNone, false, -1, 0, none, Render::LAYER_ENTITY_OPAQUE, 0xFFFFFFFF, 0, 0},
      {"alpha test", M::BlendTest, false, -1, 0, none, Render::LAYER_ENTITY_ALPHATEST, 0xFFFFFFFF, 0, 0},
      {"blended", M::BlendBlend, false, -1, 0, none, Render::LAYER_ALPHA, 0xFFFFFFFF, 0, 0},
      {"blended, entity layer kept", M::BlendBlend, false, -1, eMultiMesh::SubKeepEntityLayer, none,
       Render::LAYER_ENTITY_ALPHATEST, 0xFFFFFFFF, 0, 0},
      {"opaque ground", M::BlendNone, true, -1, 0, none, Render::LAYER_GROUND, 0xFFFFFFFF, 0, 0},
      {"blended ground", M::BlendBlend, true, -1, 0, none, Render::LAYER_GROUND, 0xFFFFFFFF, 0, 0},
      {"additive ground", M::BlendAdd, true, -1, 0, none, Render::LAYER_ALPHA, 0xFFFFFFFF, 0, 0},
      {"layer argument", M::BlendAdd, true, 7, 0, none, 7, 0xFFFFFFFF, 0, 0},
      {"override", M::BlendNone, false, -1, 0, faded, Render::LAYER_ALPHAZWRITE, 0x80FFFFFF, 0x10, 0x5},
      {"override, blended", M::BlendBlend, false, -1, 0, faded, Render::LAYER_ALPHA, 0x80FFFFFF, 0x10, 0x5},
      {"override and highlight", M::BlendNone, false, -1, 0, highlighted, Render::LAYER_HIGHLIGHT, 0x7F123456, 0x10,
       0x5},
      {"override and silhouette", M::BlendNone, false, -1, 0, outlined, Render::LAYER_SILHOUETTE, 0x80ABCDEF, 0x10,
       0x5},
      {"tint", M::BlendNone, false, -1, 0, tinted, Render::LAYER_ENTITY_OPAQUE, 0xFF102030, 0x10, 0x2},
  };
  // A layer's draw leaves its depth bias in the camera: every case starts
  // from the same one.
  const eCamera placed = eCamera::Perspective();
  for (const Case& c : cases) {
    eCamera::Perspective().Assign(placed);
    const tRef<ePolyMesh> mesh = Load(ViewTests::TrianglePair().Bytes(), c.blend);
    mesh->subMeshes[0].info->flags |= c.subFlags;
    Render::GetDrawState() = c.state;
    Render::eContext context;
    context.Init(true);
    mesh->Submit(context, Mat34::Identity, c.ground, c.layer, 0);
    Render::GetDrawState() = Render::eDrawState();

    const std::vector<const Render::ePrimitive*> queued = Queued(context);
    ASSERT_EQ(queued.size(), 1u) << c.name;
    const Render::ePrimitive& primitive = *queued[0];
    EXPECT_EQ(primitive.layer, c.expectedLayer) << c.name;
    EXPECT_EQ(primitive.colour, c.expectedColour) << c.name;
    EXPECT_EQ(primitive.flags & Render::ePrimitive::TextureFactor, c.expectedFactorBit) << c.name;
    EXPECT_EQ(primitive.shaderKey & 0x7, c.expectedKeyBits) << c.name;
    EXPECT_EQ(primitive.depthKey, 32767) << c.name;  // depth 0.5

    // Its layer draws it, within the buffers (the silhouette layer draws a
    // copy as well).
    Log().Clear();
    context.Draw(true);
    const std::vector<D3D9::eCall> draws = Log().Find("DrawIndexedPrimitive");
    EXPECT_FALSE(draws.empty()) << c.name;
    for (const D3D9::eCall& draw : draws) {
      EXPECT_TRUE(draw.Matches("DrawIndexedPrimitive", {D3D9::PT_TRIANGLELIST, 0, 0, 4, 0, 2}))
          << c.name << " " << draw.Text();
      EXPECT_EQ(draw.result, D3D9::OK) << c.name << " " << draw.Text();
    }
  }
}

// The draw reaches the strict device, which refuses ranges beyond the
// buffers: each sub-mesh starts at 3 x its first triangle and, with hardware
// vertex processing, spans the whole vertex buffer.
TEST_F(MeshSubmission, EachSubMeshDrawsItsTrianglesOverTheWholeVertexBuffer) {
  const tRef<ePolyMesh> mesh = Load(TwoSubMeshes(), Render::eMaterial::BlendNone);
  Render::eContext context;
  context.Init(true);
  mesh->Submit(context, Mat34::Identity, false, -1, 0);
  for (const Render::ePrimitive* primitive : Queued(context)) EXPECT_EQ(primitive->vertexCount, 0);
  Log().Clear();
  context.Draw(true);
  const std::vector<D3D9::eCall> draws = Log().Find("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_TRUE(draws[0].Matches("DrawIndexedPrimitive", {D3D9::PT_TRIANGLELIST, 0, 0, 4, 0, 1})) << draws[0].Text();
  EXPECT_TRUE(draws[1].Matches("DrawIndexedPrimitive", {D3D9::PT_TRIANGLELIST, 0, 0, 4, 3, 1})) << draws[1].Text();
  for (const D3D9::eCall& draw : draws) EXPECT_EQ(draw.result, D3D9::OK) << draw.Text();
}

// A texture shift (the UV animations') comes before the material's own
// texture matrix, the frame of a picture packed into a larger surface: the
// frame still maps the shifted coordinates into the picture.
TEST_F(MeshSubmission, ATextureShiftComesBeforeTheMaterialsFrame) {
  const tRef<ePolyMesh> mesh = Load(TwoSubMeshes(), Render::eMaterial::BlendNone);
  Mat44 frame = Mat44::Identity;
  frame.m[0] = 0.5f;  // u' = 0.5 u + 0.25
  frame.m[8] = 0.25f;
  frame.m[5] = 0.125f;  // v' = 0.125 v
  for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) sub.material->texture.SetMatrix(frame);
  mesh->SetTextureOffset(true, 0.5f, 2.0f);
  Render::eContext context;
  context.Init(true);
  mesh->Submit(context, Mat34::Identity, false, -1, 0);
  Log().Clear();
  context.Draw(true);
  // The texture rows the draws see: the last ones written to c7 before them.
  std::vector<uint64_t> rows;
  for (const D3D9::eCall& call : Log().Calls()) {
    if (call.Matches("SetVertexShaderConstantF", {7, 2})) rows.assign(call.args.begin() + 2, call.args.end());
    if (call.method == "DrawIndexedPrimitive") break;
  }
  const std::vector<uint64_t> expected{D3D9::FloatBits(0.5f),  D3D9::FloatBits(0.0f), D3D9::FloatBits(0.5f),
                                       D3D9::FloatBits(0.0f),  D3D9::FloatBits(0.0f), D3D9::FloatBits(0.125f),
                                       D3D9::FloatBits(0.25f), D3D9::FloatBits(0.0f)};
  EXPECT_EQ(rows, expected);
}

TEST_F(MeshSubmission, EachPassTakesItsOwnCopyOfTheSubMeshes) {
  // Casting primitives (flag 0x100, which views set in the shadow-map
  // pass) go to the caster layer, the fog-of-war pass copies them into the
  // fog layer, and only the normal draw queues them in their own layers.
  const tRef<ePolyMesh> mesh = Load(TwoSubMeshes(), Render::eMaterial::BlendNone);
  const int32_t savedShadow = Render::Shadow::GetType();
  Render::Shadow::SetType(2);
  const struct {
    uint32_t mask;
    size_t casters, fogged, normal;
  } cases[] = {
      {Render::PASS_SHADOW, 2, 0, 0},
      {Render::PASS_FOG, 0, 2, 0},
      {Render::PASS_NORMAL, 0, 0, 2},
      {Render::PASS_SHADOW | Render::PASS_NORMAL, 2, 0, 2},
  };
  for (const auto& c : cases) {
    Render::eContext context;
    context.Init(true);
    const uint32_t savedMask = Render::SetPassMask(c.mask);
    mesh->Submit(context, Mat34::Identity, false, -1, (c.mask & Render::PASS_SHADOW) ? 0x100 : 0);
    Render::SetPassMask(savedMask);
    size_t casters = 0;
    size_t fogged = 0;
    size_t normal = 0;
    for (const auto& layer : context.GetLayers()) {
      if (auto* caster = dynamic_cast<Render::eLayerShadowCaster*>(layer.get())) {
        casters += caster->GetItems().size();
      } else if (layer->GetId() == Render::LAYER_FOGOFWAR) {
        fogged += layer->GetOperations().size();
      } else {
        normal += layer->GetOperations().size();
      }
    }
    EXPECT_EQ(casters, c.casters) << c.mask;
    EXPECT_EQ(fogged, c.fogged) << c.mask;
    EXPECT_EQ(normal, c.normal) << c.mask;
  }
  Render::Shadow::SetType(savedShadow);
}

TEST_F(MeshSubmission, WhileTheWaterMirrorsTheNormalDrawHandsTheReflectionACopy) {
  // The reflection is drawn from the primitives of the normal pass: the
  // shadow and fog passes hand it nothing, and without water in sight
  // nothing is mirrored.
  const tRef<ePolyMesh> mesh = Load(TwoSubMeshes(), Render::eMaterial::BlendNone);
  const Render::eVideoSettings savedSettings = Render::VideoSettings();
  Render::VideoSettings().waterReflection = 2;
  Render::WaterReflection::CreateTarget();
  const struct {
    bool water;
    uint32_t mask;
    size_t mirrored;
  } cases[] = {
      {true, Render::PASS_NORMAL, 2},
      {true, Render::PASS_SHADOW, 0},
      {true, Render::PASS_FOG, 0},
      {false, Render::PASS_NORMAL, 0},
  };
  for (const auto& c : cases) {
    if (c.water) {
      ASSERT_TRUE(Render::WaterReflection::Activate(0.0f));
    } else {
      Render::WaterReflection::Deactivate();
    }
    Render::eContext context;
    context.Init(true);
    const uint32_t savedMask = Render::SetPassMask(c.mask);
    mesh->Submit(context, Mat34::Identity, false, -1, 0);
    Render::SetPassMask(savedMask);
    EXPECT_EQ(context.FindLayer(Render::LAYER_WATER_REFLECTION)->GetOperations().size(), c.mirrored)
        << c.water << " " << c.mask;
  }
  Render::WaterReflection::Deactivate();
  Render::WaterReflection::ReleaseTarget();
  Render::VideoSettings() = savedSettings;
}

}  // namespace
