// Input validators: the character filter of a text input. A validator turns
// a key press into the character it inserts, says which characters a text
// may hold and how long it may be. Inputs point to one of the four
// program-wide instances below and never own it.
//
// Whatever the validator, codes 0-31 and '<' and '>' are refused, so typed
// text never carries control codes or text markup.
#pragma once

#include <cstdint>
#include <string>

namespace GUI {

class eInputValidator {
 public:
  eInputValidator() = default;
  virtual ~eInputValidator() = default;
  eInputValidator(const eInputValidator&) = delete;
  eInputValidator& operator=(const eInputValidator&) = delete;

  // Removes every character IsValidChar refuses, keeping the others in order.
  virtual void Filter(std::string& text) const;
  // Whether the key press (a scan code with the modifiers it was pressed
  // with, not those held when the GUI gets to it) inserts a character, and
  // which. Backspace inserts nothing; the keypad's digits, point and '/'
  // type theirs whatever Num Lock says.
  virtual bool TranslateKey(uint32_t scanCode, uint32_t modifiers, char& out) const;
  virtual bool IsValidChar(char c) const;
  virtual size_t GetMaxLength() const { return 65535; }
};

// Digits and '.'.
class eInputNumberValidator : public eInputValidator {
 public:
  bool IsValidChar(char c) const override;
};

// Letters, digits and the characters of "[](){}@$%^|-,.*+?_ !".
class eInputIdentValidator : public eInputValidator {
 public:
  bool IsValidChar(char c) const override;
};

// Letters, digits and the characters of file names ("[](){}@$%^-+._ !"), at
// most 128 of them.
class eInputFileNameValidator : public eInputValidator {
 public:
  bool IsValidChar(char c) const override;
  size_t GetMaxLength() const override { return 128; }
};

eInputValidator& DefaultValidator();
eInputNumberValidator& NumberValidator();
eInputIdentValidator& IdentValidator();
eInputFileNameValidator& FileNameValidator();

}  // namespace GUI
