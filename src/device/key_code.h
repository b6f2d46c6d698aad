// Key codes: the one 32-bit integer by which the whole program names a key or
// mouse button together with its modifiers, as input events carry them and
// key bindings ("CTRL+KEY_S", "~SHIFT+MOUSE0") spell them.
//
// Bits 0-23 are the key: a keyboard scan code 1-255, a mouse button
// 0x100 << n (n = 0-7), or a generic modifier key (either Ctrl, Alt or
// Shift). Bits 24-27 are the modifiers SHIFT, CTRL, ALT and DOUBLE (a double
// press); bits 28-31, their ~ forms, say in a binding that the state of that
// modifier does not matter.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Device::Input {

inline constexpr uint32_t kKeyMask = 0x00FFFFFF;
inline constexpr uint32_t kShift = 0x1000000;
inline constexpr uint32_t kCtrl = 0x2000000;
inline constexpr uint32_t kAlt = 0x4000000;
inline constexpr uint32_t kDouble = 0x8000000;
inline constexpr uint32_t kAnyShift = 0x10000000;
inline constexpr uint32_t kAnyCtrl = 0x20000000;
inline constexpr uint32_t kAnyAlt = 0x40000000;
inline constexpr uint32_t kAnyDouble = 0x80000000;

// The generic modifier keys: either of the two.
inline constexpr uint32_t kKeyControl = 0x10000;
inline constexpr uint32_t kKeyAlt = 0x10001;
inline constexpr uint32_t kKeyShift = 0x10002;

// Scan codes of the modifier keys.
inline constexpr uint32_t kKeyLControl = 0x1D;
inline constexpr uint32_t kKeyRControl = 0x9D;
inline constexpr uint32_t kKeyLShift = 0x2A;
inline constexpr uint32_t kKeyRShift = 0x36;
inline constexpr uint32_t kKeyLAlt = 0x38;
inline constexpr uint32_t kKeyRAlt = 0xB8;

// Mouse button n.
inline constexpr uint32_t MouseButtonCode(int n) { return 0x100u << n; }

// The code of an event: the modifiers without the key's own (a Ctrl press is
// plain KEY_LCONTROL, not CTRL+KEY_LCONTROL), the key, and DOUBLE for a
// double press.
uint32_t MakeKeyCode(uint32_t key, uint32_t modifiers, bool isDouble);

// Whether an event's code matches a binding: the key and every modifier whose
// ~ bit the binding lacks must be equal. A generic modifier key matches
// either of its two keys.
bool MatchKey(uint32_t eventCode, uint32_t binding);

// The code of a binding text: upper-cased, split at runs of '+' and blanks,
// the OR of the codes of the names it knows; unknown names add nothing.
uint32_t StringToKey(const std::string& text);

// The binding text of a code: the modifier names set (ALT, CTRL, SHIFT,
// DOUBLE, ~ALT, ~CTRL, ~SHIFT, ~DOUBLE), then the alphabetically first name
// of the key, joined by " + ". Localised names come from the texts
// "options/keys/keymap/<name>".
std::string KeyToString(uint32_t code, bool localised);

// Appends one name to a binding text, after " + " when the text is not
// empty.
void AppendKeyName(std::string& text, const std::string& name, bool localised);

// The character a key types on a US keyboard with Caps Lock up: the
// plain or (with SHIFT) the shifted character of the scan code; with CTRL a
// letter gives its control code 1-26 and any other key nothing; ALT alone
// changes nothing. Enter, Tab, Escape and Backspace give 13, 9, 27 and 8.
// The keypad's digit and point keys (71-73, 75-77, 79-83) and its '/' (181)
// give nothing, as with Num Lock off; 0 for a key without a character.
char KeyToCharacter(uint32_t code, uint32_t modifiers);

// The key-name table in the order its names were entered.
const std::vector<std::pair<std::string, uint32_t>>& KeyNames();

}  // namespace Device::Input
