/*
 * Builds the list of choices for a property from the source its hints name, and keeps the registry
 * of named list functions that one kind of source draws on. GetValueList clears the calling
 * thread's list, then lets a callback, a text table or a registered function fill it. The registry
 * is shared by all threads and guarded by one lock, while the lists need none because they are per
 * thread.
 */
#include "dda/value_list.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/thread_storage.h"

namespace DDA {
namespace {

struct eListFunctionEntry {
  std::string name;
  eListCallback function;
};

// Filled by static initialisers of the property editor and read on any
// thread that builds a value list.
struct eListFunctions {
  // Guards both entries and warned.
  std::mutex lock;
  std::vector<eListFunctionEntry> entries;
  // The missing names already warned about: a list is rebuilt for every
  // value shown, and one line per name says all there is to say.
  std::vector<std::string> warned;
};

eListFunctions& ListFunctions() {
  // Created on first use, so static initialisers in other source files can register whatever their
  // order, and not deleted, so it stays usable during program exit.
  static eListFunctions* functions = new eListFunctions;
  return *functions;
}

// True the first time a missing name is met.
bool FirstMissing(const char* name) {
  eListFunctions& functions = ListFunctions();
  // Held over both the search and the append, so two threads missing the same name can't both get
  // true.
  std::lock_guard<std::mutex> guard(functions.lock);
  for (const std::string& seen : functions.warned) {
    if (Core::NamesEqualNoCase(seen.c_str(), name)) return false;
  }
  functions.warned.emplace_back(name);
  return true;
}

}  // namespace

void eBrowseItems::Add(const char* text) { items_.emplace_back(text); }

const char* eBrowseItems::Text(size_t index) const { return items_[index].c_str(); }

void eBrowseItems::Sort() {
  // Byte order puts upper case before lower case: "Zoo" comes before "apple". Entries with equal
  // texts keep their order.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const eValueBuffer& a, const eValueBuffer& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

eBrowseItems& GetValueList(const eParamHints& hints, int extra) {
  // A nested GetValueList on the same thread clears and refills this same list, so a callback that
  // is filling it must not make one.
  eBrowseItems& list = *eThreadStorage<eBrowseItems>::Get();
  list.Clear();
  switch (hints.GetSource()) {
    case eParamHints::SourceCallback:
      if (eListCallback callback = hints.GetCallback()) callback(list, hints.sourceArgument, extra);
      break;
    case eParamHints::SourceStringTable:
      if (const char* const* table = hints.GetStringTable()) {
        // The table has no count; a null pointer ends it.
        for (; *table; ++table) list.Add(*table);
      }
      break;
    case eParamHints::SourceListFunction: {
      const char* name = hints.GetSourceName();
      // The registry lock is released again before the function runs, so the function may itself
      // use the registry.
      if (eListCallback function = FindListFunction(name)) {
        function(list, hints.sourceArgument, extra);
      } else if (FirstMissing(name ? name : "")) {
        ERROR_WARNING_FMT(eFormat("List function \"%1%\" is not registered") << (name ? name : ""));
      }
      break;
    }
    default:
      break;
  }
  return list;
}

int FindValueListEntry(const eBrowseItems& list, const char* text) {
  if (!text) text = "";
  for (size_t i = 0; i < list.Size(); ++i) {
    // Case matters here, unlike in the names of list functions.
    if (std::strcmp(list.Text(i), text) == 0) return static_cast<int>(i);
  }
  return -1;
}

void SortValueList(eBrowseItems& list) { list.Sort(); }

void RegisterListFunction(const char* name, eListCallback function) {
  if (!name) return;
  eListFunctions& functions = ListFunctions();
  std::lock_guard<std::mutex> guard(functions.lock);
  for (eListFunctionEntry& entry : functions.entries) {
    if (Core::NamesEqualNoCase(entry.name.c_str(), name)) {
      entry.function = function;
      return;
    }
  }
  functions.entries.push_back(eListFunctionEntry{name, function});
}

eListCallback FindListFunction(const char* name) {
  if (!name) return nullptr;
  eListFunctions& functions = ListFunctions();
  std::lock_guard<std::mutex> guard(functions.lock);
  for (const eListFunctionEntry& entry : functions.entries) {
    if (Core::NamesEqualNoCase(entry.name.c_str(), name)) return entry.function;
  }
  return nullptr;
}

}  // namespace DDA
