#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/dialogs_by_name.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/dialog_box.h"

namespace DialogsByNameTests {

// The names the boxes were told of, in order.
std::vector<std::string> g_names;

// A box that records the names it is told of (its creator's first).
class eNamedBox : public eDialogBox {
 public:
  explicit eNamedBox(const char* name) : eDialogBox(false) { SetName(name); }
  void OnNameChanged() override {
    g_names.push_back(GetName());
    eDialogBox::OnNameChanged();
  }
};

// Creators name their dialog by the registered name, as the registry asks.
const GUI::eDialogRegistrar g_box("dbn_box", [] { return static_cast<eDialog*>(new eNamedBox("dbn_box")); });
const GUI::eDialogRegistrar g_otherBox("dbn_other_box",
                                       [] { return static_cast<eDialog*>(new eNamedBox("dbn_other_box")); });
const GUI::eDialogRegistrar g_plain("dbn_plain", [] {
  auto* dialog = new eDialog();
  dialog->SetName("dbn_plain");
  return dialog;
});

class DialogsByName : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    g_names.clear();
  }
};

// The four cases of ShowDialog, for a box and for a plain dialog: what it
// returns and whether the dialog is there afterwards.
TEST_F(DialogsByName, ShowDialogOpensActivatesClosesAndDestroysByName) {
  struct eCase {
    const char* what;
    const char* existing;  // registered class made first, or null
    const char* asked;
    bool show;
    bool returnsDialog;
    bool existsAfter;
  };
  const eCase cases[] = {
      {"existing box, hide: closed by command 4", "dbn_box", "dbn_box", false, false, false},
      {"existing plain dialog, hide: destroyed", "dbn_plain", "dbn_plain", false, false, false},
      {"existing box, show: activated", "dbn_box", "dbn_box", true, true, true},
      {"missing, show: made by the registry", nullptr, "dbn_box", true, true, true},
      {"missing, show, unknown name: null", nullptr, "dbn_nothing", true, false, false},
      {"missing, hide: null", nullptr, "dbn_box", false, false, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    eDialog* made = nullptr;
    if (c.existing) {
      made = GUI::CreateDialogOnDesktop(c.existing);
      ASSERT_NE(made, nullptr);
    }
    eDialog* result = GUI::ShowDialog(c.asked, c.show);
    EXPECT_EQ(result != nullptr, c.returnsDialog);
    eDialog* after = GUI::FindDialog(c.asked);
    EXPECT_EQ(after != nullptr, c.existsAfter);
    if (made && c.show) {
      EXPECT_EQ(result, made);
    }
    if (result) {
      EXPECT_EQ(result, after);
    }
    if (after) after->Destroy();
    EXPECT_EQ(GUI::FindDialog(c.asked), nullptr);
  }
}

TEST_F(DialogsByName, ClosingABoxRaisesItsCancelLikeTheCloseButton) {
  eDialog* box = GUI::ShowDialog("dbn_box", true);
  ASSERT_NE(box, nullptr);
  int seen = 0;
  // The opener hears the box's code 4, as from its close button.
  struct eCounter : eDialog {
    int* seen;
    explicit eCounter(int* s) : seen(s) {}
    void OnNotify(eNotifyInfo& info) override {
      if (info.command == 77) ++*seen;
    }
  };
  auto* counter = new eCounter(&seen);
  counter->SetParent(desktop_);
  counter->Create();
  box->MapNotify(counter, eDialogBox::kCancel, 77);
  EXPECT_EQ(GUI::ShowDialog("dbn_box", false), nullptr);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(GUI::FindDialog("dbn_box"), nullptr);
  counter->Destroy();
}

TEST_F(DialogsByName, ANewDialogTakesTheAskedNameWhenTheRegistryNamedItOtherwise) {
  eDialog* box = GUI::ShowDialog("DBN_Box", true);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetName(), "DBN_Box");
  EXPECT_EQ(g_names, (std::vector<std::string>{"dbn_box", "DBN_Box"}));
  EXPECT_EQ(GUI::FindDialog("DBN_Box"), box);
  box->Destroy();

  // Asked by its registered name, nothing is renamed.
  g_names.clear();
  box = GUI::ShowDialog("dbn_box", true);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(g_names, std::vector<std::string>{"dbn_box"});
  box->Destroy();
}

TEST_F(DialogsByName, ShowingAnOpenBoxBringsItToTheFront) {
  eDialog* first = GUI::ShowDialog("dbn_box", true);
  ASSERT_NE(first, nullptr);
  eDialog* other = GUI::CreateDialogOnDesktop("dbn_other_box");
  ASSERT_NE(other, nullptr);
  // The desktop keeps its own windows (hint, console) above the boxes.
  auto place = [this](const eDialog* dialog) {
    const auto& children = desktop_->GetChildren();
    return std::find(children.begin(), children.end(), dialog) - children.begin();
  };
  ASSERT_LT(place(first), place(other));
  EXPECT_EQ(GUI::ShowDialog("dbn_box", true), first);
  EXPECT_GT(place(first), place(other));
  other->Destroy();
  first->Destroy();
}

TEST_F(DialogsByName, ToggleOpensAClosedDialogAndClosesAnOpenOne) {
  eDialog* opened = GUI::ToggleDialog("dbn_plain");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GUI::FindDialog("dbn_plain"), opened);
  EXPECT_EQ(GUI::ToggleDialog("dbn_plain"), nullptr);
  EXPECT_EQ(GUI::FindDialog("dbn_plain"), nullptr);
  EXPECT_EQ(GUI::FindDialog(""), nullptr);
  EXPECT_EQ(GUI::ShowDialog("", true), nullptr);
}

}  // namespace DialogsByNameTests
