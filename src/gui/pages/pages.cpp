/*
 * Keeps the named pages, the current page and the history of page names, and switches between
 * pages. ShowPage obtains a page from GetPage, which creates it on first use, then leaves the old
 * page and activates the new one. Creating a page runs its script, which may show or close pages
 * itself, so pages are held through soft links and checked again after such calls. The history
 * stores names, not pages, so going back can create a page anew.
 */
#include "gui/pages/pages.h"

#include <map>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/soft_link.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/input_root.h"
#include "gui/pages/dialog_page.h"
#include "gui/pages/page_script.h"
#include "io/resource_name.h"

namespace GUI {

namespace {

// An entry can outlast its page, so a found name still needs its link checked for null.
std::map<std::string, SoftLink<eDialogPage>>& PageTable() {
  static std::map<std::string, SoftLink<eDialogPage>> table;
  return table;
}

std::vector<std::string>& History() {
  static std::vector<std::string> history;
  return history;
}

SoftLink<eDialogPage>& CurrentPage() {
  static SoftLink<eDialogPage> current;
  return current;
}

// Numbers the ShowPage calls, so that a call can tell whether another one ran inside it.
int32_t g_showCount = 0;

// A new dialog of the registered class of that name, neither attached nor
// created; null when there is none.
eDialog* NewDialogOfClass(const std::string& name) {
  for (const eDialogClass& entry : DialogClasses()) {
    if (Core::NamesEqualNoCase(entry.name.c_str(), name.c_str())) return entry.creator ? entry.creator() : nullptr;
  }
  return nullptr;
}

// Alive and not on its way out (a deferred destruction detached it).
bool IsLive(const eDialogPage* page) { return page && (page->flags & eDialog::kDestroyPending) == 0; }

}  // namespace

// The handler names are used only when the page is made here; an existing page is returned with
// the script host it has.
eDialogPage* GetPage(const std::string& name, const std::vector<std::string>& handlers, bool onlyExisting) {
  auto found = PageTable().find(name);
  if (found != PageTable().end() && found->second.Get()) return found->second.Get();
  if (onlyExisting) return nullptr;

  eDialogPage* page = nullptr;
  if (name.empty()) {
    page = new eDialogPage();
  } else {
    eDialog* dialog = NewDialogOfClass(name);
    if (!dialog) ERROR_RAISE(eFormat("Page '%1%' not found") << name);
    page = dynamic_cast<eDialogPage*>(dialog);
    if (!page) {
      // The dialog was neither attached nor created, so a plain delete is enough.
      delete dialog;
      ERROR_RAISE(eFormat("Dialog '%1%' is not a eDialogPage") << name);
    }
  }

  // A destruction asked for while the page is created waits for the next
  // flush; the scope pops only while the page is still on top.
  const eDispatchScope creating(page);
  // Entered before Create, so a script that asks for this name meanwhile gets this page and not a
  // second one. The parent and the handlers also come first, because Create takes the desktop's
  // size and runs the create event.
  PageTable()[name].Set(page);
  page->SetName(name);
  page->SetParent(GetDesktop());
  page->SetScriptHandlers(handlers);
  page->Create();
  return page;
}

eDialogPage* ShowPage(const std::string& name, bool closeOld) {
  const int32_t show = ++g_showCount;
  // Taken before GetPage, whose creation scripts may change the current page or destroy the old
  // one.
  const SoftLink<eDialogPage> old(CurrentPage().Get());
  const SoftLink<eDialogPage> page(GetPage(name, {}, false));
  const bool nested = g_showCount != show;
  eDialogPage* previous = old.Get();
  // Say call 5 creates page A, whose script shows B as call 6. Back in call 5 the count is 6, so A
  // is not activated and B stays current. If the inner call made the old page current again, it is
  // left alone.
  if (IsLive(previous) && previous != page.Get() && !(nested && previous == GetCurrentPage())) {
    if (closeOld) {
      previous->Destroy();
    } else {
      previous->Deactivate();
    }
  }
  if (!nested && IsLive(page.Get())) page->Activate();
  // After a nested call this may be another page than the one asked for.
  return GetCurrentPage();
}

void ClosePage(const std::string& name) {
  std::string key = name;
  if (key.empty()) {
    eDialogPage* current = GetCurrentPage();
    if (!current) return;
    key = current->GetName();
  }
  auto found = PageTable().find(key);
  if (found == PageTable().end()) return;
  if (eDialogPage* page = found->second.Get()) {
    // Unlinked first, so GetPage stops handing out a page that is being destroyed.
    found->second.Set(nullptr);
    page->Destroy();
  }
}

eDialogPage* GetCurrentPage() { return CurrentPage().Get(); }

void SetCurrentPage(eDialogPage* page) { CurrentPage().Set(page); }

// Compares first, so a page that leaves late does not clear its successor.
void LeaveCurrentPage(const eDialogPage* page) {
  if (CurrentPage().Get() == page) CurrentPage().Set(nullptr);
}

// An empty name stands for the current page; without one, nothing is pushed.
void PushPageHistory(const std::string& name) {
  if (!name.empty()) {
    History().push_back(name);
  } else if (eDialogPage* current = GetCurrentPage()) {
    History().push_back(current->GetName());
  }
}

void PopPageHistory() {
  if (!History().empty()) History().pop_back();
}

int PageHistoryCount() { return static_cast<int>(History().size()); }

bool PageBack(bool closeOld) {
  if (History().empty()) return false;
  // Copied and removed before the page is shown, so a script that goes back during the show
  // reaches the next older entry. From a, b this shows b and leaves a.
  const std::string name = History().back();
  History().pop_back();
  ShowPage(name, closeOld);
  return true;
}

void LoadPageScripts() {
  CurrentPage().Set(nullptr);
  Script::PageCore().LoadScripts(eResourceName("/interface/pages/script/"), ".ps");
}

void ShutdownPages() {
  // The pages are forgotten before the core's scripts are cleared.
  ForgetPages();
  Script::PageCore().Clear();
}

// Drops the links and names without destroying a page.
void ForgetPages() {
  PageTable().clear();
  CurrentPage().Set(nullptr);
  History().clear();
}

}  // namespace GUI
