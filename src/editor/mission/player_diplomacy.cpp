/*
 * Copies the players' relation matrix into the dialog, shows each pair as one coloured button and
 * writes the copy back when the user confirms. A click goes through OnNotify to Cycle, which finds
 * the pair by its button pointer, changes both mirrored cells of the copy and repaints the button.
 * The scene and the mission's changed mark stay untouched until OK.
 */
#include "editor/mission/player_diplomacy.h"

#include <algorithm>

#include "core/format.h"
#include "core/rgba_color.h"
#include "editor/history.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/static_text.h"
#include "scene/players.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_playerDiplomacy(ePlayerDiplomacy::kName, []() -> eDialog* {
  auto* box = new ePlayerDiplomacy();
  box->SetName(ePlayerDiplomacy::kName);
  return box;
});

constexpr int32_t kHeaderWidth = 54;
constexpr int32_t kButtonWidth = 44;
constexpr int32_t kButtonHeight = 32;
// The rows start below the column headers.
constexpr int32_t kRowsTop = 20;
constexpr uint32_t kPressMask = 0x1;

// Null for an unknown relation lets RefreshCell leave the button's text alone.
const char* RelationText(int32_t relation) {
  switch (relation) {
    case Scene::RelationNeutral:
      return "neutral";
    case Scene::RelationEnemy:
      return "enemy";
    case Scene::RelationAlly:
      return "ally";
    default:
      return nullptr;
  }
}

}  // namespace

ePlayerDiplomacy::ePlayerDiplomacy() : eDialogBox(true) {}

std::string ePlayerDiplomacy::HeaderText(int32_t player) {
  // The player index is used unchecked, so it must lie within the aliases.
  const std::string& alias = Scene::Players().aliases[static_cast<size_t>(player)];
  return alias.empty() ? (eFormat("Player%d") << player).GetText() : alias;
}

void ePlayerDiplomacy::Create() {
  // The count is clamped so that the loops stay within the scene's player limit; zero players give
  // an empty grid.
  const int32_t n = std::clamp(Scene::GetPlayerCount(), 0, Scene::kMaxPlayers);
  eDialogBox::Create();
  SetTitle("Players Diplomacy");
  // The extra pixels leave room for the headers, borders and buttons: 4 players give 4 * 56 + 72 =
  // 296 by 4 * 40 + 90 = 250.
  Resize(n * kCellWidth + 72, n * kCellHeight + 90);

  const Scene::ePlayersState& players = Scene::Players();
  relations_.Resize(n, n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) relations_.At(i, j) = players.Cell(i, j);
  }
  buttons_.Resize(n, n);
  labels_.assign(static_cast<size_t>(n), nullptr);

  const Rect client = GetClientRect();
  // Column 0 holds the row headers, so the relation of players i and j sits at column j + 1.
  const auto cellAt = [&](int32_t row, int32_t column) {
    return tPoint2<int>(client.left + column * kCellWidth, client.top + kRowsTop + row * kCellHeight);
  };
  // A 44 by 32 button in a 56 by 40 cell is moved in by 6 and 4 pixels.
  const auto centredIn = [](const tPoint2<int>& cell, const tPoint2<int>& size) {
    return tPoint2<int>(cell.x + (kCellWidth - size.x) / 2, cell.y + (kCellHeight - size.y) / 2);
  };
  for (int32_t p = 0; p < n; ++p) {
    const eRGBAColor colour(Scene::GetPlayerColor(p));
    const std::string text =
        (eFormat("<e(shadow)c(%s)>%s") << colour.ToString() << HeaderText(p)).GetText();
    // The column header above the grid, the row header left of it.
    const tPoint2<int> columnCell(client.left + (p + 1) * kCellWidth, client.top);
    eStaticText* column = GUI::CreateStaticText(this, text, columnCell);
    column->cut = 1;
    // Long names are limited to 54 pixels, which keeps a header inside its 56 pixel column;
    // shorter ones keep their own width. The position is worked out afterwards from the final
    // width.
    column->Resize(std::min(column->GetSize().x, kHeaderWidth), column->GetSize().y);
    column->SetLocation({columnCell.x + (kCellWidth - column->GetSize().x) / 2, columnCell.y});
    eStaticText* row = GUI::CreateStaticText(this, text, cellAt(p, 0));
    row->cut = 1;
    row->Resize(std::min(row->GetSize().x, kHeaderWidth), row->GetSize().y);
    row->SetLocation(centredIn(cellAt(p, 0), row->GetSize()));
    // Header returns these row labels; the column labels are not kept.
    labels_[static_cast<size_t>(p)] = row;
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const tPoint2<int> cell = cellAt(i, j + 1);
      // One pixel more than the cell each way makes neighbouring frames share their border line.
      eDialog* frame = GUI::CreatePanel(this, {kCellWidth + 1, kCellHeight + 1}, cell);
      frame->flags |= eDialog::kFrame;
      frame->flags2 &= static_cast<uint16_t>(~eDialog::kHitTestable);
      // The mirror test leaves one button per pair. The loop meets (0, 1) before (1, 0), so the
      // button lands above the diagonal and the lower cell stays an empty frame.
      if (i == j || buttons_.At(i, j) || buttons_.At(j, i)) continue;
      const tPoint2<int> size(kButtonWidth, kButtonHeight);
      eColorView* button = GUI::CreateColorView(this, size, 0xFFFFFFFFu, centredIn(cell, size));
      button->flags2 |= eDialog::kHitTestable;
      button->MapMouse(this, kCommandCycle, kPressMask);
      buttons_.At(i, j) = button;
    }
  }
  // Runs over the whole grid; RefreshCell skips the cells without a button.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) RefreshCell(i, j);
  }
  AddButtons(kButtonOk | kButtonCancel);
}

eDialog* ePlayerDiplomacy::CellButton(int32_t i, int32_t j) const {
  return buttons_.Contains(i, j) ? buttons_.At(i, j) : nullptr;
}

eDialog* ePlayerDiplomacy::Header(int32_t player) const {
  return player >= 0 && static_cast<size_t>(player) < labels_.size() ? labels_[static_cast<size_t>(player)] : nullptr;
}

void ePlayerDiplomacy::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kOk: {
      Scene::ePlayersState& players = Scene::Players();
      bool changed = false;
      for (int32_t i = 0; i < relations_.Width(); ++i) {
        for (int32_t j = 0; j < relations_.Height(); ++j) {
          // The comparison must come before the assignment, or no difference would be seen. Once a
          // difference is found the comparison is skipped, but the copying goes on.
          changed = changed || players.Cell(i, j) != relations_.At(i, j);
          players.Cell(i, j) = relations_.At(i, j);
        }
      }
      // The relations are stored with the mission; no operation records them.
      if (changed) History::MarkChangedOutside(History::kKindMission);
      eDialogBox::OnNotify(info);
      return;
    }
    case kCommandCycle:
      // Stepping 2 forward in a cycle of 3 equals stepping 1 back, so Cycle needs no negative
      // step.
      Cycle(info.source, (info.code & 0xFFFF) == kRightButton ? 2 : 1);
      return;
    default:
      eDialogBox::OnNotify(info);
      return;
  }
}

void ePlayerDiplomacy::Cycle(const eDialog* button, int32_t step) {
  if (!button) return;
  for (int32_t i = 0; i < buttons_.Width(); ++i) {
    for (int32_t j = 0; j < buttons_.Height(); ++j) {
      if (buttons_.At(i, j) != button) continue;
      // A value outside the three relations is taken as it stands.
      const int32_t value = ((relations_.At(i, j) + step) % 3 + 3) % 3;
      relations_.At(i, j) = value;
      // The mirrored cell is written too, because OK copies both halves of the matrix to the
      // scene.
      relations_.At(j, i) = value;
      RefreshCell(i, j);
      return;
    }
  }
}

void ePlayerDiplomacy::RefreshCell(int32_t i, int32_t j) {
  // The cast yields null for a cell without a button, which ends the refresh there.
  auto* button = dynamic_cast<eColorView*>(CellButton(i, j));
  if (!button) return;
  const int32_t relation = relations_.At(i, j);
  if (const char* text = RelationText(relation)) button->SetText(text);
  button->SetColor(Scene::GetRelationColor(relation));
}

}  // namespace SceneEditor
