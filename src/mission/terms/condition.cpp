/*
 * Reads, writes and tests a trigger's numbered terms and the rule that joins them. Reading takes
 * the type, expression and terms block by block, and the end phase rebuilds the expression.
 * Evaluate runs the compiled expression and remembers a failure in invalid_, so later tests stay
 * false. Start, Resume, Reset and Search pass the call to each term in vector order. GetItemName
 * and CreateItem must agree on the "<number>.<kind>" form, since one builds the names the other
 * splits.
 */
#include "mission/terms/condition.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "dda/value_buffer.h"
#include "dda/value_list.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/search.h"

namespace {

enum : int32_t {
  kConditionTerm = 216,  // obsolete: a number, a kind name, the term's properties
  kConditionTerms = 217,
  kConditionExpression = 218,
  kConditionType = 219,
};

eSDLKeyword* g_conditionKeywords = nullptr;
const eSDLKeyword g_conditionTerm(g_conditionKeywords, "term", kConditionTerm);
const eSDLKeyword g_conditionTerms(g_conditionKeywords, "terms", kConditionTerms);
const eSDLKeyword g_conditionExpression(g_conditionKeywords, "expression", kConditionExpression);
const eSDLKeyword g_conditionType(g_conditionKeywords, "type", kConditionType);

// Numbers a term takes when the editor adds it without one.
constexpr int kFirstFreeTermNumber = 1;
constexpr int kLastFreeTermNumber = 99;

}  // namespace

namespace Helper {

eCondition::eCondition() {
  SetCapabilities(CapExpanded | CapAdd | CapDelete);
  SetOptions(OptAddFromList);
}

eCondition::~eCondition() { Clear(); }

bool eCondition::Evaluate(std::string_view trigger) {
  // Tested before invalid_, so a condition without terms is true even if its expression failed
  // earlier.
  if (empty()) return true;
  if (invalid_) return false;
  const int result = EvaluateCompiled();
  if (result == ResultInvalid) {
    // Setting the flag makes the next call return early, which keeps the warning from repeating at
    // each periodic test.
    invalid_ = true;
    ERROR_WARNING_FMT(eFormat("Condition of trigger %1% is invalid: \"%2%\"") << trigger << expression_);
    return false;
  }
  return result == ResultTrue;
}

int eCondition::FindTerm(int number) const {
  for (size_t i = 0; i < size(); ++i) {
    // When two terms share a number, the one earlier in the vector is found.
    if ((*this)[i]->GetNumber() == number) return static_cast<int>(i);
  }
  return -1;
}

void eCondition::Start() {
  for (eTerm* term : *this) term->Start();
}

void eCondition::Resume() {
  for (eTerm* term : *this) term->Resume();
}

void eCondition::Reset() {
  for (eTerm* term : *this) term->Reset();
}

void eCondition::Search(eSearch& search) {
  // A named object, because the context must last until the loop ends; a temporary would be
  // destroyed before the first term.
  const eSearchContext terms(search, eSearch::ContextTerm);
  for (eTerm* term : *this) term->Search(search);
}

void eCondition::Read(int32_t phase, eSDLReader& reader) {
  // Waits for the end of the content because the terms and the type may come in either order, and
  // the expression depends on both.
  if (phase == PhaseEnd) UpdateExpression();
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_conditionKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  // The terms' own property names must not turn into this list's keywords.
  reader.PopKeywordList();
  switch (keyword) {
    case kConditionTerm: {
      const int number = reader.GetInt();
      // The kind may be quoted or a bare word: number 3 followed by near makes a "near" term
      // numbered 3.
      const std::string kind = reader.Peek(eSDLToken::String) ? reader.GetString() : reader.GetIdent();
      std::unique_ptr<eTerm> created = CreateTerm(kind);
      created->SetNumber(static_cast<int16_t>(number));
      eTerm* term = created.release();
      AppendItem(term);
      DDA::Unpack(*term, reader);
      ERROR_WARNING("Obsolete term format. Resave mission");
      break;
    }
    case kConditionTerms:
      DDA::Unpack(*this, reader);
      break;
    case kConditionExpression:
      expression_ = reader.GetString();
      // The expression block sets the type too, because Write stores no "type" block for an
      // expression.
      type_ = TypeExpression;
      break;
    case kConditionType:
      type_ = static_cast<eType>(reader.GetInt());
      break;
    default:
      break;
  }
}

void eCondition::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  writer.PushKeywordList(g_conditionKeywords);
  // "All" is the initial type, so it needs no block of its own.
  if (type_ == TypeAny) {
    writer.OpenBlock(kConditionType).Stream().WriteInt(TypeAny);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (type_ == TypeExpression && !expression_.empty()) {
    writer.OpenBlock(kConditionExpression).WriteString(expression_) << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // A condition without terms leaves no "terms" block.
  writer.OpenBlock(kConditionTerms);
  writer.MarkOptional();
  // Popped before packing, as in Read, so that this list is not in force while the terms write
  // their own properties.
  writer.PopKeywordList();
  DDA::Pack(*this, writer);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

void eCondition::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  const eTerm* term = static_cast<const eTerm*>(item);
  name.Assign((std::to_string(term->GetNumber()) + "." + term->GetClassName()).c_str());
}

DDA::eServer* eCondition::CreateItem(const char* name) {
  const std::string text(name ? name : "");
  std::string head;
  std::string kind;
  int number = 0;
  std::unique_ptr<eTerm> term;
  // "3.near" splits into number 3 and kind "near"; a name without a point is the kind alone.
  if (Core::SplitFirst(text, head, kind, '.')) {
    term = CreateTerm(kind);
    Core::StringToInt(number, head.c_str());
  } else {
    term = CreateTerm(text);
    // Searches upwards for a gap: with terms 1, 2 and 4, the new term gets 3. If 1 to 99 are
    // taken, the loop stops at 100.
    number = kFirstFreeTermNumber;
    while (number <= kLastFreeTermNumber && FindTerm(number) >= 0) ++number;
  }
  term->SetNumber(static_cast<int16_t>(number));
  // Ownership passes to the caller with the raw pointer.
  return term.release();
}

void eCondition::ListNewItemNames(DDA::eBrowseItems& names) {
  // The names carry no number, so an item created from one gets its number from CreateItem's
  // search for a free one.
  for (const eTermKind& kind : TermKinds()) names.Add(kind.name);
}

}  // namespace Helper
