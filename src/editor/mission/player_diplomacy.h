// The player diplomacy dialog ("player_diplomacy"): the relation of every
// pair of players (neutral, enemy or ally) as a grid with a row and a column
// per player and one clickable cell per pair. The dialog works on a copy of
// the scene's diplomacy, written back on OK; Cancel leaves the scene as it
// was. A left click steps a pair forward (neutral, enemy, ally), a right
// click backward; both cells of the pair always agree. A player has no cell
// with itself: the scene treats every player as allied to itself.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"
#include "gui/widgets/dialog_box.h"

namespace SceneEditor {

class ePlayerDiplomacy : public eDialogBox {
 public:
  static constexpr const char* kName = "player_diplomacy";
  static constexpr int32_t kCommandCycle = 9;
  static constexpr int32_t kCellWidth = 56;
  static constexpr int32_t kCellHeight = 40;
  // The right mouse button's code: a click with it steps backward.
  static constexpr int32_t kRightButton = 512;

  ePlayerDiplomacy();

  // Builds the grid over a copy of the scene's diplomacy.
  void Create() override;
  // 3 writes the copy back and closes, 9 cycles the clicked pair, 4 closes.
  void OnNotify(eNotifyInfo& info) override;

  // "Player<index>" unless the player has an alias.
  static std::string HeaderText(int32_t player);

  // The pair button of cell (i, j), or null (the diagonal and the cells
  // below it).
  eDialog* CellButton(int32_t i, int32_t j) const;
  eDialog* Header(int32_t player) const;
  int32_t Relation(int32_t i, int32_t j) const { return relations_.At(i, j); }

 private:
  void Cycle(const eDialog* button, int32_t step);
  void RefreshCell(int32_t i, int32_t j);

  eArray2D<eDialog*> buttons_;
  std::vector<eDialog*> labels_;
  eArray2D<int32_t> relations_;
};

}  // namespace SceneEditor
