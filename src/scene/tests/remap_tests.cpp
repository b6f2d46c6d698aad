/*
 * Covers what happens to names and resources around a level load: remapping item names, laying a
 * scene mod over the mounted tree, and preloading entities. The tests write files into a game
 * folder and mount it before calling the loaders. Remap table, bindings and registry values are
 * global, so each fixture undoes its own changes before the base teardown. Preloading is observed
 * through its warnings, as the wanted entities don't exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "scene/files/level_location.h"
#include "scene/files/preload.h"
#include "scene/files/remap.h"
#include "scene/services.h"
#include "scene/tests/scene_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace {

class Remap : public IoTests::GameFolderTest {
 protected:
  // Both the table and the translation hook outlive a test, so they are undone even when an
  // expectation failed midway.
  void TearDown() override {
    Scene::Remap::Clear();
    Scene::Remap::FollowManager(false);
    IoTests::GameFolderTest::TearDown();
  }
  // The location names a mission too, yet the remap file is looked up in the map's folder,
  // map/hill.
  static Scene::eLevelLocation Hill() {
    Scene::eLevelLocation location;
    location.Parse("hill:m1");
    return location;
  }
};

TEST_F(Remap, ALevelsRemapFileRenamesWhatItListsUntilCleared) {
  Write("map/hill/remap.set",
        "{item_remap\n"
        "  {\"tank_old\" \"tank_wrong\"}\n"
        "  {\"Human_Old\" \"human_new\"}\n"
        "  {\"tank_old\" \"tank_new\"}\n"
        "}\n");
  // Mounting comes after the writes, so that the tree takes in the new files.
  IO::MountResources("", -1);
  Scene::Remap::Load(Hill());
  EXPECT_EQ(Scene::Remap::Apply("tank_old"), "tank_new") << "a later entry replaces an earlier one";
  EXPECT_EQ(Scene::Remap::Apply("Human_Old"), "human_new");
  EXPECT_EQ(Scene::Remap::Apply("human_old"), "human_old") << "names compare exactly";
  EXPECT_EQ(Scene::Remap::Apply("truck"), "truck");

  EXPECT_EQ(eTags::TranslateName("tank_old"), "tank_old") << "no manager, no translation";
  // Apply reads the table directly, but tag translation consults it only once following is
  // switched on.
  Scene::Remap::FollowManager(true);
  EXPECT_EQ(eTags::TranslateName("tank_old"), "tank_new");

  Scene::Remap::Clear();
  EXPECT_TRUE(Scene::Remap::IsEmpty());
  EXPECT_EQ(Scene::Remap::Apply("tank_old"), "tank_old");
}

TEST_F(Remap, ALevelWithoutTheFileLoadsNamesUnchangedAndAWrongSignatureIsFatal) {
  // Gives the level a folder of its own that lacks only the remap file.
  Write("map/dunes/map", "{map}\n");
  Write("map/hill/remap.set", "{remap {\"a\" \"b\"}}\n");
  IO::MountResources("", -1);
  Scene::eLevelLocation dunes;
  dunes.Parse("dunes");
  Scene::Remap::Load(dunes);
  EXPECT_TRUE(Scene::Remap::IsEmpty());
  // The file exists but opens with "remap" where "item_remap" is expected. A missing file is fine,
  // a wrong one is not.
  const std::string message = CoreTests::FatalMessage([] { Scene::Remap::Load(Hill()); });
  EXPECT_NE(message.find("File signature mismatch"), std::string::npos) << message;
}

TEST_F(Remap, ASceneModReplacesResourcesInTheMountedTreeOnly) {
  Write("set/a.set", "{base}");
  Write("map/hill/mod/set/a.set", "{mod}");
  // A name with a colon is refused, so it gives a warning and is left out of the count.
  Write("map/hill/mod/set/c:d.set", "{drive}");
  IO::MountResources("", -1);
  const CoreTests::eWarnings warnings;
  // The result counts the files replaced: a.set is taken and c:d.set refused, which makes 1.
  EXPECT_EQ(Scene::SceneMod::Apply("/map/hill/"), 1);
  EXPECT_EQ(warnings.Count("Scene mod file refused - "), 1u);
  EXPECT_EQ(warnings.Count("c:d.set"), 1u);
  EXPECT_TRUE(IO::Repository::Exists(eResourceName("/set/a.set")));
  // The mod's entry moves to the base path, so its old path is gone from the tree.
  EXPECT_FALSE(IO::Repository::Exists(eResourceName("/map/hill/mod/set/a.set")));
  EXPECT_FALSE(IO::Repository::Exists(eResourceName("/c:d.set")));
  EXPECT_EQ(Read("set/a.set"), "{base}") << "nothing on disk moves";
  EXPECT_TRUE(Exists("map/hill/mod/set/a.set"));
  eSDLReader modded(eResourceName("/set/a.set"), "mod");  // the base's signature would not match
  modded.Close();
  EXPECT_EQ(Scene::SceneMod::Apply("/map/dunes/"), 0);
}

// An item type as the items' group hands it out: the types its tags refer
// to.
struct eFakeStuff {
  std::vector<const eFakeStuff*> tagged;
};
// As with any such cast, the pointer may only go to the bound item calls, which turn it back into
// a fake.
const eStuff* AsStuff(const eFakeStuff& fake) { return reinterpret_cast<const eStuff*>(&fake); }

class Preload : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    // The nodes belong to the registry and outlast the fixture, which is why teardown empties
    // their values.
    humanModel_ = eRegistry::eKey("editor/human_model").GetOrCreateNode();
    cover_ = eRegistry::eKey("editor/view/cover").GetOrCreateNode();
    // Mixed case and a backslash on purpose: the preloader must ask for 'human/rifleman'.
    humanModel_->value = "Human\\Rifleman";
    cover_->value = "cover_view";
  }
  void TearDown() override {
    Scene::ItemCalls().stuffEntityName.Unbind();
    Scene::ItemCalls().taggedStuff.Unbind();
    humanModel_->value.clear();
    cover_->value.clear();
    IoTests::GameFolderTest::TearDown();
  }
  eRegistry::eNode* humanModel_ = nullptr;
  eRegistry::eNode* cover_ = nullptr;
};

TEST_F(Preload, RunPreloadsTheDefaultsAndTheSetInOrderWithTheSimulationPaused) {
  eQuantControl& control = Core::GetQuantControl();
  const uint8_t before = control.GetState();
  // The set is keyed by name and tag together. The repeated tank with "desert" collapses into one
  // entry and the untagged one stays separate, so 'tank' is expected twice, not three times.
  Scene::Preload::AddEntity("tank", eTag("desert"));
  Scene::Preload::AddEntity("tank", eTag("desert"));
  Scene::Preload::AddEntity("tank", eTag());
  SceneTests::eEventLog events({Scene::Preload::kEventPreloadBegins});
  const CoreTests::eWarnings warnings;
  std::vector<std::pair<std::string, uint8_t>> preloaded;  // each warning with the state it met
  // Each failed preload prints a line, which makes the console a trace of the attempts in order.
  // The control state is sampled inside the callback because Run restores it before returning.
  Core::GuiCalls().printToConsole.Bind([&](int, const std::string& line) {
    if (line.find("Can't preload the '") != std::string::npos) preloaded.emplace_back(line, control.GetState());
  });
  Scene::Preload::Run();
  EXPECT_EQ(control.GetState(), before);
  EXPECT_EQ(events.entries.size(), 1u);
  EXPECT_TRUE(Scene::Preload::GetSet().empty());
  // The configured cover view and human model come first, then the fixed cover human, and the
  // collected set last.
  const char* expected[] = {"'cover_view'", "'human/rifleman'", "'human_for_cover'", "'tank'", "'tank'"};
  ASSERT_EQ(preloaded.size(), std::size(expected));
  for (size_t i = 0; i < preloaded.size(); ++i) {
    EXPECT_NE(preloaded[i].first.find(expected[i]), std::string::npos) << preloaded[i].first;
    EXPECT_EQ(preloaded[i].second, 1) << "the simulation is paused";
  }
}

TEST_F(Preload, AnEmptyModelNameIsWarnedAboutAndPreloadingGoesOn) {
  // Only the model is emptied. The entity that follows it must still be tried, which the second
  // count proves.
  humanModel_->value.clear();
  const CoreTests::eWarnings warnings;
  Scene::Preload::Run();
  EXPECT_EQ(warnings.Count("Can't preload the '' entity"), 1u);
  EXPECT_EQ(warnings.Count("Can't preload the 'human_for_cover' entity"), 1u);
}

TEST_F(Preload, ItemTypesThatReferToEachOtherAreFollowedOnce) {
  eFakeStuff a;
  eFakeStuff b;
  a.tagged = {&b};
  // The references form a cycle, a self-reference and a duplicate. Without a record of visited
  // types the walk would never end.
  b.tagged = {&a, &b, &a};
  std::vector<const eStuff*> asked;
  // Recording each type asked for its name shows the order of the visit. The empty name gives the
  // type no entity to preload.
  Scene::ItemCalls().stuffEntityName.Bind([&](const eStuff* stuff) {
    asked.push_back(stuff);
    return std::string();
  });
  Scene::ItemCalls().taggedStuff.Bind([](const eStuff* stuff) {
    std::vector<const eStuff*> out;
    for (const eFakeStuff* next : reinterpret_cast<const eFakeStuff*>(stuff)->tagged) out.push_back(AsStuff(*next));
    return out;
  });
  Scene::Preload::PreloadStuff(AsStuff(a));
  EXPECT_EQ(asked, (std::vector<const eStuff*>{AsStuff(a), AsStuff(b)}));
  asked.clear();
  // Starting from b must again reach both types, so the visited record can't be kept between
  // calls.
  Scene::Preload::PreloadStuff(AsStuff(b));
  EXPECT_EQ(asked.size(), 2u) << "a new call starts a new visit";
}

}  // namespace
