// Input lines through the desktop's routing: the editing keys in one table
// (typing against the maximum length, word-wise and whole deletion, copying
// from a read-only line, a validator's refusal), Enter on a plain line and
// in modal edit, the view jumping left, the completion list and its
// accepted candidate, the cursor's blink on the fake clock, password mode
// (its asterisks narrower than letters here, so a click is measured on
// what is shown), and a line without width.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/key_code.h"
#include "gui/clipboard.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/input_validator.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "render/sprite/sprite.h"
#include "render/text/font.h"

namespace InputLineTests {

namespace {

using namespace GuiTests;

constexpr uint32_t kShift = Device::Input::kShift;
constexpr uint32_t kCtrl = Device::Input::kCtrl;
constexpr uint32_t kAlt = Device::Input::kAlt;
constexpr int kStarGlyph = 4;  // the width of '*' in the test font; the others are 10

// Candidates beginning with the text: "map01" and "map02" for "ma".
class eMapCompleter : public GUI::eInputCompletter {
 public:
  void Complete(int32_t, const std::string& text, std::vector<std::string>& out) override {
    for (const char* name : {"map01", "map02", "menu"}) {
      if (!text.empty() && std::string(name).rfind(text, 0) == 0) out.emplace_back(name);
    }
  }
};

class InputLineTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    // The block font with a narrow '*'.
    std::string glyphs = RenderTests::BlockGlyphs(10, 10);
    glyphs['*'] = static_cast<char>(kStarGlyph);
    IoTests::PutMemoryFile("resource/interface/font/block.bin", glyphs);
    Render::ReleaseFonts();
    Render::LoadFonts();
    reads_.keyModifiers = [this] { return modifiers_; };
    owner_ = Probe(desktop_, "owner", Rect(0, 460, 10, 470));
  }
  // The fonts' pictures belong to this test's device; a later test on
  // another device must not draw with them.
  void TearDown() override {
    Render::ReleaseFonts();
    eWidgetTest::TearDown();
  }
  // A focused line at (100, 100), 200 wide, its codes reaching the owner.
  eInputLine* Make(int width = 200) {
    eInputLine* line = GUI::CreateInputLine(desktop_, width, {100, 100});
    line->MapNotify(owner_, -1, 60);
    GUI::SetKeyboardFocus(line);
    Heard().clear();
    return line;
  }
  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const std::string& line : Heard()) {
      if (line.rfind("owner:notify 60 code ", 0) == 0) codes.push_back(std::stoi(line.substr(21)));
    }
    Heard().clear();
    return codes;
  }
  void Type(int32_t key, uint32_t modifiers = 0) {
    modifiers_ = modifiers;
    Press(key, modifiers);
    Release(key, modifiers);
    modifiers_ = 0;
  }
  static void Draw(eInputLine* line) {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(std::max(line->GetSize().x, 1), line->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    line->DrawContent(drawing);
  }

  uint32_t modifiers_ = 0;
  eProbe* owner_ = nullptr;
};

using Codes_t = std::vector<int>;

TEST_F(InputLineTest, EditingKeys) {
  const struct {
    const char* what;
    const char* text;
    int32_t cursor;
    int32_t maxLength;
    bool readOnly;
    int32_t selectFrom, selectTo;
    int32_t key;
    uint32_t modifiers;
    const char* result;
    int32_t resultCursor;
    Codes_t codes;
  } cases[] = {
      {"typing at the maximum loses the last character", "abcde", 2, 5, false, -1, -1, 45, 0, "abxcd", 3, {3}},
      {"Alt+Backspace empties", "abc def", 3, 0, false, -1, -1, 14, kAlt, "", 0, {3}},
      {"Ctrl+Backspace deletes the word before", "abc def", 7, 0, false, -1, -1, 14, kCtrl, "abc ", 4, {3}},
      {"Ctrl+Delete deletes the word after", "abc123 x", 0, 0, false, -1, -1, 211, kCtrl, " x", 0, {3}},
      {"Ctrl+Delete takes spaces and one sign", "  ,x", 0, 0, false, -1, -1, 211, kCtrl, "x", 0, {3}},
      {"Backspace deletes the selection", "abcdef", 4, 0, false, 1, 4, 14, 0, "aef", 1, {3}},
      {"typing replaces the selection", "abcdef", 4, 0, false, 1, 4, 45, 0, "axef", 2, {3}},
      {"Shift+Delete on a read-only line copies only", "abc", 3, 0, true, 0, 2, 211, kShift, "abc", 3, {}},
      {"a read-only line takes no typing", "abc", 1, 0, true, -1, -1, 45, 0, "abc", 1, {}},
      {"Ctrl+Right goes past the word and its spaces", "ab  cd", 0, 0, false, -1, -1, 205, kCtrl, "ab  cd", 4, {}},
      {"Home", "abc", 2, 0, false, -1, -1, 199, 0, "abc", 0, {}},
  };
  GUI::CopyToClipboard("");
  for (const auto& c : cases) {
    eInputLine* line = Make();
    line->SetText(c.text);
    line->SetCursor(c.cursor);
    line->SetMaxLength(c.maxLength);
    line->inputFlags = c.readOnly ? eInputLine::kReadOnly : 0;
    line->selectionAnchor = c.selectFrom;
    line->selectionEnd = c.selectTo;
    Heard().clear();
    Type(c.key, c.modifiers);
    EXPECT_EQ(line->GetCaption(), c.result) << c.what;
    EXPECT_EQ(line->cursor, c.resultCursor) << c.what;
    EXPECT_EQ(Codes(), c.codes) << c.what;
    line->Destroy();
  }
  EXPECT_EQ(GUI::PasteFromClipboard(), "ab") << "the read-only line's copy";

  // The identifier validator refuses '#': nothing inserted, nothing raised.
  eInputLine* line = Make();
  line->SetValidator(&GUI::IdentValidator());
  Type(4, kShift);  // '#'
  Type(4);          // '3'
  EXPECT_EQ(line->GetCaption(), "3");
  EXPECT_EQ(Codes(), Codes_t({3}));
  // Shift with the arrows selects; Ctrl+C and Ctrl+V copy and paste it.
  line->SetText("hello");
  Type(203, kShift);
  Type(203, kShift);
  int32_t from = 0;
  int32_t to = 0;
  ASSERT_TRUE(line->GetSelection(from, to));
  EXPECT_EQ(from, 3);
  EXPECT_EQ(to, 5);
  Type(46, kCtrl);
  Type(207);
  Type(47, kCtrl);
  EXPECT_EQ(line->GetCaption(), "hellolo");
}

TEST_F(InputLineTest, ATypedCharacterTakesTheModifiersItsKeyWasPressedWith) {
  eInputLine* line = Make();
  // By the time the GUI handles a key the keyboard may hold other modifiers
  // ("s_mo" typed quickly): the key's own decide.
  const struct {
    int32_t key;
    uint32_t pressedWith, heldNow;
  } keys[] = {{31, 0, kShift}, {12, kShift, 0}, {50, 0, kShift}, {24, 0, 0}};
  for (const auto& k : keys) {
    modifiers_ = k.heldNow;
    Press(k.key, k.pressedWith);
    Release(k.key, k.pressedWith);
  }
  modifiers_ = 0;
  EXPECT_EQ(line->GetCaption(), "s_mo");
}

TEST_F(InputLineTest, NothingOnTheClipboardReplacesNoSelectionAndAPasswordNeverReachesIt) {
  const struct {
    const char* what;
    std::string clipboard;  // before the key
    uint8_t flags;
    int32_t key;
    uint32_t modifiers;
    const char* result;
    const char* clipboardAfter;
    Codes_t codes;
  } cases[] = {
      {"Ctrl+V with an empty clipboard", "", 0, 47, kCtrl, "abcdef", "", {}},
      {"Shift+Insert with a clipboard that starts with NUL", std::string("\0xy", 3), 0, 210, kShift, "abcdef", "", {}},
      {"Ctrl+V with text replaces the selection", "XY", 0, 47, kCtrl, "aXYef", "XY", {3}},
      {"Ctrl+C on a password line", "kept", eInputLine::kPassword, 46, kCtrl, "abcdef", "kept", {}},
      {"Ctrl+Insert on a password line", "kept", eInputLine::kPassword, 210, kCtrl, "abcdef", "kept", {}},
      {"Shift+Delete on a password line deletes only", "kept", eInputLine::kPassword, 211, kShift, "aef", "kept", {3}},
      {"Shift+Delete on a plain line cuts", "kept", 0, 211, kShift, "aef", "bcd", {3}},
  };
  for (const auto& c : cases) {
    GUI::CopyToClipboard(c.clipboard);
    eInputLine* line = Make();
    line->SetText("abcdef");
    line->inputFlags = c.flags;
    line->selectionAnchor = 1;
    line->selectionEnd = 4;
    line->SetCursor(4);
    Heard().clear();
    Type(c.key, c.modifiers);
    EXPECT_EQ(line->GetCaption(), c.result) << c.what;
    EXPECT_EQ(GUI::PasteFromClipboard(), c.clipboardAfter) << c.what;
    EXPECT_EQ(Codes(), c.codes) << c.what;
    if (std::string(c.result) == "abcdef") {
      int32_t from = 0;
      int32_t to = 0;
      EXPECT_TRUE(line->GetSelection(from, to) && from == 1 && to == 4) << c.what << ": the selection stays";
    }
    line->Destroy();
  }
}

TEST_F(InputLineTest, EnterOnAPlainLineReachesTheKeyBindingsAndModalEditFinishesWithSeven) {
  eInputLine* line = Make();
  eProbe* window = Probe(desktop_, "window", Rect(0, 0, 400, 300));
  line->SetParent(window);
  window->BindKey(28, 40, window);
  Type(28);
  EXPECT_EQ(std::count(Heard().begin(), Heard().end(), "window:notify 40 code 28"), 1)
      << "Enter went on to the key bindings";
  EXPECT_EQ(Codes(), Codes_t({4}));

  // Modal edit: a click activates it (5), selects everything and captures
  // the mouse; Enter accepts (7), letting go of the mouse and the focus.
  line->inputFlags = eInputLine::kModalEdit;
  line->SetText("abc");
  GUI::SetKeyboardFocus(nullptr);
  Heard().clear();
  Click(105, 102);
  EXPECT_EQ(GUI::GetKeyboardFocus(), line);
  EXPECT_EQ(GUI::GetMouseCapture(), line);
  Codes();
  Type(28);
  EXPECT_EQ(Codes(), Codes_t({7}));
  EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
  EXPECT_NE(GUI::GetKeyboardFocus(), line);
}

TEST_F(InputLineTest, ALineDisabledInModalEditOrHiddenWhileSelectingLetsGoOfTheMouse) {
  for (const bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal edit, disabled" : "selecting, hidden");
    eInputLine* line = Make();
    line->inputFlags = modal ? eInputLine::kModalEdit : 0;
    line->SetText("abcdef");
    GUI::SetKeyboardFocus(nullptr);
    MoveTo(105, 102);
    LeftDown();
    ASSERT_EQ(GUI::GetMouseCapture(), line);
    if (modal) {
      LeftUp();
      ASSERT_EQ(GUI::GetMouseCapture(), line) << "modal edit holds the mouse until it finishes";
      line->SetEnabled(false);
    } else {
      line->SetVisible(false);
    }
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_EQ(line->inputFlags & eInputLine::kMouseSelecting, 0);
    if (!modal) LeftUp();
    Heard().clear();
    Click(5, 465);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:left press", "owner:left release"}));
    line->Destroy();
  }
}

TEST_F(InputLineTest, LeftAtTheFirstVisibleCharacterShowsEightMore) {
  eInputLine* line = Make(5 * GUI::GetCharWidth('a', "c(ffffff)"));
  line->SetText("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(line->cursor, 26);
  const int32_t first = line->firstVisible;
  EXPECT_GT(first, 20) << "the end of the text is in view";
  line->SetCursor(first);
  Type(203);
  EXPECT_EQ(line->cursor, first - 1);
  EXPECT_EQ(line->firstVisible, first - 1 - 8);

  // A line without width (made before sizing) still places its cursor.
  eInputLine* narrow = Make(0);
  narrow->SetText("abc");
  EXPECT_EQ(narrow->cursor, 3);
  EXPECT_LE(narrow->firstVisible, 3);
}

TEST_F(InputLineTest, AnAcceptedCandidateIsSetWithASpaceAndWithoutCodeThree) {
  eInputLine* line = Make();
  line->SetCompleter(new eMapCompleter());
  Type(50);  // m
  Type(30);  // a
  EXPECT_EQ(Codes(), Codes_t({3, 3}));
  ASSERT_TRUE(line->IsCompletionListShown());
  eListbox* list = line->GetCompletionList();
  EXPECT_EQ(list->GetName(), "input_completter");
  EXPECT_EQ(list->GetParent(), desktop_);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetLocation(), tPoint2<int>(100, 100 + line->GetSize().y + 7));
  Type(208);  // Down moves the list's selection
  EXPECT_EQ(list->selection, 1);
  Type(200);
  EXPECT_EQ(list->selection, 0);
  Type(15);  // Tab
  EXPECT_EQ(line->GetCaption(), "map01 ");
  EXPECT_EQ(line->cursor, 6);
  EXPECT_EQ(Codes(), Codes_t({}));
  EXPECT_FALSE(line->IsCompletionListShown());
}

TEST_F(InputLineTest, TheCursorBlinksWithTheSkinsPeriod) {
  eInputLine* line = Make();
  EXPECT_EQ(line->GetBlinkPeriod(), 500);
  line->SetCursor(0);
  ASSERT_TRUE(line->inputFlags & eInputLine::kCursorShown);
  RunMs(490);
  EXPECT_TRUE(line->inputFlags & eInputLine::kCursorShown);
  RunMs(10);
  EXPECT_FALSE(line->inputFlags & eInputLine::kCursorShown);
  RunMs(500);
  EXPECT_TRUE(line->inputFlags & eInputLine::kCursorShown);
  // Losing the focus stops it.
  GUI::SetKeyboardFocus(nullptr);
  const uint8_t phase = line->inputFlags & eInputLine::kCursorShown;
  RunMs(1000);
  EXPECT_EQ(line->inputFlags & eInputLine::kCursorShown, phase);
}

TEST_F(InputLineTest, APasswordShowsAsterisksAndClicksAreMeasuredOnThem) {
  eInputLine* line = Make();
  line->inputFlags |= eInputLine::kPassword;
  line->SetText("abcd");
  Draw(line);
  EXPECT_EQ(line->beforeText->GetCaption(), "<c(ffffff)>****");
  const int star = GUI::GetCharWidth('*', "c(ffffff)");
  const int letter = GUI::GetCharWidth('a', "c(ffffff)");
  ASSERT_LT(2 * star + 1, letter + 1) << "the font's asterisk is narrow";
  // Just past the second asterisk; measured on the letters it would still
  // lie inside the first one.
  Click(100 + 2 * star + 1, 102);
  EXPECT_EQ(line->cursor, 2);
  // A selection splits the text among the children, the selected part in
  // the selection's text colour.
  line->inputFlags &= static_cast<uint8_t>(~eInputLine::kPassword);
  line->selectionAnchor = 1;
  line->selectionEnd = 3;
  Draw(line);
  EXPECT_EQ(line->beforeText->GetCaption(), "<c(ffffff)>a");
  EXPECT_EQ(line->selectedText->GetCaption(), "<c(ffffff)c(yellow)>bc");
  EXPECT_EQ(line->afterText->GetCaption(), "<c(ffffff)>d");
  EXPECT_EQ(line->afterText->GetLocation().x, 3 * letter);
}

}  // namespace

}  // namespace InputLineTests
