// The condition wizard: the panel in which the designer edits one trigger
// condition in place. A line at the top shows the condition's formula over
// its term numbers; the property editor below lists the terms. A right
// click on the line offers the three ways to combine the terms: all of them
// ("1 & 2 & ..."), any of them ("1 | 2 | ...") or a typed formula ("edit");
// only the last leaves the line editable.
//
// A typed formula is checked by the condition's own parser: a malformed one,
// or one naming a term number the condition does not have, is shown in red
// and never applied (Enter leaves the condition's formula as it was). While
// the editor simulates, the line's hint shows each term's current answer
// after its number ("1[=1] & 2[=?]").
//
// The wizard owns nothing of the condition; its owner sets another one (or
// none) before the condition goes away.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/dialog.h"

class eInputLine;

namespace GUI {
class eDDAEditor;
}
namespace Helper {
class eCondition;
}

namespace SceneEditor {

class eConditionWizard : public eDialog {
 public:
  static constexpr int32_t kCommandRefresh = 3;
  static constexpr int32_t kCommandApplyFormula = 4;
  static constexpr int32_t kCommandRestoreFormula = 5;
  static constexpr int32_t kCommandHint = 6;
  static constexpr int32_t kCommandRedraw = 7;
  static constexpr int32_t kCommandContextMenu = 8;
  static constexpr int32_t kCommandModeAll = 9;
  static constexpr int32_t kCommandModeAny = 10;
  static constexpr int32_t kCommandModeFormula = 11;
  // The terms editor changed a term (its code 4).
  static constexpr int32_t kCommandTermsEdited = 12;
  static constexpr int32_t kRightButton = 512;
  static constexpr int32_t kSkinTextStyle = 2;
  static constexpr const char* kInvalidStyle = "c(255 0 0)";

  eConditionWizard();
  ~eConditionWizard() override;

  // The line, the terms editor and no condition.
  void Create() override;
  void OnSize() override;
  void OnNotify(eNotifyInfo& info) override;
  // The line's text style: red while its text is not a valid formula.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // Shows the condition (null: none, and the wizard disabled).
  void SetCondition(Helper::eCondition* condition);
  Helper::eCondition* GetCondition() const { return condition_; }
  // The formula rebuilt from the mode; the line follows it.
  void Refresh();
  // Mode 0 all, 1 any, 2 the typed formula.
  void SetMode(int32_t mode);
  // The line's text with each term's current answer; empty outside the
  // simulation or without a condition.
  std::string BuildHint();
  // Whether the line's text is shown as invalid.
  bool IsLineInvalid();

  eInputLine* GetLine() const { return line_; }
  GUI::eDDAEditor* GetTerms() const { return terms_; }

 private:
  void Layout();
  // Marks the mission changed.
  static void ConditionChanged();
  void RedrawLine();

  Helper::eCondition* condition_ = nullptr;
  eInputLine* line_ = nullptr;
  GUI::eDDAEditor* terms_ = nullptr;
  GUI::eSkinParameter invalidStyle_;
};

}  // namespace SceneEditor
