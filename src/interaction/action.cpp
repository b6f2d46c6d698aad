#include "interaction/action.h"

#include "core/error.h"
#include "core/format.h"
#include "geometry/interaction_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"

namespace Interaction {

namespace {

struct eActionWord {
  const char* word;
  eActionCreator creator;
  eActionWord* next;
};

// The registry's head and tail; filled by static initialisers, each appending
// at the tail.
struct eActionWords {
  eActionWord* head = nullptr;
  eActionWord* tail = nullptr;
};

eActionWords& ActionWords() {
  static eActionWords words;
  return words;
}

const eActionWord* FindWord(const std::string& word) {
  for (const eActionWord* node = ActionWords().head; node; node = node->next) {
    if (eSDLKeyword::SameName(node->word, word)) return node;
  }
  return nullptr;
}

std::vector<eAction*>& ActionIds() {
  static std::vector<eAction*> ids;
  return ids;
}

// The action lists being read inside one another now.
thread_local int g_listDepth = 0;

class eListDepth {
 public:
  eListDepth() {
    if (g_listDepth >= eComplexAction::kMaxDepth) {
      ERROR_RAISE(eFormat("Action lists are nested more than %1% deep") << eComplexAction::kMaxDepth);
    }
    ++g_listDepth;
  }
  ~eListDepth() { --g_listDepth; }
  eListDepth(const eListDepth&) = delete;
  eListDepth& operator=(const eListDepth&) = delete;
};

}  // namespace

void eAction::ExecuteDelayed(eInfo&) {}

void eAction::Parse(eSDLReader&) {}

void eCondition::Parse(eSDLReader&) {}

// Not inlined, into itself least of all: the compiler otherwise guesses
// that every action of a list is a list again and unrolls the guess several
// levels deep, a long entry and many spills for the few plain actions a
// handler runs.
[[gnu::noinline]] void eComplexAction::Execute(eInfo& info) {
  for (const std::unique_ptr<eAction>& action : actions_) action->Execute(info);
}

void eComplexAction::Parse(eSDLReader& reader) {
  const eListDepth depth;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    std::unique_ptr<eAction> action = FindAction(reader.GetIdent(true));
    action->Parse(reader);
    actions_.push_back(std::move(action));
    reader.ExpectBlockEnd();
  }
}

eActionRegistrar::eActionRegistrar(const char* word, eActionCreator creator) {
  // Registrations live for the program: their nodes are never freed.
  auto* node = new eActionWord{word, creator, nullptr};
  eActionWords& words = ActionWords();
  if (words.tail) {
    words.tail->next = node;
  } else {
    words.head = node;
  }
  words.tail = node;
}

std::unique_ptr<eAction> FindAction(const std::string& word) {
  const eActionWord* node = FindWord(word);
  if (!node) ERROR_RAISE(eFormat("unknown action '%1%'") << word);
  std::unique_ptr<eAction> action = node->creator();
  ActionIds().push_back(action.get());
  return action;
}

bool IsActionWord(const std::string& word) { return FindWord(word) != nullptr; }

int GetActionId(const eAction* action) {
  const std::vector<eAction*>& ids = ActionIds();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == action) return static_cast<int>(i);
  }
  return static_cast<int>(ids.size());
}

eAction* GetActionById(int id) {
  const std::vector<eAction*>& ids = ActionIds();
  return id >= 0 && static_cast<size_t>(id) < ids.size() ? ids[static_cast<size_t>(id)] : nullptr;
}

size_t ActionCount() { return ActionIds().size(); }

void ClearActionIds() { ActionIds().clear(); }

}  // namespace Interaction
