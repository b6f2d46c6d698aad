// The condition words: a registry of word and creator, filled by static
// initialisers where each word is defined (one line each), and the reading
// of one condition where the if-action expects it. A condition is a quoted
// string (the flag test of the entity's named interaction flags) or a word
// with its parameters:
//
//   {if not "opened" {log "closed"} else rand 0.5 {log "heads"} else {log "tails"}}
//
// The ability names that `able` (and the actor's ability flags) use are the
// actors' named flags (script/ables.h): a program-wide list of at most 32
// names that only grows.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "interaction/action.h"

class eSDLReader;

namespace Interaction {

using eConditionCreator = std::unique_ptr<eCondition> (*)();
// A condition's own Check called directly, without the virtual dispatch:
// what the if-action keeps beside each condition, since it asks them on
// every event it guards.
using eConditionTest = bool (*)(eCondition& condition, const eInfo& info);

template <class T>
bool TestAs(eCondition& condition, const eInfo& info) {
  return static_cast<T&>(condition).T::Check(info);
}

// Appends the word to the registry.
class eConditionRegistrar {
 public:
  eConditionRegistrar(const char* word, eConditionCreator creator, eConditionTest test);
};

template <class T>
struct tConditionRegistrar : eConditionRegistrar {
  explicit tConditionRegistrar(const char* word)
      : eConditionRegistrar(
            word, []() -> std::unique_ptr<eCondition> { return std::make_unique<T>(); }, &TestAs<T>) {}
};

// Reads one condition where the reader stands and returns it parsed: a
// quoted string is the flag test, an identifier a registered word (any
// case; an unknown word is the fatal error "unknown condition"); anything
// else is no condition (null), and the token stays. `test`, when given,
// receives the condition's direct test (null without a condition).
std::unique_ptr<eCondition> FindCondition(eSDLReader& reader, eConditionTest* test = nullptr);
// Whether a word is registered, and every registered word in registry
// order.
bool IsConditionWord(const std::string& word);
std::vector<std::string> ConditionWords();

// The index of the ability name (lower-cased), appended when new; a 33rd
// name is the fatal error "Number of tagged flags overflow (32 is maximum)".
int GetAbilityIndex(const eTag& name);
// The ability names in index order.
const eTags& AbilityNames();

}  // namespace Interaction
