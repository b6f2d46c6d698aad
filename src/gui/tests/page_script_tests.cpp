// The page scripts: ".ps" files written by each test below
// "/interface/pages/script/", loaded as the GUI start loads them, and run
// by a page made with the handler's name: its key, button and end events,
// the creating actions and the actions that size, place, name and move.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gui/coordinates.h"
#include "gui/pages/dialog_page.h"
#include "gui/pages/page_script.h"
#include "gui/pages/pages.h"
#include "gui/services.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/button.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/picture_dialog.h"
#include "core/soft_link.h"
#include "script/evaluator.h"
#include "script/handler.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace PageScriptTests {

namespace {

using namespace GuiTests;

int& PanelsDeleted() {
  static int deleted = 0;
  return deleted;
}

class eCountedPanel : public eDialog {
 public:
  ~eCountedPanel() override { ++PanelsDeleted(); }
};

const GUI::eDialogRegistrar g_countedPanel("counted_panel", [] { return static_cast<eDialog*>(new eCountedPanel()); });
// The menu pages' scroller, as far as a page script needs it.
const GUI::eDialogRegistrar g_textScroller("text_scroller", [] { return new eDialog(); });
// Where page_back goes.
const GUI::eDialogRegistrar g_previousPage("previous_page", [] { return static_cast<eDialog*>(new eDialogPage()); });

constexpr int32_t kKeyF1 = 0x3B;
constexpr int32_t kKeyReturn = 0x1C;
constexpr int32_t kKeyS = 0x1F;

class PageScripts : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    LoadKeyTree(R"skin({registry {interfaceskin {default_skin {dialog {text_style "c(ffffff)"}}}
                                            {main_menu_skin {button {text_style {normal "c(ffff00)"}}}}}})skin");
    GUI::SetDefaultSkin();
    desktop_->SetSize(800, 600);
    PanelsDeleted() = 0;
  }
  void TearDown() override {
    eWidgetTest::TearDown();
    GUI::ShutdownPages();
  }

  // The handler "menu" with the bindings, as the only page script.
  static void Script(const std::string& bindings) {
    Put("/interface/pages/script/menu.ps", "{script {\"menu\" " + bindings + "}}");
    GUI::LoadPageScripts();
  }
  // A shown page running the handler "menu".
  static eDialogPage* Page() {
    eDialogPage* page = GUI::GetPage("", {"menu"}, false);
    page->Activate();
    return page;
  }
  // The page made with the bindings.
  static eDialogPage* PageWith(const std::string& bindings) {
    Script(bindings);
    return Page();
  }
};

TEST_F(PageScripts, KeyEventsBindOnCreationAndAPressRunsTheirActions) {
  eDialogPage* page = PageWith(R"({on key "key_f1" {text "help"}}
                                  {on key "key_return" {text "entered"}}
                                  {on key "ctrl + key_s" {text "saved"}})");
  int keyBindings = 0;
  for (const eDialog::eBinding& binding : page->GetBindings()) {
    keyBindings += binding.kind == eDialog::kKeyBinding && binding.command == 5 && binding.target.Get() == page;
  }
  EXPECT_EQ(keyBindings, 3);

  const struct {
    int32_t key;
    uint32_t modifiers;
    const char* text;
  } presses[] = {
      {kKeyF1, 0, "help"},
      {kKeyReturn, 0, "entered"},  // a key's other name than the one its code reads back as
      {kKeyS, 0, "entered"},       // bound only with Ctrl
      {kKeyS, Device::Input::kCtrl, "saved"},
  };
  for (const auto& press : presses) {
    reads_.keyModifiers = [&] { return press.modifiers; };
    Press(press.key, press.modifiers);
    Release(press.key, press.modifiers);
    EXPECT_EQ(page->GetCaption(), press.text) << press.key;
  }
  reads_.keyModifiers = [] { return 0u; };
  page->Destroy();

  Script(R"({on key "no_such_key" {text "never"}})");
  EXPECT_EQ(CoreTests::FatalMessage([] { GUI::GetPage("", {"menu"}, false); }), "Invalid key for bind");
}

TEST_F(PageScripts, ButtonsAndScrollersNotifyTheDialogTheyWereMadeOn) {
  eDialogPage* page = PageWith(R"({on create {button "top"} {scroller "credits"}
                                             {dialog "dialog" {button "inner"} {scroller "inner_credits"}}}
                                  {on button "top" {text "top"}}
                                  {on button "inner" {text "inner"}}
                                  {on end "credits" {text "end"}}
                                  {on end "inner_credits" {text "inner end"}})");
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"top", "top"},
      {"dialog/inner", "top"},  // notifies the nested dialog
      {"credits", "end"},
      {"dialog/inner_credits", "end"},
  };
  for (const auto& c : cases) {
    eDialog* control = page->FindByPath(c.path);
    ASSERT_NE(control, nullptr) << c.path;
    control->RaiseNotify(3);
    EXPECT_EQ(page->GetCaption(), c.text) << c.path;
  }
  auto* top = dynamic_cast<eButton*>(page->FindByPath("top"));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetCaption(), "top") << "the name's localised text, there being none";
  EXPECT_GT(top->GetSize().x, 0) << "its natural size";
}

TEST_F(PageScripts, ADialogActionReplacesTheChildOfItsNameAndAComputedUnknownClassSkipsItsBlock) {
  eDialogPage* page = PageWith(R"({on create {dialog "counted_panel" {size 30 20}}
                                             {dialog "counted_panel" {size 40 10}}}
                                  {on button "computed" {set "$class" "no_such_class"}
                                                        {dialog "$class" {text "never"}}})");
  EXPECT_EQ(PanelsDeleted(), 1);
  ASSERT_EQ(page->GetChildCount(), 1);
  EXPECT_EQ(page->GetChild(0)->GetName(), "counted_panel");
  EXPECT_EQ(page->GetChild(0)->GetSize(), tPoint2<int>(40, 10)) << "the second one";

  const CoreTests::eWarnings warnings;
  eButton* computed = GUI::CreateTextButton(page, "x", {0, 0});
  computed->SetName("computed");
  computed->MapNotify(page, 3, 6);
  computed->RaiseNotify(3);
  EXPECT_EQ(warnings.Count("Unknown dialog class 'no_such_class'"), 1u);
  EXPECT_EQ(page->GetCaption(), "") << "the rest of the block is skipped";
}

TEST_F(PageScripts, ADestroyEventThatRaisedIsNotRunAgainWhenThePageGoes) {
  // Calling itself runs out of depth: a fatal error, which stops the page's
  // destroying half-way. Destroying it again (the desktop's tear-down does)
  // ends it without the event.
  eDialogPage* page = PageWith(R"({on destroy {call destroy}})");
  const SoftLink<eDialogPage> alive(page);
  EXPECT_NE(CoreTests::FatalMessage([&] { page->Destroy(); }), "");
  ASSERT_NE(alive.Get(), nullptr) << "still attached";
  EXPECT_NO_THROW(alive->Destroy());
  EXPECT_EQ(alive.Get(), nullptr);
  GUI::ForgetPages();
}

TEST_F(PageScripts, SizeAndLocationActionsWorkOnTheCurrentDialog) {
  constexpr int32_t kLimit = GUI::kCoordinateLimit;
  const struct {
    const char* actions;
    tPoint2<int> size;
    tPoint2<int> location;
  } cases[] = {
      {"{size 30 20} {location 5 6}", {30, 20}, {5, 6}},
      {"{size_percent 50.0 25.0}", {400, 150}, {0, 0}},
      {"{size 100 40} {location_percent 50.0 10.0}", {100, 40}, {400, 60}},
      {"{size 100 40} {align center end}", {100, 40}, {350, 560}},
      {"{size 100 40} {align end begin}", {100, 40}, {700, 0}},
      {"{size 100 40} {location 268435456 268435456}", {100, 40}, {350, 280}},  // the centre's magic value
      // Numbers beyond the coordinates' range stop at its ends, either way.
      {"{size_percent 300000000.0 400000000.0}", {kLimit, kLimit}, {0, 0}},
      {"{size 100 40} {location_percent 300000000.0 -400000000.0}", {100, 40}, {kLimit, -kLimit}},
      // The largest floats: their share of the parent is past the float range.
      {"{size 100 40} {location_percent -3.4e38 3.4e38}", {100, 40}, {-kLimit, kLimit}},
      {"{size 100 40} {location -2147483648 2147483647}", {100, 40}, {-kLimit, kLimit}},
      {"{size 2147483647 2147483647} {location -2147483648 -2147483648}", {kLimit, kLimit}, {-kLimit, -kLimit}},
  };
  for (const auto& c : cases) {
    eDialogPage* page = PageWith(
        std::string("{on create {dialog \"dialog\" {size 800 600} {dialog \"counted_panel\" ") + c.actions + "}}}");
    eDialog* panel = page->FindByPath("dialog/counted_panel");
    ASSERT_NE(panel, nullptr) << c.actions;
    EXPECT_EQ(panel->GetSize(), c.size) << c.actions;
    EXPECT_EQ(panel->GetLocation(), c.location) << c.actions;
    // Placed anywhere, the panel converts points and hit-tests from the top;
    // one far out is never hit.
    const tPoint2<int> corner = panel->ToScreen({0, 0});
    EXPECT_EQ(panel->ToLocal(corner), tPoint2<int>(0, 0)) << c.actions;
    const tPoint2<int> pageAt = page->ToScreen({0, 0});
    const tPoint2<int> inside(GUI::Saturated(int64_t{corner.x} - pageAt.x + 1),
                              GUI::Saturated(int64_t{corner.y} - pageAt.y + 1));
    const eDialog* hit = page->FindDialogAt(inside);
    if (std::abs(c.location.x) == kLimit) {
      EXPECT_NE(hit, panel) << c.actions;
    }
    panel->SetVisible(false);  // asks whether the mouse is over it
    page->Destroy();
    GUI::ForgetPages();
  }
}

TEST_F(PageScripts, WrongArgumentsAreRefusedWhenTheFileLoadsOrTheActionRuns) {
  const struct {
    const char* bindings;
    const char* message;
  } loading[] = {
      {"{on create {align center middle}}", "unexpected token"},
      {"{on create {navigation up}}", "unexpected token"},
      {"{on create {size 10}}", "unexpected token"},
      {"{on create {location_percent 1.0 begin}}", "unexpected token"},
      {"{on create {dialog \"no_such_class\"}}", "unexpected token"},
  };
  for (const auto& c : loading) {
    Put("/interface/pages/script/menu.ps", std::string("{script {\"menu\" ") + c.bindings + "}}");
    EXPECT_EQ(CoreTests::FatalMessage([] { GUI::LoadPageScripts(); }), c.message) << c.bindings;
  }
  const char* running[] = {
      "{on create {size_percent 50 25}}",  // integers where floats go
      "{on create {size 10.0 5.0}}",       // floats where integers go
      "{on create {text 7}}",              // a number where a text key goes
  };
  for (const char* bindings : running) {
    Script(bindings);
    EXPECT_NE(CoreTests::FatalMessage([] { GUI::GetPage("", {"menu"}, false); }).find("Type mismatch"),
              std::string::npos)
        << bindings;
    // The page stayed, half made, with its script host.
    if (eDialogPage* left = GUI::GetPage("", {}, true)) left->Destroy();
  }
}

TEST_F(PageScripts, AnEventTheHandlerDoesNotBindRunsNothing) {
  eDialogPage* page = PageWith(R"({on button "known" {text "known"}})");
  auto* own = static_cast<const Script::eFunctionTablePage*>(page->GetScriptHandler()->GetTable());
  EXPECT_EQ(own->createIndex, Script::eContext::kNoColumn);
  EXPECT_EQ(own->destroyIndex, Script::eContext::kNoColumn);
  eButton* unknown = GUI::CreateTextButton(page, "x", {0, 0});
  unknown->SetName("unknown");
  unknown->MapNotify(page, 3, 6);
  unknown->RaiseNotify(3);
  page->SendNotify(7, nullptr);  // an end event from no dialog
  EXPECT_EQ(page->GetCaption(), "");
  page->Destroy();  // no destroy event
  EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
}

TEST_F(PageScripts, PageBackArrangeTextPictureAndNavigationActions) {
  std::vector<std::string> moves;
  GUI::Services::Menus().enterLocation.Bind([&](const eTag& name) { moves.push_back("enter " + name.GetText()); });
  GUI::Services::Menus().exitLocation.Bind([&] { moves.push_back("exit"); });
  eDialogPage* page = PageWith(R"({on create {text "greeting"} {button "one"} {button "two"} {button_arrange}
                                             {picture "pic" "/Interface/Test/Check"}
                                             {navigation enter "Options"} {navigation exit}}
                                  {on button "two" {page_back}})");
  GUI::Services::Menus().enterLocation.Unbind();
  GUI::Services::Menus().exitLocation.Unbind();
  EXPECT_EQ(moves, (std::vector<std::string>{"enter options", "exit"}));
  EXPECT_EQ(page->GetCaption(), "greeting") << "the key itself, having no text";

  auto* picture = dynamic_cast<ePictureDialog*>(page->FindByPath("pic"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->HasFX(0)) << "the normalised name finds the picture";

  // Stacked upward from the bottom-right corner in child order.
  eDialog* one = page->FindByPath("one");
  eDialog* two = page->FindByPath("two");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->GetLocation().x + one->GetSize().x, 800);
  EXPECT_EQ(one->GetLocation().y + one->GetSize().y, 600);
  EXPECT_EQ(two->GetLocation().x + two->GetSize().x, 800);
  EXPECT_EQ(two->GetLocation().y + two->GetSize().y, one->GetLocation().y);

  GUI::PushPageHistory("previous_page");
  two->RaiseNotify(3);
  ASSERT_NE(GUI::GetCurrentPage(), nullptr);
  EXPECT_EQ(GUI::GetCurrentPage()->GetName(), "previous_page");
  EXPECT_EQ(GUI::PageHistoryCount(), 0);
}

TEST_F(PageScripts, DelaysAPageScriptSchedulesFireWithTheFramesOnceDue) {
  eDialogPage* page = PageWith(R"({on create {delay 0.5 {set "$said" "created"}}}
                                  {on key "key_f1" {delay 0.2 {set "$said" "pressed"}}
                                                   {delay 1 {set "$said" "last"}}})");
  Script::eHandler* host = page->GetScriptHandler();
  ASSERT_NE(host, nullptr);
  const auto said = [&] {
    const auto found = host->variables.find(Script::VariableKey("said"));
    return found == host->variables.end() ? std::string() : found->second.UnpackStr(&typeid(std::string));
  };
  RunMs(450);
  EXPECT_EQ(said(), "");
  RunMs(100);
  EXPECT_EQ(said(), "created");
  // A press schedules two: each fires in its turn, and nothing is left.
  Press(kKeyF1);
  Release(kKeyF1);
  RunMs(150);
  EXPECT_EQ(said(), "created");
  RunMs(100);
  EXPECT_EQ(said(), "pressed");
  RunMs(800);
  EXPECT_EQ(said(), "last");
  EXPECT_TRUE(host->GetDelays().empty());
  page->Destroy();
}

// Commands 5 to 261 reach the page's script and no others: a script that
// received a command arms its delay timer again, so a pending delay whose
// timer was cancelled fires only after a command that reached it.
TEST_F(PageScripts, OnlyTheCommandsFrom5To261ReachThePagesScript) {
  eDialogPage* page = PageWith(R"({on key "key_f1" {delay 0.1 {set "$said" "due"}}})");
  Script::eHandler* host = page->GetScriptHandler();
  ASSERT_NE(host, nullptr);
  Press(kKeyF1);
  Release(kKeyF1);
  const struct {
    int32_t command;
    bool reaches;
  } cases[] = {{4, false}, {262, false}, {5, true}, {261, true}};
  for (const auto& [command, reaches] : cases) {
    SCOPED_TRACE(command);
    if (host->GetDelays().empty()) {
      Press(kKeyF1);
      Release(kKeyF1);
    }
    ASSERT_EQ(host->GetDelays().size(), 1u);
    page->KillTimer(eDialogPage::kScriptDelayTimer);
    page->SendNotify(command, nullptr);
    RunMs(150);
    EXPECT_EQ(host->GetDelays().empty(), reaches);
  }
  page->Destroy();
}

TEST_F(PageScripts, DelayedListsAndEffectsWorkOnThePage) {
  eDialogPage* page = PageWith(R"({on create {delay 0.5 {text "later"}} {delay_effect 0.5 "late"} {call "kept" "kept"}}
                                  {on "late" {button "late"}}
                                  {on "kept" {delay_ex 1 {text "#0"}}})");
  RunMs(450);
  EXPECT_EQ(page->GetCaption(), "");
  EXPECT_EQ(page->FindByPath("late"), nullptr);
  RunMs(100);
  EXPECT_EQ(page->GetCaption(), "later");
  // A saved context keeps its arguments and works on the page as well.
  RunMs(500);
  EXPECT_EQ(page->GetCaption(), "kept");
  eDialog* late = page->FindByPath("late");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->GetParent(), page);
  page->Destroy();
}

}  // namespace

}  // namespace PageScriptTests
