// Render targets and their manager on the recording device: shared
// rectangles packed into one page and packed again when one goes, refused
// without room; persistent targets across mode changes; clearing and
// drawing into a target's own rectangle; storing the page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "io/active_template.h"
#include "io/repository.h"
#include "render/image/target.h"
#include "render/image/target_manager.h"
#include "render/screen_formats.h"
#include "render/tests/image_files.h"
#include "testsupport/temp_folder.h"

namespace {

using Render::eTarget;
using Render::eTargetManager;

// In these tests 104 stands for a mode that has come and 103 for one about to go. The tests look
// at the manager right after sending, so they rely on the handlers having run by then.
void SendModeEvent(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

class eTargetTest : public RenderTests::eImageTest {
 protected:
  // The base fixture comes first. The depth format must be in place before a test sends its first
  // mode event, since targets with depth are created then.
  void SetUp() override {
    eImageTest::SetUp();
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;  // the mode's depth format
  }
  // Handles go before the manager releases its targets, the global formats are put back next, and
  // the base fixture is taken down last.
  void TearDown() override {
    handles_.clear();
    eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    eImageTest::TearDown();
  }
  // Each handle lives in its own allocation, so the returned reference stays valid while the
  // vector grows. It ends when the handle is erased.
  eTargetManager::eHandle& Shared(int width, int height) {
    handles_.push_back(std::make_unique<eTargetManager::eHandle>(tPoint2<int>(width, height), false));
    return *handles_.back();
  }
  // Edges are half open, so rectangles that only touch do not overlap: with one ending at 512 and
  // the next starting there, 512 < 512 is false.
  static bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }

  // Initialised while the fixture is constructed, before SetUp changes the depth format, so it
  // holds the values to put back.
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  std::vector<std::unique_ptr<eTargetManager::eHandle>> handles_;
};

// The page is 1024 x 1024, so four squares of 512 fill it exactly and there is no room for a
// fifth.
TEST_F(eTargetTest, SharedRectanglesFillThePageAndArePackedAgainWhenOneGoes) {
  eTargetManager::eHandle& early = Shared(512, 512);
  EXPECT_EQ(early.GetTarget(), nullptr);  // no page before the first mode
  SendModeEvent(104);
  eTargetManager& manager = eTargetManager::Get();
  ASSERT_NE(manager.GetPage(), nullptr);
  EXPECT_EQ(manager.GetPage()->GetSurface()->GetSize(), tPoint2<int>(1024, 1024));

  // The handle made before the mode gets its target now, on asking again. It stays first in
  // handles_, which the erase below counts on.
  std::vector<eTarget*> targets{early.GetTarget()};
  for (int i = 0; i < 3; ++i) targets.push_back(Shared(512, 512).GetTarget());
  for (size_t i = 0; i < targets.size(); ++i) {
    ASSERT_NE(targets[i], nullptr) << i;
    const Rect& place = targets[i]->GetFrame().rect;
    EXPECT_EQ(place.right - place.left, 512);
    EXPECT_EQ(place.bottom - place.top, 512);
    // A new target is shown in full: its visible rectangle equals its place in the page.
    EXPECT_EQ(targets[i]->GetVisible(), place);
    EXPECT_EQ(targets[i]->GetSurface(), manager.GetPage()->GetSurface()) << "drawn into the page";
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlap(place, targets[j]->GetFrame().rect)) << i << " " << j;
  }
  EXPECT_EQ(targets[0], early.GetTarget()) << "asked again: the same target";

  // A full page refuses rather than overlap another target's pixels.
  eTargetManager::eHandle& fifth = Shared(512, 512);
  EXPECT_EQ(fifth.GetTarget(), nullptr);
  // The refused request leaves no entry behind, so the count stays at four.
  EXPECT_EQ(manager.GetSharedCount(), 4u);

  // The first goes: the other three are placed again, and the fifth fits.
  handles_.erase(handles_.begin());
  ASSERT_EQ(manager.GetSharedCount(), 3u);
  std::vector<Rect> places;
  // Index 0 is left out because its handle is gone. The other three pointers are still used, so
  // packing again must move the rectangles inside the same target objects.
  for (size_t i = 1; i < 4; ++i) places.push_back(targets[i]->GetFrame().rect);
  // A refusal is not remembered: the same handle asks again and gets the freed room.
  ASSERT_NE(fifth.GetTarget(), nullptr);
  places.push_back(fifth.GetTarget()->GetFrame().rect);
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_GE(places[i].left, 0);
    EXPECT_LE(places[i].right, 1024);
    EXPECT_EQ(places[i].right - places[i].left, 512);
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlap(places[i], places[j])) << i << " " << j;
  }
}

TEST_F(eTargetTest, APersistentTargetComesWithTheFirstModeAndStaysTheSameObject) {
  auto handle = std::make_unique<eTargetManager::eHandle>(tPoint2<int>(100, 60), true);
  // The id is kept because the last check looks the target up after its handle is gone.
  const int32_t id = handle->GetId();
  EXPECT_EQ(handle->GetTarget(), nullptr);
  SendModeEvent(104);
  eTarget* target = handle->GetTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetCreationFlags(), eTargetManager::kPersistentFlags);
  EXPECT_EQ(target->GetSurface()->GetType(), Render::SURFACE_RENDER_TARGET);
  ASSERT_NE(target->GetDepth(), nullptr);
  EXPECT_TRUE(target->GetFlags() & eSprite::FlagHalfPixel);
  // Two rounds show that a target restored once can be dropped and restored again.
  for (int reset = 0; reset < 2; ++reset) {
    SendModeEvent(103);
    // Direct3D 9 cannot reset a device while resources in its default pool are alive, so surface
    // and depth must both be released before the mode changes. The target object stays, and
    // pointers to it remain usable.
    EXPECT_EQ(target->GetSurface(), nullptr) << "nothing of the device is kept";
    EXPECT_EQ(target->GetDepth(), nullptr);
    SendModeEvent(104);
    EXPECT_EQ(handle->GetTarget(), target);
    ASSERT_NE(target->GetSurface(), nullptr);
    EXPECT_EQ(target->GetSurface()->GetSize(), tPoint2<int>(100, 60));
  }
  // A render shut-down and start keep it too.
  eTargetManager::ReleaseAll();
  SendModeEvent(104);
  EXPECT_EQ(handle->GetTarget(), target);
  // Its handle gone, the target stays with the manager.
  handle.reset();
  EXPECT_EQ(eTargetManager::Get().GetPersistent(id), target);
}

TEST_F(eTargetTest, AModeChangeForgetsSharedTargetsAndTheNextRequestPlacesThemAnew) {
  SendModeEvent(104);
  eTargetManager::eHandle& handle = Shared(64, 32);
  eTarget* before = handle.GetTarget();
  ASSERT_NE(before, nullptr);
  SendModeEvent(103);
  // Unlike persistent targets, shared ones are dropped altogether. The old pointer must not be
  // used after this; the handle survives and asks for a new target.
  EXPECT_EQ(eTargetManager::Get().GetSharedCount(), 0u);
  SendModeEvent(104);
  eTarget* after = handle.GetTarget();
  ASSERT_NE(after, nullptr);
  // The page is empty again, so the first request lands in its top left corner.
  EXPECT_EQ(after->GetFrame().rect, Rect(0, 0, 64, 32));
}

TEST_F(eTargetTest, ClearingATargetClearsOnlyItsRectangleWithWhatItsDepthHolds) {
  struct eCase {
    uint32_t flags;
    // The clear flags expected for a target made with these creation flags. Direct3D 9 fails a
    // clear that names a depth or stencil buffer that is not there, so they have to match what was
    // created.
    uint32_t cleared;
  };
  const eCase cases[] = {
      {eTarget::CreateColour, D3D9::CLEAR_TARGET},
      {eTarget::CreateColour | eTarget::CreateDepth, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER},
      {eTarget::CreateColour | eTarget::CreateDepth | eTarget::CreateStencilDepth,
       D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER | D3D9::CLEAR_STENCIL},
  };
  for (const eCase& c : cases) {
    const tRef<eTarget> target(new eTarget(), kAdoptRef);
    target->Create({32, 32}, c.flags);
    // Creating the target may log calls of its own, so the log is emptied to leave only those of
    // Clear.
    Log().Clear();
    target->Clear(0xFF112233, 1.0f, 0);
    const auto clears = Log().Find("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // The recorded arguments follow the Direct3D call: rectangle count, rectangle pointer, then
    // flags.
    EXPECT_EQ(clears[0].args[0], 1u) << "one rectangle, not the whole surface";
    EXPECT_NE(clears[0].args[1], 0u);
    EXPECT_EQ(clears[0].args[2], c.cleared) << std::hex << c.flags;
    // Clear works on the bound target, so this one has to be bound first, and it stays bound
    // afterwards.
    EXPECT_EQ(Recording().BoundRenderTarget(), target->GetSurface()->GetSurface());
  }
}

TEST_F(eTargetTest, ASpriteDrawnIntoATargetIsClippedToItsShownRectangle) {
  SendModeEvent(104);
  eTarget* target = Shared(200, 100).GetTarget();
  ASSERT_NE(target, nullptr);
  const Rect place = target->GetFrame().rect;
  for (const char* file : {"simple_vs.fx", "simple_ps.fx"}) {  // the sprite's material compiles them
    Put(std::string("/shader/") + file,
        TestSupport::ReadFile(std::string(KESTRAND_SAMPLE_DATA + "/resource/shader/") + file));
  }
  // Only the left half is shown.
  target->SetShown(Rect(place.left, place.top, place.left + 100, place.bottom + 50));
  tRef<eSprite> picture(new eSprite(), kAdoptRef);
  picture->CreateTexture({16, 16}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);

  Log().Clear();
  picture->Blit(*target, {10, 20});
  ASSERT_EQ(Log().Count("DrawPrimitiveUP"), 1u);
  EXPECT_EQ(Recording().BoundRenderTarget(), target->GetSurface()->GetSurface());
  // The shown rectangle reached 50 rows below the target but is cut to it, so the viewport is 100
  // x 100 at the target's place in the page. Without the cut, drawing would run into a neighbour's
  // pixels.
  EXPECT_EQ(Log().Find("SetViewport").back().args,
            (std::vector<uint64_t>{static_cast<uint64_t>(place.left), static_cast<uint64_t>(place.top), 100, 100,
                                   D3D9::FloatBits(0.0f), D3D9::FloatBits(1.0f)}));
  // A flat picture must not be hidden by depth values or dropped for its winding, so both tests
  // are off.
  EXPECT_EQ(State(D3D9::RS_ZENABLE), 0u);
  EXPECT_EQ(State(D3D9::RS_CULLMODE), static_cast<uint32_t>(D3D9::CULL_NONE));
  // Vertex (0, 0) lands on pixel (10, 20) of the viewport: x' = 2 x 10 / 100 - 1.
  const auto constants = Log().Find("SetVertexShaderConstantF", {9});
  ASSERT_FALSE(constants.empty());
  const std::vector<uint64_t>& rows = constants.back().args;
  ASSERT_GE(rows.size(), 2u + 16u);
  EXPECT_EQ(rows[2 + 3], D3D9::FloatBits(2.0f * 10.0f / 100.0f - 1.0f));
  // The vertical offset changes sign because clip space runs upwards while pixels run down: 1 - 2
  // x 20 / 100 = 0.6. The horizontal one above is -0.8.
  EXPECT_EQ(rows[2 + 7], D3D9::FloatBits(1.0f - 2.0f * 20.0f / 100.0f));
}

TEST_F(eTargetTest, TheStoreCommandWritesThePageOnlyOnceThereIsOne) {
  ActiveTemplate::eContext context;
  // Without a page the command does nothing and still reports no error, so it can be run before
  // the first mode.
  ActiveTemplate::Execute(context, "r_storeRenderTarget");
  EXPECT_EQ(context.error, "");
  EXPECT_FALSE(IO::Repository::Exists("@screenshots/rendertargetmanager.bmp"));
  SendModeEvent(104);
  ActiveTemplate::Execute(context, "r_storeRenderTarget");
  EXPECT_EQ(context.error, "");
  // A debug picture goes to the user folder with the screenshots, not into
  // the game folder.
  EXPECT_TRUE(IO::Repository::Exists("@screenshots/rendertargetmanager.bmp"));
  EXPECT_FALSE(IO::Repository::Exists("rendertargetmanager.bmp"));
}

}  // namespace
