// Pages shown by name: one object per name, the current page, the history
// of names, a show nested in a page's creation, and the errors of names
// that give no page.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "gui/pages/dialog_page.h"
#include "gui/pages/pages.h"
#include "gui/tests/gui_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace PagesTests {

namespace {

using namespace GuiTests;

// How often each page name was deleted.
std::map<std::string, int>& Deleted() {
  // Built on the first call and kept for the whole run, so counts carry over from one test to the
  // next unless SetUp clears them.
  static std::map<std::string, int> deleted;
  return deleted;
}

class eCountedPage : public eDialogPage {
 public:
  // GetName() can be read here because the base part is destroyed only after this body. A first
  // deletion starts from the zero that operator[] inserts.
  ~eCountedPage() override { ++Deleted()[GetName()]; }
};

// Shows "inner" while it is being created, closing what is current.
class eNestingPage : public eCountedPage {
 public:
  // The base creation comes first. The show then re-enters GUI::ShowPage while the outer call for
  // this page is still running, so what it closes is the page that was current before both.
  void Create() override {
    eCountedPage::Create();
    GUI::ShowPage("inner", true);
  }
};

template <class T>
eDialog* Make() {
  return new T();
}

const GUI::eDialogRegistrar g_pageA("a", &Make<eCountedPage>);
const GUI::eDialogRegistrar g_pageB("b", &Make<eCountedPage>);
const GUI::eDialogRegistrar g_pageOld("old", &Make<eCountedPage>);
const GUI::eDialogRegistrar g_pageInner("inner", &Make<eCountedPage>);
const GUI::eDialogRegistrar g_pageNesting("nesting", &Make<eNestingPage>);
// Registered like the others but not derived from eDialogPage, for the test of a name whose class
// is not a page.
const GUI::eDialogRegistrar g_notAPage("not_a_page", &Make<eDialog>);

bool ShownAndEnabled(const eDialog* dialog) {
  return (dialog->flags & eDialog::kVisible) && (dialog->flags & eDialog::kEnabled);
}

class Pages : public eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    Deleted().clear();
    desktop_ = &MakeDesktop();
  }
  void TearDown() override {
    // Pages deleted during this teardown still count themselves, after the test's last check; the
    // next SetUp drops those counts.
    eGuiTest::TearDown();
    GUI::ForgetPages();
  }

  GUI::eDesktop* desktop_ = nullptr;
};

TEST_F(Pages, ShowingAPageAgainReusesItsObjectAndThePageLeftIsHiddenButAlive) {
  eDialogPage* a = GUI::ShowPage("a", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetParent(), desktop_);
  EXPECT_EQ(a->GetSize(), desktop_->GetSize()) << "a page covers the desktop";
  EXPECT_TRUE(ShownAndEnabled(a));

  eDialogPage* b = GUI::ShowPage("b", false);
  EXPECT_EQ(GUI::GetCurrentPage(), b);
  EXPECT_FALSE(a->flags & eDialog::kVisible);

  EXPECT_EQ(GUI::ShowPage("a", false), a) << "the first object again";
  EXPECT_EQ(GUI::GetCurrentPage(), a);
  EXPECT_TRUE(ShownAndEnabled(a));
  // With true as its last argument GetPage returns only a page that exists, so this check cannot
  // create b by itself.
  EXPECT_EQ(GUI::GetPage("b", {}, true), b) << "b is alive";
  EXPECT_FALSE(b->flags & eDialog::kVisible);
  EXPECT_FALSE(b->flags & eDialog::kEnabled);
  // Must come before any Deleted()["..."] read, because reading a missing name inserts it with a
  // zero count.
  EXPECT_TRUE(Deleted().empty());

  // A page follows the desktop's size.
  screen_ = {800, 600};
  eEvent reset;
  reset.id = GUI::kEventScreenReset;
  // b is hidden at this point, so the resize has to reach pages that are not current as well.
  eEvent::Send(reset, desktop_);
  EXPECT_EQ(b->GetSize(), tPoint2<int>(800, 600));
}

TEST_F(Pages, AShowNestedInAPagesCreationLeavesTheInnerPageCurrentAndTheOldPageDestroyedOnce) {
  GUI::ShowPage("old", false);
  // The outer call creates "nesting", whose Create shows "inner" and closes "old". Back in the
  // outer call "inner" is already current, and that page is returned instead of the one asked for.
  eDialogPage* current = GUI::ShowPage("nesting", true);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetName(), "inner");
  EXPECT_TRUE(ShownAndEnabled(current));
  EXPECT_EQ(Deleted()["old"], 1) << "closed by the inner show only";
  eDialogPage* nesting = GUI::GetPage("nesting", {}, true);
  ASSERT_NE(nesting, nullptr) << "the inner show left it alone";
  EXPECT_FALSE(nesting->flags & eDialog::kVisible) << "the outer show does not activate its page";
  GUI::FlushEvents();
  EXPECT_EQ(Deleted()["old"], 1);
}

TEST_F(Pages, ClosingAndGoingBackFollowNamesNotObjects) {
  EXPECT_FALSE(GUI::PageBack(true)) << "an empty history";

  eDialogPage* first = GUI::ShowPage("a", false);
  // The empty name records the current page, here "a". With "b" pushed and popped again, "a" is
  // the one entry left for PageBack.
  GUI::PushPageHistory("");
  GUI::PushPageHistory("b");
  EXPECT_EQ(GUI::PageHistoryCount(), 2);
  GUI::PopPageHistory();
  EXPECT_EQ(GUI::PageHistoryCount(), 1);

  // This deletes the object behind first, which must not be dereferenced from here on.
  GUI::ShowPage("b", true);
  EXPECT_EQ(Deleted()["a"], 1) << "closed by the show";
  EXPECT_EQ(GUI::GetPage("a", {}, true), nullptr) << "only existing pages";

  ASSERT_TRUE(GUI::PageBack(true));
  EXPECT_EQ(GUI::PageHistoryCount(), 0);
  eDialogPage* again = GUI::GetCurrentPage();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetName(), "a") << "made again from its name";
  EXPECT_EQ(Deleted()["b"], 1);
  (void)first;

  // Names differing in case are one class but two pages.
  eDialogPage* upper = GUI::GetPage("A", {}, false);
  EXPECT_NE(upper, again);
  EXPECT_EQ(upper->GetName(), "A");
  // The empty name closes the current page. That is still "a", since GetPage made "A" without
  // showing it, so the count of "a" goes from 1 to 2.
  GUI::ClosePage("");
  EXPECT_EQ(Deleted()["a"], 2) << "the current page";
  EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
  EXPECT_EQ(GUI::GetPage("A", {}, true), upper);
}

TEST_F(Pages, ANameThatGivesNoPageIsFatal) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"nowhere", "Page 'nowhere' not found"},
      {"not_a_page", "Dialog 'not_a_page' is not a eDialogPage"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { GUI::ShowPage(c.name, false); }), c.message) << c.name;
  }
  EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
  eDialogPage* plain = GUI::ShowPage("", false);
  ASSERT_NE(plain, nullptr) << "the empty name makes a plain page";
  // Compares the exact class; a dynamic_cast would also accept a page of a derived class.
  EXPECT_EQ(typeid(*plain), typeid(eDialogPage));
}

}  // namespace

}  // namespace PagesTests
