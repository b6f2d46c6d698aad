// The user profiles answer the entries that the scene, the editor and the
// mission commands declare for them: the files kept per user (the saved
// games, the editor's simulation backups and desktop file) lie in the
// current profile's folder, and the talk command shows its line when the
// player asked for subtitles. Those libraries lie beside the profiles, not
// below them, so game control, above both, binds them.
#include <string>

#include "core/service.h"
#include "editor/services.h"
#include "mission/commands/services.h"
#include "scene/files/scene_manager.h"
#include "user/options.h"
#include "user/profiles.h"

namespace GameControl {
namespace {

// The file in the current profile's folder; in the user folder's root while
// no profile is current.
std::string ProfileFileName(const std::string& name) {
  if (const User::eProfile* profile = User::GetCurrentProfile()) return profile->GetFileName(name);
  return "@" + name;
}

bool Subtitles() {
  const User::eOptions* options = User::GetOptions();
  return User::GetCurrentProfile() && options && options->game.subtitles;
}

const Core::tBinding<std::string(const std::string&)> g_profilePath(Scene::ManagerCalls().profilePath,
                                                                    &ProfileFileName);
const Core::tBinding<std::string(const std::string&)> g_profileFilePath(
    SceneEditor::Services::Menus().profileFilePath, &ProfileFileName);
const Core::tBinding<bool()> g_subtitles(Helper::OptionCalls().subtitles, &Subtitles);

}  // namespace
}  // namespace GameControl
