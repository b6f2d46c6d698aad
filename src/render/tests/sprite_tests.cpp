/*
 * Checks sprites, the chain of shared quad meshes and clipped blits against a device that records
 * its calls. Sprites are built in memory or loaded from a picture the test puts in place; results
 * are read from the vertices they give, the texels of their surfaces or the call log. The fixture
 * makes the common mesh before each test and releases it afterwards. Tests that need the main
 * context start it themselves and destroy it before the fixture releases the mesh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/random.h"
#include "render/common_mesh.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/surface.h"
#include "render/surface_blit.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using RenderTests::eImageTest;

// Records its calls and compiles no shaders.
class eQuietMaterial : public RenderTests::eTestMaterial {
 public:
  void PreparePrimitive(Render::ePrimitive&) override {}
};

class eSpriteTest : public eImageTest {
 protected:
  // The base is set up first and torn down last, so the common mesh lives wholly inside the base's
  // lifetime.
  void SetUp() override {
    eImageTest::SetUp();
    Render::CreateCommonSpriteMesh();
  }
  void TearDown() override {
    Render::ReleaseCommonSpriteMesh();
    eImageTest::TearDown();
  }

  // A sprite with a 32-bit texture of its own, every pixel `fill`.
  static tRef<eSprite> Textured(int width, int height, uint32_t fill) {
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->CreateTexture({width, height}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
    // The fill writes into the texture, so it has to come after the texture is made.
    sprite->Fill(fill);
    return sprite;
  }
};

TEST_F(eSpriteTest, AFrameDrawsSpritesPastOneQuadMeshInOverflowMeshes) {
  eSpriteMesh* mesh = Render::GetCommonMesh();
  ASSERT_NE(mesh, nullptr);
  tRef<eSprite> blank = eSprite::CreateBlank();
  blank->SetMaterial(tRef<Render::eMaterial>(new eQuietMaterial(), kAdoptRef));
  Render::InitMainContext();
  Render::eContext& context = Render::GetMainContext();
  constexpr size_t kSprites = 2 * 1023 + 5;  // two full meshes and five quads in a third
  // Drawing only queues, but each sprite takes its quad at once: 1,023 in the first mesh, 1,023 in
  // the second and 5 in the third.
  for (size_t i = 0; i < kSprites; ++i) blank->Draw(context, Render::LAYER_DIALOG, Mat34::Identity, nullptr);
  EXPECT_EQ(mesh->GetUsed(), 4 * 1023) << "the first mesh holds 1,023 quads";
  // This call asks the one mesh and does not move on along the chain, so it fails although the
  // third mesh has room.
  EXPECT_EQ(mesh->AllocQuads(1), nullptr);

  // Cleared so that the counts below cover only what drawing the frame sends to the device.
  Log().Clear();
  Render::DrawFrame();  // resets the meshes, then draws every queued quad
  const std::vector<D3D9::eCall> draws = Log().Find("DrawIndexedPrimitive");
  // One draw call per sprite: quads that share a mesh are not joined into one call.
  ASSERT_EQ(draws.size(), kSprites);
  EXPECT_EQ(draws.back().args.back(), 2u);  // two triangles per quad
  std::set<uint64_t> buffers;
  for (const D3D9::eCall& call : Log().Find("SetStreamSource")) {
    // Argument 1 tells the buffers apart; 0 is an unbinding, not a mesh. The set folds repeated
    // bindings of the same buffer.
    if (call.args[1] != 0) buffers.insert(call.args[1]);
  }
  EXPECT_EQ(buffers.size(), 3u) << "three meshes' vertex buffers";
  EXPECT_EQ(mesh->GetUsed(), 0);

  // The next frame fills the first mesh again and reuses the others.
  const size_t made = Log().Find("CreateVertexBuffer").size();
  for (size_t i = 0; i < kSprites; ++i) blank->Draw(context, Render::LAYER_DIALOG, Mat34::Identity, nullptr);
  Render::DrawFrame();
  // The log was not cleared after the first frame, so both frames count: 2 x 2,051 = 4,102.
  EXPECT_EQ(Log().Find("DrawIndexedPrimitive").size(), 2 * kSprites);
  // No new vertex buffer means that the overflow meshes were kept from the first frame.
  EXPECT_EQ(Log().Find("CreateVertexBuffer").size(), made);
  context.Destroy();
}

TEST_F(eSpriteTest, AFullChainOfQuadMeshesDropsTheRestAndSaysSoOnce) {
  eSpriteMesh* mesh = Render::GetCommonMesh();
  ASSERT_NE(mesh, nullptr);
  const CoreTests::eWarnings warnings;
  Render::InitMainContext();
  Render::eContext& context = Render::GetMainContext();
  // 1,023 quads fill a mesh: one such batch per mesh of the chain.
  std::set<eSpriteMesh*> used;
  for (int i = 0; i < eSpriteMesh::kChainLength; ++i) {
    eSpriteMesh* taker = nullptr;
    ASSERT_NE(mesh->AllocChainedQuads(1023, taker), nullptr) << i;
    Render::ePrimitive primitive;
    // The batch goes to the mesh that gave the room, which is the head of the chain only in the
    // first round.
    taker->SubmitQuads(context, &primitive, 1023, false);
    used.insert(taker);
  }
  // As many different takers as there are rounds: no mesh gave room twice.
  EXPECT_EQ(used.size(), static_cast<size_t>(eSpriteMesh::kChainLength));
  // Starts as a valid mesh, so the null checked below shows that a failed call clears it.
  eSpriteMesh* taker = mesh;
  EXPECT_EQ(mesh->AllocChainedQuads(1, taker), nullptr);
  EXPECT_EQ(taker, nullptr);
  EXPECT_EQ(mesh->AllocChainedQuads(1, taker), nullptr);
  // Two calls have failed by now, yet there is one warning.
  EXPECT_EQ(warnings.Count("sprite quad meshes are full"), 1u);
  EXPECT_EQ(mesh->AllocChainedQuads(1024, taker), nullptr) << "more than one mesh holds";
  // A reset empties the whole chain.
  mesh->Reset();
  ASSERT_NE(mesh->AllocChainedQuads(1000, taker), nullptr);
  // The head serves again, and the batch of 1,000 fits into it.
  EXPECT_EQ(taker, mesh);
  mesh->Reset();
  context.Destroy();
}

TEST_F(eSpriteTest, ABlankSpriteMapsItsPixelToTheWholeTexture) {
  tRef<eSprite> blank = eSprite::CreateBlank();
  EXPECT_EQ(blank->GetSurface(), nullptr);
  // Without a surface the frame is a single pixel, and the texture coordinates still run from 0 to
  // 1 over it.
  EXPECT_EQ(blank->GetFrame().rect, Rect(0, 0, 1, 1));
  EXPECT_EQ(blank->GetMaterial()->GetBlend(), Render::eMaterial::BlendBlend);
  eSpriteVertex quad[4];
  blank->GetVertices(quad, nullptr);
  EXPECT_EQ(quad[0].u, 0.0f);
  EXPECT_EQ(quad[0].v, 0.0f);
  EXPECT_EQ(quad[3].u, 1.0f);
  EXPECT_EQ(quad[3].v, 1.0f);
  // Strip order: top-left, bottom-left, top-right, bottom-right.
  EXPECT_EQ(quad[1].position.y, 1.0f);
  EXPECT_EQ(quad[2].position.x, 1.0f);
  EXPECT_EQ(quad[0].colour, 0xFFFFFFFFu);
}

TEST_F(eSpriteTest, TheHalfPixelShiftAppliesOnlyWithoutAMatrix) {
  tRef<eSprite> sprite = Textured(8, 4, 0);
  // Replaces the texture made by the helper, which does not set the half-pixel flag.
  sprite->CreateTexture({8, 4}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED,
                        eSprite::FlagAlpha | eSprite::FlagHalfPixel);
  eSpriteVertex quad[4];
  sprite->GetVertices(quad, nullptr);
  EXPECT_EQ(quad[0].position.x, -0.5f);
  // The height 4 less the shift of 0.5.
  EXPECT_EQ(quad[3].position.y, 3.5f);
  // An identity matrix changes no position but still counts as a matrix, so the shift goes away:
  // the choice hangs on the pointer, not on the matrix's values.
  sprite->GetVertices(quad, &Mat34::Identity);
  EXPECT_EQ(quad[0].position.x, 0.0f);
  EXPECT_EQ(quad[3].position.y, 4.0f);
}

TEST_F(eSpriteTest, BlockParamsScaleAndTurnTheCachedCornersAndOthersAreFatal) {
  tRef<eSprite> sprite = Textured(4, 2, 0);
  eSpriteVertex quad[4];
  // Fills the cached corners that the two parameters then change.
  sprite->GetVertices(quad, &Mat34::Identity);
  sprite->ApplyBlockParam(7, 2.0f);
  sprite->ApplyBlockParam(11, 90.0f);
  sprite->GetVertices(quad, &Mat34::Identity);
  // Param 7 takes the corner (4, 2) to (8, 4); param 11, given in degrees, then takes (x, y) to
  // (-y, x), which is (-4, 8).
  EXPECT_NEAR(quad[3].position.x, -4.0f, 1e-5f);  // (8, 4) turned a quarter
  EXPECT_NEAR(quad[3].position.y, 8.0f, 1e-5f);
  EXPECT_EQ(CoreTests::FatalMessage([&] { sprite->ApplyBlockParam(10, 1.0f); }),
            "BlockParam for required channel not implemented");
}

TEST_F(eSpriteTest, DeviceLossAndResetReachTheMaterialAndTheOriginStays) {
  Put("/interface/pic.tga", RenderTests::MakeTga(2, 8, 4, 32, 0x28, std::string(8 * 4 * 4, '\x40')));
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->Load("/interface/pic", eSprite::KindInterface, 0);
  ASSERT_NE(sprite->GetSurface(), nullptr);
  // Moves the origin to the middle of the 8 x 4 picture, (4, 2). Loading alone does not put it
  // there, so finding it after the reset shows that the rebuilding left the frame alone.
  sprite->CenterOrigin();
  sprite->OnDeviceEvent(0);
  EXPECT_EQ(sprite->GetSurface(), nullptr) << "the material lets go of its texture before the reset";
  sprite->OnDeviceEvent(1);
  EXPECT_NE(sprite->GetSurface(), nullptr) << "and builds it again after";
  EXPECT_EQ(sprite->GetFrame().origin, tPoint2<int32_t>(4, 2));
  EXPECT_EQ(sprite->GetFrame().rect, Rect(0, 0, 8, 4));

  // A texture of the sprite's own has no picture to be built again from: it
  // stays, with what was drawn into it.
  tRef<eSprite> own = Textured(4, 4, 0x11223344);
  Render::eSurface* surface = own->GetSurface();
  own->OnDeviceEvent(0);
  own->OnDeviceEvent(1);
  // The same object as before, not an equal one made anew.
  ASSERT_EQ(own->GetSurface(), surface);
  EXPECT_EQ(Texel(*surface, 3, 3), 0x11223344u);
}

TEST_F(eSpriteTest, CopiesOfAnAnimatedSpriteGetTheirOwnRandomPhases) {
  tRef<eSprite> sprite = Textured(4, 4, 0);
  sprite->SetAnimator(tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef));
  // Nothing here switches the timer on; setting the animator does.
  EXPECT_TRUE(sprite->GetEffectTimer().IsEnabled());
  tRef<eResource> first = sprite->New();
  first->CopyFrom(*sprite, 0);
  tRef<eResource> second = sprite->New();
  second->CopyFrom(*sprite, 0);
  const auto* a = static_cast<eSprite*>(first.Get());
  const auto* b = static_cast<eSprite*>(second.Get());
  // Copies share the animator, so a change to it reaches them all; only the phase is a copy's own.
  EXPECT_EQ(a->GetAnimator(), sprite->GetAnimator());
  EXPECT_NE(a->GetRandomPhase(), b->GetRandomPhase());
  // The cached quad is not taken over, so a copy fills its own at first use.
  EXPECT_FALSE(a->IsQuadValid());
}

TEST_F(eSpriteTest, AnAnimatorColoursTheQuadAndSetColorLastsUntilTheRefill) {
  tRef<eSprite> sprite = Textured(4, 4, 0);
  tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
  Sprite::eFunctional visibility;
  visibility.channel = Sprite::ChannelVisibility;
  visibility.min.value = 127.5f;
  animator->AddChannel(visibility, false);
  sprite->SetAnimator(animator);
  eSpriteVertex quad[4];
  sprite->GetVertices(quad, nullptr);
  // 127.5 is cut to 0x7F in the alpha byte; the other channels stay white.
  EXPECT_EQ(quad[0].colour, 0x7FFFFFFFu);
  sprite->SetColor(0xFF102030);
  sprite->GetVertices(quad, nullptr);  // a constant animator keeps the cached quad
  EXPECT_EQ(quad[2].colour, 0xFF102030u);
  // Drops the cached quad, and the colour set by hand with it, so the next call asks the animator
  // again.
  sprite->Invalidate();
  sprite->GetVertices(quad, nullptr);
  EXPECT_EQ(quad[2].colour, 0x7FFFFFFFu);
}

TEST_F(eSpriteTest, ATraceMatrixOfAnEmptyFrameCollapses) {
  tRef<eSprite> blank(new eSprite(), kAdoptRef);
  Mat34 m;
  // A new sprite's frame has no width to divide the length by: the axis becomes zero and the
  // position stays at the start point.
  blank->MakeTraceMatrix(Vec3(1, 2, 3), Vec3(5, 2, 3), m);
  EXPECT_EQ(m.R0.x, 0.0f);
  EXPECT_EQ(m.T.x, 1.0f);
  tRef<eSprite> wide = Textured(2, 2, 0);
  // Here the width is fine but both points are the same, so there is no direction to follow; the
  // axis is zero again, not a division by a zero length.
  wide->MakeTraceMatrix(Vec3(1, 2, 3), Vec3(1, 2, 3), m);
  EXPECT_EQ(m.R0.x, 0.0f);
  EXPECT_EQ(m.R0.z, 0.0f);
  wide->MakeTraceMatrix(Vec3(0, 0, 0), Vec3(4, 0, 0), m);
  EXPECT_FLOAT_EQ(m.R0.x, 2.0f);  // 4 units over 2 pixels
}

TEST_F(eSpriteTest, BlitClipsToBothSurfaces) {
  tRef<eSprite> source = Textured(4, 4, 0xFF00FF00);
  tRef<eSprite> target = Textured(8, 8, 0);
  // Hanging off the top-left: only the overlapping 2 x 2 is copied.
  source->Blit(*target, {-2, -2});
  // And off the bottom-right.
  source->Blit(*target, {6, 6});
  Render::eSurface& surface = *target->GetSurface();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Of the 4 x 4 source, two columns and two rows remain at each corner: target pixels 0 and 1
      // at the top-left, 6 and 7 at the bottom-right.
      const bool inside = (x < 2 && y < 2) || (x >= 6 && y >= 6);
      EXPECT_EQ(Texel(surface, x, y), inside ? 0xFF00FF00u : 0u) << x << "," << y;
    }
  }
}

}  // namespace

namespace {

TEST_F(eSpriteTest, SurfaceBlitTouchesOnlyPixelsInsideBothSurfaces) {
  tRef<eSprite> source = Textured(4, 4, 0xFF0000FF);
  tRef<eSprite> target = Textured(4, 4, 0);
  // Source (-1, -1)-(6, 6) onto (2, 2): source pixels from (0, 0) land from (3, 3).
  Render::SurfaceBlit(*source, *target, Rect(-1, -1, 6, 6), {2, 2},
                      [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, 4); });
  // Source (0, 0) lies one pixel inside the rectangle and so lands on 2 + 1 = 3. Source (1, 1)
  // would land on 4, outside the target, which leaves a single pixel to copy.
  Render::eSurface& surface = *target->GetSurface();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Texel(surface, x, y), x == 3 && y == 3 ? 0xFF0000FFu : 0u) << x << "," << y;
  }
}

}  // namespace
