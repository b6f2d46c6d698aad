// The player diplomacy box over the scene's players (on the shells'
// desktop): its size and pair
// buttons, clicks cycling a pair both ways, OK writing the working copy back
// and Cancel leaving the scene's matrix, and the headers' colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rgba_color.h"
#include "dda/value_list.h"
#include "device/input_event.h"
#include "editor/mission/player_diplomacy.h"
#include "gui/dialog_factory.h"
#include "gui/services.h"
#include "editor/tests/shell_fixture.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/dialog_box.h"
#include "scene/players.h"

namespace EditorTests {
namespace {

using SceneEditor::ePlayerDiplomacy;

class PlayerDiplomacy : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved_ = Scene::Players();
    Scene::ResetPlayers();
    // Everyone neutral: the reset makes everyone enemies.
    Scene::Players().diplomacy.fill(Scene::RelationNeutral);
  }
  void TearDown() override {
    Scene::Players() = saved_;
    ShellTest::TearDown();
  }
  static ePlayerDiplomacy* Open() {
    return dynamic_cast<ePlayerDiplomacy*>(GUI::CreateDialogOnDesktop(ePlayerDiplomacy::kName));
  }
  // A press of the mouse button (0x100 left, 0x200 right) on the cell.
  static void Click(eDialog* button, int32_t code) {
    Device::Input::eInputEvent press;
    press.flags = Device::Input::eInputEvent::kPress;
    press.key = code;
    ASSERT_NE(button, nullptr);
    (void)button->OnInput(press);
  }

  Scene::ePlayersState saved_;
};

// Eight players: 8 x 56 + 72 by 8 x 40 + 90, a button for each of the 28
// pairs (above the diagonal), none for a player with itself.
TEST_F(PlayerDiplomacy, EightPlayersGiveTheSizeAndOneButtonPerPair) {
  ePlayerDiplomacy* box = Open();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Players Diplomacy");
  EXPECT_EQ(box->GetSize().x, 520);
  EXPECT_EQ(box->GetSize().y, 410);
  int buttons = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(box->CellButton(i, i), nullptr) << i;
    for (int j = 0; j < 8; ++j) {
      if (!box->CellButton(i, j)) continue;
      ++buttons;
      EXPECT_LT(i, j);
      EXPECT_EQ(box->CellButton(j, i), nullptr);
    }
  }
  EXPECT_EQ(buttons, 28);
  box->Destroy();
}

// Left clicks step neutral, enemy, ally, neutral; a right click steps back
// (neutral to ally). Both cells of the pair follow; OK writes them, Cancel
// after any clicks leaves the scene as it was.
TEST_F(PlayerDiplomacy, ClicksCycleThePairAndOnlyOkWritesTheScene) {
  const struct {
    int32_t button;
    int32_t relation;
    const char* text;
    uint32_t colour;
  } steps[] = {{0x100, 1, "enemy", 0xFFFF0000u},   {0x100, 2, "ally", 0xFF00FF00u},
               {0x100, 0, "neutral", 0xFFFFFF00u}, {0x200, 2, "ally", 0xFF00FF00u},
               {0x200, 1, "enemy", 0xFFFF0000u}};
  ePlayerDiplomacy* box = Open();
  ASSERT_NE(box, nullptr);
  auto* cell = dynamic_cast<eColorView*>(box->CellButton(2, 5));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetCaption(), "neutral");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    Click(cell, step.button);
    EXPECT_EQ(box->Relation(2, 5), step.relation);
    EXPECT_EQ(box->Relation(5, 2), step.relation);
    EXPECT_EQ(cell->GetCaption(), step.text);
    EXPECT_EQ(cell->GetColor(), step.colour);
  }
  box->OnNotify(*[] {
    static eDialog::eNotifyInfo cancel;
    cancel.command = eDialogBox::kCancel;
    return &cancel;
  }());
  EXPECT_EQ(Scene::Players().Cell(2, 5), Scene::RelationNeutral) << "Cancel";
  EXPECT_EQ(Scene::Players().Cell(5, 2), Scene::RelationNeutral) << "Cancel";

  box = Open();
  ASSERT_NE(box, nullptr);
  Click(box->CellButton(2, 5), 0x200);
  eDialog::eNotifyInfo ok;
  ok.command = eDialogBox::kOk;
  box->OnNotify(ok);
  EXPECT_EQ(Scene::Players().Cell(2, 5), Scene::RelationAlly);
  EXPECT_EQ(Scene::Players().Cell(5, 2), Scene::RelationAlly);
  EXPECT_EQ(Scene::Players().Cell(0, 1), Scene::RelationNeutral);
}

// Eighteen players: players 16 and 17 are headed in slot 15's colour, an
// alias replaces "Player<n>".
TEST_F(PlayerDiplomacy, HeadersTakeThePlayersColoursAndAliases) {
  Scene::SetPlayerCount(18);
  Scene::Players().aliases[3] = "Rebels";
  ePlayerDiplomacy* box = Open();
  ASSERT_NE(box, nullptr);
  const auto header = [](int32_t player, const std::string& text) {
    return "<e(shadow)c(" + std::string(eRGBAColor(Scene::GetPlayerColor(player)).ToString()) + ")>" + text;
  };
  const std::string slot15 = eRGBAColor(Scene::GetPlayerColor(15)).ToString();
  for (int32_t player : {16, 17}) {
    ASSERT_NE(box->Header(player), nullptr);
    EXPECT_EQ(box->Header(player)->GetCaption(), "<e(shadow)c(" + slot15 + ")>Player" + std::to_string(player));
  }
  EXPECT_EQ(box->Header(0)->GetCaption(), header(0, "Player0"));
  EXPECT_EQ(box->Header(3)->GetCaption(), header(3, "Rebels"));
  EXPECT_NE(eRGBAColor(Scene::GetPlayerColor(0)).ToString(), slot15);
  box->Destroy();
}

// The property editors' players list (an actor's "player", a mine's) reads
// the scene's players: a unit of player 1 is no "{invalid}" value.
TEST_F(PlayerDiplomacy, ThePlayersListOfThePropertyEditorsHasTheScenesPlayers) {
  Scene::SetPlayerCount(3);
  Scene::Players().aliases[1] = "Blue";
  DDA::eBrowseItems items;
  const DDA::eListCallback fill = DDA::FindListFunction("gih_player");
  ASSERT_NE(fill, nullptr);
  fill(items, 0, 0);
  std::vector<std::string> texts;
  for (size_t i = 0; i < items.Size(); ++i) texts.emplace_back(items.Text(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"-", "0", "1", "2"}));
  EXPECT_EQ(GUI::Services::Scene().playerName(1), "Blue");
  EXPECT_EQ(GUI::Services::Scene().playerColor(2), Scene::GetPlayerColor(2));
}

}  // namespace
}  // namespace EditorTests
