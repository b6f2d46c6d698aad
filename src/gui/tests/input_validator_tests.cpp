// The input validators: which characters each takes, the text it filters,
// its length limit, and the characters key presses type through it.
#include <gtest/gtest.h>

#include "device/key_code.h"
#include "gui/tests/gui_test_support.h"
#include "gui/widgets/input_validator.h"

namespace InputValidatorTests {

namespace {

using namespace GuiTests;

// Checks four input validators by table: one test asks each of them about single characters, then
// runs whole strings through two of them, and the other turns key presses into characters and
// compares both the answer and the character produced. The fixture feeds the GUI's reading of the
// held modifiers from a member, so a test can make the keyboard's state differ from the modifiers
// passed with a key.
class InputValidatorTest : public eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    // The lambda reads the member at each call, so a test changes the held modifiers by assignment
    // alone, without installing the hook again.
    reads_.keyModifiers = [this] { return modifiers_; };
  }
  uint32_t modifiers_ = 0;
};

TEST_F(InputValidatorTest, EachValidatorTakesItsCharactersAndNeverMarkupOrControlCodes) {
  GUI::eInputValidator& plain = GUI::DefaultValidator();
  GUI::eInputValidator& number = GUI::NumberValidator();
  GUI::eInputValidator& ident = GUI::IdentValidator();
  GUI::eInputValidator& file = GUI::FileNameValidator();
  // '\xe9' stands for bytes above 0x7F, which are negative where char is signed; a range check
  // written for positive values would fail on that row.
  const struct {
    char c;
    bool plain, number, ident, file;
  } cases[] = {
      {'a', true, false, true, true},     {'Z', true, false, true, true},       {'7', true, true, true, true},
      {'.', true, true, true, true},      {'#', true, false, false, false},     {'|', true, false, true, false},
      {',', true, false, true, false},    {'?', true, false, true, false},      {'*', true, false, true, false},
      {'-', true, false, true, true},     {' ', true, false, true, true},       {'_', true, false, true, true},
      {'/', true, false, false, false},   {'<', false, false, false, false},    {'>', false, false, false, false},
      {'\t', false, false, false, false}, {'\x1f', false, false, false, false}, {'\xe9', true, false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain.IsValidChar(c.c), c.plain) << c.c;
    EXPECT_EQ(number.IsValidChar(c.c), c.number) << c.c;
    EXPECT_EQ(ident.IsValidChar(c.c), c.ident) << c.c;
    EXPECT_EQ(file.IsValidChar(c.c), c.file) << c.c;
  }
  EXPECT_EQ(file.GetMaxLength(), 128u);
  for (GUI::eInputValidator* v : {&plain, &number, &ident}) EXPECT_EQ(v->GetMaxLength(), 65535u);

  // Filter drops single characters, not whole tags: from "<b>" the number validator loses the 'b'
  // because it is a letter, while the identifier validator below keeps "c(ff)" and loses only '<',
  // '>' and '#'.
  std::string text = "<b>1.5 #x\t";
  number.Filter(text);
  EXPECT_EQ(text, "1.5");
  text = "<c(ff)>name #1";
  ident.Filter(text);
  EXPECT_EQ(text, "c(ff)name 1");
}

TEST_F(InputValidatorTest, KeyPressesTypeTheirCharacterWhenTheValidatorTakesIt) {
  using Device::Input::kCtrl;
  using Device::Input::kShift;
  // A refused key can still report its character: Shift with 0x04 gives false and '#', while a key
  // that types nothing gives false and 0.
  const struct {
    uint32_t scan;
    uint32_t modifiers;
    GUI::eInputValidator* validator;
    bool inserts;
    char typed;
  } cases[] = {
      {0x1E, 0, &GUI::DefaultValidator(), true, 'a'},
      {0x1E, kShift, &GUI::IdentValidator(), true, 'A'},
      {0x04, kShift, &GUI::IdentValidator(), false, '#'},  // '#' is no identifier character
      {0x04, 0, &GUI::NumberValidator(), true, '3'},
      {0x34, 0, &GUI::NumberValidator(), true, '.'},
      {0x1E, 0, &GUI::NumberValidator(), false, 'a'},
      {0x33, kShift, &GUI::DefaultValidator(), false, '<'},  // markup never gets in
      {0x1E, kCtrl, &GUI::DefaultValidator(), false, 1},     // Ctrl+A is a control code
      {14, 0, &GUI::DefaultValidator(), false, 0},           // Backspace types nothing
      {76, 0, &GUI::NumberValidator(), true, '5'},           // the keypad's 5, Num Lock or not
      {83, 0, &GUI::NumberValidator(), true, '.'},
      {181, 0, &GUI::DefaultValidator(), true, '/'},
      {181, 0, &GUI::FileNameValidator(), false, '/'},
      {0x3B, 0, &GUI::DefaultValidator(), false, 0},  // F1
  };
  for (const auto& c : cases) {
    // By the time the GUI gets to the key the keyboard may hold other
    // modifiers: the key's own count.
    modifiers_ = c.modifiers ^ kShift;
    // No case expects 'x', so a call that left the output unwritten would fail the comparison
    // below, even for refused keys.
    char typed = 'x';
    EXPECT_EQ(c.validator->TranslateKey(c.scan, c.modifiers, typed), c.inserts) << c.scan;
    EXPECT_EQ(typed, c.typed) << c.scan;
  }
}

}  // namespace

}  // namespace InputValidatorTests
