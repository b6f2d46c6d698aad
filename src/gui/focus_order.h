// Tab order: the focusable dialogs below a root (visible and enabled, dialog
// boxes and their subtrees left out), sorted by their place on the screen,
// top to bottom, then left to right. Tab moves the focus to the next one,
// Shift+Tab to the previous one, both wrapping.
#pragma once

#include <cstddef>
#include <vector>

class eDialog;

namespace GUI {

class eFocusOrder {
 public:
  // Lists the order below the root; the current position is the focus's,
  // or the end when the focus is not listed.
  void Build(eDialog* root);
  // The entry after (before) the current one, wrapping; the first (last)
  // when the focus is not listed; null for an empty list.
  eDialog* Next() const;
  eDialog* Previous() const;
  const std::vector<eDialog*>& Dialogs() const { return dialogs_; }
  bool Contains(const eDialog* dialog) const;

 private:
  void Collect(eDialog* dialog);

  std::vector<eDialog*> dialogs_;
  size_t current_ = 0;
};

eFocusOrder& FocusOrder();
// Smaller screen y first, then smaller x.
bool CompareScreenPosition(const eDialog* a, const eDialog* b);
// Tab: the focus moves along the order of the key input root.
void MoveFocus(bool backwards);
// The focus goes to the first of the dialog's order unless it is in it.
void FocusFirstIn(eDialog* dialog);

}  // namespace GUI
