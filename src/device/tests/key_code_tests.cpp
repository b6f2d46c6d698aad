/*
 * Checks the conversions between binding texts, key codes, events and typed characters. Most tests
 * walk a table of cases through StringToKey, KeyToString, MakeKeyCode, MatchKey or KeyToCharacter.
 * A code carries the key in its low bits and the modifiers as flags above it, so the tests build
 * expected values by or-ing the two. Only the test of localised names touches shared state: it
 * mounts a repository, loads texts from it and has to undo both.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "device/key_code.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "testsupport/temp_folder.h"

namespace KeyCodeTests {

namespace {

using namespace Device::Input;

TEST(KeyCode, BindingTextsBecomeCodes) {
  struct eCase {
    const char* text;
    uint32_t code;
  };
  // Case, blanks around a name and an empty part between two pluses do not matter. An unknown name
  // adds nothing to the code, so "CTRL+NOSUCH" is left with kCtrl alone and "KEY_NOSUCHKEY" gives
  // 0.
  const eCase cases[] = {
      {"ctrl + key_s", kCtrl | 0x1F},
      {"DOUBLE+MOUSE0", kDouble | 0x100},
      {"~SHIFT+KEY_A", kAnyShift | 0x1E},
      {"  alt++key_f4 ", kAlt | 0x3E},
      {"KEY_RCONTROL", 0x9D},
      {"MOUSE_MIDLE", 0x400},
      {"KEY_NOSUCHKEY", 0},
      {"", 0},
      {"CTRL+NOSUCH", kCtrl},
  };
  for (const eCase& c : cases) EXPECT_EQ(StringToKey(c.text), c.code) << c.text;
}

TEST(KeyCode, CodesBecomeTextsWithTheFirstNameOfAnAlias) {
  struct eCase {
    uint32_t code;
    const char* text;
  };
  // The modifiers print in a fixed order before the key, whatever order they were or-ed in. A code
  // without a name, here 0x5A, prints as an empty text.
  const eCase cases[] = {
      {kCtrl | 0x1F, "CTRL + KEY_S"},
      {kShift, "SHIFT"},
      {kAlt | kCtrl | kShift | kDouble | kAnyAlt | 0x1E, "ALT + CTRL + SHIFT + DOUBLE + ~ALT + KEY_A"},
      {0x01, "KEY_ESC"},
      {0x1C, "KEY_ENTER"},
      {0x0E, "KEY_BACK"},
      {0x100, "MOUSE0"},
      {0xC9, "KEY_PGUP"},
      {0xD1, "KEY_NEXT"},
      {0x10002, "KEY_SHIFT"},
      {0x5A, ""},
  };
  for (const eCase& c : cases) EXPECT_EQ(KeyToString(c.code, false), c.text) << std::hex << c.code;
}

TEST(KeyCode, TheTableHoldsEveryNameOnceAndEachRoundTrips) {
  const auto& names = KeyNames();
  ASSERT_EQ(names.size(), 157u);
  EXPECT_EQ(names.front().first, "KEY_ESCAPE");
  EXPECT_EQ(names.back().first, "~DOUBLE");
  std::set<std::string> seen;
  for (const auto& [name, code] : names) {
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_EQ(StringToKey(name), code) << name;
    // Printing a code and reading it back gives the same code, whichever
    // alias printed it.
    EXPECT_EQ(StringToKey(KeyToString(code, false)), code) << name;
  }
  const std::pair<const char*, uint32_t> telling[] = {
      {"KEY_LCONTROL", 0x1D},    {"KEY_RCONTROL", 0x9D}, {"KEY_LSHIFT", 0x2A}, {"KEY_RSHIFT", 0x36},
      {"KEY_LALT", 0x38},        {"KEY_RALT", 0xB8},     {"KEY_F11", 0x57},    {"KEY_F12", 0x58},
      {"KEY_NUMPADENTER", 0x9C}, {"KEY_DELETE", 0xD3},   {"KEY_APPS", 0xDD},
  };
  for (const auto& [name, code] : telling) EXPECT_EQ(StringToKey(name), code) << name;
}

TEST(KeyCode, EventsMatchBindings) {
  // Shift and the double flag go in through MakeKeyCode, the way an event's code is built, while
  // the bindings below come from StringToKey.
  const uint32_t shiftA = MakeKeyCode(0x1E, kShift, false);
  const uint32_t ctrlADouble = MakeKeyCode(0x1E, kCtrl, true);
  struct eCase {
    const char* name;
    uint32_t event;
    const char* binding;
    bool match;
  };
  // A plain binding demands that no modifier is held, so Shift+A fails KEY_A. A ~ modifier accepts
  // both states. KEY_SHIFT and KEY_ALT stand for either key of their pair, but the key itself must
  // be the modifier: A pressed with Shift does not match KEY_SHIFT.
  const eCase cases[] = {
      {"Shift+A against KEY_A", shiftA, "KEY_A", false},
      {"Shift+A against ~SHIFT+KEY_A", shiftA, "~SHIFT+KEY_A", true},
      {"A against ~SHIFT+KEY_A", MakeKeyCode(0x1E, 0, false), "~SHIFT+KEY_A", true},
      {"right Shift against KEY_SHIFT", MakeKeyCode(0x36, kShift, false), "KEY_SHIFT", true},
      {"left Alt against KEY_ALT", MakeKeyCode(0x38, kAlt, false), "KEY_ALT", true},
      {"A against KEY_SHIFT", MakeKeyCode(0x1E, kShift, false), "KEY_SHIFT", false},
      {"double Ctrl+A against CTRL+KEY_A", ctrlADouble, "CTRL+KEY_A", false},
      {"double Ctrl+A against CTRL+DOUBLE+KEY_A", ctrlADouble, "CTRL+DOUBLE+KEY_A", true},
      {"double Ctrl+A against CTRL+~DOUBLE+KEY_A", ctrlADouble, "CTRL+~DOUBLE+KEY_A", true},
      {"Ctrl+A against KEY_A", MakeKeyCode(0x1E, kCtrl, false), "KEY_A", false},
      {"mouse 0 with Alt against ~ALT+MOUSE0", MakeKeyCode(0x100, kAlt, false), "~ALT+MOUSE0", true},
  };
  for (const eCase& c : cases) EXPECT_EQ(MatchKey(c.event, StringToKey(c.binding)), c.match) << c.name;
}

TEST(KeyCode, AKeysOwnModifierIsNotPartOfItsCode) {
  // The left Ctrl key drops both the kCtrl and the kAnyCtrl flag and keeps the foreign kShift.
  // Without this a lone Ctrl press would read as CTRL + KEY_LCONTROL and miss its plain binding.
  EXPECT_EQ(MakeKeyCode(0x1D, kCtrl | kAnyCtrl | kShift, false), kShift | 0x1D);
  EXPECT_EQ(MakeKeyCode(0xB8, kAlt, true), kDouble | 0xB8);
  EXPECT_EQ(MakeKeyCode(0x2A, kShift | kCtrl, false), kCtrl | 0x2A);
}

TEST(KeyCode, LocalisedNamesComeFromTheTextsOrStayKeys) {
  TestSupport::eTempFolder folder;
  folder.Write("interface/text/options/keys.lng", R"({tags {"keymap" {"CTRL" "Strg"} {"KEY_S" "S"}}})");
  // The repository must be mounted before LoadTexts, which finds the file through it.
  IO::Repository::Clear();
  IO::Repository::Mount(folder.Path() + "/", "resource/");
  Core::LoadTexts();
  EXPECT_EQ(KeyToString(kCtrl | 0x1F, true), "Strg + S");
  EXPECT_EQ(KeyToString(kShift | 0x1E, true), "options/keys/keymap/SHIFT + options/keys/keymap/KEY_A")
      << "a missing text shows its key";
  std::string text = "Strg";
  AppendKeyName(text, "KEY_S", false);
  EXPECT_EQ(text, "Strg + KEY_S");
  // The loaded texts and the mount outlive this test unless they are dropped here.
  Core::ResetTextsForTests();
  IO::Repository::Clear();
}

TEST(KeyCode, KeysTypeTheirUsLayoutCharacters) {
  // Ctrl with a letter types its place in the alphabet, so A gives 1 and Z gives 26, with or
  // without Shift. Ctrl with a digit types nothing, and Alt changes nothing. The value 0 means
  // that the key types no character.
  const struct {
    uint32_t code;
    uint32_t modifiers;
    char typed;
  } cases[] = {
      {0x1E, 0, 'a'},      {0x1E, kShift, 'A'}, {0x1E, kCtrl, 1},    {0x2C, kCtrl | kShift, 26},
      {0x04, kShift, '#'}, {0x0B, 0, '0'},      {0x35, kShift, '?'}, {0x2B, 0, '\\'},
      {0x28, kShift, '"'}, {0x39, 0, ' '},      {0x1C, 0, '\r'},     {0x0E, 0, '\b'},
      {0x1E, kAlt, 'a'},   {0x04, kCtrl, 0},    {0x37, 0, '*'},      {0x4A, 0, '-'},
      {0x4E, kShift, '+'}, {0x4C, 0, 0},        {0x53, 0, 0},        {0xB5, 0, 0},
      {0x3B, 0, 0},        {0x2A, 0, 0},        {0x100, 0, 0},       {0xC8, kShift, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyToCharacter(c.code, c.modifiers), c.typed) << std::hex << c.code << " with " << c.modifiers;
  }
}

}  // namespace

}  // namespace KeyCodeTests
