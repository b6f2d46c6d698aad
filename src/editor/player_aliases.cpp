/*
 * Shows and edits the player count and aliases through a property server that works directly on
 * the scene's player state. The box owns that server as a member and attaches it on creation, so
 * both live equally long.
 */
#include "editor/player_aliases.h"

#include <algorithm>

#include "core/format.h"
#include "core/rgba_color.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "editor/history.h"
#include "gui/dialog_factory.h"
#include "scene/players.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_playerAliases(ePlayerAliases::kName, []() -> eDialog* {
  auto* box = new ePlayerAliases();
  box->SetName(ePlayerAliases::kName);
  return box;
});

}  // namespace

// The label doubles as the property's name, so the name changes with the player's colour.
std::string ePlayerAliases::AliasName(int32_t slot) {
  const eRGBAColor colour(Scene::GetPlayerColor(slot));
  return (eFormat("<c(%s)>player %d") << colour.ToString() << slot).GetText();
}

void ePlayerAliases::ePlayers::DDA_Handle() {
  // The players are stored with the mission; no operation records them, so
  // a write that changes them marks the mission changed.
  const auto changed = [] { History::MarkChangedOutside(History::kKindMission); };
  int32_t count = Scene::GetPlayerCount();
  if (DDA::Parameter<int>("count", &count)) {
    const int32_t clamped = std::clamp(count, 1, Scene::kMaxPlayers);
    // Compared before the count is set: typing 0 while the count is 1 clamps to 1 and marks
    // nothing.
    if (clamped != Scene::GetPlayerCount()) changed();
    Scene::SetPlayerCount(clamped);
  }
  if (!DDA::BeginGroup("aliases")) return;
  Scene::ePlayersState& state = Scene::Players();
  for (int32_t slot = 0; slot < Scene::kMaxPlayers; ++slot) {
    std::string& alias = state.aliases[static_cast<size_t>(slot)];
    const std::string name = AliasName(slot);
    // The handler writes straight into the stored alias, so a copy is needed to tell a real change
    // from the same text.
    const std::string before = alias;
    if (DDA::NonEmptyStringParameter(name.c_str(), &alias) && alias != before) changed();
  }
  DDA::EndGroup();
}

ePlayerAliases::ePlayerAliases() {
  desc.title = "Edit player aliases";
  desc.width = 250;
  desc.height = 250;
  desc.nameWidth = 90;
}

void ePlayerAliases::Create() {
  eDDAServerBox::Create();
  SetServer(&players);
}

}  // namespace SceneEditor
