/*
 * Checks how the editor's desktop settings file is read and written, through LoadDesktop and
 * SaveDesktop on a file in a test folder and through ReadDesktop and WriteDesktop on plain text.
 * The loaded mark, the recorded variable values, the GUI states and the path binding outlive a
 * test, so both fixtures reset them before and after each one. A save does nothing until a load
 * has happened, so tests that save call LoadDesktop first. Round trips change a value, save it,
 * put the old value back and load again, so that what is found afterwards can only come from the
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/eventable.h"
#include "dda/handlers.h"
#include "editor/desktop_state.h"
#include "editor/missions_info.h"
#include "editor/services.h"
#include "editor/set_serialize.h"
#include "gui/console.h"
#include "gui/dda/server_box.h"
#include "gui/dialog_states.h"
#include "gui/services.h"
#include "gui/tests/gui_test_support.h"
#include "gui/widgets/dialog_box.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace DesktopStateTests {

using namespace SceneEditor::State;

// Real console variables, found in the global list next to the program's own. Their names have
// capitals here, but the file holds them in lower case, which is why the tests search for
// "ed_testdesktopint".
Core::eConsoleVariable s_testInt("ed_testDesktopInt", 3);
Core::eConsoleVariable s_testFloat("ed_testDesktopFloat", 1.5f);
Core::eConsoleVariable s_testBool("ed_testDesktopBool", true);

// A node that keeps one number.
class eNumberNode : public eSerializer {
 public:
  void DDA_Handle() override { DDA::Parameter<int>("number", &number); }
  int number = 0;
};

// Counts the events sent when a reading ends. It subscribes in its constructor, so it has to exist
// before LoadDesktop is called.
class eDesktopRead : public eEventable {
 public:
  eDesktopRead() { Subscribe(kEventDesktopRead); }
  void HandleEvent(eEvent&) override { ++count; }
  int count = 0;
};

class DesktopState : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    // The file name becomes a path at the root of the test folder: "editor_desktop.set" turns into
    // "//editor_desktop.set", the form that the warnings quote.
    SceneEditor::Services::Menus().profileFilePath.Bind([](const std::string& name) { return "//" + name; });
    // Without this, an earlier test's load would still count: a save would no longer be held back,
    // and the first load here would not record the variables afresh.
    ResetLoadedForTests();
    SetNode().ResetForTests();
    s_testInt.SetInt(3);
    s_testFloat.SetFloat(1.5f);
    s_testBool.SetBool(true);
  }
  void TearDown() override {
    SceneEditor::Services::Menus().profileFilePath.Unbind();
    ResetLoadedForTests();
    SetNode().ResetForTests();
    s_testInt.SetInt(3);
    s_testFloat.SetFloat(1.5f);
    s_testBool.SetBool(true);
    IoTests::GameFolderTest::TearDown();
  }
  std::string Desktop() const { return folder_.Read(kDesktopFile); }
  void WriteDesktopFile(const std::string& text) const { (void)folder_.Write(kDesktopFile, text); }
  // The text a save would produce, taken from WriteDesktop directly. It needs neither a file nor
  // an earlier LoadDesktop.
  static std::string Written() {
    return IoTests::Written([](eSDLWriter& writer) { WriteDesktop(writer); });
  }

  CoreTests::eFreshLog log_;
};

TEST_F(DesktopState, SavingWithoutAReadingLeavesTheFile) {
  WriteDesktopFile("old");
  SaveDesktop();
  EXPECT_EQ(Desktop(), "old");
}

TEST_F(DesktopState, TheIdentifierIsReadInAnyCaseAndAnotherIsACorruptFile) {
  auto* node = new eNumberNode();
  eSerializer::Register(node, "test_number");
  WriteDesktopFile("{EDITOR_DESKTOP {test_number {number 7}}}");
  eDesktopRead read;
  LoadDesktop();
  EXPECT_EQ(node->number, 7);
  EXPECT_EQ(read.count, 1);
  // The outer identifier is wrong, so the 9 must not reach the node, which keeps its 7. The event
  // is still sent, so the count goes from 1 to 2.
  WriteDesktopFile("{other {test_number {number 9}}}");
  LoadDesktop();
  EXPECT_EQ(node->number, 7);
  EXPECT_EQ(read.count, 2) << "126 follows a damaged file too";
  EXPECT_NE(log_.Content().find("desktop settings file (//editor_desktop.set) is corrupted"), std::string::npos);
  delete node;
}

TEST_F(DesktopState, SetHoldsOnlyChangedVariablesOnceAfterTwoReadings) {
  LoadDesktop();
  // The first load recorded 3, so 4 is a change to save. The second load must not record again:
  // with 4 as the new base, the variable would look unchanged and be left out of the file.
  s_testInt.SetInt(4);
  s_testFloat.SetFloat(1.500001f);  // within 0.00001: unchanged
  LoadDesktop();
  size_t variables = 0;
  for (Core::eConsoleVariable* v = Core::VariableListHead(); v; v = v->Next()) ++variables;
  EXPECT_EQ(SetNode().GetRecords().size(), variables) << "recorded at the first reading only";
  SaveDesktop();
  const std::string text = Desktop();
  EXPECT_NE(text.find("{ed_testdesktopint 4}"), std::string::npos) << text;
  EXPECT_EQ(text.find("ed_testdesktopfloat"), std::string::npos) << text;
  size_t count = 0;
  for (size_t at = text.find("ed_testdesktopint"); at != std::string::npos;
       at = text.find("ed_testdesktopint", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  // Read back: the saved value goes into the variable.
  s_testInt.SetInt(3);
  LoadDesktop();
  EXPECT_EQ(s_testInt.GetInt(), 4);
}

TEST_F(DesktopState, ASwitchTurnedOffIsSavedAndReadBack) {
  LoadDesktop();
  // The recorded value is true, so false is a change and has to be written, not treated as nothing
  // to save.
  s_testBool.SetBool(false);
  SaveDesktop();
  EXPECT_NE(Desktop().find("ed_testdesktopbool"), std::string::npos) << Desktop();
  s_testBool.SetBool(true);
  LoadDesktop();
  EXPECT_FALSE(s_testBool.GetBool());
}

TEST_F(DesktopState, AValueThatDoesNotReadIsSkippedWithAWarning) {
  LoadDesktop();
  // The quoted "x" is no integer, so that variable keeps its 3, while the float after it in the
  // same block still becomes 2.5.
  WriteDesktopFile("{editor_desktop {set {ed_testdesktopint \"x\"} {ed_testdesktopfloat 2.5}}}");
  CoreTests::eWarnings warnings;
  LoadDesktop();
  EXPECT_EQ(warnings.Count("desktop settings file (//editor_desktop.set) is corrupted"), 1u);
  EXPECT_EQ(s_testInt.GetInt(), 3);
  EXPECT_EQ(s_testFloat.GetFloat(), 2.5f) << "the rest of the file still reads";
}

TEST_F(DesktopState, PathStepsShareOnePlainNode) {
  auto* height = new eNumberNode();
  auto* color = new eNumberNode();
  // The slash splits the path: registering the first node makes "land_test", and the second finds
  // it there. That shared node is marked as owned, so the test deletes only the two it made.
  eSerializer::Register(height, "land_test/height");
  eSerializer::Register(color, "land_test/color");
  EXPECT_EQ(height->GetParent(), color->GetParent());
  EXPECT_EQ(height->GetParent()->GetName(), "land_test");
  EXPECT_TRUE(height->GetParent()->IsOwned());
  height->number = 1;
  color->number = 2;
  const std::string text = Written();
  EXPECT_NE(text.find("{land_test"), std::string::npos) << text;
  delete height;
  delete color;
}

// No node is registered as "stranger", yet its block, with the nested one, must survive. The
// second writing is compared with the first and not with the input, since the layout may differ.
TEST_F(DesktopState, AnUnknownNodesBlockIsWrittenBack) {
  IoTests::eTextReader reader("{editor_desktop {stranger {a 1} {b {c \"d\"}}}}");
  ASSERT_TRUE(ReadDesktop(*reader, "text"));
  const std::string first = Written();
  EXPECT_NE(first.find("stranger"), std::string::npos) << first;
  IoTests::eTextReader again(first);
  ASSERT_TRUE(ReadDesktop(*again, "text"));
  EXPECT_EQ(Written(), first);
}

TEST_F(DesktopState, ABlockWithoutANameGetsNoNodeSoTheNextSaveWritesTheSame) {
  // A node made for a block without a name was written back without one:
  // its values then read as nodes of their own, and every save differed.
  IoTests::eTextReader reader(
      "{editor_desktop {missions {\"\" {position 1 2} {altitude 3}} {hill {distance 800}}} {\"\" {a 1}} "
      "{stranger {a 1}}}");
  (void)ReadDesktop(*reader, "text");
  const std::string first = Written();
  EXPECT_NE(first.find("{stranger"), std::string::npos) << "the blocks after it still read: " << first;
  EXPECT_NE(first.find("{distance 800}"), std::string::npos) << first;
  // What was written must be whole: unlike the first text, whose result is ignored, it has to read
  // without an error.
  IoTests::eTextReader again(first);
  ASSERT_TRUE(ReadDesktop(*again, "text"));
  EXPECT_EQ(Written(), first);
}

TEST_F(DesktopState, AFailedSaveWarnsAndLeavesTheOldFile) {
  // Needed for the save to try at all; otherwise no warning would come.
  LoadDesktop();
  // A folder stands where the file goes: no writing replaces it, also as
  // root.
  std::filesystem::create_directories(folder_ / "blocked.set");
  SceneEditor::Services::Menus().profileFilePath.Bind([](const std::string&) { return "//blocked.set"; });
  CoreTests::eWarnings warnings;
  SaveDesktop();
  EXPECT_EQ(warnings.Count("can't save desktop settings file (//blocked.set)"), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "blocked.set")) << "what stood there stays";
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "blocked.set"));
}

// The GUI's nodes in a desktop with its console.
class DesktopGuiNodes : public GuiTests::eGuiTest {
 protected:
  void SetUp() override {
    GuiTests::eGuiTest::SetUp();
    SceneEditor::Services::Menus().profileFilePath.Bind([](const std::string& name) { return "//" + name; });
    ResetLoadedForTests();
    SetNode().ResetForTests();
    GUI::DialogState::ClearStates();
    ResetServerState();
    MakeDesktop();
    // The names given here are the block names in the file. "server_box" is left out, because one
    // test registers it in its own way.
    GUI::RegisterStateNode(&GUI::CommandsSerializer(), "console");
    GUI::RegisterStateNode(&GUI::DialogState::Serializer(), "dialog_states");
  }
  void TearDown() override {
    SceneEditor::Services::Menus().profileFilePath.Unbind();
    ResetLoadedForTests();
    SetNode().ResetForTests();
    GUI::DialogState::ClearStates();
    ResetServerState();
    GuiTests::eGuiTest::TearDown();
  }
  static void ResetServerState() {
    GUI::eWindowState& state = GUI::ServerWindowState();
    state.opened = false;
    state.location = tPoint2<int>(eDialog::kCentre, eDialog::kCentre);
    state.size = tPoint2<int>(0, 0);
  }
  // The cast is unchecked and relies on states of the "dialog_box" class being eDialogBoxState.
  // Callers use the result at once, even for a box that was never opened.
  static GUI::eDialogBoxState* BoxState(const char* name) {
    return static_cast<GUI::eDialogBoxState*>(GUI::DialogState::GetState(eTag("dialog_box"), eTag(name)));
  }
  std::string Desktop() const { return folder_.Read(kDesktopFile); }
  void WriteDesktopFile(const std::string& text) const { (void)folder_.Write(kDesktopFile, text); }
  // Overlapping matches count too, as the search moves on by one character: "aa" in "aaa" is found
  // at 0 and 1, giving 2.
  static size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }
};

TEST_F(DesktopGuiNodes, TheGuisNodesRoundTripAlsoWhenRegisteredBeforeTheTree) {
  // The server window's state waits in the GUI's own list, as it does when
  // the GUI registers it before the tree can take it.
  Core::tService<void(DDA::eServer*, const std::string&)>& registerState = GUI::Services::Editor().registerState;
  // With no handler bound, the registration cannot reach the tree. Binding it again must bring the
  // waiting state in, once only, as the count of "{server_box" shows.
  registerState.Unbind();
  GUI::RegisterStateNode(&GUI::ServerWindowState(), "server_box");
  registerState.Bind(&RegisterGuiNode);
  LoadDesktop();

  BoxState("history")->location = tPoint2<int>(10, 20);
  BoxState("history")->size = tPoint2<int>(300, 200);
  GUI::AddHistory("map01");
  // Whether the window is open is taken from the desktop when the file is
  // written: none is open here.
  GUI::ServerWindowState().opened = true;
  GUI::ServerWindowState().location = tPoint2<int>(7, 8);
  SaveDesktop();
  const std::string text = Desktop();
  for (const char* node : {"{dialog_states", "{console", "{server_box"}) {
    EXPECT_EQ(Occurrences(text, node), 1u) << node << "\n" << text;
  }

  GUI::DialogState::ClearStates();
  GUI::ResetConsoleBuffer();
  ResetServerState();
  LoadDesktop();
  EXPECT_EQ(BoxState("history")->location, tPoint2<int>(10, 20));
  EXPECT_EQ(BoxState("history")->size, tPoint2<int>(300, 200));
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "map01"}));
  // Had the true set above been saved, it would have come back here over the reset's false.
  EXPECT_FALSE(GUI::ServerWindowState().opened);
  EXPECT_EQ(GUI::ServerWindowState().location, tPoint2<int>(7, 8));
  SaveDesktop();
  EXPECT_EQ(Desktop(), text) << "a second save writes the same";
}

TEST_F(DesktopGuiNodes, ADamagedDialogStatesBlockCostsOneWarningAndTheOtherNodesStillRead) {
  auto* node = new eNumberNode();
  eSerializer::Register(node, "test_after_states");
  // The second state's location breaks off two blocks inside the node.
  WriteDesktopFile(R"({editor_desktop
  {dialog_states {dialog_box {"a" {size 1 2}} {"b" {location 5 x} {size 3 4}} {"c" {size 5 6}}} {select_box}}
  {console {history "" "typed"}}
  {test_after_states {number 7}}
})");
  CoreTests::eWarnings warnings;
  LoadDesktop();
  // The broken "b" costs one warning for the whole node. Reading then goes on with the next block
  // at the outer level, so the console and the number 7 still arrive.
  EXPECT_EQ(warnings.Count("Can't read \"dialog_states\" completely"), 1u);
  EXPECT_EQ(warnings.Count("is corrupted"), 0u);
  EXPECT_EQ(warnings.Count("Unreaded data"), 0u);
  EXPECT_EQ(warnings.Lines().size(), 1u);
  EXPECT_EQ(BoxState("a")->size, tPoint2<int>(1, 2)) << "read before the damage";
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "typed"}));
  EXPECT_EQ(node->number, 7);
  delete node;
}

}  // namespace DesktopStateTests
