// Completion candidates for a typed pattern: a candidate matches when the
// pattern's characters occur in it in order (without regard to case), and it
// scores higher the more its matches run on, sit where the pattern has them,
// or start words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ActiveTemplate {

class ePatternedText {
 public:
  struct eCandidate {
    int score = 0;
    std::string text;
  };

  explicit ePatternedText(std::string pattern) : pattern_(std::move(pattern)) {}
  virtual ~ePatternedText() = default;

  // Appends the candidate with its score.
  virtual void Add(const std::string& candidate);

  // True when every character of the pattern occurs in the candidate in the
  // same order, compared in lower case; an empty pattern matches everything.
  bool Matches(std::string_view candidate) const;
  // The score Add gives a candidate.
  int Score(std::string_view candidate) const;
  // Higher score first; for equal scores the shorter text first.
  void Sort();

  const std::string& Pattern() const { return pattern_; }
  const std::vector<eCandidate>& Candidates() const { return candidates_; }

 private:
  std::string pattern_;
  std::vector<eCandidate> candidates_;
};

}  // namespace ActiveTemplate
