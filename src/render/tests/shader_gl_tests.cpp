// The shader sources of the game folder on the OpenGL back end, on SDL's
// offscreen driver: every variant compiles, the stages that draw together
// link, the simple and occlusion pairs draw the colours their constants ask
// for, the device's haze fades the simple stages toward the fog colour (and
// the renderer's haze a lit quad toward its colour, an additive one toward
// black), and a depth-texture shadow map shades what lies behind its caster.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3dx/effect.h"
#include "render/haze.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/temp_folder.h"

namespace ShaderGlTests {

namespace {

using namespace D3D9;
using D3DX::eMacro;
using eMacroList = std::vector<eMacro>;

std::string SourceText(const char* file) {
  return TestSupport::ReadFile(std::string(KESTRAND_SAMPLE_DATA + "/resource/shader/") + file);
}

const std::vector<eMacroList> kVertexVariants = {
    {},
    {{"PS_VERSION", "20"},
     {"VCOLOR", ""},
     {"TEXCOORDS", "1"},
     {"LIGHTS", "5"},
     {"UV_FROM_POSITION", "0"},
     {"BOUNDARY_HAZE", ""},
     {"COMPRESSED_NORMAL", ""},
     {"PARALLEL_LIGHT", ""},
     {"VS_VERSION", "20"},
     {"REPLICATE_T0_T1", ""}},
    {{"PS_VERSION", "14"},
     {"SKIN", ""},
     {"TEXCOORDS", "2"},
     {"LIGHTS", "3"},
     {"UV_FROM_POSITION", "0"},
     {"VS_VERSION", "11"},
     {"SHADOW", ""},
     {"NV", ""}},
    {{"SPRITE", ""},
     {"UV_FROM_POSITION", "1"},
     {"LIGHTS", "1"},
     {"PARALLEL_LIGHT", ""},
     {"CROSS_SHADOW", ""},
     {"FILTER", ""}},
    {{"WIND", ""}, {"TEXCOORDS", "1"}},
    {{"DECAL", ""}, {"LIGHTS", "2"}},
};
const std::vector<eMacroList> kPixelVariants = {
    {},
    {{"PS_VERSION", "20"}, {"TFACTOR", ""}, {"TEXCOORDS", "1"}, {"MOD_X", "2"}},
    {{"PS_VERSION", "14"}, {"TEXCOORDS", "2"}, {"MOD_X", "1"}, {"ADDITIVE_PASS", ""}},
    {{"TEXCOORDS", "1"}, {"MOD_X", "2"}, {"SHADOW", ""}, {"ATI_DEPTH", ""}},
};

// The twelve triangles of the unit cube around the origin, as positions.
std::vector<float> UnitCubeTriangles() {
  const int faces[36] = {0, 2, 1, 1, 2, 3, 0, 1, 4, 4, 1, 5, 1, 3, 5, 5, 3, 7,
                         2, 0, 4, 2, 4, 6, 3, 2, 6, 3, 6, 7, 4, 5, 6, 6, 5, 7};
  std::vector<float> triangles;
  for (int index : faces) {
    triangles.push_back(index & 1 ? 0.5f : -0.5f);
    triangles.push_back(index & 2 ? 0.5f : -0.5f);
    triangles.push_back(index & 4 ? 0.5f : -0.5f);
  }
  return triangles;
}

class eGlShaderSourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    Gl::eGlHost host;
    host.log = [this](const std::string& line) { notes_.push_back(line); };
    std::string error;
    direct3d_ = D3D9Tests::MakeOffscreenGl(error, host);
    if (!direct3d_) GTEST_SKIP() << "no OpenGL context here: " << error;
    ePresentParameters parameters = D3D9Tests::WindowedWithDepth(kSize, kSize);
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_), OK);
    device_->SetRenderState(RS_CULLMODE, CULL_NONE);
    device_->SetFVF(FVF_XYZ);
    // Identity view-projection (c9-c12) and world (c13-c15).
    const float identity[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                  {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    device_->SetVertexShaderConstantF(9, identity[0], 7);
  }

  // The effect of a source compiled on the device with the macros.
  tRef<D3DX::eEffect> Compile(const char* file, eMacroList macros) {
    const std::string text = SourceText(file);
    macros.push_back({nullptr, nullptr});
    tRef<D3DX::eEffect> effect;
    tRef<D3DX::eBuffer> errors;
    const eResult result = D3DX::CreateEffect(device_.Get(), text.c_str(), static_cast<uint32_t>(text.size()),
                                              macros.data(), nullptr, 0, nullptr, effect, &errors);
    EXPECT_EQ(result, OK) << file << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    return effect;
  }
  tRef<eVertexShader9> Vertex(D3DX::eEffect* effect, const char* entry) {
    tRef<eVertexShader9> shader;
    if (effect) {
      EXPECT_EQ(effect->GetVertexShader(effect->GetParameterByName(nullptr, entry), shader), OK);
    }
    return shader;
  }
  tRef<ePixelShader9> Pixel(D3DX::eEffect* effect, const char* entry) {
    tRef<ePixelShader9> shader;
    if (effect) {
      EXPECT_EQ(effect->GetPixelShader(effect->GetParameterByName(nullptr, entry), shader), OK);
    }
    return shader;
  }

  // A quad over the whole target at depth 0.5, through the given pair.
  void DrawQuad(eVertexShader9* vertex, ePixelShader9* pixel) {
    const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    device_->SetVertexShader(vertex);
    device_->SetPixelShader(pixel);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    ASSERT_EQ(device_->EndScene(), OK);
  }

  uint32_t CentrePixel() { return D3D9Tests::BackBufferPixel(*device_, kSize / 2, kSize / 2); }
  uint32_t PixelAt(uint32_t x, uint32_t y) { return D3D9Tests::BackBufferPixel(*device_, x, y); }

  size_t LinkFailures() const {
    size_t count = 0;
    for (const std::string& note : notes_) count += note.find("link") != std::string::npos;
    return count;
  }

  static constexpr uint32_t kSize = 16;
  std::vector<std::string> notes_;
  tRef<eDirect3D9> direct3d_;
  tRef<eDevice9> device_;
};

TEST_F(eGlShaderSourcesTest, EveryVariantCompilesAndTheMaterialStagesLink) {
  std::vector<tRef<eVertexShader9>> vertices;
  std::vector<tRef<ePixelShader9>> pixels;
  for (const eMacroList& macros : kVertexVariants) {
    tRef<D3DX::eEffect> effect = Compile("simple_vs.fx", macros);
    vertices.push_back(Vertex(effect.Get(), "VS"));
  }
  for (const eMacroList& macros : kPixelVariants) {
    tRef<D3DX::eEffect> effect = Compile("simple_ps.fx", macros);
    pixels.push_back(Pixel(effect.Get(), "PS"));
  }
  for (const tRef<eVertexShader9>& vertex : vertices) {
    for (const tRef<ePixelShader9>& pixel : pixels) DrawQuad(vertex.Get(), pixel.Get());
  }
  tRef<D3DX::eEffect> bloom = Compile("postprocess/bloom.fx", {});
  DrawQuad(Vertex(bloom.Get(), "BloomVS").Get(), Pixel(bloom.Get(), "BloomPS").Get());
  EXPECT_EQ(LinkFailures(), 0u) << (notes_.empty() ? "" : notes_.back());
}

TEST_F(eGlShaderSourcesTest, TheSimpleStagesDrawTheTintAndTheOcclusionBoxItsColour) {
  tRef<D3DX::eEffect> vertexEffect = Compile("simple_vs.fx", {});
  tRef<D3DX::eEffect> pixelEffect = Compile("simple_ps.fx", {{"TFACTOR", ""}, {"MOD_X", "1"}});
  const float green[4] = {0, 1, 0, 1};
  device_->SetPixelShaderConstantF(2, green, 1);
  DrawQuad(Vertex(vertexEffect.Get(), "VS").Get(), Pixel(pixelEffect.Get(), "PS").Get());
  EXPECT_EQ(CentrePixel(), 0xFF00FF00u);

  // The unit cube scaled over the target, depth 0 to 1, in red.
  tRef<D3DX::eEffect> occlusion = Compile("occlusion.fx", {});
  const float box[3][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0.5f}};
  device_->SetVertexShaderConstantF(13, box[0], 3);
  const float red[4] = {1, 0, 0, 1};
  device_->SetPixelShaderConstantF(2, red, 1);
  const std::vector<float> triangles = UnitCubeTriangles();
  device_->SetVertexShader(Vertex(occlusion.Get(), "VS").Get());
  device_->SetPixelShader(Pixel(occlusion.Get(), "PS").Get());
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 12, triangles.data(), 12), OK);
  ASSERT_EQ(device_->EndScene(), OK);
  EXPECT_EQ(CentrePixel(), 0xFFFF0000u);
  EXPECT_EQ(LinkFailures(), 0u);
}

// The channel of a colour word (16: red, 8: green, 0: blue).
int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

TEST_F(eGlShaderSourcesTest, TheDeviceHazeFadesTheSimpleStagesToTheFogColourWithDistance) {
  tRef<D3DX::eEffect> vertexEffect = Compile("simple_vs.fx", {});
  tRef<D3DX::eEffect> tinted = Compile("simple_ps.fx", {{"TFACTOR", ""}});
  tRef<D3DX::eEffect> additive = Compile("simple_ps.fx", {{"TFACTOR", ""}, {"ADDITIVE_PASS", ""}});
  // The eye far to the left on the quad's axis: the haze starts at its left
  // edge (99 units) and is whole at its right (101 units); c4: 1 / (end -
  // start), end; c6: the eye.
  const float haze[3][4] = {{0.5f, 101.0f, 0, 0}, {0, 0, 0, 0}, {-100.0f, 0, 0.5f, 1}};
  device_->SetVertexShaderConstantF(4, haze[0], 3);
  const float green[4] = {0, 1, 0, 1};
  device_->SetPixelShaderConstantF(2, green, 1);
  device_->SetRenderState(RS_FOGENABLE, 1);
  device_->SetRenderState(RS_FOGCOLOR, 0xFF0000FF);
  const tRef<eVertexShader9> vertex = Vertex(vertexEffect.Get(), "VS");
  DrawQuad(vertex.Get(), Pixel(tinted.Get(), "PS").Get());
  const uint32_t mid = kSize / 2;
  const uint32_t near = PixelAt(0, mid), middle = PixelAt(mid, mid), far = PixelAt(kSize - 1, mid);
  EXPECT_GT(Channel(near, 8), 0xE0) << std::hex << near;
  EXPECT_LT(Channel(near, 0), 0x20) << std::hex << near;
  EXPECT_LT(Channel(far, 8), 0x20) << std::hex << far;
  EXPECT_GT(Channel(far, 0), 0xE0) << std::hex << far;
  EXPECT_GT(Channel(middle, 8), 0x60) << std::hex << middle;
  EXPECT_GT(Channel(middle, 0), 0x60) << std::hex << middle;

  // An additive pass hazes toward black, so that it adds nothing far away.
  device_->SetRenderState(RS_FOGCOLOR, 0xFF000000);
  DrawQuad(vertex.Get(), Pixel(additive.Get(), "PS").Get());
  EXPECT_GT(Channel(PixelAt(0, mid), 8), 0xE0);
  EXPECT_LT(Channel(PixelAt(kSize - 1, mid), 8), 0x20);
  EXPECT_LT(Channel(PixelAt(kSize - 1, mid), 0), 0x20);

  // Without the device's fog the far edge keeps its colour.
  device_->SetRenderState(RS_FOGENABLE, 0);
  DrawQuad(vertex.Get(), Pixel(tinted.Get(), "PS").Get());
  EXPECT_EQ(PixelAt(kSize - 1, mid), 0xFF00FF00u);
}

TEST_F(eGlShaderSourcesTest, TheHazeFadesALitQuadToItsColourAndAnAdditiveOneToBlack) {
  // The haze sets the fog of each primitive through the render device; with
  // the state cache off its states reach the device at once.
  const CoreTests::eSavedVariable optimize{*Core::FindVariable("r_stateOptimize")};
  Core::FindVariable("r_stateOptimize")->SetInt(0);
  Render::CreateDevice(device_.Get());
  struct eDeviceGone {
    ~eDeviceGone() { Render::DeleteDevice(); }
  } deviceGone;
  Render::eHaze& haze = Render::GetHaze();
  const Render::eHaze saved = haze;
  struct eHazeBack {
    Render::eHaze& haze;
    const Render::eHaze& saved;
    ~eHazeBack() { haze = saved; }
  } hazeBack{haze, saved};
  // The eye far to the left on the quad's axis (c6): the haze starts at the
  // quad's left edge (99 units away) and is whole at its right (101).
  haze.enabled = true;
  haze.start = 99.0f;
  haze.end = 101.0f;
  haze.colour = 0xFF0000FF;
  const float eye[4] = {-100.0f, 0, 0.5f, 1};
  device_->SetVertexShaderConstantF(6, eye, 1);

  // Lit by the parallel light alone: no ambient, a green diffuse along the
  // quad's normal.
  tRef<D3DX::eEffect> vertexEffect = Compile("simple_vs.fx", {{"LIGHTS", "1"}, {"PARALLEL_LIGHT", ""}});
  tRef<D3DX::eEffect> pixelEffect = Compile("simple_ps.fx", {});
  tRef<D3DX::eEffect> additiveEffect = Compile("simple_ps.fx", {{"ADDITIVE_PASS", ""}});
  const float light[3][4] = {{0, 0, -1, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}};
  device_->SetVertexShaderConstantF(1, light[0], 3);
  const tRef<eVertexShader9> vertex = Vertex(vertexEffect.Get(), "VS");

  const auto drawLitQuad = [&](uint32_t materialFlags, ePixelShader9* pixel) {
    const tRef<RenderTests::eTestMaterial> material = RenderTests::MakeMaterial(materialFlags);
    const std::unique_ptr<Render::ePrimitive> primitive(RenderTests::MakePrimitive(1, material.Get()));
    haze.Apply(*primitive);
    const float quad[4][6] = {
        {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    device_->SetFVF(FVF_XYZ | FVF_NORMAL);
    device_->SetVertexShader(vertex.Get());
    device_->SetPixelShader(pixel);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    ASSERT_EQ(device_->EndScene(), OK);
  };

  const uint32_t mid = kSize / 2;
  drawLitQuad(0x101, Pixel(pixelEffect.Get(), "PS").Get());
  const uint32_t near = PixelAt(0, mid), middle = PixelAt(mid, mid), far = PixelAt(kSize - 1, mid);
  EXPECT_GT(Channel(near, 8), 0xE0) << std::hex << near;
  EXPECT_LT(Channel(near, 0), 0x20) << std::hex << near;
  EXPECT_GT(Channel(middle, 8), 0x60) << std::hex << middle;
  EXPECT_GT(Channel(middle, 0), 0x60) << std::hex << middle;
  EXPECT_LT(Channel(far, 8), 0x20) << std::hex << far;
  EXPECT_GT(Channel(far, 0), 0xE0) << std::hex << far;

  // An additive material fades to black, so that it adds nothing far away.
  drawLitQuad(Render::eMaterial::BlendAdd << Render::eMaterial::BlendShift, Pixel(additiveEffect.Get(), "PS").Get());
  const uint32_t additiveNear = PixelAt(0, mid), additiveFar = PixelAt(kSize - 1, mid);
  EXPECT_GT(Channel(additiveNear, 8), 0xE0) << std::hex << additiveNear;
  EXPECT_LT(Channel(additiveFar, 8), 0x20) << std::hex << additiveFar;
  EXPECT_LT(Channel(additiveFar, 0), 0x20) << std::hex << additiveFar;
  EXPECT_EQ(LinkFailures(), 0u);
}

TEST_F(eGlShaderSourcesTest, ADepthTextureShadowMapShadesWhatLiesBehindItsCaster) {
  // The shadow map: the depth the light sees of a box over the middle half
  // of the picture, at depth 0.2 to 0.4 (the light looks along z, with the
  // identity projection of the fixture).
  tRef<eTexture9> shadowMap;
  ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, USAGE_DEPTHSTENCIL, FMT_D24X8, POOL_DEFAULT, shadowMap), OK);
  tRef<eSurface9> shadowDepth, shadowColour, backBuffer, backDepth;
  ASSERT_EQ(shadowMap->GetSurfaceLevel(0, shadowDepth), OK);
  ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, FMT_X8R8G8B8, MULTISAMPLE_NONE, 0, false, shadowColour), OK);
  ASSERT_EQ(device_->GetRenderTarget(0, backBuffer), OK);
  ASSERT_EQ(device_->GetDepthStencilSurface(backDepth), OK);
  tRef<D3DX::eEffect> occlusion = Compile("occlusion.fx", {});
  const float box[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.2f, 0.3f}};
  device_->SetVertexShaderConstantF(13, box[0], 3);
  device_->SetRenderTarget(0, shadowColour.Get());
  device_->SetDepthStencilSurface(shadowDepth.Get());
  const std::vector<float> triangles = UnitCubeTriangles();
  device_->SetVertexShader(Vertex(occlusion.Get(), "VS").Get());
  device_->SetPixelShader(Pixel(occlusion.Get(), "PS").Get());
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 12, triangles.data(), 12), OK);
  ASSERT_EQ(device_->EndScene(), OK);

  // The receiver: a plane over the whole picture at depth 0.7, white where
  // the sun reaches it and the ambient grey (c1) where the box hides it.
  device_->SetRenderTarget(0, backBuffer.Get());
  device_->SetDepthStencilSurface(backDepth.Get());
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  device_->SetVertexShaderConstantF(13, world[0], 3);
  // World to shadow map: x, y to texture coordinates, z to the light's depth.
  const float toShadowMap[4][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(88, toShadowMap[0], 4);
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  device_->SetPixelShaderConstantF(1, ambient, 1);
  device_->SetTexture(3, shadowMap.Get());
  tRef<D3DX::eEffect> receiverVertex = Compile("simple_vs.fx", {{"SHADOW", ""}, {"NV", ""}});
  tRef<D3DX::eEffect> receiverPixel = Compile("simple_ps.fx", {{"SHADOW", ""}, {"NV", ""}});
  const float plane[4][3] = {{-1, 1, 0.7f}, {1, 1, 0.7f}, {-1, -1, 0.7f}, {1, -1, 0.7f}};
  device_->SetVertexShader(Vertex(receiverVertex.Get(), "VS").Get());
  device_->SetPixelShader(Pixel(receiverPixel.Get(), "PS").Get());
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, plane, sizeof plane[0]), OK);
  ASSERT_EQ(device_->EndScene(), OK);
  EXPECT_EQ(PixelAt(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(kSize - 2, kSize - 2), 0xFFFFFFFFu);
  EXPECT_EQ(CentrePixel(), 0xFF333333u);
  EXPECT_EQ(PixelAt(kSize / 2 - 2, kSize / 2 + 2), 0xFF333333u);
  EXPECT_TRUE(notes_.empty()) << notes_.front();
}

}  // namespace

}  // namespace ShaderGlTests
