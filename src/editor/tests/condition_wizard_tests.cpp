// The condition wizard: the formula line following the condition's mode,
// a malformed formula shown red and never applied, the simulate-time hint
// and the line's context menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/input_event.h"
#include "editor/mission/condition_wizard.h"
#include "editor/tests/history_marks.h"
#include "gui/context_menu.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/widgets/input_line.h"
#include "mission/terms/condition.h"
#include "scene/play_flag.h"

namespace EditorTests {
namespace {

using SceneEditor::eConditionWizard;

// A term whose answer the test sets.
class eFixedTerm : public Helper::eTerm {
 public:
  const char* GetClassName() const override { return "fixed"; }
  bool Check(const Helper::eCommandContext&) override {
    ++checks;
    return value;
  }
  bool value = false;
  int checks = 0;
};

class ConditionWizard : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    wizard_ = new eConditionWizard();
    wizard_->Create();
    wizard_->SetParent(desktop_);
    wizard_->Resize(300, 200);
  }
  void TearDown() override {
    Scene::SetPlayRunning(false);
    wizard_->SetCondition(nullptr);
    condition_.Clear();
    eDdaTest::TearDown();
  }
  eFixedTerm* AddTerm(int number, bool value = false) {
    auto* term = new eFixedTerm();
    term->SetNumber(static_cast<int16_t>(number));
    term->value = value;
    condition_.AppendItem(term);
    return term;
  }
  bool ReadOnly() const { return (wizard_->GetLine()->inputFlags & eInputLine::kReadOnly) != 0; }
  std::string LineStyle() { return wizard_->GetLine()->GetSkinParameter(eConditionWizard::kSkinTextStyle)->text; }
  static bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  void Command(int32_t command, int32_t code = 0, void* data = nullptr) {
    eDialog::eNotifyInfo info;
    info.command = command;
    info.code = code;
    info.data = data;
    wizard_->OnNotify(info);
  }

  Helper::eCondition condition_;
  eConditionWizard* wizard_ = nullptr;
};

TEST_F(ConditionWizard, WithoutAConditionTheWizardIsDisabledAndBuildsNoHint) {
  EXPECT_FALSE(((wizard_->flags & eDialog::kEnabled) != 0));
  Scene::SetPlayRunning(true);
  EXPECT_EQ(wizard_->BuildHint(), "");
  wizard_->SetCondition(&condition_);
  EXPECT_TRUE(((wizard_->flags & eDialog::kEnabled) != 0));
  EXPECT_EQ(wizard_->GetTerms()->GetServer(), &condition_);
}

// The mode decides the formula: all and any rebuild it from the term
// numbers and leave the line read-only, a typed formula stays editable.
TEST_F(ConditionWizard, SwitchingAFormulaToAllRebuildsItAndLocksTheLine) {
  for (int number : {1, 2, 3}) AddTerm(number);
  condition_.SetType(Helper::eCondition::TypeExpression);
  condition_.SetExpression("(1 | 2) & 3");
  wizard_->SetCondition(&condition_);
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "(1 | 2) & 3");
  EXPECT_FALSE(ReadOnly());

  Command(eConditionWizard::kCommandModeAll);
  EXPECT_EQ(condition_.GetType(), Helper::eCondition::TypeAll);
  EXPECT_EQ(condition_.GetExpression(), "1 & 2 & 3");
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "1 & 2 & 3");
  EXPECT_TRUE(ReadOnly());

  Command(eConditionWizard::kCommandModeAny);
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "1 | 2 | 3");
  EXPECT_TRUE(ReadOnly());

  Command(eConditionWizard::kCommandModeFormula);
  EXPECT_EQ(condition_.GetType(), Helper::eCondition::TypeExpression);
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "1 | 2 | 3");
  EXPECT_FALSE(ReadOnly());
}

TEST_F(ConditionWizard, AConditionWithoutTermsInAnyModeShowsAnEmptyFormula) {
  condition_.SetType(Helper::eCondition::TypeAny);
  condition_.SetExpression("1 | 2");
  wizard_->SetCondition(&condition_);
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "");
  EXPECT_TRUE(ReadOnly());
}

// A malformed formula, or one naming a term the condition lacks, is red
// and Enter keeps the condition's last valid formula; Escape puts it back.
TEST_F(ConditionWizard, AnInvalidFormulaIsRedAndNeverApplied) {
  AddTerm(1);
  AddTerm(2);
  condition_.SetType(Helper::eCondition::TypeExpression);
  condition_.SetExpression("1 & 2");
  wizard_->SetCondition(&condition_);
  const std::string plain = LineStyle();
  EXPECT_FALSE(EndsWith(plain, eConditionWizard::kInvalidStyle));

  struct eCase {
    const char* text;
    bool invalid;
  };
  const std::vector<eCase> cases = {
      {"1 & (2", true}, {"1 &", true}, {"1 & 7", true}, {"!1", false}, {"(1 | 2) & !2", false}, {"2 | 1", false},
  };
  for (const eCase& one : cases) {
    SCOPED_TRACE(one.text);
    const std::string before = condition_.GetExpression();
    wizard_->GetLine()->SetText(one.text);
    EXPECT_EQ(EndsWith(LineStyle(), eConditionWizard::kInvalidStyle), one.invalid);
    Command(eConditionWizard::kCommandApplyFormula);
    EXPECT_EQ(condition_.GetExpression(), one.invalid ? before : std::string(one.text));
  }
  wizard_->GetLine()->SetText("((");
  Command(eConditionWizard::kCommandRestoreFormula);
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "2 | 1");
  EXPECT_EQ(LineStyle(), plain);
}

// The condition is a trigger's, stored with the mission, and no operation
// records its edits: a new mode, an applied formula that differs and an
// edited term mark the mission changed; what changes nothing does not.
TEST_F(ConditionWizard, EditsOfTheConditionMarkTheMission) {
  AddTerm(1);
  AddTerm(2);
  const auto apply = [&](const char* formula) {
    wizard_->GetLine()->SetText(formula);
    Command(eConditionWizard::kCommandApplyFormula);
  };
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"switched to any", [&] { Command(eConditionWizard::kCommandModeAny); }, "mission"},
      {"switched to the formula", [&] { Command(eConditionWizard::kCommandModeFormula); }, "mission"},
      {"the mode it has chosen", [&] { Command(eConditionWizard::kCommandModeAll); }, "none"},
      {"a formula applied",
       [&] {
         Command(eConditionWizard::kCommandModeFormula);
         CleanHistory();
         apply("2 | !1");
       },
       "mission"},
      {"a malformed formula",
       [&] {
         Command(eConditionWizard::kCommandModeFormula);
         CleanHistory();
         apply("2 |");
       },
       "none"},
      {"a term edited", [&] { wizard_->GetTerms()->RaiseNotify(4); }, "mission"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    condition_.SetType(Helper::eCondition::TypeAll);
    wizard_->SetCondition(&condition_);
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

// While simulating, the hint shows every term's fresh answer after its
// number, "?" for a number no term has; outside the simulation, none.
TEST_F(ConditionWizard, TheHintShowsEachTermsCurrentAnswerWhileSimulating) {
  eFixedTerm* one = AddTerm(1, true);
  eFixedTerm* three = AddTerm(3, false);
  condition_.SetType(Helper::eCondition::TypeExpression);
  condition_.SetExpression("1 & 2");
  wizard_->SetCondition(&condition_);

  std::string hint = "stale";
  wizard_->GetLine()->GetHint(hint);
  EXPECT_EQ(hint, "");

  Scene::SetPlayRunning(true);
  wizard_->GetLine()->GetHint(hint);
  EXPECT_EQ(hint, "1[=1] & 2[=?]");
  // The cache is cleared first: a changed answer shows at once.
  one->value = false;
  EXPECT_EQ(wizard_->BuildHint(), "1[=0] & 2[=?]");
  EXPECT_EQ(one->checks, 2);

  wizard_->GetLine()->SetText("!(3|12)&1");
  three->value = true;
  EXPECT_EQ(wizard_->BuildHint(), "!(3[=1]|12[=?])&1[=0]");
}

// A right release over the line offers the three modes once; anything
// else, or a second one while the menu is pending, offers nothing more.
TEST_F(ConditionWizard, ARightReleaseOnTheLineOffersTheThreeModes) {
  AddTerm(1);
  AddTerm(2);
  wizard_->SetCondition(&condition_);
  const auto word = [](int32_t key, uint32_t flags) { return static_cast<int32_t>((flags << 16) | key); };
  Command(eConditionWizard::kCommandContextMenu, word(512, Device::Input::eInputEvent::kPress));
  Command(eConditionWizard::kCommandContextMenu, word(256, Device::Input::eInputEvent::kRelease));
  EXPECT_FALSE(GUI::HasPendingContextMenu());

  Command(eConditionWizard::kCommandContextMenu, word(512, Device::Input::eInputEvent::kRelease));
  Command(eConditionWizard::kCommandContextMenu, word(512, Device::Input::eInputEvent::kRelease));
  std::vector<std::string> texts;
  std::vector<int32_t> commands;
  for (const GUI::eContextMenuEntry& entry : GUI::PendingContextMenu()) {
    texts.push_back(entry.text);
    commands.push_back(entry.command);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"1 & 2 & ...", "1 | 2 | ...", "edit"}));
  EXPECT_EQ(commands, (std::vector<int32_t>{9, 10, 11}));
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* menu = dynamic_cast<eContextMenu*>(child)) menu->Choose(1);
  }
  EXPECT_FALSE(GUI::HasPendingContextMenu());
  EXPECT_EQ(condition_.GetType(), Helper::eCondition::TypeAny);
  EXPECT_EQ(wizard_->GetLine()->GetCaption(), "1 | 2");
}

}  // namespace
}  // namespace EditorTests
