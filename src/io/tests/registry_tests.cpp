/*
 * Checks the registry's tree of named nodes through both ways into it: keys, which stand for a
 * path, and nodes, which add, find and clear their children. A key may be built before its node
 * exists; GetOrCreateNode then makes what is missing, and later keys find it from the one shared
 * root. That root outlives a single test, so the fixture empties it before and after each one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/registry.h"
#include "io/tests/stream_test_support.h"

namespace {

using StreamTest::RaisedMessage;
using testing::ElementsAre;
using testing::HasSubstr;

using eKey = eRegistry::eKey;
using eIterator = eRegistry::eIterator;

class KeyTree : public testing::Test {
 protected:
  void SetUp() override { eRegistry::GetRoot().Clear(); }
  void TearDown() override { eRegistry::GetRoot().Clear(); }
};

// Name=value of every child of the key, in iteration order.
std::vector<std::string> Children(const eKey& parent) {
  std::vector<std::string> children;
  // The loop has to stop at End: its key names no node, and GetNode raises an error for such a
  // key.
  for (eIterator it = eIterator::Begin(parent); it != eIterator::End(parent); ++it) {
    children.push_back(it.Current().GetNode()->name + "=" + it.Current().GetNode()->value);
  }
  return children;
}

TEST_F(KeyTree, PathsFindNodesWithoutRegardToCase) {
  eKey written("Camera/Distance");
  EXPECT_FALSE(written.Exists());
  written.GetOrCreateNode()->value = "12.5";

  const eKey read("camera/DISTANCE");
  ASSERT_TRUE(read.Exists());
  // The key made before the node existed leads to the same node as one made afterwards in another
  // case.
  EXPECT_EQ(read.GetNode(), written.GetNode());
  EXPECT_EQ(read.GetNode()->name, "Distance");  // the name keeps its case
  EXPECT_EQ(read.GetNode()->value, "12.5");
  EXPECT_EQ(eKey(eKey("CAMERA"), "distance").GetNode(), written.GetNode());
  EXPECT_EQ(eKey(eKey::Root(), "camera/distance").GetPath(), "camera/distance");
  EXPECT_EQ(eKey::Root().GetNode(), &eRegistry::GetRoot());
}

TEST_F(KeyTree, CreatingAPathAddsOnlyWhatIsMissingAndReusesIt) {
  // With true a node is added even when the name is taken, so the root now has two children called
  // "a".
  eRegistry::GetRoot().AddChild("a", true);
  eRegistry::GetRoot().AddChild("a", true);  // a second node of the same name

  eKey key("a/b/c");
  eRegistry::eNode* c = key.GetOrCreateNode();
  EXPECT_EQ(key.GetNode(), c);
  EXPECT_EQ(eRegistry::GetRoot().GetChild(0)->FindPath("b/c"), c);  // below the first a
  EXPECT_EQ(eRegistry::GetRoot().GetChild(1)->ChildCount(), 0u);

  eKey again("A/B/C");
  EXPECT_EQ(again.GetOrCreateNode(), c);
  EXPECT_EQ(eRegistry::GetRoot().GetChild(0)->ChildCount(), 1u);

  // With force every component is new.
  eRegistry::eNode* forced = eRegistry::GetRoot().CreatePath("a/b", true);
  // Three children: the two "a" nodes from the start and the forced third. The node returned is
  // the one for the last component, "b".
  EXPECT_EQ(eRegistry::GetRoot().ChildCount(), 3u);
  EXPECT_EQ(forced->name, "b");
}

TEST_F(KeyTree, EmptyNamesAndPathsAreFatal) {
  eRegistry::eNode& root = eRegistry::GetRoot();
  root.CreatePath("a/b", false);
  struct eCase {
    std::function<void()> action;
    const char* message;
  };
  // Paths are split at '/', so a leading, doubled or closing '/' gives an empty part. Looking up
  // and creating report it with different messages. Several cases fail while the key is being
  // built: an empty path, a closing '/', and a child key whose parent is missing.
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
  list->AddChild("item", true)->value = "first";
  list->AddChild("other", true)->value = "between";
  list->AddChild("Item", true)->value = "second";

  const eKey listKey("list");
  EXPECT_EQ(eKey("list/item").GetNode()->value, "first");
  EXPECT_THAT(Children(listKey), ElementsAre("item=first", "other=between", "Item=second"));

  const eKey first(listKey, 0);
  // The index counts all children, not just those of one name: "other" takes index 1, so the
  // second item is at 2.
  const eKey second(listKey, 2);
  EXPECT_EQ(first.GetPath(), "list/item");
  // The path is put together from the node's own name, hence the capital letter.
  EXPECT_EQ(second.GetPath(), "list/Item");
  EXPECT_NE(first.GetNode(), second.GetNode());
  EXPECT_EQ(eKey(eKey::Root(), 0).GetPath(), "list");
}

TEST_F(KeyTree, AnIndexOutOfRangeGivesAKeyThatCannotBeWritten) {
  eRegistry::eNode* list = eKey("list").GetOrCreateNode();
  list->AddChild("item", true);
  const eKey listKey("list");
  // The list has one child, so only index 0 is valid: 1 is just past the end and -1 lies before
  // the start.
  for (int index : {1, -1}) {
    eKey key(listKey, index);
    EXPECT_FALSE(key.Exists());
    EXPECT_EQ(key.GetPath(), "");
    // Such a key has an empty path, so there is no name under which a node could be created.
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
  EXPECT_EQ(colour.GetPath(), "list/item/colour");
  EXPECT_FALSE(colour.Exists());
  // Creation starts from the parent the key was built on, not from the path text, which is the
  // same for both items.
  colour.GetOrCreateNode()->value = "red";
  EXPECT_EQ(first->ChildCount(), 0u);
  ASSERT_EQ(second->ChildCount(), 1u);
  EXPECT_EQ(second->FindChild("colour")->value, "red");
}

TEST_F(KeyTree, ClearingANodeDropsItsSubtreeAndValueButKeepsItsName) {
  eRegistry::eNode* node = eKey("cmdline").GetOrCreateNode();
  node->value = "x";
  node->CreatePath("view/file", false);
  // Clear empties the node but leaves it in the tree, so the pointer can still be used below.
  node->Clear();
  EXPECT_EQ(node->name, "cmdline");
  EXPECT_EQ(node->value, "");
  EXPECT_EQ(node->ChildCount(), 0u);
  EXPECT_FALSE(eKey("cmdline/view").Exists());
}

}  // namespace
