// The skeleton words as they show on the OpenGL back end (SDL's offscreen
// driver) with the sample game folder's shaders: a cube whose texture has a
// variant shows the variant after "tex_mod", the mix of both half-way
// through a "tex_morph", and the background once "view hide" hid it.
// Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"
#include "view/tex_mod.h"

namespace {

class SkeletonWordsGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kBackground = 0xFF303030u;
  // Texels the 16-bit texture formats keep exactly (4 bits a channel);
  // the light never saturates them, so that a blend stays linear.
  static constexpr uint32_t kSkin = 0xFFCC0000u;
  static constexpr uint32_t kVariant = 0xFF0000CCu;

  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0, -12, 8), Vec3(0, 0, 0));
    Render::CreateCommonSpriteMesh();
    TexVariantCache::Clear();
    for (const auto& [name, argb] : {std::pair{"skin", kSkin}, std::pair{"skin#b", kVariant}}) {
      std::string pixels;
      for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
      IoTests::PutMemoryFile(std::string("resource/texture/test/") + name + ".tga",
                             RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
    }
  }
  void TearDown() override {
    if (!direct3d_) return;
    lists_.clear();
    entities_.clear();
    TexVariantCache::Clear();
    Render::ReleaseCommonSpriteMesh();
    Render::InitLights();
    CloseGlDevice();
  }

  // A game entity at the origin with a cube drawn with the skin texture.
  eGameEntity& Cube() {
    tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
    mesh->subMeshes[0].material = Render::CreateSimpleMaterial("/texture/test/skin");
    mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    entity->SetConstraint(eEntity::ConstrainNone);
    entity->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
    entity->GetSkeleton()->RefreshTexMods(0);
    entity->NotifyTransform();
    entities_.push_back(entity);
    return *entity;
  }
  void Run(eGameEntity& entity, const std::string& text) {
    IoTests::eTextReader reader(text);
    lists_.push_back(std::make_unique<Interaction::eComplexAction>());
    lists_.back()->Parse(*reader);
    reader->Close();
    Interaction::eInfo info(&entity);
    lists_.back()->Execute(info);
  }
  // The entity drawn alone over the background; the pixel at its centre.
  uint32_t Draw(eGameEntity& entity) {
    Render::eContext context;
    context.Init(true);
    entity.Draw(context);
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.SetRenderState(D3D9::RS_ZENABLE, 1);
    device.SetRenderState(D3D9::RS_ZWRITEENABLE, 1);
    device.SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
    return PixelOf(Vec3(0, 0, 0), kSize) | 0xFF000000u;
  }
  static int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

  std::vector<tRef<eGameEntity>> entities_;
  std::vector<std::unique_ptr<Interaction::eComplexAction>> lists_;
  CoreTests::eQuantControlState clock_;
};

TEST_F(SkeletonWordsGl, TexModShowsTheVariantAndAMorphHalfWayShowsTheMix) {
  if (!Opened()) return;
  eGameEntity& plain = Cube();
  const uint32_t skin = Draw(plain);
  EXPECT_GT(Channel(skin, 16), 0x40) << std::hex << skin;
  EXPECT_LT(Channel(skin, 0), 0x10) << std::hex << skin;

  eGameEntity& modified = Cube();
  Run(modified, R"({tex_mod "b"})");
  const uint32_t variant = Draw(modified);
  EXPECT_GT(Channel(variant, 0), 0x40) << std::hex << variant;
  EXPECT_LT(Channel(variant, 16), 0x10) << std::hex << variant;

  // The blend runs 1, 17, ..., 129: there the variant weighs 129 / 255.
  eGameEntity& morphing = Cube();
  Run(morphing, R"({tex_morph "b" 1})");
  Interaction::eEntityHandler& state = *morphing.CreateInteractionHandler();
  for (int guard = 0; guard < 20 && morphing.GetSkeleton()->GetMorphLevel() != 129; ++guard) {
    ASSERT_FALSE(state.GetCalls().empty());
    Core::GetQuantControl().SetTime(*state.GetCalls().front().due);
    state.Update();
  }
  ASSERT_EQ(morphing.GetSkeleton()->GetMorphLevel(), 129);
  const uint32_t mix = Draw(morphing);
  for (int shift : {0, 8, 16}) {
    const int expected = (Channel(skin, shift) * 126 + Channel(variant, shift) * 129 + 127) / 255;
    EXPECT_NEAR(Channel(mix, shift), expected, 2) << shift << ": " << std::hex << mix;
  }
}

TEST_F(SkeletonWordsGl, AHiddenViewLeavesTheBackground) {
  if (!Opened()) return;
  eGameEntity& entity = Cube();
  EXPECT_NE(Draw(entity), kBackground);
  Run(entity, R"({view hide ""})");
  EXPECT_EQ(Draw(entity), kBackground);
}

}  // namespace
