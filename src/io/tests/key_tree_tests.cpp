/*
 * Checks the registry, a shared tree of named nodes with text values, by way of path keys, index
 * keys, iterators and the file loader. The KeyTree fixture clears the root around each test;
 * KeyTreeFile does the same for the repository, since Load mounts a folder there before the loader
 * reads the registry file through it. Making a key does not create its node: GetOrCreateNode does,
 * and GetNode raises an error if the node is absent. RaisedMessage runs an action and returns the
 * error's text for comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/temp_folder.h"

namespace {

using CoreTests::RaisedMessage;
using testing::ElementsAre;
using testing::HasSubstr;

using eKey = eRegistry::eKey;
using eIterator = eRegistry::eIterator;

// The root is one object for the whole process, so it is cleared both before a test and after it;
// nodes left over would shift child counts and indexes.
class KeyTree : public testing::Test {
 protected:
  void SetUp() override { eRegistry::GetRoot().Clear(); }
  void TearDown() override { eRegistry::GetRoot().Clear(); }
};

// Name=value of every child of the key, in iteration order.
std::vector<std::string> Children(const eKey& parent) {
  std::vector<std::string> children;
  // The end test has to come first: the end position gives a key without a node, and GetNode on
  // such a key raises an error.
  for (eIterator it = eIterator::Begin(parent); it != eIterator::End(parent); ++it) {
    children.push_back(it.Current().GetNode()->name + "=" + it.Current().GetNode()->value);
  }
  return children;
}

TEST_F(KeyTree, PathsFindNodesWithoutRegardToCase) {
  // A key may name a path that has no node yet; the tree stays unchanged until GetOrCreateNode.
  eKey written("Camera/Distance");
  EXPECT_FALSE(written.Exists());
  written.GetOrCreateNode()->value = "12.5";

  const eKey read("camera/DISTANCE");
  ASSERT_TRUE(read.Exists());
  EXPECT_EQ(read.GetNode(), written.GetNode());
  EXPECT_EQ(read.GetNode()->name, "Distance");  // the name keeps its case
  EXPECT_EQ(read.GetNode()->value, "12.5");
  // A parent key with a relative path leads to the same node as the full path.
  EXPECT_EQ(eKey(eKey("CAMERA"), "distance").GetNode(), written.GetNode());
  // The root adds nothing to a path, not even a leading slash.
  EXPECT_EQ(eKey(eKey::Root(), "camera/distance").GetPath(), "camera/distance");
  EXPECT_EQ(eKey::Root().GetNode(), &eRegistry::GetRoot());
}

TEST_F(KeyTree, CreatingAPathAddsOnlyWhatIsMissingAndReusesIt) {
  // The flag true forces a new node even where the name is already taken.
  eRegistry::GetRoot().AddChild("a", true);
  eRegistry::GetRoot().AddChild("a", true);  // a second node of the same name

  eKey key("a/b/c");
  eRegistry::eNode* c = key.GetOrCreateNode();
  EXPECT_EQ(key.GetNode(), c);
  EXPECT_EQ(eRegistry::GetRoot().GetChild(0)->FindPath("b/c"), c);  // below the first a
  EXPECT_EQ(eRegistry::GetRoot().GetChild(1)->ChildCount(), 0u);

  eKey again("A/B/C");
  EXPECT_EQ(again.GetOrCreateNode(), c);
  // The path in capitals found the existing b, so no second one was added.
  EXPECT_EQ(eRegistry::GetRoot().GetChild(0)->ChildCount(), 1u);

  // With force every component is new.
  eRegistry::eNode* forced = eRegistry::GetRoot().CreatePath("a/b", true);
  // The two nodes made at the start and the forced one make three.
  EXPECT_EQ(eRegistry::GetRoot().ChildCount(), 3u);
  EXPECT_EQ(forced->name, "b");
}

TEST_F(KeyTree, EmptyNamesAndPathsAreFatal) {
  eRegistry::eNode& root = eRegistry::GetRoot();
  // The node a has to exist, so that "a//b" and "a/" get past it and arrive at the empty
  // component.
  root.CreatePath("a/b", false);
  struct eCase {
    std::function<void()> action;
    const char* message;
  };
  // The wording tells lookups from creation: the same stray slash is reported as "looking for" by
  // FindPath and as "creating" by CreatePath. Several keys fail in their constructor already,
  // among them a child key whose parent has no node, which reports the parent's path. The cast on
  // nullptr picks the overload that takes a C string.
  const eCase cases[] = {
      {[&] { root.FindChild(""); }, "looking for registry node with empty name"},
      {[&] { root.FindPath("a//b"); }, "looking for registry node with empty name"},
      {[&] { root.FindPath("/a"); }, "looking for registry node with empty name"},
      {[&] { root.FindPath("a/"); }, "looking for registry node with empty name"},
      {[&] { eKey key("a/b/"); }, "looking for registry node with empty name"},
      {[&] { root.AddChild("", false); }, "creating registry node with empty name"},
      {[&] { root.CreatePath("x//y", false); }, "creating registry node with empty name"},
      {[&] { root.CreatePath("/x", false); }, "creating registry node with empty name"},
      {[&] { root.CreatePath("x/", true); }, "creating registry node with empty name"},
      {[&] { eKey key(""); }, "registry key is empty"},
      {[&] { eKey key(static_cast<const char*>(nullptr)); }, "registry key is empty"},
      {[&] { eKey("a/missing").GetNode(); }, "Registry node 'a/missing' not found"},
      {[&] { eKey child(eKey("missing"), "b"); }, "Registry node 'missing' not found"},
  };
  for (const eCase& c : cases) EXPECT_THAT(RaisedMessage(c.action), HasSubstr(c.message)) << c.message;
}

TEST_F(KeyTree, RepeatedChildrenAreReachedByIndexInCreationOrder) {
  eRegistry::eNode* list = eKey("list").GetOrCreateNode();
  // Names match without regard to case, so without the flag the later "Item" would not become a
  // node of its own.
  list->AddChild("item", true)->value = "first";
  list->AddChild("other", true)->value = "between";
  list->AddChild("Item", true)->value = "second";

  const eKey listKey("list");
  EXPECT_EQ(eKey("list/item").GetNode()->value, "first");
  EXPECT_THAT(Children(listKey), ElementsAre("item=first", "other=between", "Item=second"));

  // An index counts all children, not just those of one name: item is 0, other is 1 and Item is 2.
  const eKey first(listKey, 0);
  const eKey second(listKey, 2);
  EXPECT_EQ(first.GetPath(), "list/item");
  // The path of an index key is built from the node's own spelling.
  EXPECT_EQ(second.GetPath(), "list/Item");
  EXPECT_NE(first.GetNode(), second.GetNode());
  EXPECT_EQ(eKey(eKey::Root(), 0).GetPath(), "list");
}

TEST_F(KeyTree, AnIndexOutOfRangeGivesAKeyThatCannotBeWritten) {
  eRegistry::eNode* list = eKey("list").GetOrCreateNode();
  list->AddChild("item", true);
  const eKey listKey("list");
  // The list has one child, at index 0, so 1 lies just past the end and -1 before the start.
  for (int index : {1, -1}) {
    eKey key(listKey, index);
    EXPECT_FALSE(key.Exists());
    EXPECT_EQ(key.GetPath(), "");
    // An index gives no name under which a node could be made, so writing is refused rather than
    // creating something.
    EXPECT_THAT(RaisedMessage([&] { key.GetOrCreateNode(); }), HasSubstr("Can't write to indexed node"));
    EXPECT_THAT(RaisedMessage([&] { key.GetNode(); }), HasSubstr("Registry node '' not found"));
  }
  // The end of an iteration is such an index.
  EXPECT_FALSE(eIterator::End(listKey).Current().Exists());
  EXPECT_TRUE(eIterator::Begin(listKey).IsEqual(eIterator(listKey, 0)));
  EXPECT_FALSE(eIterator::Begin(listKey).IsEqual(eIterator::End(listKey)));
}

TEST_F(KeyTree, AChildKeyOfALaterSiblingIsCreatedBelowThatSibling) {
  eRegistry::eNode* list = eKey("list").GetOrCreateNode();
  eRegistry::eNode* first = list->AddChild("item", true);
  eRegistry::eNode* second = list->AddChild("item", true);

  // The full path "list/item/colour" would lead to the first item.
  eKey colour(eKey(eKey("list"), 1), "colour");
  // The path reads the same as for a child of the first item, so a path alone does not identify a
  // node among repeated siblings.
  EXPECT_EQ(colour.GetPath(), "list/item/colour");
  EXPECT_FALSE(colour.Exists());
  colour.GetOrCreateNode()->value = "red";
  // The node was made below the parent key's own node, not by walking the path from the root.
  EXPECT_EQ(first->ChildCount(), 0u);
  ASSERT_EQ(second->ChildCount(), 1u);
  EXPECT_EQ(second->FindChild("colour")->value, "red");
}

TEST_F(KeyTree, ClearingANodeDropsItsSubtreeAndValueButKeepsItsName) {
  eRegistry::eNode* node = eKey("cmdline").GetOrCreateNode();
  node->value = "x";
  node->CreatePath("view/file", false);
  // The node itself stays in the tree, so the pointer can still be used below.
  node->Clear();
  EXPECT_EQ(node->name, "cmdline");
  EXPECT_EQ(node->value, "");
  EXPECT_EQ(node->ChildCount(), 0u);
  EXPECT_FALSE(eKey("cmdline/view").Exists());
}

// The key tree read from "/set/registry.reg" of a game folder mounted as the
// game data: the fixture's, or one a test writes.
class KeyTreeFile : public KeyTree {
 protected:
  void SetUp() override {
    // The override replaces the base version, so the registry is cleared only because this call
    // asks for it.
    KeyTree::SetUp();
    IO::Repository::Clear();
  }
  void TearDown() override {
    IO::Repository::Clear();
    KeyTree::TearDown();
  }
  // Mounts the folder under "resource/" first, because the loader looks the file up in the
  // repository and would not find it there otherwise.
  void Load(const char* folder) {
    IO::Repository::Mount(folder, "resource/");
    eRegistry::LoadFile(eRegistry::kFileName);
  }
  // May be called several times in one test: each call writes the same file anew and mounts the
  // same folder again.
  void LoadText(const std::string& text) {
    folder_.Write("set/registry.reg", text);
    Load((folder_.Path() + "/").c_str());
  }

  // Each test gets its own, as GoogleTest builds a new fixture object for every test.
  TestSupport::eTempFolder folder_;
};

TEST_F(KeyTreeFile, TheFileFillsTheTreeWithValuesAsText) {
  eKey("stale").GetOrCreateNode();  // loading starts from an empty tree
  Load((KESTRAND_TEST_DATA + "/keytree/").c_str());

  EXPECT_FALSE(eKey("stale").Exists());
  EXPECT_EQ(eKey("camera/DISTANCE").GetNode()->value, "12.5");
  EXPECT_EQ(eKey("CAMERA/Speed").GetNode()->value, "fast");
  EXPECT_EQ(eKey("flags").GetNode()->value, "16");  // hexadecimal arrives as decimal text
  EXPECT_EQ(eKey("sum").GetNode()->value, "3");
  EXPECT_EQ(eKey("empty").GetNode()->value, "");
  EXPECT_EQ(eKey("editor/text_path").GetNode()->value, "/interface/text/");
  // Blocks that only hold other blocks have an empty value, and the children keep the order of the
  // file.
  EXPECT_THAT(Children(eKey::Root()), ElementsAre("Camera=", "list=", "flags=16", "editor=", "sum=3", "empty="));

  // Repeated blocks are separate children in file order; the path finds the
  // first, the index keys tell them apart.
  const eKey list("list");
  EXPECT_THAT(Children(list), ElementsAre("item=first", "other=7", "item=second"));
  EXPECT_EQ(eKey("list/item").GetNode()->value, "first");
  // Item 1 is "other", so the second item sits at index 2; both items share one path and differ
  // only by node.
  const eKey first(list, 0), second(list, 2);
  EXPECT_EQ(first.GetPath(), "list/item");
  EXPECT_EQ(second.GetPath(), "list/item");
  EXPECT_EQ(second.GetNode()->value, "second");
}

TEST_F(KeyTreeFile, ABlockNamedByAPathCreatesTheWholeChainAnew) {
  // The text after the signature becomes the root's value. Each of the three blocks adds a node of
  // its own below the root, even where the name, with case ignored, is already there.
  LoadText("{registry \"top\" {\"a/b\" 1} {\"A/b\" 2} {a {c 3}}}");
  EXPECT_EQ(eRegistry::GetRoot().value, "top");
  EXPECT_THAT(Children(eKey::Root()), ElementsAre("a=", "A=", "a="));
  // A path reaches only the first of the three; the other two need an index.
  EXPECT_EQ(eKey("a/b").GetNode()->value, "1");
  EXPECT_EQ(eKey(eKey(eKey::Root(), 1), "b").GetNode()->value, "2");
  EXPECT_EQ(eKey(eKey(eKey::Root(), 2), "c").GetNode()->value, "3");
}

TEST_F(KeyTreeFile, DamagedFilesAreFatalErrorsThatNameTheFile) {
  // Both texts go past the limit of 256, one by 300 nested blocks, the other by a single name of
  // 301 components, so a path counts towards the depth just as blocks do.
  std::string deepBlocks = "{registry ";
  std::string deepPath = "{registry {\"a";
  for (int i = 0; i < 300; ++i) {
    deepBlocks += "{a ";
    deepPath += "/a";
  }
  // One brace for each of the 300 blocks and one for the registry block, so depth is the only
  // thing wrong with the text.
  deepBlocks += std::string(301, '}');
  deepPath += "\" 1}}";

  struct eCase {
    std::string text;
    const char* message;
  };
  // The first text opens three blocks and closes two. In the third, the sum in brackets is already
  // the one value, so the 3 stands where the closing brace should be.
  const eCase cases[] = {
      {"{registry {a {b}}", "Block terminator expected!"},
      {"{registry {5 x}}", "unexpected token"},                    // a number names no node
      {"{registry {a (+ 1 2) 3}}", "Block terminator expected!"},  // one value at most
      {"{registry {a ,}}", "unexpected token"},
      {"{registry {a/b 1}}", "unexpected token"},  // a path is a string: '/' alone is an operator
      {"{registry {\"a/\" 1}}", "creating registry node with empty name"},
      {"{keys {a 1}}", "File signature mismatch (read 'keys' instead of 'registry')"},
      {deepBlocks, "registry blocks nested deeper than 256 levels"},
      {deepPath, "registry blocks nested deeper than 256 levels"},
  };
  for (const eCase& c : cases) {
    const std::string message = RaisedMessage([&] { LoadText(c.text); });
    // The message has to give both the reason and the file, whichever stage of loading raised it.
    EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
    EXPECT_THAT(message, HasSubstr("registry.reg")) << c.text;
  }
}

}  // namespace
