// Where input goes: the program-wide pointers of the GUI (the desktop, the
// keyboard focus, the mouse capture, the dialog under the mouse) and the
// modal list, which together give the input root, the dialog that bounds
// input (the top modal dialog, else the desktop). The rules for moving the
// focus live here too: a request outside the modal root leaves the focus as
// it is; one for a disabled, detached or unfocusable dialog clears it; a
// cleared focus with no modal dialog open goes to the scene view. With the
// console variable dbg_keyboardFocus on, refused requests and changes are
// logged.
//
// Plain pointers, main thread only. A dialog's Detach clears them for it in
// order with their handlers; its destructor clears whatever still names it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/soft_link.h"

class eDialog;

namespace GUI {

class eDesktop;

// Event 105 {105, dialog, 0, modal as 0 or 1}: a dialog became or stopped
// being modal. Event 106: the keyboard focus changed.
inline constexpr int kEventModalChanged = 105;
inline constexpr int kEventFocusChanged = 106;

eDesktop* GetDesktop();
// GUI::Init and GUI::Shutdown.
void SetDesktop(eDesktop* desktop);

eDialog* GetKeyboardFocus();
void SetKeyboardFocus(eDialog* dialog);
eDialog* GetMouseCapture();
void SetMouseCapture(eDialog* dialog);
void ReleaseMouseCapture(eDialog* dialog);
void SetMouseCaptureState(eDialog* dialog, bool captured);
eDialog* GetHover();
void SetHover(eDialog* dialog);
// The desktop's child "console" when it exists and is enabled.
eDialog* GetConsole();

// Input root bits.
inline constexpr uint32_t kRootConsole = 1;    // the console, when open
inline constexpr uint32_t kRootDesktop = 2;    // else the desktop
inline constexpr uint32_t kRootDialogBox = 4;  // else the focus's nearest dialog box
// The dialog that bounds input: null without a desktop; with bit 1 the
// console when open; the top modal dialog when there is one; with bit 4 the
// nearest dialog box holding the focus; with bit 2 the desktop; else null.
// Keys use 7, the mouse 2, the focus rules 0.
eDialog* GetInputRoot(uint32_t bits);

// The dialog's names from the root down for log lines ("|desktop*-window");
// a name that is empty or does not start with a letter is shown as the
// class and the address. "NULL" for null.
std::string DescribeDialog(const eDialog* dialog);
std::string DescribeUnnamed(const eDialog* dialog);

// The modal dialogs in the order they became modal, each with a weak link to
// the dialog that had the focus then. Closing the top one gives that focus
// back; closing a lower one hands its saved focus to the one above it.
class eModalDialogs : public eEventable {
 public:
  void HandleEvent(eEvent& event) override;

  // The live modal dialogs, lowest first.
  std::vector<eDialog*> Dialogs() const;
  eDialog* Top() const;
  bool Empty() const;
  // Drops the dialog's entries without giving any focus back (a dialog
  // deleted while modal).
  void Forget(const eDialog* dialog);
  void Clear();

 private:
  std::vector<SoftLink<eDialog>> dialogs_;
  std::vector<SoftLink<eDialog>> savedFocus_;
};
eModalDialogs& ModalDialogs();

// ~eDialog: clears every pointer that names the dialog, without handlers.
void ForgetDialog(const eDialog* dialog);

}  // namespace GUI
