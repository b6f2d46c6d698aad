/*
 * Parses value expressions and computes them when a statement runs. ReadValue picks the evaluator
 * from the next token, and the loading core builds the kinds written as blocks. Constants return a
 * stored value, while variables and arguments look theirs up through the current context, so one
 * expression can give different results from run to run. Reading an argument switches the context
 * to the caller's frame for the length of the evaluation.
 */
#include "script/evaluator.h"

#include "core/error.h"
#include "core/string_helpers.h"
#include "dda/param_hints.h"
#include "io/sdl_reader.h"
#include "script/handler.h"
#include "script/script_context.h"
#include "script/script_core.h"

namespace Script {

void eEvaluator::Load(eSDLReader&) {}

const std::type_info* eEvaluator::GetType() const { return &typeid(void); }

void eEvaluator::Evaluate(DDA::eValue& out) const {
  out.Clear();
  out.hints = DDA::eParamHints::Default();
}

void eEvaluator::EvaluateInto(const eEvaluator* expression, DDA::eValue& value) {
  if (expression) {
    expression->Evaluate(value);
  } else {
    value.Clear();
    value.hints = DDA::eParamHints::Default();
  }
}

const std::type_info* eEvaluator_Variant::GetType() const {
  return value_.GetType() ? value_.GetType() : &typeid(void);
}

void eEvaluator_Variant::Evaluate(DDA::eValue& out) const {
  out = value_;
  out.hints = DDA::eParamHints::Default();
}

eTag VariableKey(const std::string& name) { return eTag("var:" + name); }

void eEvaluator_Var::Evaluate(DDA::eValue& out) const {
  eContext* context = GetContext();
  if (!context || !context->host) {
    // The qualified call picks the base version, which yields the empty value; a virtual call
    // would come back here.
    eEvaluator::Evaluate(out);
    return;
  }
  out = context->host->variables.try_emplace(VariableKey(name_)).first->second;
}

void eEvaluator_Arg::Evaluate(DDA::eValue& out) const {
  eContext* context = GetContext();
  const eArgumentFrame* frame = context ? context->arguments.get() : nullptr;
  // Indices count from 0, so "#2" with two arguments is an error. The test also stops a null
  // context before it is used below.
  if (!frame || !frame->list || index_ < 0 || static_cast<size_t>(index_) >= frame->list->size()) {
    ERROR_REPORT("Wrong arg number");
  }
  // The expression was written by the caller, so it reads the caller's
  // arguments; the called handler's come back afterwards.
  struct eScope {
    eContext* context;
    eArguments saved;
    ~eScope() { context->arguments = std::move(saved); }
  } scope{context, context->arguments};
  // From here only scope.saved is sure to keep the frame alive, and the list is still read through
  // it. Saving must therefore come before this assignment.
  context->arguments = frame->outer;
  (*frame->list)[static_cast<size_t>(index_)]->Evaluate(out);
}

std::unique_ptr<eEvaluator> ReadValue(eSDLReader& reader) {
  // Reads a token only to learn its kind and puts it back, so each case reads it afresh and the
  // default case consumes nothing.
  const eSDLToken::eKind kind = reader.Next().kind;
  reader.PutBack();
  switch (kind) {
    case eSDLToken::String: {
      std::string text = reader.GetString();
      // The first character decides, so a constant text beginning with "#" or "$" cannot be
      // written directly.
      if (!text.empty() && text[0] == '#') {
        int index = 0;
        Core::StringToInt(index, text.c_str() + 1);
        return std::make_unique<eEvaluator_Arg>(index);
      }
      if (!text.empty() && text[0] == '$') return std::make_unique<eEvaluator_Var>(text.substr(1));
      DDA::eValue value;
      value.PackStr(text.c_str(), &typeid(std::string));
      return std::make_unique<eEvaluator_Variant>(std::move(value));
    }
    case eSDLToken::BlockStart: {
      reader.ExpectBlockStart();
      std::unique_ptr<eEvaluator> evaluator = GetLoadingCore().ParseEvaluator(reader);
      reader.ExpectBlockEnd();
      return evaluator;
    }
    // The written form fixes the type: 2 is an int and 2.0 a float, which matters to "eq" because
    // it also compares types.
    case eSDLToken::Float: {
      DDA::eValue value;
      value.Set<float>(reader.GetFloat());
      return std::make_unique<eEvaluator_Variant>(std::move(value));
    }
    case eSDLToken::Int: {
      DDA::eValue value;
      value.Set<int>(reader.GetInt());
      return std::make_unique<eEvaluator_Variant>(std::move(value));
    }
    default:
      return nullptr;
  }
}

void ReadValues(eSDLReader& reader, eEvaluatorList& list) {
  while (std::unique_ptr<eEvaluator> value = ReadValue(reader)) list.push_back(std::move(value));
}

std::unique_ptr<eEvaluator> ReadRequiredValue(eSDLReader& reader) {
  std::unique_ptr<eEvaluator> value = ReadValue(reader);
  if (!value) ERROR_REPORT("unexpected token");
  return value;
}

}  // namespace Script
