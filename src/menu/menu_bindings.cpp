// The menu pages answer the lower libraries' entries for them: the GUI's
// first page and location tree, the page scripts' navigation, the start-up's
// page cycle (the location tree built again with the game data, the music
// stopped, the first page closed at shut-down), the devices' stop of every
// stream and the editor shell's return to the previous page.
#include <string>

#include "core/service.h"
#include "device/services.h"
#include "editor/services.h"
#include "gui/pages/dialog_page.h"
#include "gui/pages/pages.h"
#include "gui/services.h"
#include "menu/media.h"
#include "menu/navigation.h"
#include "menu/start_page.h"
#include "scene/files/scene_manager.h"
#include "startup/services.h"

namespace GUI {

namespace {

// Shut-down, before the game data goes: the page shown (the game page, or
// the viewer's) goes, and the level with the scene manager.
void CloseStartPage() {
  if (eDialogPage* page = GetCurrentPage()) page->Destroy();
  if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
  Scene::SetManager(nullptr);
}

bool ReturnToPreviousPage() { return PageBack(false); }

const Core::tBinding g_initLocations(Services::Menus().initLocations, &Navigation::Init);
const Core::tBinding g_shutdownLocations(Services::Menus().shutdownLocations, &Navigation::Shutdown);
const Core::tBinding g_isTestMode(Services::Menus().isTestMode, &IsTestMode);
const Core::tBinding g_showPage(Services::Menus().showPage, &OpenFirstPage);
const Core::tBinding g_enterLocation(Services::Menus().enterLocation, &Navigation::Enter);
const Core::tBinding g_exitLocation(Services::Menus().exitLocation, &Navigation::GoUp);

const Core::tBinding g_stopAllMedia(Device::Services::Gui().stopAllMedia, &eMedia::Stop);

const Core::tBinding g_loadPages(Startup::Menus().loadPages, &Navigation::Init);
const Core::tBinding g_clearPages(Startup::Menus().clearPages, &Navigation::Shutdown);
const Core::tBinding g_stopMusic(Startup::Menus().stopMusic, &eMedia::Stop);
const Core::tBinding g_closeStartPage(Startup::Menus().closeStartPage, &CloseStartPage);

const Core::tBinding g_returnToPreviousPage(SceneEditor::Services::Menus().returnToPreviousPage,
                                            &ReturnToPreviousPage);

}  // namespace

}  // namespace GUI
