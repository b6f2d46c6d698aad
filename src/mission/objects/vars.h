// Mission variables: named 32-bit integers that mission commands change and
// condition terms compare. They live in one program-wide reflected vector,
// saved as the "vars" block of the mission's helper block.
//
// What a variable's reflected handler declares depends on the collection's
// value mode: 0 nothing (a mission file names its variables only, and they
// start at 0), 1 one unnamed integer (the editor's mission-state view lists
// the values), 2 the integer property "value" (a save made while the mission
// runs, and the reading of a saved game, keep the values).
//
// Arithmetic wraps at 32 bits; a division that cannot be made (by 0, or the
// smallest integer by -1) leaves the value and says so.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "mission/helpers.h"

namespace DDA {
class eBrowseItems;
}

namespace Helper {

class eVar : public DDA::eServer {
 public:
  // The operators of Modify and Compare, by the names commands and terms
  // store them under (kModOpNames, kCmpOpNames).
  enum eModOp : int32_t { ModAssign = 0, ModAdd = 1, ModSub = 2, ModMul = 3, ModDiv = 4 };
  enum eCmpOp : int32_t {
    CmpEqual = 0,
    CmpNotEqual = 1,
    CmpLess = 2,
    CmpLessEqual = 3,
    CmpGreater = 4,
    CmpGreaterEqual = 5
  };
  static const char* const kModOpNames[];  // "=", "+", "-", "*", "/", then null
  // A single '<' opens a formatting tag in the GUI's texts, hence "<<".
  static const char* const kCmpOpNames[];  // "==", "!=", "<<", "<<=", ">", ">=", then null

  // Value types.
  static constexpr int32_t TypeInt = 1;

  const char* GetServerName() const override { return "var"; }

  // The name text (lower case); a new name is lower-cased and interned.
  const std::string& GetName() const { return name_.GetText(); }
  const eTag& GetTag() const { return name_; }
  void SetName(const char* text) { name_ = eTag(text ? text : ""); }

  virtual int32_t GetValueType() const = 0;
  // Applies the operator with the operand; false when the operand is null or
  // of another type (the value stays).
  virtual bool Modify(int32_t op, const eVar* operand) = 0;
  // Whether the value stands in the relation to the operand's; false for a
  // null or foreign operand and an unknown operator.
  virtual bool Compare(int32_t op, const eVar* operand) const = 0;

 private:
  eTag name_;
};

class eVarInt : public eVar {
 public:
  const char* GetServerName() const override { return "var_int"; }
  void DDA_Handle() override;

  int32_t GetValueType() const override { return TypeInt; }
  // An operator outside 0-4 leaves the value and still answers true.
  bool Modify(int32_t op, const eVar* operand) override;
  bool Compare(int32_t op, const eVar* operand) const override;
  // The relation of two values by the operator; false for an unknown one.
  static bool CompareValues(int32_t op, int32_t value, int32_t operand) {
    switch (op) {
      case CmpEqual:
        return value == operand;
      case CmpNotEqual:
        return value != operand;
      case CmpLess:
        return value < operand;
      case CmpLessEqual:
        return value <= operand;
      case CmpGreater:
        return value > operand;
      case CmpGreaterEqual:
        return value >= operand;
      default:
        return false;
    }
  }

  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }
  // Where the value lives, for a reader that tests it often (a condition
  // term) and knows the variable still exists.
  const int32_t* ValueWord() const { return &value_; }

 private:
  int32_t value_ = 0;
};

class eVars : public eHelpers, public DDA::eNamedVector<eVarInt> {
 public:
  // Value modes (see the top of this file).
  static constexpr int32_t ModeNames = 0;
  static constexpr int32_t ModeEditor = 1;
  static constexpr int32_t ModeValues = 2;

  // Subscribes to the scene's tear-down.
  eVars();
  ~eVars() override;

  const char* GetServerName() const override { return "vars"; }
  // The variables write their "vars" block through the helper block itself.
  const char* GetName() const override { return nullptr; }
  // 1010: every variable deleted.
  void HandleEvent(eEvent& event) override;

  // Stored names are lower case: the name asked is lower-cased first, so a
  // block that names "Count" finds the variable "count" instead of making a
  // second one.
  int FindByName(const char* name) override;
  // The variable of the name (any case), or null.
  eVarInt* FindVar(const std::string& name);

  int32_t GetValueMode() const { return valueMode_; }
  void SetValueMode(int32_t mode) { valueMode_ = mode; }

  // The value lists that commands and terms give their operand properties
  // (DDA list callbacks): an empty entry and every variable as "name$"; and
  // an empty entry, every functor as "name@", then every variable.
  static void ListVariables(DDA::eBrowseItems& list, intptr_t argument, int extra);
  static void ListOperands(DDA::eBrowseItems& list, intptr_t argument, int extra);

 private:
  int32_t valueMode_ = ModeNames;
};

// The one collection.
eVars& Vars();

// Sets the value mode for as long as it lives, then back to 0.
class eVarModeScope {
 public:
  explicit eVarModeScope(int32_t mode) { Vars().SetValueMode(mode); }
  ~eVarModeScope() { Vars().SetValueMode(eVars::ModeNames); }
  eVarModeScope(const eVarModeScope&) = delete;
  eVarModeScope& operator=(const eVarModeScope&) = delete;
};

}  // namespace Helper
