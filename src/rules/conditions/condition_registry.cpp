/*
 * Keeps the condition words in a linked list in order of registration and turns the reader's next
 * token into a parsed condition. Registrar objects append their nodes as they are constructed;
 * FindCondition then looks a word up, lets its creator make the object, hands out the direct test
 * stored beside it and leaves the parameters to the object's own Parse.
 */
#include "rules/conditions/condition_registry.h"

#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "rules/conditions/if_action.h"
#include "script/ables.h"

namespace Interaction {

namespace {

struct eConditionWord {
  const char* word;
  eConditionCreator creator;
  eConditionTest test;
  eConditionWord* next;
};

struct eConditionWords {
  eConditionWord* head = nullptr;
  eConditionWord* tail = nullptr;
};

// The list is a function-local static, built on first use, because registrars in other source
// files may run before this file's own statics are initialised.
eConditionWords& Words() {
  static eConditionWords words;
  return words;
}

// Scans from the head, so if a word is registered twice the earlier node wins.
const eConditionWord* FindWord(const std::string& word) {
  for (const eConditionWord* node = Words().head; node; node = node->next) {
    if (eSDLKeyword::SameName(node->word, word)) return node;
  }
  return nullptr;
}

}  // namespace

eConditionRegistrar::eConditionRegistrar(const char* word, eConditionCreator creator, eConditionTest test) {
  // Registrations live for the program: their nodes are never freed.
  auto* node = new eConditionWord{word, creator, test, nullptr};
  eConditionWords& words = Words();
  if (words.tail) {
    words.tail->next = node;
  } else {
    words.head = node;
  }
  words.tail = node;
}

std::unique_ptr<eCondition> FindCondition(eSDLReader& reader, eConditionTest* test) {
  std::unique_ptr<eCondition> condition;
  eConditionTest found = nullptr;
  if (reader.Peek(eSDLToken::String)) {
    condition = std::make_unique<eCondition_Flag>();
    found = &TestAs<eCondition_Flag>;
  } else if (reader.Peek(eSDLToken::Ident)) {
    const eConditionWord* node = FindWord(reader.GetIdent(true));
    if (!node) ERROR_REPORT("unknown condition");
    condition = node->creator();
    found = node->test;
  }
  // Written even when no condition was recognised, so the caller gets null rather than a stale
  // pointer.
  if (test) *test = found;
  if (condition) condition->Parse(reader);
  return condition;
}

bool IsConditionWord(const std::string& word) { return FindWord(word) != nullptr; }

std::vector<std::string> ConditionWords() {
  std::vector<std::string> words;
  for (const eConditionWord* node = Words().head; node; node = node->next) words.emplace_back(node->word);
  return words;
}

int GetAbilityIndex(const eTag& name) { return Actor::eAbles::Register(name); }

const eTags& AbilityNames() { return Actor::eAbles::Names(); }

}  // namespace Interaction
