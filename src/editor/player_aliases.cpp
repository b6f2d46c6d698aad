#include "editor/player_aliases.h"

#include <algorithm>

#include "core/format.h"
#include "core/rgba_color.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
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

std::string ePlayerAliases::AliasName(int32_t slot) {
  const eRGBAColor colour(Scene::GetPlayerColor(slot));
  return (eFormat("<c(%s)>player %d") << colour.ToString() << slot).GetText();
}

void ePlayerAliases::ePlayers::DDA_Handle() {
  int32_t count = Scene::GetPlayerCount();
  if (DDA::Parameter<int>("count", &count)) Scene::SetPlayerCount(std::clamp(count, 1, Scene::kMaxPlayers));
  if (!DDA::BeginGroup("aliases")) return;
  Scene::ePlayersState& state = Scene::Players();
  for (int32_t slot = 0; slot < Scene::kMaxPlayers; ++slot) {
    std::string& alias = state.aliases[static_cast<size_t>(slot)];
    const std::string name = AliasName(slot);
    (void)DDA::NonEmptyStringParameter(name.c_str(), &alias);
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
