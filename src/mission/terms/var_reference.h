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

class eTextBuilder;

namespace Helper {

class eSearch;
class eVar;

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
  const eVar* Resolve(const std::string& text);

 private:
  enum class eKind : uint8_t { Variable, Functor, UnknownFunctor, Constant };
  void Look(const std::string& text);

  std::string text_;
  uint64_t version_ = 0;
  bool looked_ = false;
  eKind kind_ = eKind::Constant;
  eVar* variable_ = nullptr;
  const C_VarValueFunctor* functor_ = nullptr;
  int32_t constant_ = 0;
};

}  // namespace Helper
