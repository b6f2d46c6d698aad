// The selection marker drawn on the OpenGL back end (SDL's offscreen driver)
// with the sample game folder's shaders and read back: a selected soldier's
// marker sprite shows in the settings' "selected" colour, and nothing shows
// while the chassis is in a state without a marker. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "actor/actor.h"
#include "actor/tests/fake_world.h"
#include "bone/skeleton.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "view/sprite_view.h"

namespace SelectionMarkerGlTests {

namespace {

constexpr uint32_t kSize = 64;

class SelectionMarkerGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::CreateCommonSpriteMesh();
    Render::InitMainContext();
    LightScene(0xFFFFFFFF, 0xFFFFFFFF, Vec3(0, 0, -1));
    AimCamera(kSize, Vec3(0.0f, -60.0f, 40.0f), Vec3(0.0f, 0.0f, 0.0f));
    world_.emplace();
    world_->gameControl = true;
    world_->SetCurrentPlayer(0);
    soldier_ = world_->NewActor();
    soldier_->ChangePlayer(0);
    soldier_->SetAbility(Actor::eAbles::Select, true);
    soldier_->SetState(eEntity::StateShown, true);
    // The marker: a white square of 16 units facing the camera.
    tRef<eSprite> square(new eSprite(), kAdoptRef);
    square->CreateTexture({16, 16}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
    square->Fill(0xFFFFFFFFu);
    square->CenterOrigin();
    tRef<eSpriteView> marker(new eSpriteView(), kAdoptRef);
    marker->SetName(eTag("selection_selected"));
    marker->SetSprite(square);
    marker->SetOrientation(eSpriteView::OrientationBillboard);
    marker->SetLayer(Render::LAYER_ENTITY_ALPHATEST);
    soldier_->GetOrCreateSkeleton().AttachView(marker.Get(), 0, true);
    world_->selection.push_back(soldier_.Get());
  }
  void TearDown() override {
    soldier_.Reset();
    world_.reset();
    if (!direct3d_) return;
    Render::GetMainContext().Destroy();
    Render::ReleaseCommonSpriteMesh();
    CloseGlDevice();
  }
  std::vector<uint32_t> Frame() {
    soldier_->Draw(Render::GetMainContext());
    Render::DrawFrame();
    return D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // The pixels of the colour (alpha aside).
  static size_t Count(const std::vector<uint32_t>& frame, uint32_t argb) {
    size_t count = 0;
    for (const uint32_t pixel : frame) count += (pixel & 0xFFFFFFu) == (argb & 0xFFFFFFu);
    return count;
  }

  std::optional<ActorTests::eFakeWorld> world_;
  tRef<eActor> soldier_;
};

TEST_F(SelectionMarkerGl, ASelectedSoldiersMarkerShowsInTheSelectedColourAndNotWhileTheChassisHidesIt) {
  if (!Opened()) return;
  soldier_->UpdateSelectionMarker();
  ASSERT_NE(soldier_->GetSelectionMarker(), nullptr);
  const std::vector<uint32_t> selected = Frame();
  EXPECT_GT(Count(selected, 0xFF20E020u), 40u) << "the marker in the settings' selected colour";
  EXPECT_EQ(Count(selected, 0xFFFFFFFFu), 0u) << "not in its texture's own white";
  world_->GiveChassis(*soldier_)->hidesMarker = true;
  soldier_->UpdateSelectionMarker();
  const std::vector<uint32_t> hidden = Frame();
  EXPECT_EQ(Count(hidden, 0xFF20E020u), 0u);
}

}  // namespace

}  // namespace SelectionMarkerGlTests
