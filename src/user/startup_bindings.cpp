// The profiles answer the start-up's and the renderer's entries: the
// start-up lists the profiles and selects the last user's, saves his
// options for the mods and hands his option set to every reader of an
// option by path; the renderer's video options are that option set's
// "video/" properties.
#include <string>

#include "core/service.h"
#include "dda/server.h"
#include "render/services.h"
#include "startup/services.h"
#include "user/options.h"
#include "user/profiles.h"

namespace User {
namespace {

DDA::eServer* CurrentOptions() { return GetOptions(); }

void SaveCurrentOptions() {
  if (const eProfile* profile = GetCurrentProfile()) SaveGroups(*profile, kGroupOptions);
}

const Core::tBinding<void()> g_initUsers(Startup::Menus().initUsers, &Init);
const Core::tBinding<void()> g_clearUsers(Startup::Menus().clearUsers, &Shutdown);
const Core::tBinding<void(const std::string&)> g_selectUser(Startup::Menus().selectUser, &Select);
const Core::tBinding<void()> g_saveOptions(Startup::Menus().saveOptions, &SaveCurrentOptions);
const Core::tBinding<DDA::eServer*()> g_currentOptions(Startup::Menus().currentOptions, &CurrentOptions);
const Core::tBinding<DDA::eServer*()> g_videoOptions(Render::Services::Menus().currentVideoOptions, &CurrentOptions);

}  // namespace
}  // namespace User
