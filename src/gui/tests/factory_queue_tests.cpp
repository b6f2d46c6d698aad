// The dialog factory, the GUI event queue, screenshots and the clipboard.
#include <gtest/gtest.h>

#include "gui/clipboard.h"
#include "gui/screen_calls.h"
#include "gui/tests/gui_test_support.h"
#include "testsupport/core/log_capture.h"

namespace FactoryQueueTests {

namespace {

using namespace GuiTests;

// A class under the hint's name, so that the lookup by name can be shown.
const GUI::eDialogRegistrar g_testHint("hint", [] {
  // Each call makes a new dialog and keeps no pointer to it, so whoever asked for it has to
  // destroy it.
  auto* dialog = new eDialog();
  dialog->SetName("hint");
  return dialog;
});

class FactoryQueue : public eGuiTest {};

TEST_F(FactoryQueue, NamesAreFoundWithoutRegardToCaseAndUnknownOnesGiveNull) {
  eDialog* hint = GUI::CreateDialog("HINT", nullptr);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetName(), "hint");
  EXPECT_NE(hint->GetSkinner(), nullptr) << "created";
  // It was created without a parent, so the test destroys it itself.
  hint->Destroy();
  const CoreTests::eConsoleLines lines({"con_warnings", "con_errors", "con_debugs"});
  EXPECT_EQ(GUI::CreateDialog("no_such_dialog", nullptr), nullptr);
  // An unknown name is reported by the null result alone, with nothing on the console.
  EXPECT_TRUE(lines.Lines().empty());
}

TEST_F(FactoryQueue, UniquePostsQueueOnceAndPostsDuringAFlushWaitForTheNext) {
  GUI::eDesktop& desktop = MakeDesktop();
  // Empties the queue so that the counts below start from 0.
  GUI::FlushEvents();
  eEvent update;
  update.id = GUI::kEventUpdate;
  GUI::PostEvent(update, &desktop, true);
  // Another target does not make the event a separate entry: the id is already queued, so the
  // count stays 1.
  GUI::PostEvent(update, nullptr, true);
  EXPECT_EQ(GUI::GetQueuedEventCount(), 1u);
  eEvent plain;
  plain.id = 4100;
  GUI::PostEvent(plain, nullptr, false);
  GUI::PostEvent(plain, nullptr, false);
  EXPECT_EQ(GUI::GetQueuedEventCount(), 3u);

  eProbe* repost = Probe(&desktop, "repost", Rect(0, 0, 1, 1));
  // Event 4200 reaches the probe as notification 42, which is the form Heard() records.
  repost->MapEvent(4200, 42);
  // Posts the same event again on every delivery. A flush that ran until the queue was empty would
  // never return.
  repost->onNotify = [&](eDialog::eNotifyInfo&) {
    eEvent again;
    again.id = 4200;
    repost->PostEvent(again);
  };
  eEvent first;
  first.id = 4200;
  repost->PostEvent(first);
  GUI::FlushEvents();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"repost:notify 42 code 4200"}));
  EXPECT_EQ(GUI::GetQueuedEventCount(), 1u) << "the handler's post waits";
  // Delivers the one event left over, and the handler posts once more, so the probe has heard two
  // in all.
  GUI::FlushEvents();
  EXPECT_EQ(Heard().size(), 2u);
}

TEST_F(FactoryQueue, AnEventToADialogDestroyedBeforeTheFlushIsDropped) {
  bool deleted = false;
  eProbe* target = Probe(nullptr, "target", Rect(0, 0, 1, 1), &deleted);
  target->MapEvent(4300, 1);
  eEvent event;
  event.id = 4300;
  target->PostEvent(event);
  target->Destroy();
  // Makes sure the object is really gone while its event is still queued; otherwise the flush
  // would prove nothing.
  ASSERT_TRUE(deleted);
  GUI::FlushEvents();
  EXPECT_TRUE(Heard().empty());
}

TEST_F(FactoryQueue, ScreenshotsTakeTheFirstFreeNameAndTheExtensionRule) {
  const CoreTests::eSavedVariable jpg{*Core::FindVariable("s_shotJpg")};
  const CoreTests::eSavedVariable tga{*Core::FindVariable("s_shotTga")};
  std::vector<std::string> written;
  // The writer only records the path and reports success. It refers to the local list, so it is
  // taken out again before the test ends.
  GUI::SetScreenshotWriterForTests([&](const std::string& path) {
    written.push_back(path);
    return true;
  });
  std::tm time{};
  // tm counts years from 1900 and months from 0, so these values mean 7 March 2024, 09:05, written
  // as 240307-0905.
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 7;
  time.tm_hour = 9;
  time.tm_min = 5;
  // With both switches at 0 the picture is named .bmp.
  Core::FindVariable("s_shotJpg")->SetInt(0);
  Core::FindVariable("s_shotTga")->SetInt(0);
  GUI::TakeScreenshotAt(time);
  Core::FindVariable("s_shotTga")->SetInt(1);
  const std::string own = GUI::MakeScreenshotPath("mine.png");
  // The expected ending is 20 characters long. Only the end is compared, so the folders before it
  // don't matter.
  EXPECT_EQ(own.substr(own.size() - 20), "screenshots/mine.png") << "a name's own extension stays";
  GUI::SetScreenshotWriterForTests(nullptr);
  ASSERT_EQ(written.size(), 1u);
  const std::string suffix = "screenshots/240307-0905-00.bmp";
  EXPECT_EQ(written[0].substr(written[0].size() - suffix.size()), suffix);
}

TEST_F(FactoryQueue, TheClipboardRoundTripsTextAndAnEmptyOneWarns) {
  const CoreTests::eConsoleLines lines({"con_warnings"});
  EXPECT_EQ(GUI::PasteFromClipboard(), "");
  ASSERT_EQ(lines.Lines().size(), 1u);
  EXPECT_NE(lines.Lines()[0].find("Can't paste from clipboard"), std::string::npos);
  // The explicit length of 9 keeps the zero byte and the tail in the string. Pasting gives just
  // the four bytes before the zero, with 0xE9 unchanged.
  GUI::CopyToClipboard(std::string("caf\xE9\0tail", 9));
  EXPECT_EQ(GUI::PasteFromClipboard(), "caf\xE9");
}

}  // namespace

}  // namespace FactoryQueueTests
