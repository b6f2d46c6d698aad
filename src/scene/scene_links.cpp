/*
 * Holds the single set of hooks, built on first use so that static initialisers elsewhere can fill
 * it.
 */
#include "scene/scene_links.h"

namespace Scene {

eSceneLinks& Links() {
  static eSceneLinks links;
  return links;
}

uint8_t LinkedCurrentPlayer() {
  const eSceneLinks& links = Links();
  return links.currentPlayer ? links.currentPlayer() : uint8_t{255};
}

}  // namespace Scene
