// "player_aliases": the box "Edit player aliases" over the scene's players,
// with the player count and one alias row per slot of the player table (18,
// whatever the count), each label drawn in its player's colour.
//
// A count typed here is kept to 1..18: a scene needs a player, and the
// table has 18 slots (the scene file's own reading keeps 0..18).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "dda/server.h"
#include "gui/dda/server_box.h"

namespace SceneEditor {

class ePlayerAliases : public GUI::eDDAServerBox {
 public:
  static constexpr const char* kName = "player_aliases";

  // The server the box shows: "count" and the group "aliases".
  class ePlayers : public DDA::eServer {
   public:
    const char* GetServerName() const override { return "players"; }
    void DDA_Handle() override;
  };

  ePlayerAliases();
  void Create() override;

  // "<c(colour)>player <slot>".
  static std::string AliasName(int32_t slot);

  ePlayers players;
};

}  // namespace SceneEditor
