// The conditional statements: "if" runs its items when its term holds,
// "while" repeats them across waits while it holds, and "switch" runs the
// first of its cases whose term holds, else its default. Each holds one
// condition term of a kind chosen by name, through the term registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dda/server.h"
#include "mission/threads/thread_statement.h"

namespace Helper {

class eTerm;

namespace Thread {

class eStatementConditional;

// The condition of "if", "while" and "case": a term of a kind chosen by name.
class eStatementCondition : public DDA::eServer {
 public:
  explicit eStatementCondition(eStatementConditional& owner);
  ~eStatementCondition() override;

  const char* GetServerName() const override;
  // "type" (written when not empty), then the term's own properties.
  void DDA_Handle() override;
  // "work": the kind name and the term's text; "off" and "on": "OFF (kind)",
  // "ON (kind)".
  void GetDescription(std::string& text) const;

  const std::string& GetType() const { return type_; }
  // A name other than the present one replaces the term by a new one of
  // that kind (an unknown kind is a fatal error); the empty name leaves no
  // term.
  void SetType(const std::string& type);
  eTerm* GetTerm() const { return term_.get(); }

  // Starts the term afresh and evaluates it in the current thread's
  // context; false without a term.
  bool Evaluate();

 private:
  friend class eStatementConditional;
  // Evaluate with the term known.
  bool EvaluateTerm(eTerm& term);

  eStatementConditional& owner_;
  std::string type_;
  std::unique_ptr<eTerm> term_;
};

class eStatementConditional : public eBlock {
 public:
  explicit eStatementConditional(const char* name);

  void DDA_Handle() override;
  void Search(eSearch& search) override;
  // Without a term the statement is skipped; when the term holds, its items
  // run.
  bool Execute() override;

  eStatementCondition& Condition() { return condition_; }

 private:
  eStatementCondition condition_;
};

class eStatementIf : public eStatementConditional {
 public:
  eStatementIf() : eStatementConditional("if") {}

 protected:
  explicit eStatementIf(const char* name) : eStatementConditional(name) {}
};

// Comes back to itself after its last item, so it repeats across waits
// inside its body while its term holds.
class eStatementWhile : public eStatementIf {
 public:
  eStatementWhile() : eStatementIf("while") {}
  eStatement* Next(eStatement* child) override;
};

class eStatementSwitchCase : public eStatementIf {
 public:
  eStatementSwitchCase() : eStatementIf("case") {}
};

class eStatementSwitchDefault : public eBlock {
 public:
  eStatementSwitchDefault() : eBlock("default") {}
};

// Runs the first enabled case whose term holds, else its enabled default.
class eStatementSwitch : public eBlock {
 public:
  eStatementSwitch() : eBlock("switch") {}

  uint32_t GetTreeFlags(uint32_t flags) const override;
  bool Execute() override;
  // Nothing follows a chosen case inside the switch.
  eStatement* Next(eStatement*) override { return nullptr; }

  eStatementSwitchDefault* GetDefault() const { return default_; }

 protected:
  // "case" a new case; "default" the one default (made on first ask); any
  // other name nothing.
  eStatement* CreateItem(const char* name) override;
  void OnDeleteItem(eStatement* item) override;
  // "case", and "default" only while there is none: the reader merges a
  // second "default" into the first, so it would not survive a save.
  void ListNewItemNames(DDA::eBrowseItems& names) override;

 private:
  eStatementSwitchDefault* default_ = nullptr;
};

}  // namespace Thread
}  // namespace Helper
