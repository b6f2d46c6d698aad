/*
 * Decides which characters a text input accepts, for pasted or set text as well as for typed keys.
 * Filter and TranslateKey live in the base class and both ask the virtual IsValidChar, so a
 * derived validator changes only that test and both paths follow. Each derived test starts from
 * the base test and narrows it. The validators hold no state, which lets all inputs share one
 * instance of each kind.
 */
#include "gui/widgets/input_validator.h"

#include <algorithm>
#include <cstring>

#include "device/key_code.h"
#include "io/resource_name.h"
#include "platform/char_table.h"

namespace GUI {
namespace {

constexpr uint32_t kBackspaceScan = 14;

// The keypad's keys by scan code, as they type with Num Lock on.
char KeypadCharacter(uint32_t scanCode) {
  switch (scanCode) {
    case 71:
      return '7';
    case 72:
      return '8';
    case 73:
      return '9';
    case 75:
      return '4';
    case 76:
      return '5';
    case 77:
      return '6';
    case 79:
      return '1';
    case 80:
      return '2';
    case 81:
      return '3';
    case 82:
      return '0';
    case 83:
      return '.';
    case 181:
      return '/';
    default:
      return 0;
  }
}

}  // namespace

void eInputValidator::Filter(std::string& text) const {
  text.erase(std::remove_if(text.begin(), text.end(), [this](char c) { return !IsValidChar(c); }), text.end());
}

// The character is written to out even when IsValidChar refuses it, so a caller must go by the
// return value.
bool eInputValidator::TranslateKey(uint32_t scanCode, uint32_t modifiers, char& out) const {
  out = 0;
  if (scanCode == kBackspaceScan) return false;
  char c = Device::Input::KeyToCharacter(scanCode, modifiers);
  // The keypad table is asked only when the normal translation gives nothing.
  if (c == 0) c = KeypadCharacter(scanCode);
  out = c;
  return c != 0 && IsValidChar(c);
}

bool eInputValidator::IsValidChar(char c) const {
  const auto u = static_cast<unsigned char>(c);
  // The unsigned cast keeps codes 128-255 above 32; as negative chars they would be refused.
  return u >= 32 && c != '<' && c != '>';
}

bool eInputNumberValidator::IsValidChar(char c) const {
  return eInputValidator::IsValidChar(c) && ((c >= '0' && c <= '9') || c == '.');
}

bool eInputIdentValidator::IsValidChar(char c) const {
  static constexpr const char* kIdentifierChars = "[](){}@$%^|-,.*+?_ !";
  // The base test must come first: strchr also finds the terminating zero, so a zero character
  // would otherwise count as valid.
  return eInputValidator::IsValidChar(c) &&
         (Platform::IsAlphaNumericChar(static_cast<unsigned char>(c)) || std::strchr(kIdentifierChars, c) != nullptr);
}

bool eInputFileNameValidator::IsValidChar(char c) const {
  return eInputValidator::IsValidChar(c) && eResourceName::IsValidChar(static_cast<unsigned char>(c));
}

eInputValidator& DefaultValidator() {
  static eInputValidator validator;
  return validator;
}

eInputNumberValidator& NumberValidator() {
  static eInputNumberValidator validator;
  return validator;
}

eInputIdentValidator& IdentValidator() {
  static eInputIdentValidator validator;
  return validator;
}

eInputFileNameValidator& FileNameValidator() {
  static eInputFileNameValidator validator;
  return validator;
}

}  // namespace GUI
