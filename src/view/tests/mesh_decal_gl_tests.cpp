// A mesh decal drawn through the frame core on the OpenGL back end (SDL's
// offscreen driver) with the sample game folder's shaders: a 2 x 2 texel
// picture cast onto a plane shows its four texels in the four quarters of
// its box, and the plane outside the box keeps its own colour. Skipped where
// no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mesh_decal_test_support.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "view/decal/mesh_decal_view_pool.h"

namespace MeshDecalGlTests {

namespace {

using namespace ViewTests;

class MeshDecalGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    // Full white ambient and no sun: every surface shows its own colour.
    LightScene(0xFF000000, 0xFFFFFFFF, Vec3(0, 0, -1));
    AimCamera(kSize, Vec3(5, -3, 12), Vec3(5, 5, 0));
  }
  void TearDown() override {
    if (!direct3d_) return;
    Render::InitLights();
    CloseGlDevice();
  }

  static constexpr uint32_t kSize = 64;
};

TEST_F(MeshDecalGl, ADecalShowsItsTextureInsideItsBoxAndLeavesThePlaneAsItIsOutside) {
  // 2 x 2 texels, top row first: red, green; blue, white (BGRA bytes).
  std::string pixels;
  for (uint32_t bgra : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}) RenderTests::PutLong(pixels, bgra);
  IoTests::PutMemoryFile("resource/texture/test/decal.tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
  IoTests::PutMemoryFile("resource/texture/test/decal.mtl",
                         R"({material simple {Diffuse "/texture/test/decal"} {Blend NONE}})");
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->Load("/texture/test/decal.mtl", eSprite::KindSprite, 0);
  // The texture is made on first use; the frame follows it.
  ASSERT_NE(sprite->GetMaterial()->GetSurface(0), nullptr);
  ASSERT_TRUE(sprite->Refresh());
  ASSERT_EQ(sprite->GetFrame().rect, Rect(0, 0, 2, 2));
  sprite->GetMaterial()->flags &= ~Render::eMaterial::FlagFiltered;

  // A grey 10 x 10 plane on a bone.
  tRef<ePolyMesh> plane = MakeGridMesh(4, 10, 0);
  plane->meshFlags |= eMultiMesh::FlagNoColour;
  plane->subMeshes[0].material = tRef<Render::eMaterial>(new RenderTests::eUntexturedMaterial(), kAdoptRef);
  plane->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
  plane->subMeshes[0].info->flags |= eMultiMesh::SubRead;
  const eDecalBoneBinding binding;
  eDecalBone bone;
  tRef<ePolyView> planeView = MakeGridView(plane);
  bone.Attach(tRef<eView>(planeView.Get()));

  // One world unit per texel: the box is [4, 6] x [4, 6].
  const uint32_t key = eMeshDecalViewPool::CastOnBone(bone.Handle(), *sprite, DecalAt(5, 5, 3, 1.0f), 0, false);
  ASSERT_EQ(key, 1u);

  Render::eContext context;
  context.Init(true);
  for (const ViewEntry& entry : bone.views) {
    if (entry.lodLevel == 0) entry.view->Draw(context, Mat34::Identity);
  }
  context.BeginScene(true);
  Render::eDevice& device = *Render::GetDevice();
  device.SetRenderState(D3D9::RS_ZENABLE, 1);
  device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
  device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  context.Draw(true);

  // Inside the box, the texel of each quarter (v runs with y).
  EXPECT_EQ(PixelOf(Vec3(4.5f, 4.5f, 0), kSize) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelOf(Vec3(5.5f, 4.5f, 0), kSize) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(PixelOf(Vec3(4.5f, 5.5f, 0), kSize) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(PixelOf(Vec3(5.5f, 5.5f, 0), kSize) & 0xFFFFFF, 0xFFFFFFu);
  // Outside it the plane, all alike and not black.
  const uint32_t planeColour = PixelOf(Vec3(2, 2, 0), kSize) & 0xFFFFFF;
  EXPECT_NE(planeColour, 0u);
  for (const Vec3& p : {Vec3(3.5f, 5, 0), Vec3(6.5f, 5, 0), Vec3(5, 3.5f, 0), Vec3(5, 6.5f, 0), Vec3(8, 8, 0)}) {
    EXPECT_EQ(PixelOf(p, kSize) & 0xFFFFFF, planeColour) << p.x << "," << p.y;
  }
}

}  // namespace

}  // namespace MeshDecalGlTests
