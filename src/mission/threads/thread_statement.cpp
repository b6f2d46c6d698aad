/*
 * Turns names into statements, keeps a block's statements in order and runs them for the current
 * thread. Kinds link themselves into a registry during static initialisation; CreateStatement
 * searches it first and falls back to a mission command in a wrapper. A block's reflected vector
 * creates items through the block and makes it their parent, and paths are built from that link
 * and the item's index. Running goes down through nested blocks, and a wait comes back up as
 * false.
 */
#include "mission/threads/thread_statement.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/value_buffer.h"
#include "mission/mission_command.h"
#include "mission/search.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statements.h"
#include "platform/char_table.h"

namespace Helper::Thread {

namespace {

// The head of the statement registry and the last kind registered.
struct eStatementKindList {
  eStatementKind* first = nullptr;
  eStatementKind* last = nullptr;
};
eStatementKindList& StatementKinds() {
  // A function-local static, because registrars in other source files may register before this
  // file's own statics are initialised.
  static eStatementKindList list;
  return list;
}

}  // namespace

const eStatementKind* FirstStatementKind() { return StatementKinds().first; }

// Links the caller's own object into the list without copying it, so the kind must stay alive as
// long as the list is walked.
void RegisterStatementKind(eStatementKind& kind) {
  eStatementKindList& list = StatementKinds();
  kind.next = nullptr;
  if (list.last) {
    list.last->next = &kind;
  } else {
    list.first = &kind;
  }
  list.last = &kind;
}

// ---------------------------------------------------------------------------
// eStatement

eStatement::~eStatement() { ForgetStatement(this); }

eStatement* eStatement::Find(std::string_view path) { return GetPath() == path ? this : nullptr; }

void eStatement::Collect(std::vector<eStatement*>& list) { list.push_back(this); }

uint32_t eStatement::GetTreeFlags(uint32_t flags) const {
  if (IsContainer()) return (flags | kTreeOpen | kTreeContainer) & ~(kTreeLeaf | kTreeNoChildren);
  flags &= ~(kTreeOpen | kTreeLeaf);
  if (IsSelectionOwner()) flags |= kTreeOpen;
  return flags;
}

std::string eStatement::GetChildPath(const eStatement*) const { return {}; }

const std::string& eStatement::GetPath() {
  // A root has no parent, so its path is "/". Item 2 of the root's item 0 gets "/0/2" from its
  // parent and adds the slash, giving "/0/2/".
  if (!path_) path_ = std::make_unique<std::string>((parent_ ? parent_->GetChildPath(this) : std::string()) + "/");
  return *path_;
}

// ---------------------------------------------------------------------------
// eBlock

eBlock::eBlock(const char* name) : eStatement(name), items_(*this) {}

// The items are deleted here, while the block is still whole, before the base destructor ends the
// threads standing on the block itself.
eBlock::~eBlock() { items_.Clear(); }

void eBlock::DDA_Handle() {
  if (IsStateIO()) return;
  items_.DDA_Handle();
}

eStatement* eBlock::Find(std::string_view path) {
  if (eStatement* found = eStatement::Find(path)) return found;
  for (eStatement* item : items_) {
    if (eStatement* found = item->Find(path)) return found;
  }
  return nullptr;
}

void eBlock::Collect(std::vector<eStatement*>& list) {
  eStatement::Collect(list);
  for (eStatement* item : items_) item->Collect(list);
}

eStatement* eBlock::Next(eStatement* child) {
  const size_t index = IndexOf(child);
  // A child that is not an item gets index Size() and so yields null, just as the last item does:
  // with three items, index 2 leads to 3 < 3, which fails.
  return index + 1 < items_.size() ? items_[index + 1] : nullptr;
}

std::string eBlock::GetChildPath(const eStatement* child) const {
  return const_cast<eBlock*>(this)->GetPath() + std::to_string(IndexOf(child));
}

size_t eBlock::IndexOf(const eStatement* item) const {
  return static_cast<size_t>(std::find(items_.begin(), items_.end(), item) - items_.begin());
}

bool eBlock::Run() {
  for (eStatement* item : items_) {
    if (!item->IsEnabled() || item->Execute()) continue;
    eExecState* executer = CurrentExecuter();
    // The innermost waiting item is recorded first, because its block returns before the enclosing
    // ones. If item 2 of a nested block waits, that block stores it, and the outer Run finds
    // current set and leaves it. For this, current must be null when the run begins.
    if (executer && !executer->current) executer->current = item;
    return false;
  }
  return true;
}

void eBlock::Append(std::unique_ptr<eStatement> item) { items_.AppendItem(item.release()); }

eStatement* eBlock::Add(const char* name) {
  eStatement* item = CreateItem(name);
  if (item) items_.AppendItem(item);
  return item;
}

eStatement* eBlock::CreateItem(const char* name) { return CreateStatement(name, commandMode_).release(); }

// ---------------------------------------------------------------------------
// eBlock::eItems

eBlock::eItems::eItems(eBlock& owner) : owner_(owner) {
  SetCapabilities(CapExpanded | CapAdd | CapDelete | CapEnable | CapConfirmDelete);
  SetOptions(OptMove | OptDuplicate | OptBareNames);
}

void eBlock::eItems::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<eStatement*>(item)->GetClassName());
}

DDA::eServer* eBlock::eItems::CreateItem(const char* name) { return owner_.CreateItem(name); }

void eBlock::eItems::AppendItem(DDA::eServer* item) {
  auto* statement = static_cast<eStatement*>(item);
  // A switch hands out its one default again for a second "default": the
  // block holds it once.
  if (std::find(begin(), end(), statement) != end()) return;
  statement->SetParent(&owner_);
  eTemplatedVector<eStatement>::AppendItem(statement);
}

void eBlock::eItems::DeleteItem(DDA::eServer* item) {
  owner_.OnDeleteItem(static_cast<eStatement*>(item));
  delete item;
}

void eBlock::eItems::SetItemEnabled(DDA::eServer* item, bool enabled) {
  static_cast<eStatement*>(item)->SetEnabled(enabled);
}

bool eBlock::eItems::IsItemEnabled(DDA::eServer* item) { return static_cast<eStatement*>(item)->IsEnabled(); }

void eBlock::eItems::ListNewItemNames(DDA::eBrowseItems& names) { owner_.ListNewItemNames(names); }

void eBlock::eItems::GetItemFlags(DDA::eServer* item, int32_t& flags) {
  flags = static_cast<int32_t>(static_cast<eStatement*>(item)->GetTreeFlags(static_cast<uint32_t>(flags)));
}

void eBlock::ListNewItemNames(DDA::eBrowseItems& names) {
  for (const eStatementKind* kind = FirstStatementKind(); kind; kind = kind->next) names.Add(kind->name);
  for (const std::string& name : MissionCommandCalls().commandNames()) names.Add(name.c_str());
}

// ---------------------------------------------------------------------------
// Creation by name

std::unique_ptr<eStatement> CreateStatement(const char* name, int32_t commandMode) {
  // A registry kind hides a mission command of the same name. Both sides are lowered, so "Loop"
  // finds "loop"; a null name is compared as an empty one.
  const std::string wanted = Platform::ToLowerCopy(name ? name : "");
  for (const eStatementKind* kind = FirstStatementKind(); kind; kind = kind->next) {
    if (Platform::ToLowerCopy(kind->name) == wanted) return kind->create();
  }
  if (std::unique_ptr<eCommand> command = CreateCommand(name, commandMode)) {
    const int32_t kind = command->GetKind();
    if (kind == eCommand::KindGameEntity || kind == eCommand::KindActor) {
      command->SetFlags(command->GetFlags() | eCommand::kInThreadStatement);
    }
    return std::make_unique<eCommandWrapper>(std::move(command));
  }
  ERROR_RAISE(eFormat("Unknown thread statement \"%1%\"") << (name ? name : ""));
}

// Any current executer counts, so a program must be read or written while none is current, or its
// statements would expose their thread data instead.
bool IsStateIO() { return CurrentExecuter() != nullptr; }

}  // namespace Helper::Thread
