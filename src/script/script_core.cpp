/*
 * Turns script files into blocks of event bindings and, on request, into the function tables that
 * hosts run. Loading descends from file to block to binding to action on one shared reader, and a
 * block finds its core through a per-thread pointer set for the length of the load. Events are
 * interned on the way, so block lookup and table building compare plain pointers. A table is
 * cached under its tag list and not rebuilt, so blocks loaded afterwards do not reach it.
 */
#include "script/script_core.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "script/evaluator.h"
#include "script/event.h"
#include "script/function_table.h"

namespace Script {

namespace {

thread_local eCore* g_loadingCore = nullptr;

// Makes a core the loading core for a scope, and restores the previous one
// afterwards, also when loading ends with an error.
class eLoadingScope {
 public:
  explicit eLoadingScope(eCore* core) : saved_(g_loadingCore) { g_loadingCore = core; }
  ~eLoadingScope() { g_loadingCore = saved_; }
  eLoadingScope(const eLoadingScope&) = delete;
  eLoadingScope& operator=(const eLoadingScope&) = delete;

 private:
  eCore* saved_;
};

// A local entry hides a global one of the same name, even if its creator is null. Null also comes
// back for a name found in neither registry, and the parsers turn both cases into their "Unknown"
// error.
template <class Registry>
typename Registry::mapped_type FindCreator(const Registry& local, const Registry& global, const std::string& name) {
  if (auto it = local.find(name); it != local.end()) return it->second;
  if (auto it = global.find(name); it != global.end()) return it->second;
  return nullptr;
}

}  // namespace

// Counts actions and evaluators being parsed inside one another, so that a
// file nesting them without end is refused before the parser's recursion
// exhausts the stack.
class eParseDepth {
 public:
  explicit eParseDepth(eCore& core) : core_(core) {
    // The test precedes the increment because a constructor that ends with an error gets no
    // destructor call; counting first would leave the depth one too high for good.
    if (core_.parseDepth_ >= eCore::kMaxParseDepth) {
      ERROR_RAISE(eFormat("Script nesting too deep (%d is maximum)") << eCore::kMaxParseDepth);
    }
    ++core_.parseDepth_;
  }
  ~eParseDepth() { --core_.parseDepth_; }
  eParseDepth(const eParseDepth&) = delete;
  eParseDepth& operator=(const eParseDepth&) = delete;

 private:
  eCore& core_;
};

eCore* FindLoadingCore() { return g_loadingCore; }

eCore& GetLoadingCore() {
  if (!g_loadingCore) ERROR_REPORT("Script parsing outside a script load");
  return *g_loadingCore;
}

// Compares tag by tag by text, and a list that is the beginning of another sorts first. Lists that
// are equal under this order share one cached table.
bool eTagsLess::operator()(const eTags& a, const eTags& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const eTag& x, const eTag& y) { return x.GetText() < y.GetText(); });
}

// --- Blocks ------------------------------------------------------------------

eBinding* eScript::FindBinding(const eEvent* event) const {
  for (const std::unique_ptr<eBinding>& binding : bindings_) {
    if (binding->event == event) return binding.get();
  }
  return nullptr;
}

void eScript::Load(eSDLReader& reader) {
  tags_.FromString(reader.GetString(), ' ');
  eCore& core = GetLoadingCore();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "on") ERROR_REPORT("unexpected token");
    eEvent* event = core.ParseEvent(reader);
    // A table cell has room for one binding per event and block, so a repeat within the block is
    // an error. The same event in another block is fine and becomes another layer of the column.
    if (FindBinding(event)) ERROR_REPORT("event already defined");
    auto binding = std::make_unique<eBinding>();
    binding->event = event;
    // Any other word in this place is read and means nothing.
    if (reader.Peek(eSDLToken::Ident)) {
      const std::string word = reader.GetIdent(true);
      if (word == "inherit") {
        binding->inherit = true;
      } else if (word == "overload") {
        binding->inherit = false;
      }
    }
    binding->actions.Load(reader);
    bindings_.push_back(std::move(binding));
    reader.ExpectBlockEnd();
  }
}

// --- Core --------------------------------------------------------------------

eCore::eCore() = default;

eCore::~eCore() = default;

void eCore::LoadScripts(const eResourceName& folder, std::string_view suffix) {
  // Clearing comes first, so a load replaces the previous scripts and fails before reading a file
  // if hosts still use the tables. LoadFile alone adds to what is there.
  Clear();
  eLoadingScope loading(this);
  for (IO::Repository::eIterator it(folder, suffix); it.IsValid(); it.Next()) LoadFile(it.GetName());
}

void eCore::LoadFile(const eResourceName& name) {
  eLoadingScope loading(this);
  eSDLReader reader(name, "script");
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    scripts_.push_back(std::make_unique<eScript>());
    scripts_.back()->Load(reader);
    reader.ExpectBlockEnd();
  }
  reader.Close();
}

void eCore::Clear() {
  int hosts = 0;
  // A host keeps a raw pointer to its table and lowers the table's count in its destructor, so no
  // table may go while a host remains.
  for (const auto& [tags, table] : tables_) hosts += table->GetHostCount();
  if (hosts > 0) ERROR_RAISE(eFormat("Script core cleared while %d hosts use its tables") << hosts);
  // Users go before what they point to: cells refer to bindings in the blocks, and bindings refer
  // to the interned events.
  tables_.clear();
  scripts_.clear();
  events_.clear();
}

eEvent* eCore::ParseEvent(eSDLReader& reader) {
  // A bare string names an effect; the string is the effect's to read.
  const std::string kind = reader.Peek(eSDLToken::String) ? std::string("effect") : reader.GetIdent(true);
  const eEventCreator creator = FindCreator(localEvents_, GlobalEvents(), kind);
  std::unique_ptr<eEvent> event = creator ? creator(reader) : nullptr;
  if (!event) ERROR_REPORT("Unknown event");
  event->Load(reader);
  // Arguments are loaded by now, as Equals needs them, and the kinds are compared first because
  // Equals expects the same kind. On a match the new object is dropped and the earlier one
  // returned.
  for (const std::unique_ptr<eEvent>& interned : events_) {
    if (interned->GetKind() == event->GetKind() && interned->Equals(*event)) return interned.get();
  }
  events_.push_back(std::move(event));
  // The pointer survives growth of the list, which moves only the owning pointers.
  return events_.back().get();
}

std::unique_ptr<eAction> eCore::ParseAction(eSDLReader& reader) {
  // Held until the return, so that it also covers Load, where nested actions and evaluators are
  // parsed. Both families share the one count.
  eParseDepth depth(*this);
  const std::string kind = reader.GetIdent(true);
  const eActionCreator creator = FindCreator(localActions_, GlobalActions(), kind);
  std::unique_ptr<eAction> action = creator ? creator(reader) : nullptr;
  if (!action) ERROR_REPORT("Unknown action");
  action->Load(reader);
  return action;
}

std::unique_ptr<eEvaluator> eCore::ParseEvaluator(eSDLReader& reader) {
  eParseDepth depth(*this);
  const std::string kind = reader.GetIdent(true);
  const eEvaluatorCreator creator = FindCreator(localEvaluators_, GlobalEvaluators(), kind);
  std::unique_ptr<eEvaluator> evaluator = creator ? creator(reader) : nullptr;
  if (!evaluator) ERROR_REPORT("Unknown evaluator");
  evaluator->Load(reader);
  return evaluator;
}

eFunctionTable* eCore::GetFunctionTable(const eTags& tags) {
  if (auto it = tables_.find(tags); it != tables_.end()) return it->second.get();
  // Entered only once it is complete: a refused list stays refused.
  std::unique_ptr<eFunctionTable> table = BuildFunctionTable(tags);
  eFunctionTable* result = table.get();
  tables_.emplace(tags, std::move(table));
  return result;
}

std::unique_ptr<eFunctionTable> eCore::BuildFunctionTable(const eTags& tags) {
  std::vector<const eScript*> rows;
  for (const std::unique_ptr<eScript>& script : scripts_) {
    // Rows keep load order, so the block loaded last is the top row, where execution starts.
    if (tags.ContainsAll(script->GetTags())) rows.push_back(script.get());
  }
  if (rows.size() > static_cast<size_t>(eFunctionTable::kMaxRows)) {
    ERROR_RAISE(eFormat("Script table of the tags \"%1%\" has %2% blocks (%3% is maximum)")
                << tags.ToString(' ') << rows.size() << eFunctionTable::kMaxRows);
  }
  std::vector<eEvent*> events;
  for (const eScript* script : rows) {
    for (const std::unique_ptr<eBinding>& binding : script->GetBindings()) {
      if (std::find(events.begin(), events.end(), binding->event) == events.end()) events.push_back(binding->event);
    }
  }
  // With 254 events the highest column is 253, which fits a byte and stays clear of 255, the "no
  // handler" value.
  if (events.size() > static_cast<size_t>(eFunctionTable::kMaxColumns)) {
    ERROR_RAISE(eFormat("Script table of the tags \"%1%\" has %2% events (%3% is maximum)")
                << tags.ToString(' ') << events.size() << eFunctionTable::kMaxColumns);
  }

  std::unique_ptr<eFunctionTable> table = CreateFunctionTable();
  table->columns_ = static_cast<int>(events.size());
  table->rows_ = static_cast<int>(rows.size());
  table->events_ = events;
  table->cells_.assign(events.size() * rows.size(), nullptr);
  for (size_t r = 0; r < rows.size(); ++r) {
    // Cells lie row after row: with 3 events, column 2 of row 1 is cell 2 + 1 * 3 = 5. An event
    // the block does not bind leaves null.
    for (size_t c = 0; c < events.size(); ++c) table->cells_[c + r * events.size()] = rows[r]->FindBinding(events[c]);
  }
  // Runs last, so an override of BindColumn sees finished cells and events.
  for (size_t c = 0; c < events.size(); ++c) table->BindColumn(static_cast<int>(c), events[c]);
  return table;
}

}  // namespace Script
