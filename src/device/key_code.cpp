/*
 * Converts between the text of a key binding, its packed 32-bit code and typed characters. A code
 * holds the key in its low bits and the modifiers in its high bits: MakeKeyCode packs one from an
 * event, StringToKey from names, and MatchKey compares the two. Name lookups in both directions
 * share one table, built on first use and constant afterwards. KeyToCharacter does not use the
 * names and has two character tables of its own.
 */
#include "device/key_code.h"

#include <map>

#include "io/localised_text.h"

namespace Device::Input {
namespace {

// Holds every name twice: the vector keeps the listing order for KeyNames, the map serves the
// lookups of StringToKey and KeyToString.
struct eKeyNameTable {
  eKeyNameTable();
  // For a repeated name the map would keep the first code, while the vector would list both.
  void Add(const char* name, uint32_t code) {
    ordered.emplace_back(name, code);
    byName.emplace(name, code);
  }

  std::vector<std::pair<std::string, uint32_t>> ordered;
  // Ascending byte-wise, a prefix before its extensions: the order in which
  // KeyToString looks for a key's name, so an alias prints as the first.
  std::map<std::string, uint32_t> byName;
};

// Names are written in capitals because StringToKey raises its input to capitals before the
// lookup. Several names may share a code: 0x1C is KEY_RETURN and KEY_ENTER, and KeyToString prints
// KEY_ENTER, which sorts first.
eKeyNameTable::eKeyNameTable() {
  // clang-format off
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"KEY_ESCAPE", 0x01}, {"KEY_1", 0x02}, {"KEY_2", 0x03}, {"KEY_3", 0x04}, {"KEY_4", 0x05},
      {"KEY_5", 0x06}, {"KEY_6", 0x07}, {"KEY_7", 0x08}, {"KEY_8", 0x09}, {"KEY_9", 0x0A},
      {"KEY_0", 0x0B}, {"KEY_MINUS", 0x0C}, {"KEY_EQUALS", 0x0D}, {"KEY_BACK", 0x0E}, {"KEY_TAB", 0x0F},
      {"KEY_Q", 0x10}, {"KEY_W", 0x11}, {"KEY_E", 0x12}, {"KEY_R", 0x13}, {"KEY_T", 0x14},
      {"KEY_Y", 0x15}, {"KEY_U", 0x16}, {"KEY_I", 0x17}, {"KEY_O", 0x18}, {"KEY_P", 0x19},
      {"KEY_LBRACKET", 0x1A}, {"KEY_RBRACKET", 0x1B}, {"KEY_RETURN", 0x1C}, {"KEY_LCONTROL", 0x1D},
      {"KEY_A", 0x1E}, {"KEY_S", 0x1F}, {"KEY_D", 0x20}, {"KEY_F", 0x21}, {"KEY_G", 0x22},
      {"KEY_H", 0x23}, {"KEY_J", 0x24}, {"KEY_K", 0x25}, {"KEY_L", 0x26}, {"KEY_SEMICOLON", 0x27},
      {"KEY_APOSTROPHE", 0x28}, {"KEY_GRAVE", 0x29}, {"KEY_LSHIFT", 0x2A}, {"KEY_BACKSLASH", 0x2B},
      {"KEY_Z", 0x2C}, {"KEY_X", 0x2D}, {"KEY_C", 0x2E}, {"KEY_V", 0x2F}, {"KEY_B", 0x30},
      {"KEY_N", 0x31}, {"KEY_M", 0x32}, {"KEY_COMMA", 0x33}, {"KEY_PERIOD", 0x34}, {"KEY_SLASH", 0x35},
      {"KEY_RSHIFT", 0x36}, {"KEY_MULTIPLY", 0x37}, {"KEY_LALT", 0x38}, {"KEY_SPACE", 0x39},
      {"KEY_CAPSLOCK", 0x3A}, {"KEY_F1", 0x3B}, {"KEY_F2", 0x3C}, {"KEY_F3", 0x3D}, {"KEY_F4", 0x3E},
      {"KEY_F5", 0x3F}, {"KEY_F6", 0x40}, {"KEY_F7", 0x41}, {"KEY_F8", 0x42}, {"KEY_F9", 0x43},
      {"KEY_F10", 0x44}, {"KEY_NUMLOCK", 0x45}, {"KEY_SCROLL", 0x46}, {"KEY_NUMPAD7", 0x47},
      {"KEY_NUMPAD8", 0x48}, {"KEY_NUMPAD9", 0x49}, {"KEY_SUBTRACT", 0x4A}, {"KEY_NUMPAD4", 0x4B},
      {"KEY_NUMPAD5", 0x4C}, {"KEY_NUMPAD6", 0x4D}, {"KEY_ADD", 0x4E}, {"KEY_NUMPAD1", 0x4F},
      {"KEY_NUMPAD2", 0x50}, {"KEY_NUMPAD3", 0x51}, {"KEY_NUMPAD0", 0x52}, {"KEY_DECIMAL", 0x53},
      {"KEY_F11", 0x57}, {"KEY_F12", 0x58}, {"KEY_F13", 0x64}, {"KEY_F14", 0x65}, {"KEY_F15", 0x66},
      {"KEY_KANA", 0x70}, {"KEY_CONVERT", 0x79}, {"KEY_NOCONVERT", 0x7B}, {"KEY_YEN", 0x7D},
      {"KEY_NUMPADEQUALS", 0x8D}, {"KEY_CIRCUMFLEX", 0x90}, {"KEY_AT", 0x91}, {"KEY_COLON", 0x92},
      {"KEY_UNDERLINE", 0x93}, {"KEY_KANJI", 0x94}, {"KEY_STOP", 0x95}, {"KEY_AX", 0x96},
      {"KEY_UNLABELED", 0x97}, {"KEY_NUMPADENTER", 0x9C}, {"KEY_RCONTROL", 0x9D},
      {"KEY_NUMPADCOMMA", 0xB3}, {"KEY_DIVIDE", 0xB5}, {"KEY_SYSRQ", 0xB7}, {"KEY_RALT", 0xB8},
      {"KEY_PAUSE", 0xC5}, {"KEY_HOME", 0xC7}, {"KEY_UP", 0xC8}, {"KEY_PRIOR", 0xC9}, {"KEY_LEFT", 0xCB},
      {"KEY_RIGHT", 0xCD}, {"KEY_END", 0xCF}, {"KEY_DOWN", 0xD0}, {"KEY_NEXT", 0xD1},
      {"KEY_INSERT", 0xD2}, {"KEY_DELETE", 0xD3}, {"KEY_LWIN", 0xDB}, {"KEY_RWIN", 0xDC},
      {"KEY_APPS", 0xDD},
      // Aliases.
      {"KEY_ESC", 0x01}, {"KEY_ENTER", 0x1C}, {"KEY_BACKSPACE", 0x0E}, {"KEY_NUMPADSTAR", 0x37},
      {"KEY_NUMPADMINUS", 0x4A}, {"KEY_NUMPADPLUS", 0x4E}, {"KEY_NUMPADPERIOD", 0x53},
      {"KEY_NUMPADSLASH", 0xB5}, {"KEY_UPARROW", 0xC8}, {"KEY_PGUP", 0xC9}, {"KEY_LEFTARROW", 0xCB},
      {"KEY_RIGHTARROW", 0xCD}, {"KEY_DOWNARROW", 0xD0}, {"KEY_PGDN", 0xD1},
      // Mouse buttons.
      {"MOUSE0", 0x100}, {"MOUSE1", 0x200}, {"MOUSE2", 0x400}, {"MOUSE3", 0x800}, {"MOUSE4", 0x1000},
      {"MOUSE5", 0x2000}, {"MOUSE6", 0x4000}, {"MOUSE7", 0x8000}, {"MOUSE_LEFT", 0x100},
      {"MOUSE_RIGHT", 0x200}, {"MOUSE_MIDLE", 0x400},
      // Generic modifier keys and the modifiers.
      {"KEY_CONTROL", kKeyControl}, {"KEY_ALT", kKeyAlt}, {"KEY_SHIFT", kKeyShift}, {"ALT", kAlt},
      {"CTRL", kCtrl}, {"SHIFT", kShift}, {"DOUBLE", kDouble}, {"~ALT", kAnyAlt}, {"~CTRL", kAnyCtrl},
      {"~SHIFT", kAnyShift}, {"~DOUBLE", kAnyDouble},
  };
  // clang-format on
  for (const auto& [name, code] : kNames) Add(name, code);
}

// A function-local static is built at the first call, so a static initialiser that runs earlier
// and asks for a name still finds a full table.
const eKeyNameTable& Table() {
  static const eKeyNameTable table;
  return table;
}

// Built before start-up, as bindings may be read by any static initialiser
// after this one.
const eKeyNameTable& g_builtEarly = Table();

bool IsBlank(char c) { return c == '+' || c == ' ' || c == '\t'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A modifier key loses its own modifier bit. Left control pressed while the keyboard already
// reports kCtrl still gives the bare kKeyLControl code, so a binding to that key alone matches.
// The other modifiers stay.
uint32_t MakeKeyCode(uint32_t key, uint32_t modifiers, bool isDouble) {
  switch (key) {
    case kKeyLControl:
    case kKeyRControl:
    case kKeyControl:
      modifiers &= ~(kCtrl | kAnyCtrl);
      break;
    case kKeyLShift:
    case kKeyRShift:
    case kKeyShift:
      modifiers &= ~(kShift | kAnyShift);
      break;
    case kKeyLAlt:
    case kKeyRAlt:
    case kKeyAlt:
      modifiers &= ~(kAlt | kAnyAlt);
      break;
    default:
      break;
  }
  return modifiers | key | (isDouble ? kDouble : 0);
}

// A binding that is exactly a generic modifier key is tried as its left and then its right key.
// The recursion ends there, since those codes take the default branch.
bool MatchKey(uint32_t eventCode, uint32_t binding) {
  switch (binding) {
    case kKeyControl:
      return MatchKey(eventCode, kKeyLControl) || MatchKey(eventCode, kKeyRControl);
    case kKeyAlt:
      return MatchKey(eventCode, kKeyLAlt) || MatchKey(eventCode, kKeyRAlt);
    case kKeyShift:
      return MatchKey(eventCode, kKeyLShift) || MatchKey(eventCode, kKeyRShift);
    default:
      break;
  }
  // Each ~ bit of the binding, four places above its modifier, clears that
  // modifier from the mask; the key bits always take part.
  const uint32_t mask = ~(binding & 0xF000000Fu) >> 4;
  // For binding 0x1000001E the mask is 0x0EFFFFFF, so event 0x0100001E reduces to 0x1E and matches
  // with or without that modifier. Binding 0x1E keeps the mask 0x0FFFFFFF, and the same event
  // fails: modifiers that are not named must be up.
  return (eventCode & mask) == (binding & 0x0FFFFFFFu);
}

// Blanks and '+' both separate names, and case is ignored: "ctrl+key_a" and "CTRL + KEY_A" both
// give kCtrl | 0x1E. Text without a known name gives 0.
uint32_t StringToKey(const std::string& text) {
  const auto& byName = Table().byName;
  uint32_t code = 0;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::string token;
    while (at < text.size() && !IsBlank(text[at])) token += Upper(text[at++]);
    if (token.empty()) continue;
    const auto found = byName.find(token);
    // Unknown names are skipped without a report; the rest of the text still counts.
    if (found != byName.end()) code |= found->second;
  }
  return code;
}

// Modifiers come first in the fixed order of the table, then the key. Without `localised` the
// result uses table names and can be read back by StringToKey; translated names are meant for
// display.
std::string KeyToString(uint32_t code, bool localised) {
  static const std::pair<uint32_t, const char*> kModifiers[] = {
      {kAlt, "ALT"},     {kCtrl, "CTRL"},     {kShift, "SHIFT"},     {kDouble, "DOUBLE"},
      {kAnyAlt, "~ALT"}, {kAnyCtrl, "~CTRL"}, {kAnyShift, "~SHIFT"}, {kAnyDouble, "~DOUBLE"},
  };
  std::string text;
  for (const auto& [bit, name] : kModifiers) {
    if ((code & bit) != 0) AppendKeyName(text, name, localised);
  }
  const uint32_t key = code & kKeyMask;
  // A linear search by value, stopping at the first name so that aliases are not printed as well.
  // A key without a name adds nothing.
  for (const auto& [name, value] : Table().byName) {
    if (value == key) {
      AppendKeyName(text, name, localised);
      break;
    }
  }
  return text;
}

// The separator goes in only between names, and StringToKey skips it as blanks.
void AppendKeyName(std::string& text, const std::string& name, bool localised) {
  const std::string shown = localised ? Core::GetText(("options/keys/keymap/" + name).c_str()) : name;
  if (!text.empty()) text += " + ";
  text += shown;
}

// In table order, aliases included; the reference stays valid because the table is static.
const std::vector<std::pair<std::string, uint32_t>>& KeyNames() { return Table().ordered; }

char KeyToCharacter(uint32_t code, uint32_t modifiers) {
  // Scan codes 0x00-0x39, plain and shifted; 0 where the key types nothing.
  static constexpr char kPlain[] =
      "\0\x1b"
      "1234567890-=\b\t"
      "qwertyuiop[]\r\0"
      "asdfghjkl;'`\0\\"
      "zxcvbnm,./\0*\0 ";
  static constexpr char kShifted[] =
      "\0\x1b"
      "!@#$%^&*()_+\b\t"
      "QWERTYUIOP{}\r\0"
      "ASDFGHJKL:\"~\0|"
      "ZXCVBNM<>?\0*\0 ";
  // One character per scan code plus the terminator. A lost or extra character would shift all
  // later keys, for example moving 'a' away from 0x1E.
  static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);
  // Modifier bits inside the code are ignored here; only the `modifiers` parameter counts.
  const uint32_t key = code & kKeyMask;
  char c = 0;
  if (key < 0x3A) {
    c = ((modifiers & kShift) ? kShifted : kPlain)[key];
  } else if (key == 0x4A) {
    c = '-';  // the keypad's minus and plus type whatever Num Lock says
  } else if (key == 0x4E) {
    c = '+';
  }
  if (modifiers & kCtrl) {
    // Control turns letters into 1 to 26, so control with C gives 3, whether or not shift is down.
    // Codes outside the table read entry 0, a null character, and so type nothing, which also
    // silences the keypad's minus and plus.
    const char lower = kPlain[key < 0x3A ? key : 0];
    return (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 1) : '\0';
  }
  return c;
}

}  // namespace Device::Input
