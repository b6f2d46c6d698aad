// Animated meshes drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the real shaders of the sample game folder: a
// sequence's mesh data reaches the vertices only through the render step's
// flush, and a UV animation scrolls a striped texture by its offset.
// Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <string>

#include "bone/mesh_updates.h"
#include "bone/tests/animation_test_support.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_writer.h"

namespace {

using BoneTests::eAnmWriter;
using BoneTests::eMeshRuns;

// A square in the xz plane from -1 to 1 facing -y, its u running with x:
// vertices (-1, -1), (1, -1), (-1, 1), (1, 1) in x and z.
std::string Square(bool textured) {
  ViewTests::ePlyWriter w;
  const uint32_t format = textured ? 0x112 : 0x012;
  w.Bounds(-1, 0, -1, 1, 0, 1).Mesh(format, 0, 2, textured ? 0x401 : 0x1);
  if (textured) w.Str("/texture/test/stripes.mtl");
  w.Vert(4, textured ? 32 : 24, 0);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& c : corners) {
    w.Position(c[0], 0, c[1]).F32(0).F32(-1).F32(0);
    if (textured) w.F32((c[0] + 1.0f) * 0.5f).F32((1.0f - c[1]) * 0.5f);
  }
  w.Indices({0, 1, 2, 2, 1, 3});
  return w.Bytes();
}

class AnimationGl : public BoneTests::tAnimationTest<RenderTests::eGlRenderTest> {
 protected:
  void SetUp() override {
    BoneTests::tAnimationTest<RenderTests::eGlRenderTest>::SetUp();
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // Full white ambient and no sun: the texture's own colours show.
    LightScene(0xFF000000, 0xFFFFFFFF, Vec3(0, 1, 0));
    AimCamera(kSize, Vec3(0, -5, 0), Vec3(0, 0, 0));
  }
  void TearDown() override {
    if (direct3d_) {
      Render::InitLights();
      CloseGlDevice();
    }
    BoneTests::tAnimationTest<RenderTests::eGlRenderTest>::TearDown();
  }

  // A model whose "panel" bone shows the square.
  tRef<eSkeleton> Panel(const std::string& animation, bool textured) {
    tRef<eSkeleton> model = ReadSkeleton(R"({Bone "panel" {Animation )" + animation + "}}");
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(Square(textured));
    if (!textured) {
      mesh->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
      mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    }
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    model->FindBone(eTag("panel"))->AttachView(view.Get(), 0, true);
    return model;
  }

  void DrawFrame(eSkeleton& model) {
    // The textures are made on first use.
    for (const ViewEntry& entry : model.FindBone(eTag("panel"))->GetViews()) {
      for (eMultiMesh::eSubMesh& sub : static_cast<ePolyView*>(entry.view.Get())->GetMesh()->subMeshes) {
        if (sub.material) (void)sub.material->GetSurface(0);
      }
    }
    Render::eContext context;
    context.Init(true);
    model.Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    context.Draw(true);
  }

  uint32_t Rgb(float x, float z) { return PixelOf(Vec3(x, 0, z), kSize) & 0xFFFFFF; }

  static constexpr uint32_t kSize = 64;
};

// The key frame moves the square's right edge from x = 1 to x = 1.6; the
// frame drawn before the render step's flush still shows it at 1.
TEST_F(AnimationGl, AMeshRunShowsAfterTheRenderStepsFlush) {
  if (!Opened()) return;
  eMeshRuns runs;
  runs.Run(1, 1, 0).Position(Vec3(1.6f, 0, -1)).F32(0).F32(-1).F32(0);
  runs.Run(3, 1, 0).Position(Vec3(1.6f, 0, 1)).F32(0).F32(-1).F32(0).End();
  eAnmWriter file;
  file.Header(1, {"panel"}).Compact(0, 1).Record(0, 0x20).CompactMesh(runs.Bytes());
  PutAnimation("open", file.Bytes());
  const tRef<eSkeleton> model = Panel(R"({sequence "open" {file "/anim/open.anm"}})", false);
  model->FindBone(eTag("panel"))->GetAnimationSystem().Animate(eTag("open"), Bone::ANM_START, 1.0f, 0);

  DrawFrame(*model);
  EXPECT_NE(Rgb(0.5f, 0), 0u);
  EXPECT_EQ(Rgb(1.3f, 0), 0u);
  Bone::FlushMeshUpdates();
  DrawFrame(*model);
  EXPECT_NE(Rgb(0.5f, 0), 0u);
  EXPECT_NE(Rgb(1.3f, 0), 0u);
  EXPECT_EQ(Rgb(1.9f, 0), 0u);
}

// Four stripes across u (red, green, blue, white); a quarter of a shift
// moves the next stripe under each point.
TEST_F(AnimationGl, AUvShiftMovesAStripedTextureByItsOffset) {
  if (!Opened()) return;
  std::string pixels;
  for (uint32_t bgra : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}) RenderTests::PutLong(pixels, bgra);
  IoTests::PutMemoryFile("resource/texture/test/stripes.tga", RenderTests::MakeTga(2, 4, 1, 32, 0x28, pixels));
  IoTests::PutMemoryFile("resource/texture/test/stripes.mtl",
                         R"({material simple {Diffuse "/texture/test/stripes"} {Blend NONE}})");
  const tRef<eSkeleton> definition = Panel(R"({uv "belt" {shiftu 0 1 0.25}})", true);
  const tRef<eResource> copy = definition->Instance(eResource::CopyFlag);
  eSkeleton& model = *static_cast<eSkeleton*>(copy.Get());

  // The dominant channel of the stripe under each quarter's middle.
  auto stripes = [&] {
    std::string seen;
    for (const float x : {-0.75f, -0.25f, 0.25f, 0.75f}) {
      const uint32_t rgb = Rgb(x, 0);
      const uint32_t r = (rgb >> 16) & 0xFF;
      const uint32_t g = (rgb >> 8) & 0xFF;
      const uint32_t b = rgb & 0xFF;
      seen += r > 0x80 && g > 0x80 && b > 0x80 ? 'w' : r > g && r > b ? 'r' : g > b ? 'g' : 'b';
    }
    return seen;
  };
  DrawFrame(model);
  EXPECT_EQ(stripes(), "rgbw");
  DrawFrame(model);
  EXPECT_EQ(stripes(), "rgbw") << "again";
  RunQuant();
  DrawFrame(model);
  EXPECT_EQ(stripes(), "gbwr");
  RunQuant();
  DrawFrame(model);
  EXPECT_EQ(stripes(), "bwrg");
}

}  // namespace
