// Typed snapshots of console variable values: the editor keeps one per
// variable and compares it with a fresh one to see which variables changed.
#pragma once

#include <string>

#include "core/console.h"

namespace Core {

// A typed copy of one variable's value.
class eSetValue {
 public:
  enum eKind { None = 0, Bool = 1, Int = 2, Float = 3, String = 4 };

  // Copies the variable's value and remembers the variable; null gives an
  // empty snapshot (kind None, no variable).
  void Take(const eConsoleVariable* variable);
  // False when the kinds differ. Two empty snapshots are equal, floats within
  // 0.00001 of each other too; the other kinds compare their values.
  bool Equals(const eSetValue& other) const;

  const eConsoleVariable* Storage() const { return storage_; }
  eKind Kind() const { return kind_; }
  bool GetBool() const { return boolean_; }
  int GetInt() const { return integer_; }
  float GetFloat() const { return number_; }
  const std::string& GetString() const { return text_; }

 private:
  const eConsoleVariable* storage_ = nullptr;
  eKind kind_ = None;
  bool boolean_ = false;
  int integer_ = 0;
  float number_ = 0.0f;
  std::string text_;
};

}  // namespace Core
