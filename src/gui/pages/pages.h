// The page manager: pages created by name through the dialog factory, one
// page per name and one current page, switching between them, a history of
// page names for going back, and the page scripts loaded at GUI start and
// dropped at GUI shut-down.
//
// The table maps each name (compared byte by byte) to a weak link, so an
// entry outlives its page and asking for the name again makes a new one;
// the history holds names for the same reason. Class names are looked up
// without regard to case, so "Menu" and "menu" are one class but two
// entries.
//
// A show may start another while its page is created (a page whose Create
// shows another page): the inner show wins, and the outer one then touches
// the page that was current before both only while that page is still alive
// and not current again, so it is never destroyed twice.
//
// Main thread only, like the rest of the GUI.
#pragma once

#include <string>
#include <vector>

class eDialogPage;

namespace GUI {

// The page of that name, made when needed: from the registered class of
// that name (the fatal errors "Page '%1%' not found" and "Dialog '%1%' is
// not a eDialogPage"), or a plain page for the empty name; attached to the
// desktop, given the script handlers of the names and created. With
// onlyExisting, null instead of a new page.
eDialogPage* GetPage(const std::string& name, const std::vector<std::string>& handlers, bool onlyExisting);
// Shows the page of that name (without script handlers) and puts the page
// that was current away: destroyed with closeOld, else deactivated. Returns
// the current page.
eDialogPage* ShowPage(const std::string& name, bool closeOld);
// Destroys the page of that name, or the current page for the empty name;
// the entry stays.
void ClosePage(const std::string& name);
eDialogPage* GetCurrentPage();

// The name, or the current page's name for the empty name.
void PushPageHistory(const std::string& name);
void PopPageHistory();
int PageHistoryCount();
// False with an empty history; otherwise shows the newest name (removing it)
// and returns true.
bool PageBack(bool closeOld);

// GUI start: no current page; the page core loads every ".ps" file under
// "/interface/pages/script/".
void LoadPageScripts();
// GUI shut-down, after the desktop is gone: forgets the pages, then the page
// core drops its handlers.
void ShutdownPages();
// Empties the table and the history; no current page.
void ForgetPages();

// eDialogPage's: the page that becomes current, or stops being current.
void SetCurrentPage(eDialogPage* page);
void LeaveCurrentPage(const eDialogPage* page);

}  // namespace GUI
