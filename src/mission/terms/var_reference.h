// Variable references: how commands and terms name the operands of their
// integer operations, as a short text interpreted when it is used:
//
//   "count$"          the mission variable "count" (any case)
//   "players:count@"  the value of a registered value functor
//   "12", "0x10"      an integer constant
//
// Functors and constants are handed out in a temporary variable, one shared
// by all functor references and one by all constant references: a result is
// valid until the next resolution of the same kind.
//
// Value functors register themselves by name from static initialisers:
//
//   const Helper::eVarFunctorRegistrar g_players("players:count", g_playersFunctor);
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mission/objects/vars.h"

class eTextBuilder;

namespace Helper {

class eSearch;

// A value a reference can name with "@".
class C_VarValueFunctor {
 public:
  virtual ~C_VarValueFunctor() = default;
  virtual int32_t GetValue() const = 0;
};

// The number of players: always 0 until the players can count themselves.
class VVF_Players : public C_VarValueFunctor {
 public:
  int32_t GetValue() const override { return 0; }
};

struct eVarFunctorRegistrar {
  // The functor must outlive every lookup (a static object).
  eVarFunctorRegistrar(const char* name, const C_VarValueFunctor& functor);
};

// The functor registered under the name (compared without regard to case),
// the first of that name; null when none.
const C_VarValueFunctor* FindVarFunctor(const std::string& name);
// The registered names, in registration order.
std::vector<std::string> VarFunctorNames();

class eVarReference {
 public:
  eVarReference() = default;
  explicit eVarReference(std::string text) : text_(std::move(text)) {}

  const std::string& GetText() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

  // The variable, functor value or constant the text names; null for a
  // variable that does not exist and, with the warning "Unknown var functor
  // <name>", for an unknown functor.
  eVar* Resolve() const;

  // The text as one word of the editor's description.
  void AppendText(eTextBuilder& builder) const;

  // Hands the text, interned, to the visitor's variable visit; a visitor
  // that replaces it changes the reference.
  void Visit(eSearch& search);

 private:
  std::string text_;
};

// A reference a term holds and tests often: Resolve answers what
// eVarReference(text).Resolve() answers, but the text is read and the
// variable looked up again only when the text or the mission's variables
// (added, deleted, renamed) changed since the last time. A functor is still
// asked for its value, and an unknown one still warned about, each time.
class eResolvedReference {
 public:
  // Kept inline: a term tests its references at every check.
  const eVar* Resolve(const std::string& text) {
    if (vars_ && version_ == vars_->GetNamesVersion() && SameText(text, text_)) {
      if (kind_ == eKind::Variable) return variable_;
      if (kind_ == eKind::Constant) {
        result_->SetValue(constant_);
        return result_;
      }
    }
    return ResolveAgain(text);
  }
  // The same for an owner that calls Forget whenever it changes the text:
  // the text is not compared at every test.
  const eVar* ResolveOwned(const std::string& text) {
    if (vars_ && version_ == vars_->GetNamesVersion()) {
      if (kind_ == eKind::Variable) return variable_;
      if (kind_ == eKind::Constant) {
        result_->SetValue(constant_);
        return result_;
      }
    }
    return ResolveAgain(text);
  }
  // Where the value lives while what the text names is still known and is
  // an integer variable (its value) or a constant (this reference's copy);
  // null otherwise. The address holds while the variables the text was
  // looked up in (LookedUpIn) keep their names version (LookedUpAt).
  const int32_t* IntegerWord() const {
    if (!direct_ || !vars_ || version_ != vars_->GetNamesVersion()) return nullptr;
    return kind_ == eKind::Variable ? static_cast<const eVarInt*>(variable_)->ValueWord() : &constant_;
  }
  const eVars* LookedUpIn() const { return vars_; }
  uint64_t LookedUpAt() const { return version_; }
  // The text is looked up again at the next Resolve.
  void Forget() { vars_ = nullptr; }
  // Whether what the last Resolve answered is an integer variable (constants
  // and functor values are).
  bool IsInteger() const { return integer_; }

 private:
  enum class eKind : uint8_t { Variable, Functor, UnknownFunctor, Constant };
  // Texts are short: a plain loop beats a call.
  static bool SameText(const std::string& a, const std::string& b) {
    const size_t size = a.size();
    if (size != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    for (size_t i = 0; i < size; ++i) {
      if (p[i] != q[i]) return false;
    }
    return true;
  }
  // Looks the text up again when it or the variables changed, then answers
  // for its kind.
  const eVar* ResolveAgain(const std::string& text);
  void Look(const std::string& text);

  std::string text_;
  // The variables the text was looked up in (null: not yet) and their names
  // version then.
  const eVars* vars_ = nullptr;
  uint64_t version_ = 0;
  eKind kind_ = eKind::Constant;
  eVar* variable_ = nullptr;
  const C_VarValueFunctor* functor_ = nullptr;
  // The shared result a functor or constant reference hands out.
  eVarInt* result_ = nullptr;
  int32_t constant_ = 0;
  bool integer_ = true;
  // An integer variable found, or a constant: IntegerWord answers.
  bool direct_ = false;
};

}  // namespace Helper
