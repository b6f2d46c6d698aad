// The value editors through the property editor: the check box's third
// state and its commit at once, the set of names with its marks and face,
// the slider's positions and committed values, the input line's Escape and
// Enter, the browser a property without a browser name opens, and a value
// applied at once.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

#include "dda/param_hints.h"
#include "gui/dda/server_box.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/input_root.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/scroller.h"
#include "testsupport/core/log_capture.h"

namespace ValueEditorsTests {

using DdaTestSupport::eDdaTest;
using DdaTestSupport::eSample;
using GUI::eDDAEditor;
using GUI::eDDAProperties;

constexpr int32_t kEscape = 1;
constexpr int32_t kEnter = 28;
constexpr int32_t kNine = 10;

// Two samples listed as one.
class ePair : public DDA::eServer {
 public:
  // Both samples list the same property names in one pass, so the editor shows each name as a
  // single entry, which disagrees where the two values differ.
  void DDA_Handle() override {
    first.DDA_Handle();
    second.DDA_Handle();
  }
  eSample first;
  eSample second;
};

// The null ends the table and is not an entry: the set editor is expected to show three names.
const char* const kWords[] = {"alpha", "beta", "gamma", nullptr};

using ValueEditors = eDdaTest;

TEST_F(ValueEditors, ADisagreeingCheckBoxShowsTheThirdStateAndAClickCommitsTrueAtOnce) {
  ePair pair;
  // The first sample keeps its default, so the two values differ and the box has to start in the
  // mixed state.
  pair.second.loud = true;
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&pair);
  auto* box = dynamic_cast<eCheckbox*>(Row(*editor, "loud")->FindByPath("check"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->state, eCheckbox::kMixed);

  Select(*editor, "loud");
  editor->SendNotify(eDDAEditor::kCommandActivate, nullptr);  // Space
  Settle();
  const GUI::eDDAProperties::eEntry& loud = Entry(*editor, "loud");
  bool value = false;
  ASSERT_TRUE(loud.entry.value.Get(value));
  EXPECT_TRUE(value);
  // Both bits are masked together: the commit has to set the modified one and clear the
  // disagreeing one, since both samples are to get the same value.
  EXPECT_EQ(loud.state & (eDDAProperties::kDisagrees | eDDAProperties::kModified), eDDAProperties::kModified);
  // Looked up again, because the row may have been placed anew in the meantime, which would leave
  // the old pointer dangling.
  box = dynamic_cast<eCheckbox*>(Row(*editor, "loud")->FindByPath("check"));
  EXPECT_EQ(box->state, eCheckbox::kChecked) << "the row was placed again from the committed value";
}

// The value "alpha gamma" checks two of the three words. "Alpha" checks none, since a word of the
// value must match a name exactly, and the face is then empty.
TEST_F(ValueEditors, ASetChecksTheNamesItHoldsCaseSensitivelyAndCommitsTheCheckedOnes) {
  const struct {
    const char* value;
    std::vector<std::string> checked;
  } cases[] = {{"alpha gamma", {"alpha", "gamma"}}, {"Alpha", {}}};
  for (const auto& c : cases) {
    eSample sample;
    sample.name = c.value;
    sample.nameHints.SetEditor(DDA::eParamHints::EditorSet).SetStringTable(kWords);
    eDDAEditor* editor = MakeEditor();
    editor->SetServer(&sample);
    Select(*editor, "name");
    auto* set = dynamic_cast<eComboboxSet*>(Row(*editor, "name")->FindByPath("background/browser"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetCount(), 3);
    std::vector<std::string> checked;
    for (int32_t i = 0; i < set->GetCount(); ++i) {
      // The first child of an entry is its mark, and the mark's name, "checked" or empty, is where
      // its state is kept.
      if (set->GetItem(i)->GetChild(0)->GetName() == "checked") checked.push_back(set->GetItem(i)->GetName());
    }
    EXPECT_EQ(checked, c.checked) << c.value;
    std::string face;
    // The expected face is the checked names joined by single spaces, in the order of the table.
    for (const std::string& name : c.checked) face += (face.empty() ? "" : " ") + name;
    EXPECT_EQ(set->faceItem->GetCaption(), face);
    // With nothing checked there is no mark to take away, so this case ends here.
    if (c.checked.empty()) {
      editor->Destroy();
      continue;
    }

    // Unchecking alpha through its mark, then committing.
    editor->SendNotify(1, set->GetItem(0)->GetChild(0));
    Settle();
    EXPECT_EQ(set->faceItem->GetCaption(), "gamma");
    EXPECT_TRUE(editor->ApplyModified(nullptr));
    EXPECT_EQ(sample.name, "gamma");
    editor->Destroy();
  }
}

TEST_F(ValueEditors, ASetShowsNamesHoldingLessThanSignsAsTheyStand) {
  // Entries and the face are markup: each '<' of a name is doubled there,
  // while the names and the committed value keep theirs.
  static const char* const kRules[] = {"a<b", "c>d", "x", nullptr};
  eSample sample;
  // The value is split at the space into the words "a<b" and "x", so the first and third names
  // start out checked.
  sample.name = "a<b x";
  sample.nameHints.SetEditor(DDA::eParamHints::EditorSet).SetStringTable(kRules);
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&sample);
  Select(*editor, "name");
  auto* set = dynamic_cast<eComboboxSet*>(Row(*editor, "name")->FindByPath("background/browser"));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetCount(), 3);
  EXPECT_EQ(set->GetItem(0)->GetName(), "a<b");
  // The tag in front is the entry's own and keeps its single '<'; only the one belonging to the
  // name is doubled.
  EXPECT_EQ(set->GetItem(0)->GetCaption(), "<x(20)>a<<b");
  EXPECT_EQ(set->faceItem->GetCaption(), "a<<b x");
  editor->SendNotify(1, set->GetItem(2)->GetChild(0));  // unchecks x
  Settle();
  EXPECT_EQ(set->faceItem->GetCaption(), "a<<b");
  EXPECT_TRUE(editor->ApplyModified(nullptr));
  EXPECT_EQ(sample.name, "a<b");
  editor->Destroy();
}

// Each case gives a value, the position it must appear at and the value that position commits. For
// example, 1 in the range -1 to 3 lies 2 of 4 along, at position 50, and commits 1 again, while
// 0.255 lies at position 25 and commits 0.25.
TEST_F(ValueEditors, ASliderShowsTheValuesPlaceInItsRangeAndCommitsThePosition) {
  static const float kRange[2] = {-1.0f, 3.0f};
  static const float kWidest[2] = {-FLT_MAX, FLT_MAX};
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const float* range;
    int32_t position;
    float committed;
  } cases[] = {
      {0.255f, nullptr, 25, 0.25f},
      {2.0f, nullptr, 100, 1.0f},
      {-5.0f, nullptr, 0, 0.0f},
      {1.0f, kRange, 50, 1.0f},
      // Values and ranges a float can hold but not span.
      {FLT_MAX, kWidest, 100, FLT_MAX},
      {-FLT_MAX, kWidest, 0, -FLT_MAX},
      {0.0f, kWidest, 50, 0.0f},
      {kInfinity, kWidest, 100, FLT_MAX},
      {-kInfinity, nullptr, 0, 0.0f},
      {kInfinity, nullptr, 100, 1.0f},
      {kNaN, nullptr, 0, 0.0f},
      {kNaN, kRange, 0, -1.0f},
  };
  for (const auto& c : cases) {
    eSample sample;
    sample.volume = c.value;
    sample.volumeHints.SetEditor(DDA::eParamHints::EditorSlider);
    // The range travels as a pointer stored in an integer. Null stands for the default range of 0
    // to 1.
    sample.volumeHints.sourceArgument = reinterpret_cast<intptr_t>(c.range);
    eDDAEditor* editor = MakeEditor();
    editor->SetServer(&sample);
    auto* slider = dynamic_cast<eSlider*>(Row(*editor, "volume")->FindByPath("background/slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value, c.position) << c.value;
    EXPECT_FALSE(slider->IsEnabledInChain()) << "enabled only on the edited row";
    Select(*editor, "volume");
    // Selecting the row may have placed it anew, so the slider is found again before it is used.
    slider = dynamic_cast<eSlider*>(Row(*editor, "volume")->FindByPath("background/slider"));
    EXPECT_TRUE(slider->IsEnabledInChain());
    // Moves the slider away and back, because setting the position it already has would not count
    // as a change and nothing would be applied. A start value of 2 would then stay 2 instead of
    // becoming 1.
    slider->SetValue(c.position == 0 ? 1 : c.position - 1);
    slider->SetValue(c.position);
    Settle();
    EXPECT_TRUE(editor->ApplyModified(nullptr));
    EXPECT_FLOAT_EQ(sample.volume, c.committed) << c.value;
    editor->Destroy();
  }
}

// Runs the same edit twice on one sample: Escape has to leave nothing behind for the apply that
// follows, while Enter has to mark the entry without yet touching the object.
TEST_F(ValueEditors, EscapeInAnInputLineRestoresTheTextAndEnterCommitsIt) {
  eSample sample;
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&sample);
  Select(*editor, "count");
  auto* line = dynamic_cast<eInputLine*>(Row(*editor, "count")->FindByPath("background/browser"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetCaption(), "3");

  Paint(*editor);
  line->Activate();
  Press(kNine);
  Settle();
  // The first key replaces the whole text, giving 9 and not 39.
  EXPECT_EQ(line->GetCaption(), "9");
  Press(kEscape);
  Settle();
  // The line is found again, since leaving the edit may have placed the row's controls anew.
  line = dynamic_cast<eInputLine*>(Row(*editor, "count")->FindByPath("background/browser"));
  EXPECT_EQ(line->GetCaption(), "3");
  EXPECT_FALSE(editor->IsModified());
  // The apply succeeds with nothing to write, and the count stays 3, so the cancelled 9 was not
  // kept in the entry either.
  EXPECT_TRUE(editor->ApplyModified(nullptr));
  EXPECT_EQ(sample.count, 3);
  EXPECT_EQ(GUI::GetKeyboardFocus(), editor->GetTree()) << "the focus went back to the tree";

  Paint(*editor);
  line->Activate();
  Press(kNine);
  Press(kEnter);
  Settle();
  EXPECT_TRUE(Entry(*editor, "count").state & eDDAProperties::kModified);
  EXPECT_EQ(sample.count, 3) << "not written before an apply";
  EXPECT_TRUE(editor->ApplyModified(nullptr));
  EXPECT_EQ(sample.count, 9);
}

// A number typed past the float range is refused under the property's name
// and the object keeps its value; a number in range is taken.
TEST_F(ValueEditors, ANumberPastTheFloatRangeIsRefusedUnderThePropertysName) {
  eSample sample;
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&sample);
  // The largest float is about 3.4e38, so 1e39 cannot be held. It goes first, while the sample
  // still has its default of 0.5 to compare with; 0.25 then shows that the row still accepts a
  // number.
  for (const char* text : {"1e39", "0.25"}) {
    SCOPED_TRACE(text);
    Select(*editor, "volume");
    auto* line = dynamic_cast<eInputLine*>(Row(*editor, "volume")->FindByPath("background/browser"));
    ASSERT_NE(line, nullptr);
    Paint(*editor);
    line->Activate();
    line->SetText(text);
    // Collects the warnings from here to the end of the pass, so it covers the commit made by
    // Enter as well as the apply.
    CoreTests::eWarnings warnings;
    Press(kEnter);
    Settle();
    // The apply reports success for the refused text too: the entry kept its old value, so 0.5 is
    // what the object goes on holding.
    EXPECT_TRUE(editor->ApplyModified(nullptr));
    if (std::string(text) == "1e39") {
      ASSERT_EQ(warnings.Count("Number out of range!"), 1u);
      EXPECT_EQ(warnings.Count("\"1e39\" for volume"), 1u) << warnings.Lines()[0];
      EXPECT_EQ(sample.volume, 0.5f);
    } else {
      EXPECT_EQ(warnings.Count("Number out of range!"), 0u);
      EXPECT_EQ(sample.volume, 0.25f);
    }
  }
}

// There is no ApplyModified call in this test. The flag alone has to carry the committed text to
// the object, after which the view of the row shows the new value.
TEST_F(ValueEditors, AValueAppliedAtOnceReachesTheObjectWithoutAnApply) {
  eSample sample;
  sample.nameHints.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true);
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&sample);
  Select(*editor, "name");
  auto* line = dynamic_cast<eInputLine*>(Row(*editor, "name")->FindByPath("background/browser"));
  ASSERT_NE(line, nullptr);
  Paint(*editor);
  line->Activate();
  Press(kNine);
  Press(kEnter);
  Settle();
  EXPECT_EQ(sample.name, "9") << "the change went to the object at once";
  EXPECT_EQ(Row(*editor, "name")->FindByPath("background/view")->GetCaption(), "9") << "and the rows were rebuilt";
}

TEST_F(ValueEditors, APropertyWithoutABrowserNameOpensTheServerBoxAndTheNoBrowseOptionHidesTheButton) {
  eSample sample;
  // A bound property gets a browse button on its edited row. The loop checks that kNoBrowse takes
  // the button away although the property is still bound.
  sample.nameHints.SetFlag(DDA::eParamHints::FlagBound, true);
  for (bool noBrowse : {false, true}) {
    eDDAEditor::eDesc desc;
    if (noBrowse) desc.options |= eDDAEditor::eDesc::kNoBrowse;
    eDDAEditor* editor = MakeEditor(&desc);
    editor->SetServer(&sample);
    Select(*editor, "name");
    EXPECT_EQ(Row(*editor, "name")->FindByPath("background/browser_button") != nullptr, !noBrowse);
    editor->Destroy();
  }
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&sample);
  Select(*editor, "name");
  // The property's hints name no browser dialog, so activating the row has to fall back to the
  // "server_box" dialog on the desktop.
  editor->SendNotify(eDDAEditor::kCommandActivate, nullptr);
  EXPECT_NE(desktop_->FindByPath("server_box"), nullptr);
}

}  // namespace ValueEditorsTests
