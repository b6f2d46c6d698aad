// The built-in evaluator kinds, entered in the process-wide registry at
// program start:
//
//   {itos value}        the decimal text of an int
//   {add values...}     the first value's type decides: ints add (wrapping),
//                       floats add, strings concatenate; any other type
//                       gives the first value unchanged
//   {eq values...}      a bool: every value equals the first (same type;
//                       floats within 0.00001, other types byte for byte)
//
// Each needs at least one value; without one the file is refused while it
// loads ("unexpected token"). A value of the wrong type is the reflection
// layer's type-mismatch error.
#pragma once

#include <memory>

#include "script/evaluator.h"

namespace Script {

class eItos : public eEvaluator {
 public:
  void Load(eSDLReader& reader) override;
  const std::type_info* GetType() const override { return &typeid(std::string); }
  void Evaluate(DDA::eValue& out) const override;

 private:
  std::unique_ptr<eEvaluator> argument_;
};

class eAdd : public eEvaluator {
 public:
  // The creator reads the values.
  explicit eAdd(eEvaluatorList arguments) : arguments_(std::move(arguments)) {}
  void Evaluate(DDA::eValue& out) const override;

 private:
  eEvaluatorList arguments_;
};

class eEq : public eEvaluator {
 public:
  explicit eEq(eEvaluatorList arguments) : arguments_(std::move(arguments)) {}
  void Evaluate(DDA::eValue& out) const override;

 private:
  eEvaluatorList arguments_;
};

}  // namespace Script
