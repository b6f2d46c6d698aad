// Thread statements: the programs that mission logic runs. A program is a
// tree of statements whose root is a block (a trigger's actions, a
// waypoint's command block, a named function's code, the block of the
// "thread" command); blocks own their items, and every statement knows the
// block that holds it. A statement's path ("/", "/0/", "/0/2/": the item
// indices from the root) names it in a saved game.
//
// Statements are created by name (CreateStatement): the kinds of the
// statement registry ("if", "while", "switch", "loop", "delay", "select"),
// else a mission command wrapped in a statement. Reading and writing a
// program is the reflected vector of its block; while a thread's state is
// read or written (IsStateIO) the statements expose their runtime data in
// that thread instead of their program.
//
// What a statement does when run is its Execute, called by the executer of
// the thread that stands on it (thread_executer.h): true when it has
// finished, false when the thread must wait there and come back in a later
// quant.
//
// Quant step only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_storage.h"
#include "dda/server.h"
#include "dda/templated_vector.h"
#include "mission/search.h"

namespace Helper {

namespace Thread {

class eStatement : public DDA::eServer, public DataStorage::eClient {
 public:
  // Bits of the editor's statement-tree item flags (GetTreeFlags).
  static constexpr uint32_t kTreeOpen = 0x01;
  static constexpr uint32_t kTreeLeaf = 0x02;
  static constexpr uint32_t kTreeContainer = 0x40;
  static constexpr uint32_t kTreeNoChildren = 0x80;
  static constexpr uint32_t kTreeSwitch = 0x100;
  static constexpr uint32_t kTreeSwitchExtra = 0x200;

  explicit eStatement(const char* name = "(statement)") : name_(name) {}
  eStatement(const eStatement&) = delete;
  eStatement& operator=(const eStatement&) = delete;
  // Threads standing on a deleted statement end with it.
  ~eStatement() override;

  const char* GetServerName() const override { return GetClassName(); }

  virtual const char* GetName() const { return GetClassName(); }
  // The editor's text; the base leaves the text as it is.
  virtual void GetDescription(std::string& text) const { (void)text; }
  // The statement to run after a child has finished; null in the base.
  virtual eStatement* Next(eStatement* child) {
    (void)child;
    return nullptr;
  }
  virtual bool IsContainer() const { return false; }
  // True for the statements that set or repeat a selection ("select",
  // "loop"): the editor shows them open.
  virtual bool IsSelectionOwner() const { return false; }
  virtual const char* GetClassName() const { return name_; }
  // This statement when its path is the text, else (blocks) the first match
  // among the items.
  virtual eStatement* Find(std::string_view path);
  // Appends this statement and (blocks) every statement below it, depth
  // first.
  virtual void Collect(std::vector<eStatement*>& list);
  // Reports the names the statement refers to; the base reports its kind
  // name as a command visit (when the visitor takes kind names).
  virtual void Search(eSearch& search) {
    if (search.Takes(eSearch::TakesKinds)) search.VisitCommand(GetClassName());
  }
  // Asks the cache for the object a search of this statement reads beyond
  // the statement itself (a command's), without waiting for it; a hint that
  // changes nothing. The base holds no such object.
  virtual void PrefetchHeld() const {}
  virtual uint32_t GetTreeFlags(uint32_t flags) const;
  // Runs once: true when finished, false when the thread waits here.
  virtual bool Execute() { return true; }
  // The path of a child (blocks only).
  virtual std::string GetChildPath(const eStatement* child) const;

  // Built when first asked for and kept: the parent's path of this child,
  // then "/".
  const std::string& GetPath();

  eStatement* GetParent() const { return parent_; }
  void SetParent(eStatement* parent) { parent_ = parent; }
  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

 private:
  eStatement* parent_ = nullptr;
  const char* name_;
  uint8_t enabled_ = 1;
  // Made when first asked for: most statements are never asked, and a
  // statement without it is smaller, so a search through a mission's
  // statements reads less memory.
  std::unique_ptr<std::string> path_;
};

// A statement that holds a list of statements and runs them in order.
class eBlock : public eStatement {
 public:
  explicit eBlock(const char* name = "(block)");
  ~eBlock() override;

  // The items, unless a thread's state is read or written.
  void DDA_Handle() override;

  bool IsContainer() const override { return true; }
  eStatement* Find(std::string_view path) override;
  void Collect(std::vector<eStatement*>& list) override;
  // Here, so that the helpers holding a block call it without a call of its
  // own.
  void Search(eSearch& search) override {
    eStatement::Search(search);
    for (eStatement* item : items_) item->Search(search);
  }
  // Ask the cache, without waiting, for one level of what a search of the
  // block reads first: the item list (in the block itself), the list's
  // entries, the first item, what the first item holds. A level reads what
  // the level before asked for, so a walk over many blocks asks for a
  // block's levels one after another some steps before it searches it, and
  // the reads of one block overlap the searches of others. Hints that
  // change nothing.
  void PrefetchList() const { __builtin_prefetch(static_cast<const std::vector<eStatement*>*>(&items_)); }
  void PrefetchEntries() const { __builtin_prefetch(items_.data()); }
  void PrefetchFirstItem() const {
    if (!items_.empty()) __builtin_prefetch(items_.front());
  }
  void PrefetchFirstHeld() const {
    if (!items_.empty()) items_.front()->PrefetchHeld();
  }
  eStatement* Next(eStatement* child) override;
  std::string GetChildPath(const eStatement* child) const override;
  bool Execute() override { return Run(); }

  // Runs the enabled items in order until one has to wait: false then (the
  // thread's current statement is that item unless the item set a deeper
  // one), true when every item has finished.
  bool Run();

  size_t Size() const { return items_.size(); }
  eStatement* Item(size_t index) const { return items_[index]; }
  // The index of the item, or Size() when it is none of them.
  size_t IndexOf(const eStatement* item) const;
  // Appends a statement the block then owns, as its parent.
  void Append(std::unique_ptr<eStatement> item);
  // Creates a statement by name in this block's command mode and appends
  // it (what reading the block does for each item).
  eStatement* Add(const char* name);
  // Deletes every item.
  void Clear() { items_.Clear(); }

  // Handed to every statement created by name here and, through it, to the
  // mission commands: 0 trigger and nested blocks, 1 a waypoint's command
  // block, 2 a named function's code.
  int32_t GetCommandMode() const { return commandMode_; }
  void SetCommandMode(int32_t mode) { commandMode_ = mode; }

  // The reflected vector of the items.
  DDA::eGenericVector& Items() { return items_; }

 protected:
  // A new item of that name (the statement registry or a command); a switch
  // makes only its cases and its default.
  virtual eStatement* CreateItem(const char* name);
  // Called before an item is deleted through the vector.
  virtual void OnDeleteItem(eStatement* item) { (void)item; }
  // The names the editor offers for a new item: every statement of the
  // registry, then every mission command, in their registries' orders.
  virtual void ListNewItemNames(DDA::eBrowseItems& names);

 private:
  class eItems : public DDA::eTemplatedVector<eStatement> {
   public:
    explicit eItems(eBlock& owner);
    ~eItems() override { Clear(); }

    void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
    DDA::eServer* CreateItem(const char* name) override;
    void AppendItem(DDA::eServer* item) override;
    void DeleteItem(DDA::eServer* item) override;
    void SetItemEnabled(DDA::eServer* item, bool enabled) override;
    bool IsItemEnabled(DDA::eServer* item) override;
    const char* GetNameBrowser() override { return "command_browser2"; }
    void ListNewItemNames(DDA::eBrowseItems& names) override;
    // The statement's own tree flags answer the editor: containers open
    // with "Add inside", a switch offering its list, a "select" shown open.
    void GetItemFlags(DDA::eServer* item, int32_t& flags) override;

   private:
    eBlock& owner_;
  };

  eItems items_;
  int32_t commandMode_ = 0;
};

// One kind of the statement registry; kinds register from static
// initialisers (eStatementKindRegistrar).
struct eStatementKind {
  const char* name;
  std::unique_ptr<eStatement> (*create)();
  const eStatementKind* next = nullptr;
};
// The first registered kind; the others follow in registration order.
const eStatementKind* FirstStatementKind();

template <class T>
struct eStatementKindRegistrar {
  explicit eStatementKindRegistrar(const char* name);
  eStatementKind kind;
};
void RegisterStatementKind(eStatementKind& kind);

template <class T>
eStatementKindRegistrar<T>::eStatementKindRegistrar(const char* name)
    : kind{name, []() -> std::unique_ptr<eStatement> { return std::make_unique<T>(); }} {
  RegisterStatementKind(kind);
}

// A statement of the registry, or a mission command in a statement, by name
// (without regard to case), created for the command mode. An unknown name is
// the fatal error "Unknown thread statement \"<name>\"".
std::unique_ptr<eStatement> CreateStatement(const char* name, int32_t commandMode);

// True while a thread's state is read or written: statements then declare
// their runtime data in that thread instead of their program.
bool IsStateIO();

}  // namespace Thread
}  // namespace Helper
