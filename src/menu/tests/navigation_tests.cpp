// The mission locations over a game folder the tests write: which folders
// become locations, what a location reads from its folder and its file, the
// identifiers and text keys, moving through the tree, and location files
// that are refused or partly refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tag.h"
#include "io/io.h"
#include "io/repository.h"
#include "menu/media.h"
#include "menu/navigation.h"
#include "menu/tests/media_double.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace NavigationTests {

namespace Navigation = GUI::Navigation;
using Navigation::eDP_Location;

// The tests below get text back in lower case ("Hard" reads "hard") and find "campaign1" by
// "Campaign1", so the case of the name given here does not matter.
eTag Tag(const std::string& name) {
  eTag tag;
  tag.InitFromString(name);
  return tag;
}

// The names keep the order of the children, so comparing the result with a list checks the order
// of the walk as well as which folders were taken.
std::vector<std::string> ChildNames(const eDP_Location& location) {
  std::vector<std::string> names;
  for (const auto& child : location.GetChildren()) names.push_back(child->GetName().GetText());
  return names;
}

// Each test gets a fresh fixture and so an empty record of media calls. A test writes its files
// first and then calls Build, because the tree is made from what the folder holds at that moment.
class Locations : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    GUI::eMedia::SetCallsForTests(&media_);
  }
  void TearDown() override {
    // The tree goes first, while the double is still installed and the folder still exists, so a
    // stop sent for playing media is recorded by the double and does not reach the real manager.
    Navigation::Shutdown();
    GUI::eMedia::SetCallsForTests(nullptr);
    IoTests::GameFolderTest::TearDown();
  }
  // The folder mounted as the game tree, then the tree built.
  void Build() {
    // Mounting comes before Init, which walks the mounted tree to find the folders.
    IO::MountResources("", -1);
    Navigation::Init();
  }
  // The campaigns, the maps and what the walk leaves out.
  void WriteCampaignsAndMaps() {
    // The block without a name describes the folder's own location, campaign1. The block named
    // "Mission2" makes a child beneath it, although no such folder is written.
    Write("interface/pages/campaign1/interface.set",
          R"({Location {enableLogo} {background {picture "/interface/pages/campaign1/sky"} {media "theme" {file "m.mp3" loop}}}}
             {Location "Mission2" {training_level 1} {scene "valley:patrol"} {difficulty Hard} {side germany}
                                  {outro {text "campaign1/mission2/outro"}}})");
    // This folder has no interface.set and still becomes a location.
    Write("interface/pages/script/menu.ps", "{script}");
    Write("interface/pages/background/x.tga", "picture");
    Write("interface/pages/mod/a/b.txt", "mod");
    Write("map/m1/map", "{map}");
    // Written before a.mi, so the expected order a, b does not simply follow the order of writing.
    Write("map/m1/b.mi", "{mission}");
    Write("map/m1/a.mi", "{mission}");
    Write("map/m1/background.tga", "picture");
    Write("map/m1/deeper/c.mi", "{mission}");
    // m2 has a mission but no map file: it becomes a location with an empty mission list.
    Write("map/m2/x.mi", "{mission}");
    Write("map/m3/map", "{map}");
    // A background folder with its own map and mission gives its parent m3 a background scene,
    // where m1 gets a picture from background.tga.
    Write("map/m3/background/map", "{map}");
    Write("map/m3/background/z.mi", "{mission}");
  }

  MenuTests::eMediaDouble media_;
};

TEST_F(Locations, FoldersBecomeLocationsThatReadTheirMissionsPicturesAndFiles) {
  WriteCampaignsAndMaps();
  Build();
  const eDP_Location* root = Navigation::GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName().GetText(), "root");
  EXPECT_EQ(Navigation::GetCurrentLocation(), root);
  EXPECT_TRUE(Navigation::IsAtRoot());
  EXPECT_EQ(root->explicitFolder, "/map/") << "the second walk's folder";
  // The folders under interface/pages come before those under map, and the order is part of the
  // check.
  EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"campaign1", "script", "m1", "m2", "m3"}))
      << "\"background\" and \"mod\" folders are no locations";

  const eDP_Location* campaign = root->FindChild(Tag("campaign1"));
  ASSERT_NE(campaign, nullptr);
  EXPECT_TRUE(campaign->enableLogo);
  EXPECT_EQ(campaign->background.picture, "/interface/pages/campaign1/sky");
  ASSERT_NE(campaign->background.tree, nullptr);
  ASSERT_EQ(campaign->background.tree->children.size(), 1u);
  EXPECT_EQ(campaign->background.tree->children[0]->file, "m.mp3");
  EXPECT_EQ(campaign->background.tree->children[0]->flags, GUI::eMediaEntry::kLoop);

  // A child named in its parent's file, with no folder of its own.
  const eDP_Location* mission = campaign->FindChild(Tag("mission2"));
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(mission->trainingLevel, 1);
  EXPECT_EQ(mission->difficulty.GetText(), "hard");
  EXPECT_EQ(mission->side, Navigation::kSideGermany);
  EXPECT_EQ(mission->scene, "valley:patrol") << "kept through the maps' walk, which finds no missions for it";
  EXPECT_EQ(mission->outro.text, "campaign1/mission2/outro");
  // An identifier joins the names below the root, each followed by a slash; the root adds nothing,
  // so its own is empty. The text key puts "mission/" in front.
  EXPECT_EQ(mission->GetId(), "campaign1/mission2/");
  EXPECT_EQ(mission->GetMissionTextKey(), "mission/campaign1/mission2/");
  EXPECT_EQ(root->GetId(), "");

  const eDP_Location* m1 = root->FindChild(Tag("m1"));
  ASSERT_NE(m1, nullptr);
  // A mission is named by its folder below /map/, a colon and the file name without .mi:
  // map/m1/a.mi gives "m1:a". The first of the list also becomes the location's scene.
  EXPECT_EQ(m1->missions, (std::vector<std::string>{"m1:a", "m1:b"})) << "the files directly in the folder";
  EXPECT_EQ(m1->scene, "m1:a");
  EXPECT_EQ(m1->background.picture, "/map/m1/background");
  EXPECT_EQ(m1->GetPath(), "/map/m1/");
  ASSERT_NE(m1->FindChild(Tag("deeper")), nullptr);
  EXPECT_TRUE(m1->FindChild(Tag("deeper"))->missions.empty()) << "a folder without a map file lists nothing";
  EXPECT_TRUE(root->FindChild(Tag("m2"))->missions.empty());
  EXPECT_EQ(root->FindChild(Tag("m3"))->background.scene, "m3/background:z");
}

TEST_F(Locations, EnteringAndLeavingMoveTheCurrentLocationAndAnUnknownNameLeavesItWhereItIs) {
  WriteCampaignsAndMaps();
  Build();
  // Capturing starts after Build, so the count of one below covers the failed Enter alone.
  const CoreTests::eConsoleLines warnings({"con_warnings"});
  Navigation::Enter(Tag("nope"));
  EXPECT_TRUE(Navigation::IsAtRoot());
  ASSERT_EQ(warnings.Lines().size(), 1u);
  EXPECT_NE(warnings.Lines()[0].find("Page location \"nope\" not found"), std::string::npos) << warnings.Lines()[0];
  Navigation::Enter(Tag("Campaign1"));
  // Enter looks among the children of the current location, so mission2 is found only after
  // campaign1 has been entered.
  Navigation::Enter(Tag("mission2"));
  EXPECT_EQ(Navigation::GetCurrentLocation()->GetId(), "campaign1/mission2/");
  Navigation::GoUp();
  EXPECT_EQ(Navigation::GetCurrentLocation()->GetId(), "campaign1/");
  Navigation::GoUp();
  // The step before already reached the root, so this one has no parent to go to.
  Navigation::GoUp();
  EXPECT_TRUE(Navigation::IsAtRoot()) << "at the root, going up stays";
  Navigation::Enter(Tag("m1"));
  Navigation::GoToRoot();
  EXPECT_TRUE(Navigation::IsAtRoot());
}

TEST_F(Locations, ABadLocationFileIsSkippedWithAWarningAndTheRestOfTheTreeIsBuilt) {
  Write("interface/pages/broken/interface.set", "{Place}");
  Write("interface/pages/badvalue/interface.set", "{Location {training_level many}}");
  // The refusal covers one block only: "kept", which follows the climbing name in the same file,
  // must still become a child.
  Write("interface/pages/climbing/interface.set", R"({Location "../../etc" {demo}} {Location "kept" {demo}})");
  Write("interface/pages/sound/interface.set", "{Location {demo}}");
  // Here capturing starts before Build, because the warnings come while the location files are
  // read.
  const CoreTests::eConsoleLines warnings({"con_warnings"});
  Build();
  const eDP_Location* root = Navigation::GetRoot();
  std::vector<std::string> said = warnings.Lines();
  // Searches all the captured lines for a part of the text, so neither the order of the files nor
  // further warnings affect the result.
  const auto saysAbout = [&](const std::string& text) {
    return std::any_of(said.begin(), said.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(saysAbout("\"/interface/pages/broken/interface.set\" skipped: unexpected token")) << said.size();
  EXPECT_TRUE(saysAbout("\"/interface/pages/badvalue/interface.set\" skipped"));
  EXPECT_TRUE(saysAbout("Location \"../../etc\" refused"));
  ASSERT_NE(root->FindChild(Tag("broken")), nullptr) << "its folder is a location all the same, with the defaults";
  EXPECT_TRUE(root->FindChild(Tag("sound"))->demo) << "the files after it are read";
  const eDP_Location* climbing = root->FindChild(Tag("climbing"));
  EXPECT_EQ(ChildNames(*climbing), (std::vector<std::string>{"kept"}));
}

TEST_F(Locations, RebuildingTheTreeStopsItsMediaAtOnce) {
  WriteCampaignsAndMaps();
  Build();
  // The player gets a plain pointer to a tree that the location owns. Init replaces the locations,
  // so the player has to let go of the old tree, or its current pointer would dangle.
  GUI::eMedia::Play(Navigation::GetRoot()->FindChild(Tag("campaign1"))->background.tree.get());
  ASSERT_EQ(media_.Calls(), (std::vector<std::string>{"play m.mp3 2 2.0 loop"}));
  media_.Clear();
  Navigation::Init();
  // The fade is 0.0, an immediate stop, although the file was started with a fade of 2.0.
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop m.mp3 0.0"}));
  EXPECT_EQ(GUI::eMedia::GetCurrent(), nullptr);
}

// This needs no game folder and no tree, so it uses no fixture. "/mapx/y/" begins with the same
// letters as "/map/" but lies outside that folder.
TEST(LocationLists, MissionsComeOnlyFromMapFoldersAndTheFirstIsTheSmallest) {
  EXPECT_TRUE(Navigation::ListMissions("/interface/pages/x/").empty());
  EXPECT_TRUE(Navigation::ListMissions("/map/").empty());
  EXPECT_TRUE(Navigation::ListMissions("/mapx/y/").empty());
  const struct {
    std::vector<std::string> list;
    const char* first;
  } cases[] = {{{}, ""}, {{"m:b", "m:a"}, "m:a"}, {{"m:ab", "m:a"}, "m:a"}, {{"m:B", "m:a"}, "m:B"}};
  // The comparison goes by character code: "m:a" comes before the longer "m:ab", and "m:B" before
  // "m:a" because B is 66 and a is 97. An empty list gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(Navigation::PickFirst(c.list), c.first);
}

}  // namespace NavigationTests
