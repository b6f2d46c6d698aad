// The condition wizard's formula line drawn through GUI::Draw on the OpenGL
// back end in the sample skin and read back: a malformed formula's glyphs
// are red, a well-formed one's are not. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/mission/condition_wizard.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/input_line.h"
#include "mission/terms/condition.h"

namespace ConditionWizardGlTests {

class eNoTerm : public Helper::eTerm {
 public:
  const char* GetClassName() const override { return "none"; }
  bool Check(const Helper::eCommandContext&) override { return false; }
};

class ConditionWizardGl : public GuiTests::eWidgetsGlTest {
 protected:
  ConditionWizardGl() { side_ = 256; }
  void TearDown() override {
    if (wizard_) wizard_->SetCondition(nullptr);
    condition_.Clear();
    GuiTests::eWidgetsGlTest::TearDown();
  }
  // The red pixels of the formula line.
  int RedPixels() {
    const std::vector<uint32_t> pixels = DrawAndRead();
    const eInputLine& line = *wizard_->GetLine();
    const tPoint2<int> origin = line.ToScreen({0, 0});
    int red = 0;
    for (int y = origin.y; y < origin.y + line.GetSize().y && y < side_; ++y) {
      for (int x = origin.x; x < origin.x + line.GetSize().x && x < side_; ++x) {
        const uint32_t pixel = pixels[static_cast<size_t>(y) * side_ + static_cast<size_t>(x)];
        const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        red += r > 160 && g < 80 && b < 80;
      }
    }
    return red;
  }

  Helper::eCondition condition_;
  SceneEditor::eConditionWizard* wizard_ = nullptr;
};

TEST_F(ConditionWizardGl, AMalformedFormulaIsDrawnRed) {
  if (!Opened()) return;
  for (int number : {1, 2}) {
    auto* term = new eNoTerm();
    term->SetNumber(static_cast<int16_t>(number));
    condition_.AppendItem(term);
  }
  condition_.SetType(Helper::eCondition::TypeExpression);
  condition_.SetExpression("1 & 2");
  wizard_ = new SceneEditor::eConditionWizard();
  wizard_->Create();
  wizard_->SetParent(desktop_);
  wizard_->SetLocation({8, 8});
  wizard_->Resize(200, 120);
  wizard_->SetCondition(&condition_);

  EXPECT_EQ(RedPixels(), 0) << "a valid formula in the line's own colour";
  wizard_->GetLine()->SetText("1 & (2 | 1");
  EXPECT_GT(RedPixels(), 10) << "the glyphs of a malformed formula";
  wizard_->GetLine()->SetText("2 | 1");
  EXPECT_EQ(RedPixels(), 0);
}

}  // namespace ConditionWizardGlTests
