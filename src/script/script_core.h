// The script core: the registries of a client's kinds, the loader of script
// files, the interned events and the function tables.
//
// A script file is a text data file with the signature "script" whose outer
// block holds script blocks:
//
//   {script
//     {"soldier officer"                     ; the block's tags
//       {on "alarm" {con "alarm!"} {set "$alarms" {add "$alarms" 1}}}
//       {on effect "calm" overload {set "alerted" 0}}
//     }
//   }
//
// A block applies to every host whose tag list holds all of its tags (a block
// without tags to every host). For each distinct host tag list the core
// builds one function table: the matching blocks are its rows, in load order,
// and the events they bind its columns. A binding inherits by default (the
// layers below run first) or overloads ("overload": it replaces them).
//
// The client derives a core, registers its own kinds in the core's local
// registries, loads its files with LoadScripts, asks GetFunctionTable for
// each host's table and clears the core (Clear) after its hosts are gone.
// A core is used on one thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/tags.h"
#include "io/resource_name.h"
#include "script/action.h"
#include "script/registry.h"

class eSDLReader;

namespace Script {

class eEvaluator;
class eEvent;
class eFunctionTable;

// One "on" clause: an event and the actions it runs.
class eBinding {
 public:
  bool inherit = true;      // false for "overload"
  eEvent* event = nullptr;  // interned, owned by the core
  eActionComplex actions;
};

// One script block of a file.
class eScript {
 public:
  // Reads the tag string and the bindings, up to the block's end.
  void Load(eSDLReader& reader);

  const eTags& GetTags() const { return tags_; }
  const std::vector<std::unique_ptr<eBinding>>& GetBindings() const { return bindings_; }
  // The block's binding of the event, or null.
  eBinding* FindBinding(const eEvent* event) const;

 private:
  eTags tags_;
  std::vector<std::unique_ptr<eBinding>> bindings_;
};

// The order of table keys: tag by tag, by name, in list order; the same tags
// in another order are another key.
struct eTagsLess {
  bool operator()(const eTags& a, const eTags& b) const;
};

class eCore {
 public:
  // The deepest nesting of actions and evaluators inside one another in a
  // script file; deeper is the fatal error "Script nesting too deep (%d is
  // maximum)".
  static constexpr int kMaxParseDepth = 256;

  eCore();
  eCore(const eCore&) = delete;
  eCore& operator=(const eCore&) = delete;
  virtual ~eCore();

  // A new empty table, or one of the client's table class.
  virtual std::unique_ptr<eFunctionTable> CreateFunctionTable() = 0;

  // Clears the core and loads every repository name below the folder that
  // ends with the suffix (".ps"), in the order of the repository walk.
  void LoadScripts(const eResourceName& folder, std::string_view suffix);
  // Loads one script file and appends its blocks. A file that fails to load
  // keeps the blocks read before the error.
  void LoadFile(const eResourceName& name);
  // Deletes every table, block, binding (with its actions) and interned
  // event; the registries stay. A host still made on one of the tables is the
  // fatal error "Script core cleared while %d hosts use its tables": hosts
  // hold plain pointers to tables and actions.
  void Clear();

  // The interned event written next.
  eEvent* ParseEvent(eSDLReader& reader);
  // A new action of the kind named next, loaded.
  std::unique_ptr<eAction> ParseAction(eSDLReader& reader);
  // A new evaluator of the kind named next, loaded.
  std::unique_ptr<eEvaluator> ParseEvaluator(eSDLReader& reader);

  // The table of the host tag list, built on the first request and kept
  // until the core is cleared. A list that selects more than
  // eFunctionTable::kMaxRows blocks, or whose blocks bind more than
  // eFunctionTable::kMaxColumns events, is refused with a fatal error.
  eFunctionTable* GetFunctionTable(const eTags& tags);

  eEventRegistry& LocalEvents() { return localEvents_; }
  eActionRegistry& LocalActions() { return localActions_; }
  eEvaluatorRegistry& LocalEvaluators() { return localEvaluators_; }

  const std::vector<std::unique_ptr<eScript>>& GetScripts() const { return scripts_; }
  const std::vector<std::unique_ptr<eEvent>>& GetEvents() const { return events_; }
  size_t GetTableCount() const { return tables_.size(); }

 private:
  friend class eParseDepth;

  std::unique_ptr<eFunctionTable> BuildFunctionTable(const eTags& tags);

  std::vector<std::unique_ptr<eEvent>> events_;
  eActionRegistry localActions_;
  eEventRegistry localEvents_;
  eEvaluatorRegistry localEvaluators_;
  std::vector<std::unique_ptr<eScript>> scripts_;
  std::map<eTags, std::unique_ptr<eFunctionTable>, eTagsLess> tables_;
  int parseDepth_ = 0;
};

// The core being loaded: set while LoadScripts or LoadFile runs. Every parse
// of an event, action or evaluator goes through it; outside a load this is
// the fatal error "Script parsing outside a script load".
eCore& GetLoadingCore();
// Null outside a load.
eCore* FindLoadingCore();

}  // namespace Script
