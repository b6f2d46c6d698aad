// The mission windows over the shells' level ("test", mission "m1"): the
// mission properties (their rows, azimuth in degrees, the player's changed
// mark), the modifiers window's re-application after a save, a modifier
// file renamed in the list, and the mission state's Refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/mission/cover_record.h"
#include "editor/mission/mission_props.h"
#include "editor/mission/mission_state.h"
#include "editor/mission/player_diplomacy.h"
#include "editor/mission/modifiers_window.h"
#include "editor/player_aliases.h"
#include "editor/services.h"
#include "editor/tests/history_marks.h"
#include "editor/tests/shell_fixture.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/modifier_files.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/objects/zones.h"
#include "render/context.h"
#include "scene/environment/environment_presets.h"
#include "scene/play/fog_of_war.h"
#include "scene/players.h"
#include "scene/scene_storage.h"

namespace ShellTests {
namespace {

using SceneEditor::eMissionProps;

constexpr const char* kOneModifier = "{modifiers {modifier {name \"one\"}}}";
constexpr const char* kTwoModifiers = "{modifiers {modifier {name \"one\"}} {modifier {name \"two\"}}}";

class MissionWindows : public ShellTest {
 protected:
  void SetUp() override {
    // Before the mount, which lists the folders once.
    (void)Put("map/test/listed.mod", kOneModifier);
    (void)Put("map/test/veterans.mod", kTwoModifiers);
    ShellTest::SetUp();
    Load("test:m1");
  }
  void TearDown() override {
    eMissionProps::eShow& show = eMissionProps::Instance().show;
    show.waypoints = show.zones = show.covers = eMissionProps::eShow::eSwitch();
    Helper::eZones::Instance().Clear();
    Helper::ModifierFiles().Clear();
    Helper::Vars().Clear();
    Scene::SetCurrentPlayer(Scene::ePlayerId());
    Scene::SetAzimuth(0.0f);
    ShellTest::TearDown();
  }
  static bool SetPath(DDA::eServer& server, const std::string& path, const DDA::eValue& value,
                      const std::type_info* type) {
    return DDA::Set(server, DDA::ePath(path), value, type);
  }
  // The listed entry's display text for the path, "<none>" when not listed.
  static std::string Listed(GUI::eDDAEditor& editor, const std::string& path) {
    std::vector<DDA::eListEntry> entries;
    editor.GetEntries(entries);
    for (const DDA::eListEntry& entry : entries) {
      if (entry.path.ToString() == path) return entry.text.c_str() ? entry.text.c_str() : "";
    }
    return "<none>";
  }
};

// The window lists the properties in their order; the modifiers' first row
// is the read-only launcher text.
TEST_F(MissionWindows, PropertiesWindowListsTheMissionSettings) {
  auto* window = dynamic_cast<GUI::eMissionPropsWindow*>(GUI::CreateDialogOnDesktop("mission_properties"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "Mission properties");
  ASSERT_NE(window->editor, nullptr);
  std::vector<DDA::eListEntry> entries;
  window->editor->GetEntries(entries);
  std::vector<std::string> paths;
  for (const DDA::eListEntry& entry : entries) {
    if (!entry.path.IsGroup()) paths.push_back(entry.path.ToString());
  }
  const std::vector<std::string> expected = {"show/waypoints",
                                             "show/zones",
                                             "show/covers",
                                             "player",
                                             "player/diplomacy",
                                             "player/aliaces",
                                             "fog",
                                             "helpers/tasks",
                                             "helpers/events",
                                             "helpers/vars",
                                             "helpers/functions",
                                             "texts",
                                             "breeds",
                                             "environment",
                                             "modifiers/dummy",
                                             "azimuth"};
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(Listed(*window->editor, "modifiers/dummy"), "launch *.mod editor");
  window->Destroy();
}

// 90 degrees typed are kept as radians and read back as degrees.
TEST_F(MissionWindows, AzimuthIsStoredInRadiansAndShownInDegrees) {
  eMissionProps& props = eMissionProps::Instance();
  DDA::eValue typed;
  typed.Set(90.0f);
  ASSERT_TRUE(SetPath(props, "azimuth", typed, &typeid(float)));
  EXPECT_NEAR(Scene::GetAzimuth(), 1.5707964f, 1e-6f);
  DDA::eValue read;
  ASSERT_TRUE(DDA::Get(props, DDA::ePath("azimuth"), read, &typeid(float)));
  float degrees = 0.0f;
  ASSERT_TRUE(read.Get(degrees));
  EXPECT_NEAR(degrees, 90.0f, 1e-4f);
}

// A chosen local player keeps the properties marked changed after their
// marks were cleared; none (255) clears the mark. The switches count as
// changed only while they differ from the committed values.
TEST_F(MissionWindows, PlayerAndSwitchesMarkThePropertiesChanged) {
  eMissionProps& props = eMissionProps::Instance();
  const struct {
    int32_t shown;  // the picker's one-based number, 0 none
    bool changed;
  } cases[] = {{4, true}, {0, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    DDA::eValue value;
    value.Assign(&c.shown, &typeid(Scene::ePlayerId), sizeof(c.shown));
    ASSERT_TRUE(SetPath(props, "player/", value, &typeid(Scene::ePlayerId)));
    EXPECT_EQ(Scene::GetCurrentPlayer().IsNone(), c.shown == 0);
    DDA::ClearModified(props);
    EXPECT_EQ(DDA::IsModified(props), c.changed);
  }
  Scene::SetCurrentPlayer(Scene::ePlayerId());
  DDA::eValue on;
  on.Set(true);
  ASSERT_TRUE(SetPath(props, "show/zones", on, &typeid(bool)));
  DDA::ClearModified(props);
  EXPECT_TRUE(DDA::IsModified(props)) << "zones differ from the saved value";
  props.show.Notify(0);
  EXPECT_TRUE(props.show.zones.saved);
  EXPECT_FALSE(DDA::IsModified(props)) << "committed";
}

// With the covers switch on, the named covers of the working list draw
// themselves each frame; unnamed ones (the generated spots) do not, and with
// the switch off nothing draws.
TEST_F(MissionWindows, TheCoversSwitchDrawsTheNamedCovers) {
  std::vector<Cover::eRecord>& list = SceneEditor::CoverList();
  const std::vector<Cover::eRecord> kept = list;
  list.assign(3, Cover::eRecord());
  list[0].name = eTag("ridge");
  list[2].name = eTag("ford");
  std::vector<std::string> drawn;
  SceneEditor::Services::Covers().drawRecord.Bind(
      [&drawn](Render::eContext&, const Cover::eRecord& record) { drawn.push_back(record.name.GetText()); });
  eMissionProps& props = eMissionProps::Instance();
  Render::eContext context;
  props.DrawCovers(context);
  EXPECT_TRUE(drawn.empty()) << "the switch is off";
  props.show.covers.current = true;
  props.DrawCovers(context);
  EXPECT_EQ(drawn, (std::vector<std::string>{"ridge", "ford"}));
  SceneEditor::Services::Covers().drawRecord.Unbind();
  list = kept;
}

// What the mission properties and their windows change is the mission's,
// and no operation records it: the fog, the environment's name, the
// azimuth, the players' count, aliases and relations, and any row of the
// task, variable and function windows mark the mission changed; the
// display switches and the local player (the editor's own state) and a
// value written back as it was do not.
TEST_F(MissionWindows, MissionSettingsChangedMarkTheMission) {
  eMissionProps& props = eMissionProps::Instance();
  const Scene::ePlayersState kept = Scene::Players();
  const auto set = [&](DDA::eServer& server, const char* path, auto value) {
    DDA::eValue written;
    written.Set(value);
    EXPECT_TRUE(SetPath(server, path, written, &typeid(decltype(value)))) << path;
  };
  const auto setName = [&](DDA::eServer& server, const char* path, const char* name) {
    DDA::eValue written;
    DDA::eValueTraits<eTag>::Store(written, eTag(name));
    EXPECT_TRUE(SetPath(server, path, written, nullptr)) << path;
  };
  // A row of the window chosen and edited as its editor reports an edit.
  const auto editRow = [&](const char* window, const char* row) {
    auto* shown = dynamic_cast<GUI::eNamedServerWindow*>(GUI::CreateDialogOnDesktop(window));
    ASSERT_NE(shown, nullptr) << window;
    shown->editor->GetTree()->SelectPath(DDA::ePath(row), false);
    shown->editor->RaiseNotify(4);
    shown->Destroy();
  };
  SceneEditor::ePlayerAliases::ePlayers players;
  const auto relations = [&](bool click) {
    auto* box = dynamic_cast<SceneEditor::ePlayerDiplomacy*>(GUI::CreateDialogOnDesktop("player_diplomacy"));
    ASSERT_NE(box, nullptr);
    if (click) {
      eDialog::eNotifyInfo cycle;
      cycle.command = SceneEditor::ePlayerDiplomacy::kCommandCycle;
      cycle.source = box->CellButton(0, 1);
      cycle.code = 0x100;
      box->OnNotify(cycle);
    }
    box->SendNotify(eDialogBox::kOk, nullptr);
  };
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"the fog switched", [&] { set(props, "fog", !Scene::FogOfWar::IsOn()); }, "mission"},
      {"the fog written as it is", [&] { set(props, "fog", Scene::FogOfWar::IsOn()); }, "none"},
      {"the azimuth typed", [&] { set(props, "azimuth", 90.0f); }, "mission"},
      {"the azimuth written as shown", [&] { set(props, "azimuth", 0.0f); }, "none"},
      {"the environment named", [&] { setName(props, "environment", "dusk"); }, "mission"},
      {"a display switch", [&] { set(props, "show/zones", true); }, "none"},
      {"the local player", [&] {
         DDA::eValue value;
         const int32_t shown = 2;
         value.Assign(&shown, &typeid(Scene::ePlayerId), sizeof(shown));
         EXPECT_TRUE(SetPath(props, "player/", value, &typeid(Scene::ePlayerId)));
       }, "none"},
      {"the players counted", [&] { set(players, "count", 6); }, "mission"},
      {"the players counted as they are", [&] { set(players, "count", Scene::GetPlayerCount()); }, "none"},
      {"the relations changed", [&] { relations(true); }, "mission"},
      {"the relations confirmed", [&] { relations(false); }, "none"},
      {"a task row", [&] { editRow("mission_tasks", "x"); }, "mission"},
      {"a variable row", [&] { editRow("mission_variables", "x"); }, "mission"},
      {"a function row", [&] { editRow("mission_functions", "x"); }, "mission"},
      {"the fog's row", [&] { editRow(eMissionProps::kName, "fog"); }, "mission"},
      {"a display switch's row", [&] { editRow(eMissionProps::kName, "show/zones"); }, "none"},
      {"the local player's row", [&] { editRow(eMissionProps::kName, "player/"); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    Scene::SetAzimuth(0.0f);
    Scene::Environment::Presets().SetCurrentName(eTag::Empty());
    const EditorTests::eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(EditorTests::MarkedDocuments(), c.marked);
  }
  Scene::Environment::Presets().SetCurrentName(eTag::Empty());
  Scene::Players() = kept;
}

// Saving a file the mission does not list still reads the listed files
// again (the listed one changed on disk meanwhile).
TEST_F(MissionWindows, SavingAnyModifierFileReloadsTheListedOnes) {
  auto* listed = new Helper::eModifierFile();
  listed->SetName("listed.mod");
  Helper::ModifierFiles().AppendItem(listed);
  listed->Load();
  ASSERT_EQ(listed->modifiers.ItemCount(), 1u);
  (void)Put("map/test/listed.mod", kTwoModifiers);

  auto* window = dynamic_cast<GUI::eModifiersWindow*>(GUI::CreateDialogOnDesktop("modifiers_editor"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetRootFolder(), "/");
  ASSERT_NE(window->GetDocument(), nullptr);
  window->filePath = "/map/test/other.mod";
  window->SendNotify(GUI::eDDAServerEditor::kCommandSave, nullptr);
  EXPECT_FALSE(window->IsModified());
  EXPECT_EQ(listed->modifiers.ItemCount(), 2u) << "read again after the save";
  // What the window wrote, the list reads.
  auto* other = new Helper::eModifierFile();
  other->SetName("other.mod");
  Helper::ModifierFiles().AppendItem(other);
  other->Load();
  EXPECT_EQ(other->modifiers.ItemCount(), 0u);
  window->Destroy();
}

// A name set in the list reads that file at once; reading a mission does
// not (the scene's set-up loads every file).
TEST_F(MissionWindows, ModifierFileNameSetReloadsThatFile) {
  auto* file = new Helper::eModifierFile();
  Helper::ModifierFiles().AppendItem(file);
  DDA::eValue name;
  name.PackStr("/map/test/veterans.mod", &typeid(std::string));
  ASSERT_TRUE(SetPath(*file, "name", name, &typeid(std::string)));
  EXPECT_EQ(file->GetName(), "veterans.mod") << "kept relative to the map";
  EXPECT_EQ(file->modifiers.ItemCount(), 2u);
}

// Refresh reads the variables' current values again; the run-time modes
// are on only while the state is read.
TEST_F(MissionWindows, MissionStateRefreshRereadsTheRunTimeState) {
  auto* count = new Helper::eVarInt();
  count->SetName("count");
  count->SetValue(5);
  Helper::Vars().AppendItem(count);
  auto* window = dynamic_cast<GUI::eMissionStateWindow*>(GUI::CreateDialogOnDesktop("mission_state"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "Mission state");
  ASSERT_NE(window->editor, nullptr);
  ASSERT_NE(window->FindByPath("refresh"), nullptr);
  const eDialog* ok = window->FindByPath("ok");
  const eDialog* refresh = window->FindByPath("refresh");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(refresh->GetLocation().x + refresh->GetSize().x + 10, ok->GetLocation().x);
  EXPECT_EQ(refresh->GetLocation().y, ok->GetLocation().y);
  EXPECT_EQ(Listed(*window->editor, "vars/count"), "5");
  count->SetValue(7);
  EXPECT_EQ(Listed(*window->editor, "vars/count"), "5") << "not read yet";
  window->SendNotify(GUI::eMissionStateWindow::kCommandRefresh, nullptr);
  EXPECT_EQ(Listed(*window->editor, "vars/count"), "7");
  EXPECT_EQ(Helper::Vars().GetValueMode(), Helper::eVars::ModeNames);
  EXPECT_EQ(Helper::Triggers().GetPropertyMode(), 0);
  window->Destroy();
}

}  // namespace
}  // namespace ShellTests
