// The players' value list of the property editors ("gih_player": "-", then
// one entry per player with its name and colour) reads the scene's players;
// the editor is the lowest layer that sees both the GUI and the scene.
#include <cstdint>
#include <string>

#include "core/service.h"
#include "gui/services.h"
#include "scene/players.h"

namespace {

const Core::tBinding g_playerCount(GUI::Services::Scene().playerCount, &Scene::GetPlayerCount);
const Core::tBinding g_playerName(GUI::Services::Scene().playerName, &Scene::GetPlayerName);
const Core::tBinding g_playerColor(GUI::Services::Scene().playerColor, &Scene::GetPlayerColor);

}  // namespace
