/*
 * Holds the program-wide input state (desktop, focus, capture, hover and the modal list) and the
 * rules for changing it. GetInputRoot picks the dialog that input is confined to, and
 * SetKeyboardFocus refuses targets outside an open modal dialog. The modal list follows
 * kEventModalChanged, saving the focus when a dialog becomes modal and giving it back when the
 * topmost one ends. The plain pointers own nothing and do not notice a destroyed dialog, so
 * ForgetDialog has to be called for a dialog before it is gone.
 */
#include "gui/input_root.h"

#include <cctype>
#include <cstdio>
#include <typeinfo>

#include "core/console.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/rgba_color.h"
#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/event_queue.h"
#include "gui/hint.h"
#include "gui/services.h"
#include "gui/widgets/dialog_box.h"

namespace GUI {
namespace {

eDesktop* g_desktop = nullptr;
eDialog* g_focus = nullptr;
eDialog* g_capture = nullptr;
eDialog* g_hover = nullptr;

Core::eConsoleVariable s_dbgKeyboardFocus("dbg_keyboardFocus", 0);

bool FocusLogOn() { return s_dbgKeyboardFocus.GetInt() != 0; }

void FocusLine(int channel, uint32_t colour, const std::string& text) {
  Core::eLogMessage line(channel);
  // Colour 0 means that no colour is set on the line.
  if (colour) line.AppendColour(eRGBAColor(colour));
  line << text;
  line.EndLine();
}

// A dialog counts as inside itself; a null dialog or root gives false.
bool IsInside(const eDialog* dialog, const eDialog* root) {
  for (const eDialog* p = dialog; p; p = p->GetParent()) {
    if (p == root) return true;
  }
  return false;
}

// Made at start-up, so that the modal list hears event 105 before the
// desktop does.
[[maybe_unused]] eModalDialogs& g_modalList = ModalDialogs();

}  // namespace

eDesktop* GetDesktop() { return g_desktop; }
void SetDesktop(eDesktop* desktop) { g_desktop = desktop; }

eDialog* GetKeyboardFocus() { return g_focus; }
eDialog* GetMouseCapture() { return g_capture; }
eDialog* GetHover() { return g_hover; }

void SetMouseCapture(eDialog* dialog) {
  if (g_capture == dialog) return;
  g_capture = dialog;
  RequestUpdate(false);
}

void ReleaseMouseCapture(eDialog* dialog) {
  // Only the holder can release, so a late release by a former holder does not take the capture
  // from its successor.
  if (!dialog || g_capture != dialog) return;
  g_capture = nullptr;
  RequestUpdate(false);
}

void SetMouseCaptureState(eDialog* dialog, bool captured) {
  if (captured) {
    SetMouseCapture(dialog);
  } else {
    ReleaseMouseCapture(dialog);
  }
}

void SetHover(eDialog* dialog) {
  // Staying on the same dialog must not touch the hint, or its show delay would start over. On a
  // change, the leave event goes out while GetHover still returns the old dialog, and the enter
  // event once it returns the new one.
  if (g_hover == dialog) return;
  CancelHint();
  if (eDialog* old = g_hover) {
    eDialog::eInputEvent leave;
    leave.kind = eDialog::eInputEvent::kMouse;
    leave.flags = eDialog::eInputEvent::kLeave;
    old->OnInput(leave);
  }
  g_hover = dialog;
  // The leave handler may have moved the hover itself, or destroyed the new
  // dialog: the pointer is read again.
  if (eDialog* now = g_hover) {
    RestartHint();
    eDialog::eInputEvent enter;
    enter.kind = eDialog::eInputEvent::kMouse;
    enter.flags = eDialog::eInputEvent::kEnter;
    now->OnInput(enter);
  }
}

eDialog* GetConsole() {
  if (!g_desktop) return nullptr;
  eDialog* console = g_desktop->FindByPath("console");
  return console && (console->flags & eDialog::kEnabled) ? console : nullptr;
}

// The bits only add candidates; a modal dialog needs none and is passed over only for an enabled
// console. With bits 0 the result is the top modal dialog or null.
eDialog* GetInputRoot(uint32_t bits) {
  if (!g_desktop) return nullptr;
  if (bits & kRootConsole) {
    if (eDialog* console = GetConsole()) return console;
  }
  if (eDialog* top = ModalDialogs().Top()) return top;
  if (bits & kRootDialogBox) {
    // The focused dialog may itself be the box; the walk ends below the desktop.
    for (eDialog* p = g_focus; p && p != g_desktop; p = p->GetParent()) {
      if (IsDialogBox(p)) return p;
    }
  }
  if (bits & kRootDesktop) return g_desktop;
  return nullptr;
}

// A refusal has two outcomes: a target outside the modal dialog leaves the focus where it was,
// while a disabled, unfocusable or disconnected one clears it.
void SetKeyboardFocus(eDialog* dialog) {
  eDialog* root = GetInputRoot(0);
  // Null clears the focus only under a modal dialog; otherwise it sends the focus to the game
  // control's target, which must pass the checks below as well.
  if (!dialog && !root) dialog = Services::GameControl().focusTarget();
  if (dialog) {
    // An enabled console lifts the modal limit, so it can take the focus while a modal dialog is
    // open.
    if (root && !GetConsole() && !IsInside(dialog, root)) {
      if (FocusLogOn()) {
        FocusLine(
            Core::eLogMessage::Error, 0,
            (eFormat("Trying to set keyboard focus (%1%) outside modal dialog") << DescribeDialog(dialog)).GetText());
      }
      return;
    }
    if (!dialog->IsEnabledInChain()) {
      if (FocusLogOn()) {
        FocusLine(Core::eLogMessage::Error, 0,
                  "Trying to set keyboard focus on non-enabled dialog " + DescribeDialog(dialog));
      }
      dialog = nullptr;
    } else if (dialog->flags2 & eDialog::kFocusable) {
      const eDialog* top = dialog;
      while (top->GetParent()) top = top->GetParent();
      if (top != g_desktop) {
        if (FocusLogOn()) {
          FocusLine(Core::eLogMessage::Debug, 0xFFFF0000u,
                    "Trying to set keyboard focus on dialog disconnected from desktop " + DescribeDialog(dialog));
        }
        dialog = nullptr;
      }
    } else {
      if (FocusLogOn()) {
        FocusLine(Core::eLogMessage::Debug, 0xFFFF0000u,
                  "Trying to set keyboard focus on non-able keyboard dialog " + DescribeDialog(dialog));
      }
      dialog = nullptr;
    }
  }
  if (dialog == g_focus) return;
  eDialog* old = g_focus;
  // Changed before anyone is told, so both handlers see the new focus. It is read again for the
  // second call because the old dialog's handler may have moved the focus.
  g_focus = dialog;
  if (old) old->OnFocusChanged();
  if (eDialog* now = g_focus) now->OnFocusChanged();
  if (FocusLogOn())
    FocusLine(Core::eLogMessage::Debug, 0xFF007F00u, "Keyboard focus changed to " + DescribeDialog(g_focus));
  if (eDialog* console = GetConsole()) console->OnFocusChanged();
  eEvent event;
  event.id = kEventFocusChanged;
  eEvent::Send(event);
}

std::string DescribeUnnamed(const eDialog* dialog) {
  char address[32];
  std::snprintf(address, sizeof address, "[0x%llx]",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dialog)));
  // Dereferences the dialog, so it must not be null; DescribeDialog answers null itself.
  return std::string(typeid(*dialog).name()) + address;
}

std::string DescribeDialog(const eDialog* dialog) {
  if (!dialog) return "NULL";
  std::vector<const eDialog*> chain;
  for (const eDialog* p = dialog; p; p = p->GetParent()) chain.push_back(p);
  std::string text;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Written from the root down: "ok" inside "desktop" gives "|desktop*-ok". A name that does not
    // begin with a letter is replaced by the type and address.
    text += it == chain.rbegin() ? "|" : "*-";
    const std::string& name = (*it)->GetName();
    const bool named = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
    text += named ? name : DescribeUnnamed(*it);
  }
  return text;
}

// --- The modal list -----------------------------------------------------------------

eModalDialogs& ModalDialogs() {
  static eModalDialogs* list = [] {
    // Never deleted, so dialogs destroyed late in the program's life can still call Forget.
    auto* made = new eModalDialogs();
    made->Subscribe(kEventModalChanged);
    return made;
  }();
  return *list;
}

void eModalDialogs::HandleEvent(eEvent& event) {
  if (event.id != kEventModalChanged) return;
  auto* dialog = reinterpret_cast<eDialog*>(event.param);
  if (event.data != 0) {
    // The dialog is listed before the focus is cleared: GetInputRoot then finds a modal dialog,
    // and null really clears the focus instead of passing it to the game control's target. The old
    // focus is saved before that.
    dialogs_.emplace_back(dialog);
    savedFocus_.emplace_back(GetKeyboardFocus());
    SetKeyboardFocus(nullptr);
    return;
  }
  // Searched from the top, so a dialog listed twice loses its latest entry; 0 after the loop means
  // it is not listed.
  size_t index = dialogs_.size();
  while (index > 0 && dialogs_[index - 1].Get() != dialog) --index;
  if (index == 0) return;
  --index;
  const bool last = index + 1 == dialogs_.size();
  eDialog* restore = nullptr;
  if (last) {
    restore = savedFocus_[index].Get();
  } else {
    // The entry above inherits the focus saved here. If A saved F and B, opened over A, saved a
    // dialog of A, then closing A first leaves B with F, and closing B restores F.
    savedFocus_[index + 1] = savedFocus_[index];
  }
  // Removed before the focus is restored, or the closed dialog would still be the root and refuse
  // a target outside it.
  dialogs_.erase(dialogs_.begin() + static_cast<ptrdiff_t>(index));
  savedFocus_.erase(savedFocus_.begin() + static_cast<ptrdiff_t>(index));
  if (!last) return;
  if (restore && !restore->IsEnabledInChain()) restore = nullptr;
  SetKeyboardFocus(restore);
}

std::vector<eDialog*> eModalDialogs::Dialogs() const {
  std::vector<eDialog*> live;
  for (const SoftLink<eDialog>& link : dialogs_) {
    if (link) live.push_back(link.Get());
  }
  return live;
}

eDialog* eModalDialogs::Top() const {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (*it) return it->Get();
  }
  return nullptr;
}

// Asks Top rather than the vector, which may hold only links to destroyed dialogs.
bool eModalDialogs::Empty() const { return Top() == nullptr; }

void eModalDialogs::Forget(const eDialog* dialog) {
  // Runs backwards so that erasing does not shift entries still to be checked; both vectors lose
  // the same index to stay paired.
  for (size_t i = dialogs_.size(); i-- > 0;) {
    if (dialogs_[i].Get() != dialog) continue;
    dialogs_.erase(dialogs_.begin() + static_cast<ptrdiff_t>(i));
    savedFocus_.erase(savedFocus_.begin() + static_cast<ptrdiff_t>(i));
  }
}

void eModalDialogs::Clear() {
  dialogs_.clear();
  savedFocus_.clear();
}

// Clears silently: no focus or leave notification is sent, and no saved focus is restored.
void ForgetDialog(const eDialog* dialog) {
  if (g_focus == dialog) g_focus = nullptr;
  if (g_capture == dialog) g_capture = nullptr;
  if (g_hover == dialog) g_hover = nullptr;
  if (static_cast<const eDialog*>(g_desktop) == dialog) g_desktop = nullptr;
  ModalDialogs().Forget(dialog);
}

}  // namespace GUI
