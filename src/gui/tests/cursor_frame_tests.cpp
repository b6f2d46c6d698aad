// Cursors (slots, the override, the hover dialog's own cursor) shown as the
// window layer's colour pointer, and the GUI's start-up, frame and
// shut-down.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "gui/cursors.h"
#include "gui/gui_frame.h"
#include "gui/tests/gui_test_support.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "testsupport/core/raised_errors.h"

namespace CursorFrameTests {

namespace {

using namespace GuiTests;
using Platform::Window::eCursor;

// A 2 x 2 cursor of one colour, its pivot at the centre.
std::string CursorTga(uint32_t bgra) {
  // The same value goes in four times, once for each of the 2 x 2 pixels, so the order of rows
  // does not matter and ShownColour can judge the cursor by pixel 0 alone.
  std::string body;
  for (int i = 0; i < 4; ++i) RenderTests::PutLong(body, bgra);
  return RenderTests::MakeTga(2, 2, 2, 32, 0x28, body);
}

// SetUp puts three sprites of different colours before a test calls InitCursors, which fills the
// slots from them: default is slot 0, busy slot 1 and hold slot 2, while slot 3 stays empty. The
// context goes down before the base fixture does.
class CursorFrame : public eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    Put("/interface/cursor/default.tga", CursorTga(0xFF0000FFu));
    Put("/interface/cursor/busy.tga", CursorTga(0xFF00FF00u));
    Put("/interface/cursor/hold.tga", CursorTga(0xFFFF0000u));
    context_.Init(false);
  }
  void TearDown() override {
    context_.Destroy();
    eGuiTest::TearDown();
  }
  uint32_t ShownColour() const {
    const Platform::Window::eCursorImage image = windows_->LastColorCursor();
    // A cursor without pixels reads as 0, which differs from the three opaque colours, so a
    // missing picture cannot pass for a loaded one.
    return image.pixels.empty() ? 0 : image.pixels[0];
  }

  Render::eContext context_;
};

TEST_F(CursorFrame, SlotsOverridesAndTheHoverDialogChooseTheCursor) {
  GUI::InitCursors();
  EXPECT_EQ(windows_->GetCursor(), eCursor::Color);
  EXPECT_EQ(ShownColour(), 0xFF0000FFu) << "the default slot";

  // Selecting 7 raises nothing and ends on slot 3, unlike SetCursorSlot below, which raises for 4.
  // The empty slot must hide the pointer, not leave the default picture standing.
  GUI::SelectCursor(7);  // slot 3, empty
  GUI::ApplyCursor(false);
  EXPECT_EQ(windows_->GetCursor(), eCursor::None);

  GUI::eDesktop& desktop = MakeDesktop();
  eProbe* tool = Probe(&desktop, "tool", Rect(0, 0, 100, 100));
  tool->updateCursor = [] {
    GUI::SelectCursor(1);
    return true;
  };
  MoveTo(10, 10);
  ASSERT_EQ(GUI::GetHover(), tool);
  Heard().clear();
  GUI::Draw(context_);
  EXPECT_EQ(ShownColour(), 0xFF00FF00u) << "the hover dialog's own";

  GUI::SetCursorOverride(2);
  EXPECT_EQ(ShownColour(), 0xFFFF0000u) << "at once";
  Heard().clear();
  GUI::Draw(context_);
  EXPECT_TRUE(Heard().empty()) << "no hover dialog is asked under an override";
  EXPECT_EQ(ShownColour(), 0xFFFF0000u);
  GUI::ResetCursorOverride();
  EXPECT_EQ(ShownColour(), 0xFF0000FFu) << "the default at once";

  // The return value decides, not the selection: slot 2 was chosen, but false makes Draw go back
  // to slot 0, so 0xFF0000FF is shown and not 0xFFFF0000.
  tool->updateCursor = [] {
    GUI::SelectCursor(2);
    return false;  // changed it, but says it did not
  };
  GUI::Draw(context_);
  EXPECT_EQ(ShownColour(), 0xFF0000FFu);

  EXPECT_EQ(CoreTests::FatalMessage([] { GUI::SetCursorSlot(4, "/interface/cursor/busy"); }), "Invalid _id of cursor");
  GUI::SetCursorSlot(0, "/interface/cursor/hold");
  GUI::ApplyCursor(true);
  EXPECT_EQ(ShownColour(), 0xFFFF0000u) << "the slot's new sprite";
}

TEST_F(CursorFrame, DrawBeforeTheDesktopDrawsOnlyTheCursor) {
  GUI::InitCursors();
  windows_->ClearCalls();
  GUI::Draw(context_);
  EXPECT_FALSE(context_.FindLayer(Render::LAYER_DIALOG)->HasItems());
  EXPECT_EQ(windows_->GetCursor(), eCursor::Color);
}

TEST_F(CursorFrame, AHandlerMayDrawAFrameOnTheRoutingThreadButNoOtherThreadMayDrawMeanwhile) {
  GUI::eDesktop& desktop = MakeDesktop();
  eProbe* button = Probe(&desktop, "button", Rect(0, 0, 50, 50));
  // Filling gives the button one draw operation, which is what drawn counts. The press is then
  // mapped to the button itself, so onNotify runs while the click is still being routed.
  button->flags |= eDialog::kFill;
  button->MapMouse(button, 1000, eMessage::kPress);
  int drawn = 0;
  button->onNotify = [&](eDialog::eNotifyInfo&) {
    // A long operation showing its progress, as RedrawNow does.
    GUI::Draw(context_);
    // The operations are counted before ClearLayers empties the layer.
    drawn = static_cast<int>(context_.FindLayer(Render::LAYER_DIALOG)->GetOperations().size());
    context_.ClearLayers();
  };
  Click(10, 10);
  EXPECT_EQ(drawn, 1) << "the button's face";

  button->onNotify = [&](eDialog::eNotifyInfo&) {
    // The routing thread waits in join, so the worker's Draw falls inside the routing of the
    // click.
    std::thread worker([&] { GUI::Draw(context_); });
    worker.join();
  };
  // The GL tests leave driver threads behind: the child starts afresh.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEBUG_DEATH(Click(10, 10), "on another thread");
  // The style is a flag of the whole process, so later death tests would inherit it. Where NDEBUG
  // is defined, the macro runs the click here without expecting a death, and ClearLayers then
  // drops what the worker drew.
  GTEST_FLAG_SET(death_test_style, style);
  context_.ClearLayers();
}

TEST_F(CursorFrame, ADeferredDestructionStillQueuedAtShutDownRunsOnceBeforeTheDesktop) {
  GUI::Init();
  GUI::eDesktop* desktop = GUI::GetDesktop();
  ASSERT_NE(desktop, nullptr);
  bool deferredGone = false;
  eProbe* deferred = Probe(desktop, "deferred", Rect(0, 0, 50, 50), &deferredGone);
  eProbe* button = Probe(deferred, "button", Rect(0, 0, 5, 5));
  button->MapNotify(deferred, 3, 1);
  deferred->onNotify = [&](eDialog::eNotifyInfo&) {
    // Destroying a dialog inside its own handler only queues it, as the check after RaiseNotify
    // shows. The second call must not lead to a second deletion when Shutdown runs the queue.
    deferred->Destroy();
    deferred->Destroy();
  };
  button->RaiseNotify(3);
  EXPECT_FALSE(deferredGone);
  GUI::Shutdown();
  EXPECT_TRUE(deferredGone);
  EXPECT_EQ(GUI::GetDesktop(), nullptr);
  EXPECT_EQ(GUI::GetQueuedEventCount(), 0u);
}

}  // namespace

}  // namespace CursorFrameTests
