// The entity catalogue: display paths that show a folder's only
// description in the folder above (and, under construction, a folder's only
// direct one), the prefix removal, counts that a big folder cannot spill
// into the construction mark, the mod class of each entry, and the start-up
// entries that build and drop it.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "editor/browser/entity_tree.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "startup/mod.h"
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

TEST_F(EntityCatalogue, ABuildThatFailsLeavesNoEntries) {
  Describe({"/entity/vehicle/tank/t34.def", "/entity/vehicle/truck/a.def"});
  SceneEditor::BuildEntityTree();
  ASSERT_EQ(SceneEditor::EntityTree().entries.size(), 2u);
  // A file whose name climbs out of the game folder has no repository key.
  Describe({"/../../outside.def"});
  EXPECT_ANY_THROW(SceneEditor::BuildEntityTree());
  EXPECT_TRUE(SceneEditor::EntityTree().entries.empty());
  Error::Clear();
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

// The catalogue counted and filed the straightforward way, item vectors as
// keys throughout: what the build must give on any set of files.
void ReferenceBuild(eEntityTree& tree) {
  tree.Clear();
  auto folderOf = [](const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  };
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const auto& table = Entity::Raw::eDescs::Table();
  for (const auto& [name, desc] : table) {
    const bool construction = lower(desc.file).starts_with("/entity/construction/");
    eEntityTree::tPath folder = eEntityTree::Split(folderOf(desc.file));
    bool own = true;
    while (!folder.empty()) {
      eEntityTree::eCounter& counter = tree.folders[folder];
      ++counter.total;
      counter.construction = construction;
      if (own) ++counter.direct;
      own = false;
      folder.pop_back();
    }
  }
  for (const auto& [name, desc] : table) {
    eEntityTree::tPath path = tree.DisplayPath(desc.file);
    eEntityTree::RemovePrefix(path, "/entity/");
    eEntityTree::eEntry entry;
    if (const auto found = tree.folders.find(eEntityTree::Split(folderOf(desc.file))); found != tree.folders.end()) {
      entry.folder = found->second;
    }
    entry.modClass = Mod::ClassifyPath(eResourceName(desc.file));
    tree.entries[std::move(path)] = entry;
  }
}

bool SameCounter(const eEntityTree::eCounter& a, const eEntityTree::eCounter& b) {
  return a.total == b.total && a.direct == b.direct && a.construction == b.construction;
}

// The built catalogue against the reference on the descriptions registered.
void ExpectBuiltAsTheReference(int round) {
  SceneEditor::BuildEntityTree();
  eEntityTree expected;
  ReferenceBuild(expected);
  const eEntityTree& built = SceneEditor::EntityTree();
  ASSERT_EQ(built.folders.size(), expected.folders.size()) << "round " << round;
  for (const auto& [path, counter] : expected.folders) {
    ASSERT_EQ(built.folders.count(path), 1u) << "round " << round;
    EXPECT_TRUE(SameCounter(built.folders.at(path), counter)) << "round " << round;
  }
  ASSERT_EQ(built.entries.size(), expected.entries.size()) << "round " << round;
  auto at = built.entries.begin();
  for (const auto& [path, entry] : expected.entries) {
    EXPECT_EQ(at->first, path) << "round " << round;
    EXPECT_TRUE(SameCounter(at->second.folder, entry.folder)) << "round " << round;
    EXPECT_EQ(at->second.modClass, entry.modClass) << "round " << round;
    ++at;
  }
}

TEST_F(EntityCatalogue, TheBuildFilesRandomTreesAsTheItemByItemWayDoes) {
  // Awkward names on purpose: files at the top, a folder named
  // like the root, construction in another case, dots in folder names,
  // files with no extension or no folder, folders of one file.
  const char* const items[] = {"entity", "construction", "Construction", "a", "b.c", "tank", "x"};
  std::mt19937 random(90);
  std::vector<eResourceName> registered;
  for (int round = 0; round < 60; ++round) {
    Entity::Raw::eDescs::Clear(true);
    const int files = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < files; ++i) {
      std::string file = random() % 8 == 0 ? "/" : "/entity/";
      const int depth = static_cast<int>(random() % 4);
      for (int d = 0; d < depth; ++d) file += std::string(items[random() % std::size(items)]) + "/";
      file += (random() % 5 == 0 ? "entity" : "d") + std::to_string(i);
      if (random() % 6 != 0) file += ".def";
      Entity::Raw::AddDesc(file);
      // Some files come from a mod, an old mod or the game's own folder;
      // the others have no entry.
      if (const unsigned from = random() % 4; from != 0) {
        const char* const folders[] = {"", "mods/m/", "MODS/Old_m/", "resource/"};
        const eResourceName name(file);
        IO::Repository::RegisterFile(folders[from] + name.str().substr(1), name.GetRepositoryKey(), 1);
        registered.push_back(name);
      }
    }
    ExpectBuiltAsTheReference(round);
    // Built again unchanged, then once some files come from elsewhere.
    ExpectBuiltAsTheReference(round);
    // The repository untouched, the table as large as before: a file moved
    // to another folder under the same name, then two names' files
    // swapped.
    auto& table = Entity::Raw::eDescs::Table();
    auto moved = std::next(table.begin(), static_cast<std::ptrdiff_t>(random() % table.size()));
    const std::string before = moved->second.file;
    moved->second.file = "/entity/" + std::string(items[random() % std::size(items)]) + "/" +
                         before.substr(before.rfind('/') + 1);
    ExpectBuiltAsTheReference(round);
    moved->second.file = before;
    // A description's text written anew, in memory: the repository entry
    // replaced.
    if (const eResourceName file(before); random() % 2 == 0) {
      IoTests::PutMemoryFile(file.GetRepositoryKey(), "{entity}" + std::to_string(round));
      registered.push_back(file);
      ExpectBuiltAsTheReference(round);
    }
    if (table.size() > 1) {
      auto other = std::next(table.begin(), static_cast<std::ptrdiff_t>(random() % table.size()));
      std::swap(moved->second.file, other->second.file);
      ExpectBuiltAsTheReference(round);
      std::swap(moved->second.file, other->second.file);
    }
    ExpectBuiltAsTheReference(round);
    for (const auto& [name, desc] : Entity::Raw::eDescs::Table()) {
      if (random() % 3 != 0) continue;
      const eResourceName file(desc.file);
      IO::Repository::RegisterFile("mods/old_z/" + file.str().substr(1), file.GetRepositoryKey(), 1);
      registered.push_back(file);
    }
    ExpectBuiltAsTheReference(round);
    // The mods taken away: their files have no entry any more. Then files
    // added, from a mod or the game's own folder.
    for (const eResourceName& name : registered) IO::Repository::Remove(name);
    registered.clear();
    ExpectBuiltAsTheReference(round);
    for (const auto& [name, desc] : Entity::Raw::eDescs::Table()) {
      if (random() % 2 != 0) continue;
      const eResourceName file(desc.file);
      IO::Repository::RegisterFile((random() % 2 == 0 ? "mods/n/" : "") + file.str().substr(1),
                                   file.GetRepositoryKey(), 1);
      registered.push_back(file);
    }
    ExpectBuiltAsTheReference(round);
    for (const eResourceName& name : registered) IO::Repository::Remove(name);
    registered.clear();
  }
}

TEST_F(EntityCatalogue, FolderTextsThatDifferOnlyInTheirSeparatorsCountAsOneFolder) {
  // The same folders written with doubled separators, with none in front
  // or none at all, beside folders that differ in case; texts seen by
  // many descriptions and by one, and built again after a file moves.
  const std::string folders[] = {"/entity/a/", "/entity//a/", "//entity/a//", "entity/a/", "/entity/A/",
                                 "/entity/a/b/", "/entity/a//b/", "/entity/construction/", "/entity/construction//",
                                 "/", "//", "", "/entity/", "/entity//"};
  std::mt19937 random(96);
  for (int round = 0; round < 60; ++round) {
    Entity::Raw::eDescs::Clear(true);
    auto& table = Entity::Raw::eDescs::Table();
    const int files = 1 + static_cast<int>(random() % 50);
    for (int i = 0; i < files; ++i) {
      const std::string file = folders[random() % std::size(folders)] + "d" + std::to_string(i) + ".def";
      table.emplace("n" + std::to_string(i), Entity::Raw::eDesc{file, nullptr});
    }
    ExpectBuiltAsTheReference(round);
    auto moved = std::next(table.begin(), static_cast<std::ptrdiff_t>(random() % table.size()));
    moved->second.file = folders[random() % std::size(folders)] + "m.def";
    ExpectBuiltAsTheReference(round);
  }
}

TEST_F(EntityCatalogue, NamesThatSortCloseToTheSeparatorAreFiledAsTheItemByItemWayDoes) {
  // Items that begin with one another, bytes below and around '/' and the
  // high ones, the same display path from two folders, names that are the
  // root's item, and names with nothing before the extension. (A resource
  // name holds no NUL byte.)
  const std::string items[] = {"a", "ab", "a-b", "a.b", "a0", "a\x01", "a\x01b", "a\x02", "\xff", "A", "entity"};
  const std::string names[] = {"", "a", "ab", "a-", "entity", "\x01", "\x01\x02", "z", "\xe9"};
  std::mt19937 random(91);
  for (int round = 0; round < 80; ++round) {
    Entity::Raw::eDescs::Clear(true);
    const int files = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < files; ++i) {
      std::string file = random() % 10 == 0 ? "/" : "/entity/";
      const int depth = static_cast<int>(random() % 4);
      for (int d = 0; d < depth; ++d) file += items[random() % std::size(items)] + "/";
      // The table keys descriptions by name: the number keeps them apart,
      // and only the first may have none.
      if (i > 0 || random() % 2 != 0) file += names[random() % std::size(names)] + std::to_string(i);
      file += random() % 4 == 0 ? ".x.def" : ".def";
      Entity::Raw::AddDesc(file);
    }
    // The same file under another name, or in a folder of its own that is
    // shown as the folder it was in: one path filed twice, the later name
    // in the table winning.
    std::vector<std::string> registered;
    for (const auto& [name, desc] : Entity::Raw::eDescs::Table()) registered.push_back(desc.file);
    for (size_t i = 0; i < registered.size(); i += 1 + random() % 4) {
      std::string copy = registered[i];
      if (const size_t slash = copy.rfind('/'); random() % 2 == 0 && slash != std::string::npos) {
        copy.insert(slash, "/own" + std::to_string(i));
      }
      const std::string key = (random() % 2 == 0 ? "!" : "~") + std::to_string(i);
      Entity::Raw::eDescs::Table().emplace(key, Entity::Raw::eDesc{copy, nullptr});
    }
    // Some files from a mod or the game's folder, the same for every build
    // of the round, while the descriptions change.
    std::vector<eResourceName> entered;
    for (const auto& [name, desc] : Entity::Raw::eDescs::Table()) {
      if (random() % 3 == 0) continue;
      const eResourceName file(desc.file);
      IO::Repository::RegisterFile((random() % 2 == 0 ? "mods/m/" : "") + file.str().substr(1),
                                   file.GetRepositoryKey(), 1);
      entered.push_back(file);
    }
    ExpectBuiltAsTheReference(round);
    // Built again unchanged, then without one description, then with
    // others.
    ExpectBuiltAsTheReference(round);
    auto& table = Entity::Raw::eDescs::Table();
    table.erase(std::next(table.begin(), static_cast<std::ptrdiff_t>(random() % table.size())));
    ExpectBuiltAsTheReference(round);
    // Without those filed last: the paths left begin the map as it was.
    if (!SceneEditor::EntityTree().entries.empty()) {
      const eEntityTree::tPath last = SceneEditor::EntityTree().entries.rbegin()->first;
      for (auto at = table.begin(); at != table.end();) {
        eEntityTree::tPath path = SceneEditor::EntityTree().DisplayPath(at->second.file);
        eEntityTree::RemovePrefix(path, "/entity/");
        at = path == last ? table.erase(at) : std::next(at);
      }
      ExpectBuiltAsTheReference(round);
    }
    // (Two, so that the table never has the size its name index had.)
    for (const char* key : {"~extra1", "~extra2"}) {
      table.emplace(key, Entity::Raw::eDesc{"/entity/" + items[random() % std::size(items)] + "/" + key + ".def", nullptr});
    }
    ExpectBuiltAsTheReference(round);
    for (const eResourceName& name : entered) IO::Repository::Remove(name);
  }
}

}  // namespace EntityTreeTests
