// The boxes a test finds on the desktop: the newest of a class, its static
// texts, and a message box read and closed.
#pragma once

#include <string>
#include <vector>

#include "gui/dialog.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"

namespace EditorTests {

// The desktop's last child of the class, or null.
template <class T>
T* LastBox(const eDialog& desktop) {
  const std::vector<eDialog*>& children = desktop.GetChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto* box = dynamic_cast<T*>(*it)) return box;
  }
  return nullptr;
}

// The texts of a box's static texts, joined.
inline std::string BoxText(const eDialog& box) {
  std::string text;
  for (const eDialog* child : box.GetChildren()) {
    if (dynamic_cast<const eStaticText*>(child)) text += child->GetCaption();
  }
  return text;
}

// The text of the last message box, closing it; empty without one.
inline std::string TakeMessage(const eDialog& desktop) {
  eMessageBox* box = LastBox<eMessageBox>(desktop);
  if (box == nullptr) return "";
  const std::string text = BoxText(*box);
  box->EndDialog(eDialogBox::kOk);
  return text;
}

}  // namespace EditorTests
