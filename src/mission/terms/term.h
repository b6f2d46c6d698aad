// Condition terms: the small tests that a trigger's condition combines by
// their numbers (mission/terms/condition.h), and that the thread statements "if",
// "while" and "case" hold one at a time. Every kind derives from eTerm,
// returns its registry name from GetClassName and implements Check; kinds
// register themselves by name in the file that defines them:
//
//   const Helper::eTermKindRegistrar g_nearKind("near", &MakeNear);
//
// and CreateTerm makes them by that name, without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "dda/enumeration.h"
#include "dda/server.h"

class SharedBuffer;
class eTextBuilder;

namespace Helper {

class eCondition;
class eSearch;
struct eCommandContext;

class eTerm : public DDA::eServer {
 public:
  // How the term answers: tested, false without testing, true without
  // testing. A designer forces a term this way without removing it.
  enum eMode : int32_t { ModeWork = 0, ModeOff = 1, ModeOn = 2 };

  eTerm() = default;
  eTerm(const eTerm&) = delete;
  eTerm& operator=(const eTerm&) = delete;

  // The term's display name: its kind name.
  const char* GetServerName() const override { return GetClassName(); }
  // The base properties, declared before every kind's own: "no" (the number,
  // never written: in files it lives in the item name) and "mode" (written
  // only when it is not "work").
  void DDA_Handle() override;
  // The one-line text the editor shows: Describe's words, wrapped in
  // "OFF ( ... )" or "ON ( ... )" when the mode forces the term.
  virtual void GetDescription(SharedBuffer& text);
  // The kind's registry name ("near").
  virtual const char* GetClassName() const = 0;
  // Reports the kind name to the visitor's command visit; kinds that name
  // mission objects call this first, then visit their references.
  virtual void Search(eSearch& search);
  // Instead of Start when a saved game's mission resumes: what the term
  // found at the start is found again; what it drew or counted there came
  // back with the saved game and stays. Nothing here.
  virtual void Resume() {}
  // After the trigger of the condition has changed state and is off. Nothing
  // here.
  virtual void Reset() {}
  // Appends the kind's own words. Nothing here.
  virtual void Describe(eTextBuilder& builder);
  // The test itself.
  virtual bool Check(const eCommandContext& context) = 0;

  // The cached test: the value stored since the cache was last cleared, or
  // else (and then stored) false for "off", true for "on", Check otherwise.
  // Whoever starts a fresh evaluation clears the cache first. Inline: every
  // test of a condition or a statement goes through it.
  bool Evaluate(const eCommandContext& context) {
    if (cached_) return cachedValue_;
    cached_ = true;
    switch (mode_) {
      case ModeOff:
        cachedValue_ = false;
        break;
      case ModeOn:
        cachedValue_ = true;
        break;
      default:
        cachedValue_ = Check(context);
        break;
    }
    return cachedValue_;
  }
  void ClearCache() { cached_ = false; }
  // A statement's test before every run: Start, the cache cleared, then
  // Evaluate. A start that has shown itself empty is not called again. A
  // kind tested that often may answer this itself, exactly as it is
  // answered here, to spare the calls.
  virtual bool StartAndEvaluate(const eCommandContext& context) {
    if (!startIsEmpty_) Start();
    ClearCache();
    return Evaluate(context);
  }

  int16_t GetNumber() const { return number_; }
  void SetNumber(int16_t number) { number_ = number; }
  eMode GetMode() const { return mode_; }
  void SetMode(eMode mode) { mode_ = mode; }

 protected:
  // Whether the mode asks for the test itself.
  bool IsTested() const { return mode_ != ModeOff && mode_ != ModeOn; }
  // Keeps a test's answer as Evaluate does, for a kind's own
  // StartAndEvaluate.
  bool Remember(bool value) {
    cached_ = true;
    cachedValue_ = value;
    return value;
  }

 private:
  friend class eCondition;

  // Before the mission starts (terms of trigger conditions) and before every
  // test of a statement's term. Nothing here but noting that it ran: a
  // statement tests thousands of times a second, and an empty call per test
  // would cost as much as the test. Kinds override it; being private here, it
  // cannot be called from an override, which would make the override's work
  // look empty.
  virtual void Start() { startIsEmpty_ = true; }

  int16_t number_ = 0;
  bool cachedValue_ = false;
  bool cached_ = false;
  bool startIsEmpty_ = false;
  eMode mode_ = ModeWork;
};

// A new term of one kind, with the kind's defaults.
using eTermCreator = std::unique_ptr<eTerm> (*)();

struct eTermKind {
  const char* name;
  eTermCreator create;
};

// Appends a kind to the registry from a static initialiser; the name must
// outlive the program (a literal).
struct eTermKindRegistrar {
  eTermKindRegistrar(const char* name, eTermCreator create);
};

// The registered kinds, in registration order.
const std::vector<eTermKind>& TermKinds();

// A new term of the first registered kind whose name equals `name` without
// regard to case. An unknown name is the fatal error
// "Unknown condition term \"<name>\"".
std::unique_ptr<eTerm> CreateTerm(std::string_view name);

}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::eTerm::eMode> {
  static const DDA::eEnumeration& Get();
};
