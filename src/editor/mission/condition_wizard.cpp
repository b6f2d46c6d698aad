/*
 * Keeps a formula line and a terms editor in step with one condition that is held only by pointer.
 * Create builds both children and maps their notifications to command numbers, which OnNotify then
 * turns into calls of Refresh, SetMode, RedrawLine or BuildHint. Edits go to the condition first
 * and are marked by ConditionChanged; Refresh then copies the condition's expression back to the
 * line. A condition has to be set after Create, because Create ends by setting none.
 */
#include "editor/mission/condition_wizard.h"

#include <algorithm>
#include <cctype>

#include "device/input_event.h"
#include "editor/history.h"
#include "gui/context_menu.h"
#include "gui/dda/dda_editor.h"
#include "gui/widgets/input_line.h"
#include "mission/command_context.h"
#include "mission/terms/condition.h"
#include "scene/play_flag.h"

namespace SceneEditor {

eConditionWizard::eConditionWizard() = default;

// The condition is the trigger's: nothing of it is freed here.
eConditionWizard::~eConditionWizard() = default;

void eConditionWizard::Create() {
  eDialog::Create();
  line_ = GUI::CreateInputLine(this, std::max(GetSize().x, 1), tPoint2<int>(0, 0));
  line_->SetName("formula");
  // The line asks the wizard for its skin, which is how GetParameter can turn its text red.
  line_->SetSkinner(this);
  line_->flags2 |= kHintOnDemand;
  line_->MapNotify(this, 3, kCommandRedraw);
  line_->MapNotify(this, 7, kCommandApplyFormula);
  line_->MapNotify(this, 8, kCommandRestoreFormula);
  line_->MapNotify(this, 0, kCommandHint);
  line_->MapMouse(this, kCommandContextMenu, 0);
  terms_ = new GUI::eDDAEditor();
  terms_->GetDesc().nameWidth = 90;
  terms_->Create();
  terms_->SetParent(this);
  terms_->SetName("terms");
  if (terms_->GetTree()) terms_->GetTree()->MapNotify(this, 3, kCommandRefresh);
  terms_->MapNotify(this, 4, kCommandTermsEdited);
  Layout();
  // Starts with no condition, so the line is read-only and the wizard disabled until the owner
  // sets one.
  SetCondition(nullptr);
}

void eConditionWizard::OnSize() {
  eDialog::OnSize();
  Layout();
}

void eConditionWizard::Layout() {
  // A size change can be handled before Create has made both children; there is nothing to place
  // then.
  if (!line_ || !terms_) return;
  const int32_t width = std::max(GetSize().x, 1);
  line_->Resize(width, line_->GetPreferredSize().y);
  const int32_t top = line_->GetSize().y;
  terms_->SetLocation(tPoint2<int>(0, top));
  // The terms take the height left under the line less 2: a panel 200 high with a line of 16 gives
  // them 182. A panel shorter than the line gives 0, not a negative height.
  terms_->Resize(width, std::max(GetSize().y - top - 2, 0));
}

void eConditionWizard::SetCondition(Helper::eCondition* condition) {
  condition_ = condition;
  if (!line_) return;
  line_->SetText("");
  if (condition_ != nullptr) {
    line_->SetText(condition_->GetExpression());
    terms_->SetServer(condition_);
    RedrawLine();
    Refresh();
  } else {
    terms_->SetServer(nullptr);
    // Refresh returns at once without a condition, so the read-only flag has to be set here.
    line_->inputFlags |= eInputLine::kReadOnly;
    line_->ApplyReadOnly();
  }
  SetEnabled(condition_ != nullptr);
}

void eConditionWizard::Refresh() {
  if (condition_ == nullptr || !line_) return;
  // The expression is rebuilt before it is compared below, so the line gets the text that belongs
  // to the current mode and terms.
  condition_->UpdateExpression();
  const bool editable = condition_->GetType() == Helper::eCondition::TypeExpression;
  // Only the read-only bit changes; the line's other input flags are kept.
  line_->inputFlags = editable ? (line_->inputFlags & ~eInputLine::kReadOnly) : (line_->inputFlags | eInputLine::kReadOnly);
  line_->ApplyReadOnly();
  // Text typed but not applied differs from the condition's expression, so a refresh replaces it.
  if (line_->GetCaption() != condition_->GetExpression()) line_->SetText(condition_->GetExpression());
}

void eConditionWizard::SetMode(int32_t mode) {
  if (condition_ == nullptr) return;
  // The mode number is cast straight to the condition's type, so the two must keep the same order.
  // Values outside are clamped: -1 becomes 0 and 5 becomes 2.
  const auto type = static_cast<Helper::eCondition::eType>(std::clamp(mode, 0, 2));
  // Choosing the current mode again does not mark the mission changed.
  if (condition_->GetType() != type) {
    condition_->SetType(type);
    ConditionChanged();
  }
  Refresh();
  RedrawLine();
}

// The condition is a trigger's, and so the mission's; no operation records
// its edits.
void eConditionWizard::ConditionChanged() { History::MarkChangedOutside(History::kKindMission); }

void eConditionWizard::RedrawLine() {
  if (!line_) return;
  // The text children take their style again, so a changed colour shows.
  line_->ApplyReadOnly();
  line_->Invalidate();
}

bool eConditionWizard::IsLineInvalid() {
  return condition_ != nullptr && line_ != nullptr &&
         condition_->EvaluateExpression(line_->GetCaption(), true) == Helper::eCondition::ResultInvalid;
}

const GUI::eSkinParameter* eConditionWizard::GetParameter(const eDialog* dialog, int32_t index) {
  auto* asking = const_cast<eDialog*>(dialog);
  if (dialog == line_ && line_ != nullptr) {
    const GUI::eSkinParameter* own = asking->GetDefaultSkinParameter(index);
    if (index != kSkinTextStyle || !IsLineInvalid()) return own;
    // The red is appended to the line's own style text, so the rest of the style is kept. The
    // result lives in a member because the caller gets a pointer to it; the next request for an
    // invalid line overwrites it.
    invalidStyle_.value = own->value;
    invalidStyle_.text = own->text + kInvalidStyle;
    return &invalidStyle_;
  }
  return eDialog::GetParameter(dialog, index);
}

std::string eConditionWizard::BuildHint() {
  std::string hint;
  if (condition_ == nullptr || !line_ || !Scene::IsPlayRunning()) return hint;
  const std::string& formula = line_->GetCaption();
  const Helper::eCommandContext none;
  // Copies the formula and adds an answer after each number. With term 1 true and no term 12, "1 &
  // 12" becomes "1[=1] & 12[=?]".
  for (size_t i = 0; i < formula.size();) {
    if (!std::isdigit(static_cast<unsigned char>(formula[i]))) {
      hint += formula[i++];
      continue;
    }
    // The whole run of digits is read as one number, so "12" asks for term 12 and not for terms 1
    // and 2. The cap keeps a very long run from overflowing.
    int64_t number = 0;
    while (i < formula.size() && std::isdigit(static_cast<unsigned char>(formula[i]))) {
      // Numbers past the terms' range name no term.
      number = std::min<int64_t>(number * 10 + (formula[i] - '0'), 1 << 20);
      hint += formula[i++];
    }
    const int index = number <= 0x7FFF ? condition_->FindTerm(static_cast<int>(number)) : -1;
    hint += "[=";
    if (index < 0) {
      hint += "?";
    } else {
      Helper::eTerm* term = (*condition_)[static_cast<size_t>(index)];
      // The cached answer is dropped first, so the hint shows the term's state at this moment.
      term->ClearCache();
      hint += term->Evaluate(none) ? "1" : "0";
    }
    hint += "]";
  }
  return hint;
}

void eConditionWizard::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandRefresh:
      Refresh();
      break;
    case kCommandTermsEdited:
      ConditionChanged();
      Refresh();
      break;
    case kCommandApplyFormula:
      // A malformed formula stays on the line in red; the condition keeps
      // the last valid one.
      if (condition_ != nullptr && condition_->GetType() == Helper::eCondition::TypeExpression && !IsLineInvalid() &&
          condition_->GetExpression() != line_->GetCaption()) {
        // Reached only when the text differs from the stored formula, so applying an unchanged one
        // does not mark the mission changed.
        condition_->SetExpression(line_->GetCaption());
        ConditionChanged();
      }
      RedrawLine();
      break;
    case kCommandRestoreFormula:
      if (condition_ != nullptr) line_->SetText(condition_->GetExpression());
      RedrawLine();
      break;
    case kCommandHint:
      // For this command the data pointer leads to the string that receives the hint.
      if (info.data != nullptr) *static_cast<std::string*>(info.data) = BuildHint();
      break;
    case kCommandRedraw:
      RedrawLine();
      break;
    case kCommandContextMenu: {
      // The code packs two values: the low 16 bits hold the key and the high 16 the message flags.
      // 0x00020200 gives key 512, the right button, and flags 2.
      const auto key = static_cast<uint32_t>(info.code) & 0xFFFF;
      const auto messageFlags = static_cast<uint32_t>(info.code) >> 16;
      if (condition_ == nullptr || key != kRightButton ||
          (messageFlags & Device::Input::eInputEvent::kRelease) == 0 || GUI::HasPendingContextMenu()) {
        break;
      }
      GUI::AddContextMenuItem("1 & 2 & ...", this, kCommandModeAll, 0);
      GUI::AddContextMenuItem("1 | 2 | ...", this, kCommandModeAny, 0);
      GUI::AddContextMenuItem("edit", this, kCommandModeFormula, 0);
      GUI::ShowContextMenu();
      break;
    }
    case kCommandModeAll:
    case kCommandModeAny:
    case kCommandModeFormula:
      // The three mode commands must stay consecutive and in mode order: 9, 10 and 11 become 0, 1
      // and 2.
      SetMode(info.command - kCommandModeAll);
      break;
    default:
      eDialog::OnNotify(info);
      break;
  }
}

}  // namespace SceneEditor
