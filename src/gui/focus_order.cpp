/*
 * Flattens a dialog tree into a vector sorted by screen position, so that moving the focus is a
 * step of an index. MoveFocus and FocusFirstIn share one order object and rebuild it before each
 * use, because its raw pointers and current index go stale once dialogs or the focus change. Next
 * and Previous only read the result, so Build must come first.
 */
#include "gui/focus_order.h"

#include <algorithm>

#include "core/console.h"
#include "core/log_message.h"
#include "core/rgba_color.h"
#include "gui/dialog.h"
#include "gui/input_root.h"
#include "gui/widgets/dialog_box.h"

namespace GUI {
namespace {

bool FocusLinesOn() {
  const Core::eConsoleVariable* variable = Core::FindVariable("dbg_keyboardFocus");
  return variable && variable->GetInt() != 0;
}

void OrderLine(uint32_t colour, const std::string& text) {
  Core::eLogMessage line(Core::eLogMessage::Debug);
  line.AppendColour(eRGBAColor(colour));
  line << text;
  line.EndLine();
}

}  // namespace

eFocusOrder& FocusOrder() {
  static eFocusOrder order;
  return order;
}

bool CompareScreenPosition(const eDialog* a, const eDialog* b) {
  const tPoint2<int> pa = a->ToScreen({0, 0});
  const tPoint2<int> pb = b->ToScreen({0, 0});
  // Rows are compared by exact y: (50, 10) comes before (5, 20), but a dialog one pixel lower than
  // its neighbour also comes after it, whatever their x.
  return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
}

void eFocusOrder::Collect(eDialog* dialog) {
  for (eDialog* child : dialog->GetChildren()) {
    // Skipping comes before the recursion, so a hidden or disabled parent takes its whole subtree
    // out. A child that merely lacks kFocusable is still searched below.
    if ((child->flags & eDialog::kVisible) == 0 || (child->flags & eDialog::kEnabled) == 0 || IsDialogBox(child)) {
      continue;
    }
    if (child->flags2 & eDialog::kFocusable) dialogs_.push_back(child);
    Collect(child);
  }
}

void eFocusOrder::Build(eDialog* root) {
  dialogs_.clear();
  if (root) Collect(root);
  // Stable, so dialogs at the same position keep their tree order, a parent before its own child.
  std::stable_sort(dialogs_.begin(), dialogs_.end(), &CompareScreenPosition);
  if (FocusLinesOn()) {
    OrderLine(0xFF7F0000u, "---------Begin childs list---------");
    for (const eDialog* dialog : dialogs_) OrderLine(0xFF7F7F7Fu, DescribeDialog(dialog));
    OrderLine(0xFFFF0000u, "---------End childs list---------");
  }
  const auto it = std::find(dialogs_.begin(), dialogs_.end(), GetKeyboardFocus());
  current_ = static_cast<size_t>(it - dialogs_.begin());
}

eDialog* eFocusOrder::Next() const {
  if (dialogs_.empty()) return nullptr;
  // Covers both the last entry and an unlisted focus: with three entries, current_ of 2 or 3 gives
  // the first.
  if (current_ + 1 >= dialogs_.size()) return dialogs_.front();
  return dialogs_[current_ + 1];
}

eDialog* eFocusOrder::Previous() const {
  if (dialogs_.empty()) return nullptr;
  if (current_ == 0 || current_ >= dialogs_.size()) return dialogs_.back();
  return dialogs_[current_ - 1];
}

bool eFocusOrder::Contains(const eDialog* dialog) const {
  return std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end();
}

void MoveFocus(bool backwards) {
  eFocusOrder& order = FocusOrder();
  order.Build(GetInputRoot(kRootConsole | kRootDesktop | kRootDialogBox));
  eDialog* next = backwards ? order.Previous() : order.Next();
  // An empty order, which a null root also yields, leaves the focus where it is.
  if (!next) return;
  if (FocusLinesOn()) {
    Core::eLogMessage line(Core::eLogMessage::Debug);
    line << "Change focus from " << DescribeDialog(GetKeyboardFocus()) << " to " << DescribeDialog(next);
    line.EndLine();
  }
  SetKeyboardFocus(next);
}

void FocusFirstIn(eDialog* dialog) {
  eFocusOrder& order = FocusOrder();
  order.Build(dialog);
  if (order.Contains(GetKeyboardFocus())) return;
  SetKeyboardFocus(order.Dialogs().empty() ? nullptr : order.Dialogs().front());
}

}  // namespace GUI
