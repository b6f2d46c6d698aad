// What the scene's parts read of the scene object and the players, and what
// the identifier registries change in the scene object's lists. The scene
// object (and, once they exist, the players) set these hooks while they
// exist and clear them when they go, so the parts stay free of the scene
// object's type.
//
// Unset, no player is current (255) and a registered entity joins no entity
// list and leaves no quant list.
#pragma once

#include <cstdint>
#include <functional>

class eEntity;

namespace Scene {

struct eSceneLinks {
  // The local player's id, 255 for none.
  std::function<uint8_t()> currentPlayer;
  // Appends a registered entity to the current scene's entity list.
  std::function<void(eEntity* entity)> appendEntity;
  // Removes every occurrence of the entity from the current scene's quant
  // list (it is quant-listed, state bit 12).
  std::function<void(eEntity* entity)> removeFromQuantList;
};
eSceneLinks& Links();

// The current player through the link, 255 without one.
uint8_t LinkedCurrentPlayer();

}  // namespace Scene
