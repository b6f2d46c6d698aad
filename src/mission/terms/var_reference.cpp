/*
 * Turns operand texts into values: a trailing "$" looks up a mission variable, a trailing "@" asks
 * a registered functor, and the rest is parsed as a constant. eVarReference does this work at
 * every call. eResolvedReference stores the outcome of Look and reuses it until the text or the
 * names version of the variables changes. Both write functor and constant values into the same two
 * static variables, so a caller takes the number out before it resolves another reference of that
 * kind.
 */
#include "mission/terms/var_reference.h"

#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "mission/objects/vars.h"
#include "mission/search.h"
#include "mission/text_builder.h"
#include "platform/char_table.h"

namespace Helper {

namespace {

struct eFunctorEntry {
  std::string name;
  const C_VarValueFunctor* functor;
};

// A static inside the function is built at the first call, so registrars in other source files can
// add to the list whatever the order of static initialisation.
std::vector<eFunctorEntry>& FunctorList() {
  static std::vector<eFunctorEntry> list;
  return list;
}

// The temporaries that functor and constant references hand out.
eVarInt& FunctorResult() {
  static eVarInt result;
  return result;
}
eVarInt& ConstantResult() {
  static eVarInt result;
  return result;
}

const VVF_Players g_playersFunctor;
const eVarFunctorRegistrar g_playersRegistrar("players:count", g_playersFunctor);

}  // namespace

eVarFunctorRegistrar::eVarFunctorRegistrar(const char* name, const C_VarValueFunctor& functor) {
  FunctorList().push_back({name, &functor});
}

const C_VarValueFunctor* FindVarFunctor(const std::string& name) {
  const std::string lower = Platform::ToLowerCopy(name);
  for (const eFunctorEntry& entry : FunctorList()) {
    if (Platform::ToLowerCopy(entry.name) == lower) return entry.functor;
  }
  return nullptr;
}

std::vector<std::string> VarFunctorNames() {
  std::vector<std::string> names;
  for (const eFunctorEntry& entry : FunctorList()) names.push_back(entry.name);
  return names;
}

eVar* eVarReference::Resolve() const {
  const size_t length = text_.size();
  // The length test leaves a lone "$" or "@" to the constant branch, since no name would remain.
  if (length >= 2 && text_.back() == '$') return Vars().FindVar(text_.substr(0, length - 1));
  if (length >= 2 && text_.back() == '@') {
    const std::string name = text_.substr(0, length - 1);
    const C_VarValueFunctor* functor = FindVarFunctor(name);
    if (!functor) {
      ERROR_WARNING_FMT(eFormat("Unknown var functor %1%") << name);
      return nullptr;
    }
    FunctorResult().SetValue(functor->GetValue());
    return &FunctorResult();
  }
  int value = 0;
  Core::StringToInt(value, text_.c_str());
  ConstantResult().SetValue(value);
  return &ConstantResult();
}

const eVar* eResolvedReference::ResolveAgain(const std::string& text) {
  // Functor references come here at every test, even when nothing changed, because the inline
  // Resolve answers only variables and constants. They then skip Look and just ask for the value
  // again.
  if (!vars_ || version_ != vars_->GetNamesVersion() || !SameText(text, text_)) Look(text);
  switch (kind_) {
    case eKind::Variable:
      return variable_;
    case eKind::Functor:
      result_->SetValue(functor_->GetValue());
      return result_;
    case eKind::UnknownFunctor:
      ERROR_WARNING_FMT(eFormat("Unknown var functor %1%") << text_.substr(0, text_.size() - 1));
      return nullptr;
    case eKind::Constant:
      break;
  }
  result_->SetValue(constant_);
  return result_;
}

void eResolvedReference::Look(const std::string& text) {
  text_ = text;
  vars_ = &Vars();
  version_ = vars_->GetNamesVersion();
  const size_t length = text_.size();
  // These branches follow eVarReference::Resolve test for test; a new suffix has to be added to
  // both.
  if (length >= 2 && text_.back() == '$') {
    kind_ = eKind::Variable;
    variable_ = Vars().FindVar(text_.substr(0, length - 1));
    // The type is the variable's class: it stays while the variable lives.
    integer_ = variable_ && variable_->GetValueType() == eVar::TypeInt;
    // A missing or non-integer variable has no integer to point at, so IntegerWord answers null
    // for it.
    direct_ = integer_;
  } else if (length >= 2 && text_.back() == '@') {
    functor_ = FindVarFunctor(text_.substr(0, length - 1));
    kind_ = functor_ ? eKind::Functor : eKind::UnknownFunctor;
    result_ = &FunctorResult();
    integer_ = true;
    // A functor's value can change while the names version stays the same, so no address is handed
    // out for it.
    direct_ = false;
  } else {
    kind_ = eKind::Constant;
    result_ = &ConstantResult();
    integer_ = true;
    direct_ = true;
    int value = 0;
    Core::StringToInt(value, text_.c_str());
    constant_ = value;
  }
}

void eVarReference::AppendText(eTextBuilder& builder) const { builder.Word(text_); }

void eVarReference::Visit(eSearch& search) {
  eRemapableId name{std::string_view(text_)};
  const eRemapableId before = name;
  search.VisitVar(name);
  // Only a visitor that put another name in changes the designer's text.
  if (!(name == before)) text_ = name.GetText();
}

}  // namespace Helper
