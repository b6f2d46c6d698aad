/*
 * Maps kind names to creator functions, and holds each client's data in a map keyed by the
 * client's address. Static initialisers fill the kind table; Create looks a name up there and
 * returns a fresh object, which the caller can hand to a server with Set.
 */
#include "core/data_storage.h"

#include <deque>
#include <mutex>

#include "core/error.h"
#include "core/format.h"
#include "platform/char_table.h"

namespace DataStorage {
namespace {

struct eKind {
  std::string name;
  eCreator creator;
};

// Filled by static initialisers of any file, so built on first use; never
// destroyed, so a late lookup still finds it.
struct eKindTable {
  std::mutex lock;
  std::deque<eKind> kinds;
};

eKindTable& Kinds() {
  static eKindTable* table = new eKindTable;
  return *table;
}

}  // namespace

void RegisterKind(const char* name, eCreator creator) {
  eKindTable& table = Kinds();
  std::lock_guard guard(table.lock);
  table.kinds.push_back(eKind{name ? name : "", creator});
}

std::unique_ptr<eDataGeneric> Create(const std::string& kindName) {
  const std::string wanted = Platform::ToLowerCopy(kindName);
  // The creator is copied out so that it runs after the table's lock is released.
  eCreator creator = nullptr;
  {
    eKindTable& table = Kinds();
    std::lock_guard guard(table.lock);
    for (const eKind& kind : table.kinds) {
      if (Platform::ToLowerCopy(kind.name) == wanted) {
        creator = kind.creator;
        break;
      }
    }
  }
  if (!creator) ERROR_RAISE(eFormat("unknown data \"%1%\"") << kindName);
  return creator();
}

void eServer::Set(std::unique_ptr<eDataGeneric> data, const eClient* client) {
  if (!data) {
    Remove(client);
    return;
  }
  // Assigning over an existing entry deletes the old data, so pointers Get returned for this
  // client earlier become invalid.
  data_[client] = std::move(data);
}

// The server keeps ownership of the object returned.
eDataGeneric* eServer::Get(const eClient* client) const {
  const auto found = data_.find(client);
  return found == data_.end() ? nullptr : found->second.get();
}

void eServer::Remove(const eClient* client) { data_.erase(client); }

}  // namespace DataStorage
