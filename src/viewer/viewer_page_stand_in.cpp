// What the GUI's first-page request does until the menu pages exist: in the
// viewer's start it shows the page "viewer" through the page manager; any
// other page is left to the menu pages (the editor's start opens its own
// stand-in page).
#include <string>

#include "core/service.h"
#include "gui/pages/pages.h"
#include "gui/services.h"

namespace ERV {

namespace {

void ShowFirstPage(const std::string& page) {
  if (page != "viewer") return;
  Core::NoteStandIn("Menu pages: the page manager is not built into the menus yet: the viewer's page is shown alone");
  GUI::ShowPage(page, true);
}

const Core::tBinding g_showPage(GUI::Services::Menus().showPage, &ShowFirstPage);

}  // namespace

}  // namespace ERV
