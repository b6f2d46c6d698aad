// The dialog-state store: keys in lower case, states created by their
// registered kind, the "dialog_states" node written in kind and name order
// and read back, a kind no longer registered skipped, and a damaged node
// read up to its damage with one warning.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dda/handlers.h"
#include "dda/server.h"
#include "gui/dialog_states.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

// Exercises the state store with two registered kinds that both make a state holding one number.
// State() fetches or creates an entry, Saved() writes the whole store to text and Load() reads
// such text back in. The store is shared through static calls, so the fixture empties it around
// each test, and tests that read text clear it themselves before loading again.
class eTestState : public DDA::eServer {
 public:
  // The same call serves both directions: x is written as {x 1} and read from it.
  void DDA_Handle() override { DDA::Parameter<int>("x", &x); }
  int x = 0;
};

// Two kinds, in this order.
const GUI::DialogState::eKindNode g_boxKind("Test_Box", [] { return static_cast<DDA::eServer*>(new eTestState()); });
// Kinds are found in any case but written as registered, so the other one appears as Test_Box in
// the text while its stored key is test_box.
const GUI::DialogState::eKindNode g_listKind("test_list", [] { return static_cast<DDA::eServer*>(new eTestState()); });

eTag Tag(const char* text) { return eTag(text); }

// The unchecked cast holds because both kinds here make an eTestState. An unknown kind gives null,
// which passes through.
eTestState* State(const char* kind, const char* name) {
  return static_cast<eTestState*>(GUI::DialogState::GetState(Tag(kind), Tag(name)));
}

std::string Saved() {
  return IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::DialogState::Serializer(), writer); });
}

// Takes the inside of the node, without the "dialog_states" name around it.
void Load(const std::string& text) {
  IoTests::eTextReader reader(text);
  GUI::ReadStateNode(GUI::DialogState::Serializer(), *reader);
}

using Keys = std::vector<std::pair<std::string, std::string>>;

class DialogStateTest : public testing::Test {
 protected:
  void SetUp() override { GUI::DialogState::ClearStates(); }
  void TearDown() override { GUI::DialogState::ClearStates(); }
};

TEST_F(DialogStateTest, StatesAreKeptInLowerCaseAndMadeByTheirKind) {
  eTestState* state = State("test_box", "Main Window");
  ASSERT_NE(state, nullptr);
  state->x = 5;
  EXPECT_EQ(State("TEST_BOX", "main window"), state) << "the same key in any case";
  EXPECT_EQ(GUI::DialogState::StoredKeys(), Keys({{"test_box", "main window"}}));
  EXPECT_EQ(State("no_such_kind", "a"), nullptr);
  EXPECT_EQ(GUI::DialogState::StoredKeys().size(), 1u) << "nothing stored for an unknown kind";
}

TEST_F(DialogStateTest, SavingWritesEachKindsStatesSortedAndReadingGivesThemBack) {
  // Created out of order on purpose: the output must put Test_Box first, with a, ab and b sorted,
  // although z came first and "A" last.
  State("test_list", "z")->x = 9;
  State("test_box", "b")->x = 3;
  State("test_box", "ab")->x = 2;
  State("test_box", "A")->x = 1;
  const std::string text = Saved();
  EXPECT_EQ(text,
            "\r\n{Test_Box {\"a\"\r\n\t\t{x 1}\r\n\t}\r\n\t{\"ab\"\r\n\t\t{x 2}\r\n\t}\r\n\t{\"b\"\r\n\t\t{x 3}"
            "\r\n\t}\r\n}\r\n{test_list {\"z\"\r\n\t\t{x 9}\r\n\t}\r\n}\r\n");

  GUI::DialogState::ClearStates();
  Load(text);
  EXPECT_EQ(GUI::DialogState::StoredKeys(),
            Keys({{"test_box", "a"}, {"test_box", "ab"}, {"test_box", "b"}, {"test_list", "z"}}));
  EXPECT_EQ(State("test_box", "ab")->x, 2);
  // Also shows that reading restored the order and the values in full.
  EXPECT_EQ(Saved(), text) << "a second write is the first";

  // A name saved with capitals comes back in lower case.
  GUI::DialogState::ClearStates();
  Load("{test_box {\"Big Name\" {x 4}}}");
  EXPECT_EQ(GUI::DialogState::StoredKeys(), Keys({{"test_box", "big name"}}));
}

TEST_F(DialogStateTest, AKindNoLongerRegisteredIsSkippedAndADamagedNodeKeepsWhatCameBefore) {
  CoreTests::eWarnings warnings;
  // The unregistered kind holds an entry without a value as well; the whole of it is passed over
  // without a warning, and the kind after it is still read.
  Load("{old_kind {\"q\" {x 1}} {\"r\"}} {test_list {\"c\" {x 3}}}");
  EXPECT_EQ(GUI::DialogState::StoredKeys(), Keys({{"test_list", "c"}}));
  EXPECT_EQ(warnings.Count("Can't read"), 0u);

  GUI::DialogState::ClearStates();
  // The text ends with the second state and the kind still open, while "a" is complete.
  Load("{test_box {\"a\" {x 1}} {\"b\" {x 2}");
  EXPECT_EQ(warnings.Count("Can't read \"dialog_states\" completely"), 1u);
  ASSERT_NE(State("test_box", "a"), nullptr);
  // The value is the real proof: State() would create a missing "a", but with x at 0.
  EXPECT_EQ(State("test_box", "a")->x, 1);

  // A state name that is not a string.
  GUI::DialogState::ClearStates();
  Load("{test_box {\"a\" {x 1}} {7 {x 2}}} {test_list {\"c\" {x 3}}}");
  // The counter runs on through the test, so this is the earlier warning and one more.
  EXPECT_EQ(warnings.Count("Can't read"), 2u);
  EXPECT_EQ(State("test_box", "a")->x, 1);
}

TEST_F(DialogStateTest, TheGuiKeepsItsNodesWhileTheEditorsTreeIsNotThere) {
  GUI::RegisterStateNode(&GUI::DialogState::Serializer(), "dialog_states");
  GUI::RegisterStateNode(&GUI::DialogState::Serializer(), "dialog_states");
  size_t found = 0;
  // Adds 1 for each match, so registering the same path twice must still leave a single node.
  for (const auto& [path, node] : GUI::KeptStateNodes()) found += path == "dialog_states";
  EXPECT_EQ(found, 1u);
}

}  // namespace
