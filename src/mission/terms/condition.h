// The condition of a trigger: a list of numbered terms combined by all of
// them, by any of them, or by a designer's logical expression over their
// numbers ("1 & (2 | !3)").
//
// What a trigger does with it:
//   - reads the content of its "condition" block with Load (the reader just
//     inside that block; the block's keywords are "type", "expression",
//     "terms" and the obsolete "term") and writes it with Write;
//   - tests it with Evaluate on its periodic test; a condition whose
//     expression fails once is invalid and false from then on;
//   - calls Start when the mission starts and Reset after a change of state
//     that leaves the trigger off;
//   - lets it walk the search visitor with Search.
// The terms are the items of the condition's reflected vector, named
// "<number>.<kind>" ("3.near"), so the editor adds them by kind name and the
// vector's block holds one item block per term.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dda/templated_vector.h"
#include "io/resource.h"
#include "mission/terms/term.h"

namespace Helper {

class eSearch;

class eCondition : public eResource, public DDA::eTemplatedVector<eTerm> {
 public:
  // How the terms combine. For "all" and "any" the expression is derived
  // from the term numbers; for "expression" it is the designer's text.
  enum eType : int32_t { TypeAll = 0, TypeAny = 1, TypeExpression = 2 };
  // What EvaluateExpression answers.
  enum eResult : int { ResultFalse = 0, ResultTrue = 1, ResultInvalid = 2 };

  eCondition();
  ~eCondition() override;

  // The trigger's test: true without terms; false once invalid; otherwise
  // the expression's value. The first failure of the expression marks the
  // condition invalid for good and logs one warning naming the trigger and
  // the expression.
  bool Evaluate(std::string_view trigger = {});
  // The expression's value over the terms (each tested at most once, every
  // term named being tested: there is no short circuit), or ResultInvalid
  // for a malformed text or one naming a number no term has. With
  // `checkOnly` no term is tested and each counts as true, so the answer is
  // ResultTrue exactly for a well-formed text.
  int EvaluateExpression(const std::string& text, bool checkOnly);
  // For "all" and "any": the term numbers in vector order joined by " & " or
  // " | " (empty without terms). An expression is left as it is.
  void UpdateExpression();
  // The index of the first term with the number; -1 when none has it.
  int FindTerm(int number) const;

  // Every term's Start, Resume or Reset, in order.
  void Start();
  void Resume();
  void Reset();
  // A term context (kind 1) around every term's own visit.
  void Search(eSearch& search);

  // Reading: one keyword block of the condition; any other word is the
  // resource's. At the end of the content the expression is rebuilt.
  void Read(int32_t phase, eSDLReader& reader) override;
  // Writing: "type" only for "any", "expression" only for a non-empty
  // expression of that type, then "terms" (dropped when there are none).
  void Write(eSDLWriter& writer, uint32_t context) override;

  // The vector's item operations: "<number>.<kind>" names; a name without a
  // point takes the lowest free number of 1 to 99 (100 when all are taken);
  // the kinds the editor offers are the registry's.
  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  DDA::eServer* CreateItem(const char* name) override;
  void ListNewItemNames(DDA::eBrowseItems& names) override;

  eType GetType() const { return type_; }
  void SetType(eType type) { type_ = type; }
  const std::string& GetExpression() const { return expression_; }
  void SetExpression(const std::string& expression) { expression_ = expression; }
  bool IsInvalid() const { return invalid_; }

 private:
  // EvaluateExpression of the condition's own expression, which is read into
  // tokens only when its text or the terms (their order or numbers) changed
  // since the last evaluation.
  int EvaluateCompiled();

  eType type_ = TypeAll;
  std::string expression_;
  bool invalid_ = false;
  struct eCompiled;
  struct eCompiledDeleter {
    void operator()(eCompiled* compiled) const;
  };
  std::unique_ptr<eCompiled, eCompiledDeleter> compiled_;
};

}  // namespace Helper
