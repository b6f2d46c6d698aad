/*
 * Runs blocks of statements according to condition terms. A condition makes its term from a kind
 * name, and a test starts the term afresh in the context of the current thread, or in an empty one
 * outside a thread. The conditional statements and the switch share that test, and their result
 * tells the executer whether the statement has finished or waits in an item.
 */
#include "mission/threads/thread_conditionals.h"

#include "core/shared_buffer.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "mission/search.h"
#include "mission/terms/term.h"
#include "mission/threads/thread_executer.h"
#include "platform/char_table.h"

namespace Helper::Thread {

namespace {

bool SameStatementName(const char* a, const char* b) { return Platform::ToLowerCopy(a) == Platform::ToLowerCopy(b); }

const eStatementKindRegistrar<eStatementIf> g_ifKind("if");
const eStatementKindRegistrar<eStatementWhile> g_whileKind("while");
const eStatementKindRegistrar<eStatementSwitch> g_switchKind("switch");

}  // namespace

// ---------------------------------------------------------------------------
// The condition

eStatementCondition::eStatementCondition(eStatementConditional& owner) : owner_(owner) {}

// Defined here, where eTerm is complete: the header only declares it, and the unique_ptr needs the
// whole type to delete it.
eStatementCondition::~eStatementCondition() = default;

const char* eStatementCondition::GetServerName() const { return owner_.GetClassName(); }

void eStatementCondition::DDA_Handle() {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !type_.empty());
  // Reading changes a copy, and only a different name reaches SetType, so reading the same kind
  // again keeps the present term. The type goes before the term's properties because it creates
  // the term that handles them.
  std::string type = type_;
  DDA::Parameter<std::string>("type", &type, &hints);
  if (type != type_) SetType(type);
  if (term_) term_->DDA_Handle();
}

void eStatementCondition::GetDescription(std::string& text) const {
  if (!term_) return;
  switch (term_->GetMode()) {
    case eTerm::ModeOff:
      text = "OFF (" + type_ + ")";
      break;
    case eTerm::ModeOn:
      text = "ON (" + type_ + ")";
      break;
    default: {
      SharedBuffer described;
      term_->GetDescription(described);
      text = type_ + " " + described.c_str();
      break;
    }
  }
}

void eStatementCondition::SetType(const std::string& type) {
  term_.reset();
  type_.clear();
  if (type.empty()) return;
  term_ = CreateTerm(type);
  type_ = term_->GetClassName();
}

namespace {
// Outside a thread every word of the context is empty.
const eCommandContext kNoThread{};

// In a thread the context is built for the test; out of line, so that the
// test outside one keeps no frame for it.
[[gnu::noinline]] bool EvaluateInThread(eTerm& term, const eExecState& executer) {
  return term.StartAndEvaluate(executer.GetContext());
}
}  // namespace

// Inline into the statements' Execute: a test is a handful of loads, and a
// call more would cost as much.
[[gnu::always_inline]] inline bool eStatementCondition::EvaluateTerm(eTerm& term) {
  if (const eExecState* executer = CurrentExecuter()) return EvaluateInThread(term, *executer);
  return term.StartAndEvaluate(kNoThread);
}

bool eStatementCondition::Evaluate() { return term_ ? EvaluateTerm(*term_) : false; }

// ---------------------------------------------------------------------------
// "if", "while", "case"

eStatementConditional::eStatementConditional(const char* name) : eBlock(name), condition_(*this) {}

void eStatementConditional::DDA_Handle() {
  // The condition and the items belong to the program, not to a thread's runtime state, so state
  // input and output pass them by.
  if (IsStateIO()) return;
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !condition_.GetType().empty());
  DDA::eServer* condition = &condition_;
  DDA::Parameter<DDA::eServer*>("condition", &condition, &hints);
  eBlock::DDA_Handle();
}

void eStatementConditional::Search(eSearch& search) {
  eBlock::Search(search);
  if (eTerm* term = condition_.GetTerm()) {
    const eSearchContext terms(search, eSearch::ContextTerm);
    term->Search(search);
  }
}

bool eStatementConditional::Execute() {
  eTerm* term = condition_.GetTerm();
  if (!term) return true;
  // True tells the executer that the statement is finished, so a term that does not hold moves the
  // thread on to what follows.
  return condition_.EvaluateTerm(*term) ? Run() : true;
}

// ---------------------------------------------------------------------------
// "while"

eStatement* eStatementWhile::Next(eStatement* child) {
  // After the last item the loop itself becomes the executer's current statement, so its next
  // Execute tests the term again.
  eStatement* next = eBlock::Next(child);
  return next ? next : this;
}

// ---------------------------------------------------------------------------
// "switch"

uint32_t eStatementSwitch::GetTreeFlags(uint32_t flags) const {
  return (flags | kTreeContainer | kTreeSwitch) & ~(kTreeNoChildren | kTreeSwitchExtra);
}

bool eStatementSwitch::Execute() {
  for (size_t i = 0; i < Size(); ++i) {
    auto* item = Item(i);
    // The default is passed over wherever it stands; besides it CreateItem makes nothing but
    // cases, which the cast below relies on.
    if (!item->IsEnabled() || item == default_) continue;
    auto* chosen = static_cast<eStatementSwitchCase*>(item);
    // Run is called instead of Execute, which would start and evaluate the term a second time.
    // With terms false, true, true the second case runs and the third is not tested.
    if (chosen->Condition().GetTerm() && chosen->Condition().Evaluate()) return chosen->Run();
  }
  if (default_ && default_->IsEnabled()) return default_->Execute();
  return true;
}

eStatement* eStatementSwitch::CreateItem(const char* name) {
  if (SameStatementName(name, "case")) return new eStatementSwitchCase;
  if (SameStatementName(name, "default")) {
    if (!default_) default_ = new eStatementSwitchDefault;
    return default_;
  }
  return nullptr;
}

void eStatementSwitch::OnDeleteItem(eStatement* item) {
  // Cleared so that the pointer does not outlive the item; the next "default" asked for is then
  // made anew.
  if (item == default_) default_ = nullptr;
}

void eStatementSwitch::ListNewItemNames(DDA::eBrowseItems& names) {
  names.Add("case");
  if (!default_) names.Add("default");
}

}  // namespace Helper::Thread
