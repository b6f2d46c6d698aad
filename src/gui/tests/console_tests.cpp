// The console: its text buffer (lines, wrapping, carriage returns, the
// 500-line limit), the history, the overlay's five seconds, completion, the
// history's state node, and the window's keys, commands, scrolling and
// focus.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "core/eventable.h"
#include "dda/server.h"
#include "gui/console.h"
#include "gui/dialog_states.h"
#include "gui/skinner.h"
#include "gui/tests/gui_test_support.h"
#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "io/active_template.h"
#include "platform/clock.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/text_data.h"

namespace ConsoleTests {

namespace {

using namespace GuiTests;
using Device::Input::kCtrl;

// A command that keeps what it was given.
std::vector<std::string>& Echoed() {
  // Built on first use and handed out by reference, so the command and the tests share one vector
  // for the whole run. It therefore outlives each test, and the fixtures clear it in SetUp.
  static std::vector<std::string> echoed;
  return echoed;
}

// The loop steps to the next token before it reads, so the words kept are those after the
// command's name. They are joined by one space, whatever the spacing was. A call without arguments
// still adds an entry, an empty string, so the tests can count runs as well as arguments.
void ConsoleEcho(ActiveTemplate::eParser& parser) {
  std::string words;
  for (parser.NextToken(); parser.GetType() != ActiveTemplate::eParser::End; parser.NextToken()) {
    if (!words.empty()) words += ' ';
    words += parser.GetText();
  }
  Echoed().push_back(words);
}

// At namespace scope the registrar is built before the first test runs, so the command is already
// known to the parser and to the completer. The completion tests also rely on its name being the
// first match for "console_echo_t".
const Core::eCommandRegistrar g_consoleEcho("console_echo_test", &ConsoleEcho, "console_echo_test - keeps its words");

// Copies the lines' texts, so a result taken earlier stays as it was when the buffer is written to
// or reset. The texts are the stored ones, colour tags included, which is why the expected strings
// carry "<c(ffffff)>".
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (const GUI::eConsoleLine& line : GUI::ConsoleLines()) texts.push_back(line.text);
  return texts;
}

// Needs a buffer with at least one line. A reset buffer already holds one, empty but for its white
// tag, so this may be called before anything is written.
std::string Last() { return GUI::ConsoleLines().back().text; }

// Lines, history and the kept words are global and would leak from test to test, so the fixture
// resets the buffer on both sides of each one. A reset also takes the history back to a single
// empty entry, the "" that leads the expected histories below.
class ConsoleBuffer : public eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    // A log capture of an earlier test may have taken the sink.
    Core::GuiCalls().printToConsole.Bind(&GUI::WriteConsole);
    GUI::ResetConsoleBuffer();
    Echoed().clear();
  }
  void TearDown() override {
    GUI::ResetConsoleBuffer();
    eGuiTest::TearDown();
  }
};

TEST_F(ConsoleBuffer, NewlinesOpenLinesLazilyAndACarriageReturnEmptiesTheLastLine) {
  // The first text fills the line that the reset left, so two pieces of text give two lines and
  // not three.
  GUI::AppendConsoleText("abc\ndef");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)>abc", "<c(ffffff)>def"}));

  GUI::ResetConsoleBuffer();
  GUI::AppendConsoleText("abc\n");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)>abc"})) << "the new line waits for its first character";
  // This newline releases the one still waiting, which opens the empty second line, and then waits
  // itself.
  GUI::AppendConsoleText("\n");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)>abc", "<c(ffffff)>"})) << "an empty line";

  // The "x" opens the third line for the waiting newline. The carriage return then empties the
  // stored string from its very start, so "done" stands there without the white tag.
  GUI::AppendConsoleText("x\rdone");
  EXPECT_EQ(Last(), "done") << "the carriage return took the colour tag too";
}

TEST_F(ConsoleBuffer, AWrappedLineContinuesInItsColourAndDropsTheSpacesAtTheWrap) {
  const int advance = GUI::GetCharWidth('a', "");
  // Fatal, because the next line divides by the advance.
  ASSERT_GT(advance, 0);
  // The division rounds down, so one more 'a' never fits: a width of 800 and an advance of 7 would
  // give 114 characters, 798 pixels, with 2 left over.
  const int fit = GUI::kConsoleWidth / advance;  // characters that fit on one line
  const std::string full(static_cast<size_t>(fit), 'a');

  // Every new line starts with the white tag. The text's own red tag follows it on the first line,
  // and the wrap repeats that last colour on the second, so both lines begin with the same two
  // tags. The "b" is the first character that no longer fits.
  GUI::AppendConsoleText("<c(ff0000)>" + full + "bc");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)><c(ff0000)>" + full, "<c(ffffff)><c(ff0000)>bc"}));

  GUI::ResetConsoleBuffer();
  // The first of the three spaces falls past the edge. All three vanish, so the new line starts
  // with the word and not with an indent.
  GUI::AppendConsoleText("<c(ff0000)>" + full + "   next");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)><c(ff0000)>" + full, "<c(ffffff)><c(ff0000)>next"}));

  // The width is counted from where the last tag closed, and "<<" is one
  // character of text.
  GUI::ResetConsoleBuffer();
  const std::string lessThan(static_cast<size_t>(fit - 1), 'a');
  GUI::AppendConsoleText(lessThan + "<<" + "z");
  // The 'a's leave room for one character, which "<<" takes up, so only "z" wraps. Counted as two,
  // it would pass the edge and the last line would hold more than "z".
  ASSERT_EQ(GUI::ConsoleLines().size(), 2u);
  EXPECT_EQ(Last(), "<c(ffffff)><c(ffffff)>z") << "the line's last colour tag is its white start";
}

TEST_F(ConsoleBuffer, FiveHundredLinesAnd128HistoryEntriesAreKeptOldestDroppedFirst) {
  for (int i = 0; i < 600; ++i) GUI::AppendConsoleText("line " + std::to_string(i) + "\n");
  GUI::AppendConsoleText("end");
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 500u);
  EXPECT_EQ(texts.front(), "<c(ffffff)>line 101");
  EXPECT_EQ(texts.back(), "<c(ffffff)>end");

  // With the empty entry of the reset these make 201 entries. Keeping 128 drops 73 of them: the
  // empty one and "command 0" to "command 71".
  for (int i = 0; i < 200; ++i) GUI::AddHistory("command " + std::to_string(i));
  const std::vector<std::string> history = GUI::ConsoleHistory();
  ASSERT_EQ(history.size(), 128u);
  EXPECT_EQ(history.front(), "command 72");
  EXPECT_EQ(history.back(), "command 199");
}

TEST_F(ConsoleBuffer, AddingAHistoryEntryMovesAnEqualOneToTheEnd) {
  // The second "a" leaves its old place before "b" instead of appearing twice, so the history
  // never grows from repeating a command.
  for (const char* command : {"a", "b", "a"}) GUI::AddHistory(command);
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "b", "a"}));
  GUI::AddHistory("A");
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "b", "a", "A"})) << "compared exactly";
}

TEST_F(ConsoleBuffer, ALineShowsOnTheOverlayForFiveSecondsAfterItsFirstPaint) {
  TestSupport::eFakeClock clock;
  // Counter ticks per millisecond: the lines' end times are kept in ticks of the performance
  // counter, while the fake clock is moved in milliseconds.
  const auto perMs = static_cast<uint64_t>(Platform::QueryPerformanceFrequency()) / 1000;
  // Stands in for one paint of the overlay: lines without an end time get one five seconds ahead,
  // then the first line still showing is looked up, -1 if there is none. Lines stamped by an
  // earlier call keep their time, otherwise each call would prolong them and the checks for -1
  // would fail.
  auto stampAndFind = [&] {
    const auto now = static_cast<uint64_t>(Platform::QueryPerformanceCounter());
    GUI::StampConsoleLines(now + 5000 * perMs);
    return GUI::FindFirstFreshLine(now);
  };
  clock.SetMs(1000);
  GUI::AppendConsoleText("first\n");
  EXPECT_EQ(stampAndFind(), 0);
  clock.AdvanceMs(5000);
  // Stamped at 1000 ms, the line ends at 6000 ms, and the clock now stands exactly there. The end
  // itself no longer counts as fresh.
  EXPECT_EQ(stampAndFind(), -1) << "shown for five seconds, then gone";

  clock.AdvanceMs(60000);  // long after the line came: its time starts at the paint
  GUI::AppendConsoleText("second");
  // The paint at 66000 ms gives the second line until 71000 ms, so it still shows at 70999 and is
  // gone one millisecond later. Index 1, since the expired first line stays in the buffer.
  EXPECT_EQ(stampAndFind(), 1);
  clock.AdvanceMs(4999);
  EXPECT_EQ(stampAndFind(), 1);
  clock.AdvanceMs(1);
  EXPECT_EQ(stampAndFind(), -1);

  // More fresh lines than the overlay's 16: the newest 16.
  for (int i = 0; i < 20; ++i) GUI::AppendConsoleText("\nfresh");
  EXPECT_EQ(stampAndFind(), GUI::ConsoleLineCount() - 16);
}

TEST_F(ConsoleBuffer, TextWrittenOffTheMainThreadIsAppendedThereLater) {
  // The join makes sure the write has happened before the buffer is looked at, so the first check
  // sees text that is held back and not text that is late.
  std::thread([] { GUI::WriteConsole(0, "elsewhere\n"); }).join();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)>"})) << "measuring belongs to the main thread";
  // An append on the main thread first takes in what other threads left. The newline after
  // "elsewhere" was kept with it, so "here" gets a line of its own.
  GUI::AppendConsoleText("here");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"<c(ffffff)>elsewhere", "<c(ffffff)>here"})) << "in the order written";
}

TEST_F(ConsoleBuffer, CompletionTakesTheFirstWordOnly) {
  GUI::eATCompletter completer;
  // The leftover entry shows that Complete replaces the contents of the vector and does not add to
  // them.
  std::vector<std::string> out{"stale"};
  completer.Complete(0, "console_echo_t", out);
  // Fatal, since front() on an empty vector is undefined.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "console_echo_test");
  const struct {
    int32_t mode;
    const char* text;
  } nothing[] = {{0, "console_echo_test x"}, {1, "a b"}, {2, "console_echo_t"}, {0, ""}};
  // Nothing is offered once the text goes past its first word, in the modes 1 and 2, or for empty
  // text.
  for (const auto& c : nothing) {
    // Filled again for each case, so a return that forgets to clear the vector is noticed.
    out = {"stale"};
    completer.Complete(c.mode, c.text, out);
    EXPECT_TRUE(out.empty()) << c.mode << " '" << c.text << "'";
  }
}

// --- The window -----------------------------------------------------------------------------

class ConsoleWindow : public ConsoleBuffer {
 protected:
  // The base binds the sink and resets the buffer before the desktop, and the console with it, is
  // made. A fatal failure here keeps the test body from running, so the tests use console_ without
  // checking it.
  void SetUp() override {
    ConsoleBuffer::SetUp();
    desktop_ = &MakeDesktop();
    console_ = dynamic_cast<GUI::eConsole*>(desktop_->FindByPath("console"));
    ASSERT_NE(console_, nullptr);
  }
  // Sent through the desktop's routing and not to the console itself, so the focus and the open
  // state decide who gets the key, as in the game.
  static void Press(int32_t key, uint32_t modifiers = 0) {
    GUI::SendInputToDesktop(Key(key, eMessage::kPress, modifiers));
    GUI::SendInputToDesktop(Key(key, eMessage::kRelease, modifiers));
  }
  // Sets the text in one go, without typed characters, and then presses Enter. The console must be
  // open, because the key reaches the input line only through the focus.
  void Type(const std::string& line) {
    console_->GetInputLine()->SetText(line);
    Press(28);
  }

  GUI::eDesktop* desktop_ = nullptr;
  GUI::eConsole* console_ = nullptr;
};

TEST_F(ConsoleWindow, IsMadeClosedWithItsInputLineUnderFifteenRows) {
  const int lineHeight = GUI::GetLineHeight("");
  EXPECT_EQ(console_->GetLineHeight(), lineHeight);
  EXPECT_EQ(console_->GetSize(), tPoint2<int>(800, 16 * lineHeight));
  EXPECT_FALSE(console_->flags & eDialog::kEnabled);
  EXPECT_FALSE(console_->flags2 & eDialog::kHitTestable);
  eInputLine* line = console_->GetInputLine();
  EXPECT_FALSE(line->flags & eDialog::kVisible);
  // One pixel above the sixteenth row and one pixel taller than a row, so its bottom meets the
  // window's: with a line height of 16 it starts at 239, is 17 high and ends at 256.
  EXPECT_EQ(line->GetLocation(), tPoint2<int>(console_->GetPromptWidth() + 1, 15 * lineHeight - 1));
  EXPECT_EQ(line->GetSize().y, lineHeight + 1);
  ASSERT_NE(console_->GetCanvas(), nullptr);
}

TEST_F(ConsoleWindow, OpeningTakesTheFocusForTheInputLineAndClosingGivesItBack) {
  eProbe* field = Probe(desktop_, "field", Rect(0, 0, 10, 10));
  field->flags2 |= eDialog::kFocusable;
  GUI::SetKeyboardFocus(field);
  // The closed console is disabled, yet this key still reaches it and opens it.
  Press(41);  // the grave key
  eInputLine* line = console_->GetInputLine();
  EXPECT_TRUE(line->flags & eDialog::kVisible);
  EXPECT_EQ(GUI::GetKeyboardFocus(), line);
  GUI::SetKeyboardFocus(field);
  EXPECT_EQ(GUI::GetKeyboardFocus(), line) << "while open the focus stays on the line";
  Press(41);
  EXPECT_EQ(GUI::GetKeyboardFocus(), field);
  EXPECT_FALSE(line->flags & eDialog::kVisible);
}

TEST_F(ConsoleWindow, TheInputLineTakesTheConsolesTextStyleAndSelectionTextColour) {
  // Answers for the console alone. Index 2 is its text style and 4 the colour of its selected
  // text. Any other index returns the odd value 7, which would show up if the input line took more
  // from the console than those two.
  struct eLook : GUI::eSkinner {
    const GUI::eSkinParameter* GetParameter(const eDialog*, int32_t index) override {
      // Static, because the callers keep using the returned pointers after the call.
      static GUI::eSkinParameter style{0, "f(arial)c(00ff00)"}, selected{0x12345678, ""}, other{7, "other"};
      return index == 2 ? &style : index == 4 ? &selected : &other;
    }
  } look;
  console_->SetSkinner(&look);
  eInputLine* line = console_->GetInputLine();
  EXPECT_EQ(line->GetSkinParameter(2)->text, "f(arial)c(00ff00)");
  // The console's parameter 4 arrives as the input line's parameter 10. Only the text style has
  // the same index in both.
  EXPECT_EQ(line->GetSkinParameter(10)->value, 0x12345678);
  EXPECT_EQ(line->GetSkinParameter(9), line->GetDefaultSkinParameter(9)) << "the rest from the line's class";
  // The skinner lives on this function's stack while the console lasts until TearDown, so it has
  // to be taken off before the test returns.
  console_->SetSkinner(nullptr);
}

TEST_F(ConsoleWindow, TypedLinesRunWithContinuationsHistoryAndErrorsInRed) {
  Press(41);
  // The text ends in a single backslash, which holds the line back: it is echoed, but no command
  // runs yet.
  Type("console_echo_test first\\");
  EXPECT_TRUE(Echoed().empty());
  EXPECT_EQ(Last(), "<c(ffffff)><c(dyellow)>> console_echo_test first\\");
  // The two lines become one command, with a space in place of the backslash. The history gets
  // that joined command as one entry.
  Type("second");
  EXPECT_EQ(Echoed(), (std::vector<std::string>{"first second"}));
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "console_echo_test first second"}));
  EXPECT_EQ(Texts().back(), "<c(ffffff)><c(dyellow)>> second") << "the typed line is echoed, not the command";
  EXPECT_EQ(console_->GetInputLine()->GetCaption(), "");
  // The position equals the number of entries, one past the newest, so the next Up starts at the
  // command that just ran.
  EXPECT_EQ(GUI::ConsoleHistoryPosition(), 2);

  Type("nosuchword 1");
  EXPECT_EQ(Last(), "<c(ffffff)><c(red)>atom not found : 'nosuchword'");

  struct eExitProbe : eEventable {
    void HandleEvent(eEvent& event) override { heard.push_back(event.id); }
    std::vector<int> heard;
  } probe;
  // Subscribed only now, so the one event heard can only come from the line typed next.
  probe.Subscribe(1);
  Type("q");
  EXPECT_EQ(probe.heard, (std::vector<int>{1})) << "q asks the loop to end";
}

TEST_F(ConsoleWindow, UpAndDownWalkTheHistoryWithinItsEnds) {
  Press(41);
  Type("console_echo_test a");
  Type("console_echo_test b");
  eInputLine* line = console_->GetInputLine();
  // The entries are "", a and b, and the position is 3, one past the newest.
  Press(208);
  EXPECT_EQ(line->GetCaption(), "") << "Down past the newest does nothing";
  Press(200);
  EXPECT_EQ(line->GetCaption(), "console_echo_test b");
  Press(200);
  EXPECT_EQ(line->GetCaption(), "console_echo_test a");
  Press(200);
  EXPECT_EQ(line->GetCaption(), "");
  EXPECT_EQ(GUI::ConsoleHistoryPosition(), 0);
  Press(200);
  EXPECT_EQ(GUI::ConsoleHistoryPosition(), 0) << "Up at the first entry does nothing";
  // From entry 0 the two steps lead over "a" to "b" at index 2. Down stops there: the position
  // past the newest comes back only when a line runs.
  Press(208);
  Press(208);
  EXPECT_EQ(line->GetCaption(), "console_echo_test b");
  Press(208);
  EXPECT_EQ(line->GetCaption(), "console_echo_test b") << "Down on the newest does nothing";
}

TEST_F(ConsoleWindow, ScrollingKeysFreezeTheViewWithinTheBuffer) {
  Press(41);
  for (int i = 0; i < 9; ++i) GUI::WriteConsole(0, "line\n");
  // Without a closing newline, to end with exactly ten lines. The scroll position is the index of
  // the last line shown, 9 here.
  GUI::WriteConsole(0, "tenth");
  ASSERT_EQ(GUI::ConsoleLineCount(), 10);
  Press(200, kCtrl);
  EXPECT_EQ(console_->GetScrollPosition(), 9) << "with 10 lines Ctrl+Up does nothing";
  Press(207, kCtrl);
  EXPECT_FALSE(console_->IsFrozen()) << "Ctrl+End follows the newest line again";

  for (int i = 0; i < 30; ++i) GUI::WriteConsole(0, "\nmore");
  ASSERT_EQ(GUI::ConsoleLineCount(), 40);
  EXPECT_EQ(console_->GetScrollPosition(), 39) << "the view follows the newest line";
  const struct {
    int32_t key;
    uint32_t modifiers;
    int32_t position;
  } steps[] = {
      {200, kCtrl, 38},  // one older
      {201, 0, 31},      // seven older
      {199, kCtrl, 14},  // the oldest: the 15th line is shown last
      {208, kCtrl, 15},  // one newer
      {209, 0, 22},      // seven newer
      {209, kCtrl, 39},  // the newest
  };
  for (const auto& step : steps) {
    Press(step.key, step.modifiers);
    EXPECT_EQ(console_->GetScrollPosition(), step.position) << step.key;
    EXPECT_TRUE(console_->IsFrozen());
  }
  // Seven older than 39 gives 32. The line written next makes 41, which a view that followed would
  // show at position 40.
  Press(201);
  GUI::WriteConsole(0, "\nnew");
  EXPECT_EQ(console_->GetScrollPosition(), 32) << "frozen, the view stays";
  Press(207, kCtrl);
  EXPECT_FALSE(console_->IsFrozen());
  EXPECT_EQ(console_->GetScrollPosition(), 40);
}

// --- Completion in the window ---------------------------------------------------------------------

// The window over the widgets' skin and pictures, which the completion list
// (a list box with its scroll bar) needs.
class ConsoleCompletion : public eWidgetTest {
 protected:
  // Built on the widgets' fixture and not on ConsoleBuffer, so the sink, the buffer and the kept
  // words have to be prepared here again. The desktop already exists once the base is set up.
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    Core::GuiCalls().printToConsole.Bind(&GUI::WriteConsole);
    GUI::ResetConsoleBuffer();
    Echoed().clear();
    console_ = dynamic_cast<GUI::eConsole*>(desktop_->FindByPath("console"));
    ASSERT_NE(console_, nullptr);
  }
  void TearDown() override {
    GUI::ResetConsoleBuffer();
    eWidgetTest::TearDown();
  }
  static void Stroke(int32_t key) {
    Press(key);
    Release(key);
  }

  GUI::eConsole* console_ = nullptr;
};

TEST_F(ConsoleCompletion, EnterClearsTheLineWithItsCompletionListSoUpRecallsTheHistory) {
  Stroke(41);
  eInputLine* line = console_->GetInputLine();
  line->SetText("console_echo_test a");
  Stroke(28);
  line->SetText("console_echo_tes");
  // Sent as a key, because the list opens for typed characters and not for a text that was set.
  // The same key completes the command's name.
  Stroke(20);  // t, typed: the completion list opens
  ASSERT_EQ(line->GetCaption(), "console_echo_test");
  ASSERT_TRUE(line->IsCompletionListShown());
  Stroke(28);
  // The second run had no arguments and left an empty string, so the command ran once for each
  // Enter.
  EXPECT_EQ(Echoed(), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(line->GetCaption(), "");
  EXPECT_FALSE(line->IsCompletionListShown()) << "the list of the text that ran is gone";
  // With the list still open, Up would be the list's key. That it reaches the history shows the
  // list no longer takes keys.
  Stroke(200);
  EXPECT_EQ(line->GetCaption(), "console_echo_test") << "Up recalls the newest command";
  Stroke(200);
  EXPECT_EQ(line->GetCaption(), "console_echo_test a");
}

// --- The history's state node -------------------------------------------------------------------

std::string SavedHistory() {
  // Returns the node as text, or an empty string when the serializer has nothing to write.
  return IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::CommandsSerializer(), writer); });
}

// Goes through the state reader and not straight to the serializer, so that damaged text is
// reported as a warning, as the tests below expect.
void LoadHistory(const std::string& text) {
  IoTests::eTextReader reader(text);
  GUI::ReadStateNode(GUI::CommandsSerializer(), *reader);
}

TEST_F(ConsoleWindow, TheHistoryNodeWritesTypedCommandsOnlyAndReadsThemBack) {
  // The empty entry that every history starts with does not count as typed.
  EXPECT_EQ(SavedHistory(), "") << "nothing typed: no history";
  GUI::AddHistory("map01");
  GUI::AddHistory("say \"hi\"");
  GUI::AddHistory("v_hmapMode 1");
  const std::string text = SavedHistory();
  EXPECT_NE(text.find("history"), std::string::npos) << text;

  GUI::ResetConsoleBuffer();
  LoadHistory(text);
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "map01", "say \"hi\"", "v_hmapMode 1"}))
      << "each command comes back as it was typed, its case too";
  EXPECT_EQ(GUI::ConsoleHistoryPosition(), 4);
  // Reading back must neither add, drop nor reorder entries, or the saved text would change with
  // each session.
  EXPECT_EQ(SavedHistory(), text) << "a second write is the first";

  CoreTests::eWarnings warnings;
  GUI::ResetConsoleBuffer();
  // The closing brace is missing. The "" in the text does not add a second empty entry, and the
  // commands read before the end are kept.
  LoadHistory("{history \"\" \"a\" \"b\"");
  EXPECT_EQ(warnings.Count("Can't read \"console\" completely"), 1u);
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "a", "b"})) << "what came before the damage";
}

// Uses the fixture without a desktop. Neither direction acts then: the entry is not written, and
// the one in the text is not read.
TEST_F(ConsoleBuffer, WithoutAConsoleWindowTheHistoryNodeIsNotTouched) {
  GUI::AddHistory("kept");
  EXPECT_EQ(SavedHistory(), "");
  LoadHistory("{history \"other\"}");
  EXPECT_EQ(GUI::ConsoleHistory(), (std::vector<std::string>{"", "kept"}));
}

}  // namespace

}  // namespace ConsoleTests
