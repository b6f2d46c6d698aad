/*
 * Computes the built-in text, sum and equality expressions by evaluating their arguments in the
 * current context. The arguments are read and checked while the file loads, so Evaluate can use
 * the first one without testing for it. Sum and equality receive their list through the
 * constructor, which is why they register a lambda that reads it first.
 */
#include "script/evaluators_std.h"

#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/error.h"
#include "core/string_helpers.h"
#include "dda/param_hints.h"
#include "io/sdl_reader.h"
#include "script/registry.h"

namespace Script {

namespace {

bool IsType(const DDA::eValue& value, const std::type_info& type) {
  // The empty value has a null type pointer, which must be tested before it is dereferenced.
  return value.GetType() && *value.GetType() == type;
}

// Values until none follows; at least one.
eEvaluatorList ReadArguments(eSDLReader& reader) {
  eEvaluatorList arguments;
  ReadValues(reader, arguments);
  if (arguments.empty()) ERROR_REPORT("unexpected token");
  return arguments;
}

}  // namespace

void eItos::Load(eSDLReader& reader) { argument_ = ReadRequiredValue(reader); }

void eItos::Evaluate(DDA::eValue& out) const {
  DDA::eValue value;
  argument_->Evaluate(value);
  int number = 0;
  value.Unpack(&number, &typeid(int), sizeof number);
  out.PackStr(Core::IntToString(number), &typeid(std::string));
  out.hints = DDA::eParamHints::Default();
}

const eEvaluatorRegistrar g_itos("itos", CreateKind<eItos, eEvaluator>);

void eAdd::Evaluate(DDA::eValue& out) const {
  // The first value goes straight into out, which then serves as the running total; with a single
  // argument it is the result.
  arguments_.front()->Evaluate(out);
  DDA::eValue next;
  for (size_t i = 1; i < arguments_.size(); ++i) {
    arguments_[i]->Evaluate(next);
    if (IsType(out, typeid(int))) {
      int32_t a = 0, b = 0;
      out.Unpack(&a, &typeid(int), sizeof a);
      next.Unpack(&b, &typeid(int), sizeof b);
      // Adding as unsigned avoids signed overflow, which is undefined: 2147483647 plus 1 gives
      // -2147483648.
      out.Set<int>(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
    } else if (IsType(out, typeid(float))) {
      float a = 0.0f, b = 0.0f;
      out.Unpack(&a, &typeid(float), sizeof a);
      next.Unpack(&b, &typeid(float), sizeof b);
      out.Set<float>(a + b);
    } else if (IsType(out, typeid(std::string))) {
      // The joined text is built in its own string before out, one of its sources, is overwritten.
      const std::string sum = std::string(out.UnpackStr(&typeid(std::string))) + next.UnpackStr(&typeid(std::string));
      out.PackStr(sum.c_str(), &typeid(std::string));
    }
  }
  out.hints = DDA::eParamHints::Default();
}

const eEvaluatorRegistrar g_add("add", [](eSDLReader& reader) -> std::unique_ptr<eEvaluator> {
  return std::make_unique<eAdd>(ReadArguments(reader));
});

void eEq::Evaluate(DDA::eValue& out) const {
  DDA::eValue reference;
  arguments_.front()->Evaluate(reference);
  bool equal = true;
  DDA::eValue next;
  // From the first argument on, as written: a reference that is not equal to
  // itself (a float NaN) makes the result false.
  for (const std::unique_ptr<eEvaluator>& argument : arguments_) {
    argument->Evaluate(next);
    // Stops at the first mismatch, leaving later arguments unevaluated: for 3, 4, 3 the reference
    // matches itself, 4 fails, and the last 3 is not read.
    if (!next.Equals(reference)) {
      equal = false;
      break;
    }
  }
  out.Set<bool>(equal);
  out.hints = DDA::eParamHints::Default();
}

const eEvaluatorRegistrar g_eq("eq", [](eSDLReader& reader) -> std::unique_ptr<eEvaluator> {
  return std::make_unique<eEq>(ReadArguments(reader));
});

}  // namespace Script
