/*
 * Ranks candidates by a greedy scan that takes the earliest place for each pattern character;
 * adding does not filter, so a non-matching candidate is stored as well.
 */
#include "core/patterned_text.h"

#include <algorithm>

#include "platform/char_table.h"

namespace ActiveTemplate {
namespace {

unsigned char Lower(char c) { return Platform::ToLowerChar(static_cast<unsigned char>(c)); }

bool IsUpperCase(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return Platform::IsAlphaChar(byte) && Platform::ToLowerChar(byte) != byte;
}

}  // namespace

void ePatternedText::Add(const std::string& candidate) { candidates_.push_back({Score(candidate), candidate}); }

bool ePatternedText::Matches(std::string_view candidate) const {
  size_t at = 0;
  for (char wanted : pattern_) {
    while (at < candidate.size() && Lower(candidate[at]) != Lower(wanted)) ++at;
    if (at == candidate.size()) return false;
    ++at;
  }
  return true;
}

// For the pattern "gs", "GetSpeed" scores 4: 'G' earns all three points, 'S' at index 3 only the
// one for starting a word.
int ePatternedText::Score(std::string_view candidate) const {
  int score = 0;
  size_t from = 0;
  for (size_t i = 0; i < pattern_.size() && from < candidate.size(); ++i) {
    size_t j = from;
    while (j < candidate.size() && Lower(candidate[j]) != Lower(pattern_[i])) ++j;
    // A missing character ends the scan but keeps the points earned so far.
    if (j == candidate.size()) break;
    if (j == from) ++score;  // follows the previous match directly
    if (j == i) ++score;     // at the same place as in the pattern
    if (IsUpperCase(candidate[j]) || (j > 0 && candidate[j - 1] == '_')) ++score;  // starts a word
    from = j + 1;
  }
  return score;
}

void ePatternedText::Sort() {
  // The stable sort keeps candidates of equal score and length in the order they were added.
  std::stable_sort(candidates_.begin(), candidates_.end(), [](const eCandidate& a, const eCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.text.size() < b.text.size();
  });
}

}  // namespace ActiveTemplate
