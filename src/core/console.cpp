/*
 * Keeps two registries, both built on first use: a locked table of commands and a linked list
 * threaded through the variables themselves. Commands are appended and looked up under the table's
 * lock. Variables link themselves in when constructed and out when destroyed, under one shared
 * lock, while lookups walk the list through acquire loads without taking it. Typed getters and
 * setters check the variable's type first; bool, int and float values share one atomic word, and
 * string values have a lock per variable.
 */
#include "core/console.h"

#include <bit>
#include <deque>
#include <set>

#include "core/patterned_text.h"
#include "core/set_access.h"
#include "platform/char_table.h"

namespace Core {
namespace {

// Function-local statics, so registration from any file's static
// initialiser finds them built whatever the initialisation order. A deque
// keeps entries in place, so FindCommand's result stays valid.
struct eCommandTable {
  std::mutex lock;
  std::deque<eCommand> commands;
};

eCommandTable& Commands() {
  static eCommandTable* table = new eCommandTable;
  return *table;
}

// Never destroyed: variables that are static objects unlink themselves while
// the program's statics are being destroyed.
std::mutex& VariableLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Written only under VariableLock; readers load it without that lock.
std::atomic<eConsoleVariable*>& Head() {
  static std::atomic<eConsoleVariable*> head{nullptr};
  return head;
}

// Stops at the first difference or at a terminator both share: "ab" against "abc" fails where 0
// meets 'c'.
bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto ca = Platform::ToLowerChar(static_cast<unsigned char>(*a));
    const auto cb = Platform::ToLowerChar(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

}  // namespace

void RegisterCommand(const std::string& name, eCommandHandler handler, const std::string& help) {
  eCommandTable& table = Commands();
  std::lock_guard guard(table.lock);
  table.commands.push_back(eCommand{help, std::move(handler), name});
}

const eCommand* FindCommand(const std::string& name) {
  eCommandTable& table = Commands();
  std::lock_guard guard(table.lock);
  for (const eCommand& command : table.commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void CompleteCommands(ActiveTemplate::ePatternedText& text) {
  // The names are copied so that matching runs after the lock is released and cannot hold up or
  // deadlock with a registration.
  std::vector<std::string> names;
  {
    eCommandTable& table = Commands();
    std::lock_guard guard(table.lock);
    for (auto it = table.commands.rbegin(); it != table.commands.rend(); ++it) names.push_back(it->name);
  }
  // A name registered twice runs only its first entry, so it is offered once.
  std::set<std::string> offered;
  for (const std::string& name : names) {
    if (!offered.insert(name).second) continue;
    if (text.Matches(name)) text.Add(name);
  }
}

eConsoleVariable::eConsoleVariable(const char* name, bool value) {
  RegisterVariable(*this, name, eType::Bool);
  bits_.store(value ? 1u : 0u);
}

eConsoleVariable::eConsoleVariable(const char* name, int value) {
  RegisterVariable(*this, name, eType::Int);
  bits_.store(static_cast<uint32_t>(value));
}

eConsoleVariable::eConsoleVariable(const char* name, float value) {
  RegisterVariable(*this, name, eType::Float);
  // The bit pattern is kept, not a converted number: 1.0f is stored as 0x3F800000, and GetFloat
  // casts it back.
  bits_.store(std::bit_cast<uint32_t>(value));
}

// Null text becomes the empty string. bits_ stays 0, so IsOn is false for a string variable
// whatever its text.
eConsoleVariable::eConsoleVariable(const char* name, const char* value) {
  RegisterVariable(*this, name, eType::String);
  string_ = value ? value : "";
}

eConsoleVariable::~eConsoleVariable() {
  std::lock_guard guard(VariableLock());
  // link is the pointer that leads to the current entry, either the head or a next_, so removing
  // the first entry and a later one is the same store.
  std::atomic<eConsoleVariable*>* link = &Head();
  while (eConsoleVariable* next = link->load(std::memory_order_acquire)) {
    if (next == this) {
      link->store(next_.load(std::memory_order_acquire), std::memory_order_release);
      return;
    }
    link = &next->next_;
  }
}

void eConsoleVariable::FailCheck(eType type) const { CheckSetAccess(name_, type, type_); }

std::string eConsoleVariable::GetString() const {
  Check(eType::String);
  std::lock_guard guard(stringLock_);
  return string_;
}

void eConsoleVariable::SetBool(bool value) {
  Check(eType::Bool);
  bits_.store(value ? 1u : 0u, std::memory_order_relaxed);
}

void eConsoleVariable::SetInt(int value) {
  Check(eType::Int);
  // A negative value survives the round trip: -1 is stored as 0xFFFFFFFF and GetInt casts it back
  // to -1.
  bits_.store(static_cast<uint32_t>(value), std::memory_order_relaxed);
}

void eConsoleVariable::SetFloat(float value) {
  Check(eType::Float);
  bits_.store(std::bit_cast<uint32_t>(value), std::memory_order_relaxed);
}

void eConsoleVariable::SetString(const std::string& value) {
  Check(eType::String);
  std::lock_guard guard(stringLock_);
  string_ = value;
}

// Keeps the name pointer, not a copy, so the text must outlive the variable.
void RegisterVariable(eConsoleVariable& variable, const char* name, eConsoleVariable::eType type) {
  std::lock_guard guard(VariableLock());
  variable.name_ = name ? name : "";
  variable.type_ = type;
  std::atomic<eConsoleVariable*>* link = &Head();
  while (eConsoleVariable* next = link->load(std::memory_order_acquire)) {
    if (next == &variable) return;  // already listed: keep its place
    link = &next->next_;
  }
  // next_ is cleared before the release store publishes the variable, so a reader that acquires
  // the link also sees the name, the type and the list's end.
  variable.next_.store(nullptr, std::memory_order_relaxed);
  link->store(&variable, std::memory_order_release);
}

eConsoleVariable* VariableListHead() { return Head().load(std::memory_order_acquire); }

// Starts at the given entry, so passing a match's Next() continues the search behind it. A null
// name finds nothing.
eConsoleVariable* FindVariable(const char* name, eConsoleVariable* head) {
  if (!name) return nullptr;
  for (eConsoleVariable* variable = head; variable; variable = variable->Next()) {
    if (SameNameIgnoringCase(variable->Name(), name)) return variable;
  }
  return nullptr;
}

}  // namespace Core
