// The entity catalogue: display paths that show a folder's only
// description in the folder above (and, under construction, a folder's only
// direct one), the prefix removal, counts that a big folder cannot spill
// into the construction mark, the mod class of each entry, and the start-up
// entries that build and drop it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/browser/entity_tree.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "startup/services.h"
#include "testsupport/io/memory_storage.h"

namespace EntityTreeTests {

using SceneEditor::eEntityTree;

class EntityCatalogue : public ::testing::Test {
 protected:
  void SetUp() override { Entity::Raw::eDescs::Clear(true); }
  void TearDown() override {
    SceneEditor::ClearEntityTree();
    Entity::Raw::eDescs::Clear(true);
  }
  static void Describe(const std::vector<std::string>& files) {
    for (const std::string& file : files) Entity::Raw::AddDesc(file);
  }
  static std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& [path, entry] : SceneEditor::EntityTree().entries) {
      std::string joined;
      for (const std::string& item : path) joined += (joined.empty() ? "" : "/") + item;
      keys.push_back(joined);
    }
    return keys;
  }
};

TEST_F(EntityCatalogue, AFoldersOnlyDescriptionShowsInTheFolderAbove) {
  Describe({"/entity/vehicle/tank/t34.def", "/entity/vehicle/truck/a.def", "/entity/vehicle/truck/b.def",
            "/entity/tree.def",
            // One description directly in bridge, two more below it: shown
            // in the folder above only because it is construction.
            "/entity/construction/bridge/span.def", "/entity/construction/bridge/parts/p1.def",
            "/entity/construction/bridge/parts/p2.def",
            // The same outside construction stays in its folder.
            "/entity/fence/gate.def", "/entity/fence/parts/f1.def", "/entity/fence/parts/f2.def"});
  SceneEditor::BuildEntityTree();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"construction/bridge/parts/p1", "construction/bridge/parts/p2",
                                              "construction/span", "fence/gate", "fence/parts/f1", "fence/parts/f2",
                                              "tree", "vehicle/t34", "vehicle/truck/a", "vehicle/truck/b"}));
  const eEntityTree& tree = SceneEditor::EntityTree();
  const eEntityTree::eCounter& vehicle = tree.folders.at({"entity", "vehicle"});
  EXPECT_EQ(vehicle.total, 3);
  EXPECT_EQ(vehicle.direct, 0);
  EXPECT_EQ(tree.folders.at({"entity"}).total, 10);
  EXPECT_EQ(tree.folders.at({"entity"}).direct, 1);
  EXPECT_EQ(tree.entries.at({"vehicle", "t34"}).folder.total, 1);
  EXPECT_EQ(tree.DisplayPath("/entity/nowhere/x.def"), (eEntityTree::tPath{"entity", "nowhere", "x"}))
      << "a folder not counted is kept";
}

TEST_F(EntityCatalogue, APrefixIsRemovedItemByItemWhileItMatches) {
  struct eCase {
    eEntityTree::tPath path;
    const char* prefix;
    eEntityTree::tPath expected;
  };
  const eCase cases[] = {
      {{"entity", "vehicle", "t34"}, "/entity/", {"vehicle", "t34"}},
      {{"entity", "vehicle", "t34"}, "/entity/vehicle/", {"t34"}},
      {{"entity", "vehicle", "t34"}, "/entity/tank/", {"vehicle", "t34"}},
      {{"entityx", "t34"}, "/entity/", {"entityx", "t34"}},
      {{"t34"}, "/entity/", {"t34"}},
  };
  for (const eCase& c : cases) {
    eEntityTree::tPath path = c.path;
    eEntityTree::RemovePrefix(path, c.prefix);
    EXPECT_EQ(path, c.expected) << c.prefix;
  }
}

TEST_F(EntityCatalogue, ElevenHundredDescriptionsInOneFolderCountAsManyAndMarkNoConstruction) {
  std::vector<std::string> files;
  for (int i = 0; i < 1100; ++i) files.push_back("/entity/crowd/d" + std::to_string(i) + ".def");
  files.push_back("/entity/construction/wall.def");
  Describe(files);
  SceneEditor::BuildEntityTree();
  const eEntityTree::eCounter& crowd = SceneEditor::EntityTree().folders.at({"entity", "crowd"});
  EXPECT_EQ(crowd.total, 1100);
  EXPECT_EQ(crowd.direct, 1100);
  EXPECT_FALSE(crowd.construction);
  EXPECT_EQ(SceneEditor::EntityTree().entries.size(), 1101u);
  EXPECT_EQ(SceneEditor::EntityTree().entries.count({"crowd", "d1099"}), 1u);
}

TEST_F(EntityCatalogue, EntriesKnowTheModTheirFileComesFrom) {
  IoTests::PutMemoryFile("resource/entity/a/base.def", "{entity}");
  IO::Repository::RegisterFile("mods/new/resource/entity/a/mine.def", "resource/entity/a/mine.def", 1);
  IO::Repository::RegisterFile("mods/old_one/resource/entity/a/aged.def", "resource/entity/a/aged.def", 1);
  Describe({"/entity/a/base.def", "/entity/a/mine.def", "/entity/a/aged.def"});
  SceneEditor::BuildEntityTree();
  EXPECT_EQ(SceneEditor::EntityTree().entries.at({"a", "base"}).modClass, 0);
  EXPECT_EQ(SceneEditor::EntityTree().entries.at({"a", "mine"}).modClass, 1);
  EXPECT_EQ(SceneEditor::EntityTree().entries.at({"a", "aged"}).modClass, 2);
}

TEST_F(EntityCatalogue, TheStartUpEntriesBuildTheCatalogueAndDropIt) {
  Describe({"/entity/vehicle/tank/t34.def", "/entity/vehicle/truck/a.def"});
  ASSERT_TRUE(Startup::Editor().buildCatalogue.IsBound());
  Startup::Editor().buildCatalogue();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"vehicle/a", "vehicle/t34"}));
  Startup::Editor().clearCatalogue();
  EXPECT_TRUE(SceneEditor::EntityTree().entries.empty());
  EXPECT_TRUE(SceneEditor::EntityTree().folders.empty());
}

}  // namespace EntityTreeTests
