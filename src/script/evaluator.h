// Value expressions of the event-script language. A value is written as a
// string (a text constant; "$name" reads a variable of the host, "#N" the
// N-th argument of the call that started the handler), a number (an int, or
// a float when it has a fraction or an exponent) or a block holding an
// evaluator kind and its arguments ({add ...}, {eq ...}, {itos ...}).
//
// Every result is a DDA::eValue: int, float, bool (from "eq"), std::string,
// or the empty value (no type), which a variable holds until it is set.
// Evaluators keep no state; they run in the current context (context.h).
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/tag.h"
#include "dda/value.h"

class eSDLReader;

namespace Script {

class eEvaluator {
 public:
  virtual ~eEvaluator() = default;
  // Reads the evaluator's arguments; nothing in the base.
  virtual void Load(eSDLReader& reader);
  // The type of the value it yields; void when it is known only at run time.
  virtual const std::type_info* GetType() const;
  // Computes the value in the current context; the base yields the empty
  // value. Every result carries the default editor hints.
  virtual void Evaluate(DDA::eValue& out) const;

  // The value of the expression into `value`; a null expression gives the
  // empty value.
  static void EvaluateInto(const eEvaluator* expression, DDA::eValue& value);
};

using eEvaluatorList = std::vector<std::unique_ptr<eEvaluator>>;

// A constant: a string or a number.
class eEvaluator_Variant : public eEvaluator {
 public:
  explicit eEvaluator_Variant(DDA::eValue value) : value_(std::move(value)) {}
  const std::type_info* GetType() const override;
  void Evaluate(DDA::eValue& out) const override;

 private:
  DDA::eValue value_;
};

// "$name": the host's variable of that name. Reading a variable that was
// never set enters it with the empty value.
class eEvaluator_Var : public eEvaluator {
 public:
  explicit eEvaluator_Var(std::string name) : name_(std::move(name)) {}
  void Evaluate(DDA::eValue& out) const override;

 private:
  std::string name_;
};

// "#N": the N-th argument (from 0) of the call that started the handler.
class eEvaluator_Arg : public eEvaluator {
 public:
  explicit eEvaluator_Arg(int index) : index_(index) {}
  void Evaluate(DDA::eValue& out) const override;

 private:
  int index_;
};

// The key of a variable in the host's table: the tag of "var:" and the name,
// so variable names compare without regard to case.
eTag VariableKey(const std::string& name);

// The value expression written next, or null (with the token left unread)
// when the next token cannot start one: anything but a string, a number or a
// block start. Called only while a core loads.
std::unique_ptr<eEvaluator> ReadValue(eSDLReader& reader);
// Values until ReadValue finds none.
void ReadValues(eSDLReader& reader, eEvaluatorList& list);
// ReadValue, and "unexpected token" when no value follows.
std::unique_ptr<eEvaluator> ReadRequiredValue(eSDLReader& reader);

}  // namespace Script
