// The menu background, the menu pages and the menu boxes in the sample game
// folder's "main_menu_skin", on the OpenGL back end with pictures and
// location files of the test's own: where the background puts its logo on a
// 1280 x 960 desktop and when it shows it, the background picture it keeps
// for a location that names none, its rebuild on a change of the desktop's
// size and its end on event 4; the one background handed from menu page to
// menu page; the menu box's widths, its fade behind it while modal, its end
// on event 1014; the quit confirmation and the boxes a menu page takes with
// it. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/handlers.h"
#include "dda/parameter_accessor.h"
#include "gamecontrol/interface_events.h"
#include "gui/menu/fade_dialog.h"
#include "gui/pages/pages.h"
#include "gui/input_root.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "menu/background_page.h"
#include "menu/main_menu_page.h"
#include "menu/media.h"
#include "menu/menu_dialog_box.h"
#include "menu/navigation.h"
#include "menu/tests/media_double.h"
#include "testsupport/io/memory_storage.h"

namespace MenuPagesGlTests {

namespace {

namespace Navigation = GUI::Navigation;

constexpr int kScreen = 1280;
constexpr tPoint2<int> kDesktop(1280, 960);
constexpr uint32_t kSkyColour = 0xFF3060C0u;
constexpr uint32_t kLogoColour = 0xFFE0C020u;
constexpr uint32_t kBlack = 0xFF000000u;

eTag Tag(const std::string& name) {
  eTag tag;
  tag.InitFromString(name);
  return tag;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

// A second name for the menu page class, for a second menu page.
const GUI::eDialogRegistrar g_secondMenu("second_menu", [] { return static_cast<eDialog*>(new eMainMenuPage()); });

// The in-game interface's shutter as far as the background uses it: its
// switch and the height of its band. It goes when the in-game interface
// registers the real one.
class eShutterDouble : public eDialog {
 public:
  static constexpr int kBand = 90;
  void DDA_Handle() override {
    eDialog::DDA_Handle();
    DDA::Parameter<bool>("on", &on);
    DDA::Parameter<int>("frame", &frame);
  }
  bool on = true;
  int frame = kBand;
};

const GUI::eDialogRegistrar g_shutter("shutter_dialog", [] {
  auto* shutter = new eShutterDouble();
  shutter->SetName("shutter_dialog");
  return static_cast<eDialog*>(shutter);
});

// Counts the commands it is sent.
class eOwner : public eDialog {
 public:
  void OnNotify(eNotifyInfo&) override { ++commands; }
  int commands = 0;
};

Device::Input::eInputEvent KeyEvent(int32_t key, uint16_t flags) {
  Device::Input::eInputEvent message;
  message.kind = Device::Input::eInputEvent::kKeyboard;
  message.key = key;
  message.flags = flags;
  return message;
}

// Counts the quit requests (event 2) and refuses them, so the test goes on.
class eQuitRequests : public eEventable {
 public:
  eQuitRequests() { Subscribe(2); }
  void HandleEvent(eEvent& event) override {
    ++count;
    *reinterpret_cast<int32_t*>(event.data) = 1;
  }
  int count = 0;
};

class MenuPagesGl : public GuiTests::eWidgetsGlTest {
 protected:
  MenuPagesGl() { side_ = kScreen; }
  void PutFiles() override {
    const auto flat = [](const std::string& name, int w, int h, uint32_t colour) {
      IoTests::PutMemoryFile("resource" + name + ".tga", GuiTests::MakeArgbTga(w, h, [=](int, int) { return colour; }));
    };
    flat("/interface/test/sky", 8, 8, kSkyColour);
    flat("/interface/logo_small", 40, 20, kLogoColour);
    IoTests::PutMemoryFile("resource/interface/pages/a/interface.set",
                           R"({Location {enableLogo} {enableCopyright} {background {picture "/interface/test/sky"}
                                                                    {media {file "a.mp3"}}}})");
    IoTests::PutMemoryFile("resource/interface/pages/b/interface.set", "{Location}");
    IoTests::PutMemoryFile("resource/interface/pages/s/interface.set", "{Location {enableShutter} {enableCopyright}}");
  }
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    GUI::eMedia::SetCallsForTests(&media_);
    desktop_->Resize(kDesktop.x, kDesktop.y);
    Navigation::Init();
  }
  void TearDown() override {
    if (Opened()) {
      GUI::ForgetPages();
      Navigation::Shutdown();
      GUI::eMedia::SetCallsForTests(nullptr);
      Core::EraseText("main_menu/quit_confirm");
    }
    eWidgetsGlTest::TearDown();
  }
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    return pixels[static_cast<size_t>(y) * kScreen + static_cast<size_t>(x)];
  }
  static void Enter(const char* name) {
    Navigation::GoToRoot();
    Navigation::Enter(Tag(name));
  }

  MenuTests::eMediaDouble media_;
};

TEST_F(MenuPagesGl, TheBackgroundScalesItsLogoShowsItsLocationAndKeepsAPictureForNone) {
  if (!Opened()) return;
  auto* background = dynamic_cast<eDP_Background*>(GUI::CreateDialog(eDP_Background::kName, desktop_));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetSize(), kDesktop);
  EXPECT_FLOAT_EQ(background->GetScaleX(), 1.25f);
  EXPECT_FLOAT_EQ(background->GetScaleY(), 1.25f);
  ePictureDialog* logo = background->GetLogo();
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->GetLocation(), tPoint2<int>(37, 37));
  EXPECT_EQ(logo->GetSize(), tPoint2<int>(50, 25)) << "40 x 20 scaled by 1.25";
  EXPECT_FALSE(logo->flags & eDialog::kVisible) << "hidden until a location asks for it";

  Enter("a");
  background->Update();
  EXPECT_TRUE(logo->flags & eDialog::kVisible);
  EXPECT_TRUE(background->GetNotice()->flags & eDialog::kVisible);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"play a.mp3 2 2.0"}));
  std::vector<uint32_t> pixels = DrawAndRead();
  EXPECT_EQ(At(pixels, 600, 500), kSkyColour) << std::hex << At(pixels, 600, 500);
  EXPECT_EQ(At(pixels, 60, 45), kLogoColour) << std::hex << At(pixels, 60, 45);

  // A location without a picture keeps the one shown; it has no logo and no
  // media.
  media_.Clear();
  Enter("b");
  background->Update();
  EXPECT_FALSE(logo->flags & eDialog::kVisible);
  EXPECT_FALSE(background->GetNotice()->flags & eDialog::kVisible);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop a.mp3 2.0"}));
  pixels = DrawAndRead();
  EXPECT_EQ(At(pixels, 600, 500), kSkyColour) << std::hex << At(pixels, 600, 500);
  EXPECT_NE(At(pixels, 60, 45), kLogoColour);

  // A new desktop size: the children made again and the location shown again.
  Enter("a");
  background->Update();
  eEvent sized{.id = GameControl::kEventDesktopSized};
  eEvent::Send(sized);
  EXPECT_TRUE(background->GetLogo()->flags & eDialog::kVisible);
  EXPECT_EQ(background->GetShownId(), "a/");
  pixels = DrawAndRead();
  EXPECT_EQ(At(pixels, 600, 500), kSkyColour) << std::hex << At(pixels, 600, 500);

  // Shut down now: the media stops and the page goes.
  media_.Clear();
  eEvent now{.id = GameControl::kEventShutdownNow};
  eEvent::Send(now);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop a.mp3 2.0"}));
  GUI::DestroyDeferredDialogs();
  for (const eDialog* child : desktop_->GetChildren()) EXPECT_EQ(dynamic_cast<const eDP_Background*>(child), nullptr);
}

TEST_F(MenuPagesGl, TheShutterFollowsItsLocationsFlagAndTheNoticeLinesLieInItsBand) {
  if (!Opened()) return;
  auto* background = dynamic_cast<eDP_Background*>(GUI::CreateDialog(eDP_Background::kName, desktop_));
  ASSERT_NE(background, nullptr);
  auto* shutter = dynamic_cast<eShutterDouble*>(background->FindByPath("shutter_dialog"));
  ASSERT_NE(shutter, nullptr);
  EXPECT_FALSE(shutter->on) << "off until a location asks for it";
  EXPECT_EQ(background->GetNotice()->GetLocation().y, kDesktop.y - eShutterDouble::kBand);
  EXPECT_EQ(background->GetVersion()->GetLocation().y,
            kDesktop.y - eShutterDouble::kBand + background->GetNotice()->GetSize().y);
  for (const auto& [name, shown] : {std::pair{"s", true}, std::pair{"b", false}}) {
    SCOPED_TRACE(name);
    Enter(name);
    background->Update();
    EXPECT_EQ(shutter->on, shown);
    EXPECT_EQ(DDA::eParameter<bool>(background, "shutter/on").Get(), shown) << "the background's group \"shutter\"";
  }
  background->Destroy();
}

TEST_F(MenuPagesGl, MenuPagesShareOneBackgroundAndFollowTheDesktopsScale) {
  if (!Opened()) return;
  eDialogPage* first = GUI::GetPage(eMainMenuPage::kName, {}, false);
  auto* page = dynamic_cast<eMainMenuPage*>(first);
  ASSERT_NE(page, nullptr);
  EXPECT_FLOAT_EQ(page->GetScaleX(), 1.25f);
  EXPECT_FLOAT_EQ(page->GetScaleY(), 1.25f);
  eDialog* background = eMainMenuPage::GetBackground();
  ASSERT_NE(background, nullptr);
  page->Activate();
  EXPECT_EQ(background->GetParent(), page);
  EXPECT_EQ(page->GetChild(0), background) << "beneath the page's own children";

  // A second menu page, under another name: it takes the same background.
  auto* second = dynamic_cast<eMainMenuPage*>(GUI::ShowPage("second_menu", false));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(eMainMenuPage::GetBackground(), background) << "made once";
  EXPECT_EQ(background->GetParent(), second);
  page->Deactivate();
  EXPECT_EQ(background->GetParent(), second) << "hiding the first leaves it with the second";
  EXPECT_EQ(GUI::GetCurrentPage(), second);
}

TEST_F(MenuPagesGl, AMenuBoxFitsItsTextDarkensTheDesktopWhileModalAndClosesOn1014) {
  if (!Opened()) return;
  // A text past 960 pixels.
  std::string text = "W";
  eStaticText* probe = GUI::CreateStaticText(desktop_, text, {0, 0});
  while (probe->GetSize().x <= 1200) {
    text += "W";
    probe->SetText(text);
    probe->SetSize(-1, -1);
  }
  probe->Destroy();
  eMenuDialogBox* wide = GUI::OpenMenuBox(text, false);
  EXPECT_EQ(wide->GetTextLine()->GetSize().x, eMenuDialogBox::kMaxLineWidth);
  EXPECT_EQ(wide->GetClient()->GetSize().x, 1000);
  EXPECT_EQ(wide->GetFrame()->GetTitleOffset(), 56);
  wide->Destroy();

  eMenuDialogBox* box = GUI::OpenMenuBox("Sure?", true);
  box->AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel, eDialog::kCentre);
  ASSERT_NE(box->GetFade(), nullptr);
  EXPECT_EQ(box->GetFade()->GetAlpha(), 101);
  EXPECT_TRUE(box->GetFade()->flags & eDialog::kVisible);
  EXPECT_EQ(box->GetButtonRow()->GetChildCount(), 2);
  EXPECT_EQ(box->GetButtonRow()->GetLocation().y + box->GetButtonRow()->GetSize().y, box->GetClient()->GetSize().y)
      << "the buttons at the bottom";
  (void)GUI::CreateColorView(desktop_, {40, 40}, 0xFFFFFFFFu, {0, 0});
  desktop_->BringChildToFront(box);
  const std::vector<uint32_t> pixels = DrawAndRead();
  EXPECT_TRUE(Near(At(pixels, 20, 20), 0xFF9A9A9Au)) << "white under a fade of 0.6: " << std::hex << At(pixels, 20, 20);
  const tPoint2<int> at = box->GetFrame()->ToScreen({box->GetFrame()->GetSize().x / 2, 30});
  EXPECT_NE(At(pixels, at.x, at.y), kBlack) << "the frame's title band";

  // Every menu box closes on 1014, without a code.
  auto* owner = new eOwner();
  owner->Create();
  owner->SetParent(desktop_);
  eMenuDialogBox* other = GUI::OpenMenuBox("Another", false);
  for (eMenuDialogBox* open : {box, other}) open->MapNotify(owner, -1, 77);
  eEvent close{.id = GameControl::kEventClosePopups};
  eEvent::Send(close);
  GUI::DestroyDeferredDialogs();
  for (const eDialog* child : desktop_->GetChildren()) {
    EXPECT_EQ(dynamic_cast<const eMenuDialogBox*>(child), nullptr) << "every box is gone";
  }
  EXPECT_EQ(owner->commands, 0) << "no code raised";
}

TEST_F(MenuPagesGl, TheQuitConfirmationAsksInAModalPopupAndOnlyItsOkQuits) {
  if (!Opened()) return;
  Core::SetText("main_menu/quit_confirm", "Quit %1%?");
  auto* page = dynamic_cast<eMainMenuPage*>(GUI::ShowPage(eMainMenuPage::kName, false));
  ASSERT_NE(page, nullptr);
  eQuitRequests quits;
  const struct {
    bool ok;
    int quits;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ok);
    page->SendNotify(eMainMenuPage::kCommandQuit, nullptr);
    auto* box = dynamic_cast<eMenuDialogBox*>(desktop_->FindByPath(eMainMenuPage::kPopupName));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->modal, 1);
    EXPECT_TRUE(box->GetFade()->flags & eDialog::kVisible);
    EXPECT_EQ(box->GetTextLine()->GetCaption(), "Quit " + Core::GetProgramName() + "?");
    if (c.ok) {
      eDialog* ok = box->GetButtonRow()->FindByPath("ok");
      ASSERT_NE(ok, nullptr);
      ok->RaiseNotify(3);
    } else {
      GUI::SendInputToDesktop(KeyEvent(1, Device::Input::eInputEvent::kPress));
      GUI::SendInputToDesktop(KeyEvent(1, Device::Input::eInputEvent::kRelease));
    }
    GUI::DestroyDeferredDialogs();
    EXPECT_EQ(desktop_->FindByPath(eMainMenuPage::kPopupName), nullptr) << "the box ended";
    EXPECT_EQ(quits.count, c.quits);
  }

  // A page that goes takes its boxes with it.
  page->SendNotify(eMainMenuPage::kCommandQuit, nullptr);
  page->SendNotify(eMainMenuPage::kCommandQuit, nullptr);
  ASSERT_NE(desktop_->FindByPath(eMainMenuPage::kPopupName), nullptr);
  page->Destroy();
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(desktop_->FindByPath(eMainMenuPage::kPopupName), nullptr);
  EXPECT_EQ(quits.count, 1);
}

}  // namespace

}  // namespace MenuPagesGlTests
