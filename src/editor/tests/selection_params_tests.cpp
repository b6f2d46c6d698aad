// The small property windows: the player aliases, the bone colours of the
// selected entities and the IK limits browser with its reset to the
// descriptions' limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/rgba_color.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/bone_colors.h"
#include "editor/ik_params_browser.h"
#include "editor/player_aliases.h"
#include "editor/tests/shell_fixture.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "mission/mine_services.h"
#include "scene/players.h"

namespace EditorTests {
namespace {

using SceneEditor::eIKParams;
using SceneEditor::eSelectionIKParamsBrowser;

// A gun with two joints (the turret limited, the barrel free) and a
// coloured hatch; a lamp with plain bones only.
constexpr const char* kGun =
    R"({game_entity {Skeleton {Bone revolute "turret" {Limits -30 30}
        {Bone revolute "barrel" {Speed2 10}} {Bone "hatch" {Color 0xFF00FF00}}}}})";
// None of its bones is a joint or has a colour, so both windows must leave the lamp out.
constexpr const char* kLamp = R"({game_entity {Skeleton {Bone "post" {Bone "bulb"}}}})";

// The windows ask for the selected entities through a bound call, which this fixture answers from
// selection_. A test makes its entities, puts them in selection_ and then opens the window.
class SelectionParams : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    // Written before the shell's set-up reads the descriptions.
    (void)Put("entity/gun.def", kGun);
    (void)Put("entity/lamp.def", kLamp);
    // The order is fixed: the two descriptions must be written before this call, which reads them.
    ShellTest::SetUp();
    // The binding captures the fixture and reads selection_ when asked, so a test may fill it
    // later, but it must be unbound before the fixture goes.
    Helper::GameControlSelectionCalls().getSelection.Bind([this] { return selection_; });
    savedPlayers_ = Scene::Players();
  }
  void TearDown() override {
    Helper::GameControlSelectionCalls().getSelection.Unbind();
    // selection_ holds plain pointers into made_, so it is emptied first. The entities are then
    // released while the shell is still up.
    selection_.clear();
    made_.clear();
    Scene::Players() = savedPlayers_;
    ShellTest::TearDown();
  }
  // Copies the description's prototype, so a test may change bones without touching the limits a
  // reset reads back. made_ owns the copy and the caller borrows it. An unknown name records a
  // failure and gives null, which callers must check.
  eGameEntity* Make(const char* description) {
    auto* prototype = dynamic_cast<eGameEntity*>(Entity::Raw::GetPrototype(description));
    EXPECT_NE(prototype, nullptr) << description;
    if (!prototype) return nullptr;
    made_.push_back(EntityTests::GameCopyOf(*prototype));
    return made_.back().Get();
  }
  // The entity must have a skeleton, since it is used unchecked.
  static eBone* Bone(eEntity* entity, const char* name) { return entity->GetSkeleton()->FindBone(eTag(name)); }
  // The text of the property at the path of the server, "" when none.
  static std::string Text(DDA::eServer& server, const std::string& path) {
    DDA::eValue value;
    if (!DDA::Get(server, DDA::ePath(path), value, &typeid(std::string))) return "<none>";
    const char* text = value.UnpackStr(&typeid(std::string));
    return text ? text : "";
  }
  // The property paths an editor lists (groups left out).
  static std::vector<std::string> Paths(GUI::eDDAEditor& editor) {
    std::vector<DDA::eListEntry> entries;
    editor.GetEntries(entries);
    std::vector<std::string> paths;
    for (const DDA::eListEntry& entry : entries) {
      if (!entry.path.IsGroup()) paths.push_back(entry.path.ToString());
    }
    return paths;
  }
  // Writes through the server as an edit in the window would, and returns whether the server took
  // the value.
  static bool SetText(DDA::eServer& server, const std::string& path, const std::string& text) {
    DDA::eValue value;
    value.PackStr(text.c_str(), &typeid(std::string));
    return DDA::Set(server, DDA::ePath(path), value, &typeid(std::string));
  }

  std::vector<eEntity*> selection_;
  std::vector<tRef<eGameEntity>> made_;
  // The players' table is global, so a copy is kept here and put back in TearDown.
  Scene::ePlayersState savedPlayers_;
};

TEST_F(SelectionParams, PlayerAliasesShowEighteenColouredRowsAndKeepTheCountInRange) {
  // Only two players, yet the window must still list all 18 slots. Slot 17 gets an alias to show
  // that the last row reads the right entry.
  Scene::SetPlayerCount(2);
  Scene::Players().aliases[17] = "reserve";
  SceneEditor::ePlayerAliases* box = nullptr;
  try {
    box = dynamic_cast<SceneEditor::ePlayerAliases*>(GUI::CreateDialogOnDesktop("player_aliases"));
  } catch (const Error::eCustom& error) {
    // Creating the dialog may throw. Catching it here puts the message and its place in the test's
    // output.
    FAIL() << error.message << " " << error.location;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Edit player aliases");
  const std::vector<std::string> rows = Paths(*box->editor);
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows[0], "count");
  for (int slot = 0; slot < 18; ++slot) {
    // The colour is part of the property's path, as markup before the name, so a wrong colour
    // shows up as a wrong path. Row 0 is the count, which puts slot 0 in row 1 and slot 17 in row
    // 18.
    const std::string expected =
        "aliases/<c(" + std::string(eRGBAColor(Scene::GetPlayerColor(slot)).ToString()) + ")>player " +
        std::to_string(slot);
    EXPECT_EQ(rows[static_cast<size_t>(slot) + 1], expected);
  }
  EXPECT_EQ(Text(box->players, "aliases/" + SceneEditor::ePlayerAliases::AliasName(17)), "reserve");

  // A count outside the table's 1..18 is kept inside it.
  const struct {
    int32_t typed;
    int32_t stored;
  } counts[] = {{0, 1}, {-3, 1}, {5, 5}, {18, 18}, {40, 18}};
  for (const auto& c : counts) {
    DDA::eValue value;
    value.Set(c.typed);
    // An out-of-range count is accepted and clamped rather than refused: 40 is stored as 18 and -3
    // as 1.
    ASSERT_TRUE(DDA::Set(box->players, DDA::ePath("count"), value, &typeid(int))) << c.typed;
    EXPECT_EQ(Scene::GetPlayerCount(), c.stored) << c.typed;
  }
  box->Destroy();
}

TEST_F(SelectionParams, BoneColoursListOnlyEntitiesWithColourableBonesAndStoreANewColour) {
  eGameEntity* gun = Make("gun");
  eGameEntity* lamp = Make("lamp");
  ASSERT_TRUE(gun && lamp);
  // The lamp comes first, so an entity with nothing to offer must be passed over without ending
  // the list.
  selection_ = {lamp, gun};
  SceneEditor::eBoneColors& colours = SceneEditor::BoneColors();
  auto* editor = new GUI::eDDAEditor();
  editor->Create();
  editor->SetParent(desktop_);
  editor->Resize(300, 300);
  editor->SetServer(&colours);
  const std::string path = Entity::GetDebugName(gun) + "/hatch";
  EXPECT_EQ(Paths(*editor), (std::vector<std::string>{path}));
  // The server is shared and outlives this editor, so it is detached before the editor is
  // destroyed.
  editor->SetServer(nullptr);
  editor->Destroy();

  DDA::eValue value;
  value.Set(eRGBAColor(0xFFFF0000));
  ASSERT_TRUE(DDA::Set(colours, DDA::ePath(path), value, &typeid(eRGBAColor)));
  EXPECT_EQ(Bone(gun, "hatch")->GetColor(), 0xFFFF0000u);
  // The turret has no colour of its own and is not offered.
  EXPECT_EQ(Bone(gun, "turret")->GetColor(), eBone::kNoColor);
}

TEST_F(SelectionParams, OpenBoneColorsShowsTheOneServerInAWindowWithApply) {
  SceneEditor::OpenBoneColors();
  auto* window = LastBox<GUI::eDDAServerWindowWithApply>();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->editor, nullptr);
  EXPECT_EQ(window->editor->GetServer(), &SceneEditor::BoneColors());
  window->Destroy();
}

TEST_F(SelectionParams, LimitsAreTwoNumbersInAscendingOrderAndAnythingLessLiftsThem) {
  eGameEntity* gun = Make("gun");
  ASSERT_NE(gun, nullptr);
  eBone* barrel = Bone(gun, "barrel");
  EXPECT_EQ(eIKParams::ReadLimits(*Bone(gun, "turret")), "-30 30");
  EXPECT_EQ(eIKParams::ReadLimits(*barrel), "");
  // The rows run in turn on the same barrel, so what a row leaves behind matters. "5" follows "1
  // 2" and must lift those limits, not keep them. "3 x" fails on its second number, and the first
  // is not used alone.
  const struct {
    const char* typed;
    const char* read;
  } cases[] = {{"5 -5", "-5 5"}, {"-2 7", "-2 7"}, {"", ""}, {"1 2", "1 2"}, {"5", ""}, {"abc", ""},
               {"3 x", ""}};
  for (const auto& c : cases) {
    eIKParams::WriteLimits(*barrel, c.typed);
    EXPECT_EQ(eIKParams::ReadLimits(*barrel), c.read) << c.typed;
    // The flag must follow the text: it is set exactly when there are limits to read.
    EXPECT_EQ(barrel->HasFlag(eBone::FlagLimited), *c.read != '\0') << c.typed;
  }
}

TEST_F(SelectionParams, TheIkBrowserListsJointsOfNonActorsAndResetsToTheDescriptionAfterAsking) {
  eGameEntity* gun = Make("gun");
  eGameEntity* lamp = Make("lamp");
  ASSERT_TRUE(gun && lamp);
  selection_ = {gun, lamp};
  auto* box = dynamic_cast<eSelectionIKParamsBrowser*>(GUI::CreateDialogOnDesktop(eSelectionIKParamsBrowser::kName));
  ASSERT_NE(box, nullptr);
  // Both entities are selected, but the lamp has no joints, so only the gun remains.
  ASSERT_EQ(box->params.GetEntities().size(), 1u);
  const std::string group = Entity::GetDebugName(gun);
  EXPECT_EQ(Text(box->params, group + "/turret/limits"), "-30 30");
  EXPECT_EQ(Text(box->params, group + "/barrel/limits"), "");
  // The hatch is a plain bone, so it has no limits property at all, unlike the barrel, whose
  // limits are there but empty.
  EXPECT_EQ(Text(box->params, group + "/hatch/limits"), "<none>");

  ASSERT_TRUE(SetText(box->params, group + "/turret/limits", "5 -5"));
  // Both joints are changed, so the reset has to restore limits on the turret and remove them from
  // the barrel.
  ASSERT_TRUE(SetText(box->params, group + "/barrel/limits", "1 2"));
  EXPECT_EQ(eIKParams::ReadLimits(*Bone(gun, "turret")), "-5 5");

  eDialog* reset = box->FindByPath("reset");
  ASSERT_EQ(reset, box->GetResetButton());
  eDialog::eNotifyInfo info;
  info.command = eSelectionIKParamsBrowser::kCommandReset;
  // Sends the reset command straight to the window, without a mouse click. It only opens the
  // question.
  box->OnNotify(info);
  auto* confirm = LastBox<eConfirmBox>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_NE(BoxText(confirm).find(eSelectionIKParamsBrowser::kQuestion), std::string::npos);
  // Nothing changes before the answer.
  EXPECT_EQ(eIKParams::ReadLimits(*Bone(gun, "turret")), "-5 5");
  // The answer takes effect once the desktop has run, hence the few milliseconds before the limits
  // are read.
  confirm->EndDialog(eDialogBox::kYes);
  RunMs(10);
  EXPECT_EQ(eIKParams::ReadLimits(*Bone(gun, "turret")), "-30 30");
  // The description's barrel has no limits: neither has the barrel now.
  EXPECT_EQ(eIKParams::ReadLimits(*Bone(gun, "barrel")), "");
  // With the description's limits back there is nothing left to reset, and the button is disabled.
  EXPECT_FALSE(reset->flags & eDialog::kEnabled);
  box->Destroy();
}

}  // namespace
}  // namespace EditorTests
