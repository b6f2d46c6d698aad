/*
 * Keeps the registered tables and searches them linearly for a code.
 */
#include "platform/result_code_names.h"

#include <vector>

namespace Platform {
namespace {

struct eTable {
  // Borrowed, not copied: the array must outlive every lookup.
  const eResultCode* entries;
  size_t count;
};

// Built on first use, since static registrars elsewhere may run before this file's own statics.
std::vector<eTable>& Tables() {
  static std::vector<eTable> tables;
  return tables;
}

}  // namespace

eResultCodeRegistrar::eResultCodeRegistrar(const eResultCode* table, size_t count) {
  Tables().push_back({table, count});
}

const eResultCode* FindResultCode(int32_t code) {
  for (const eTable& table : Tables()) {
    for (size_t i = 0; i < table.count; ++i) {
      // For duplicate codes the earliest registered entry wins.
      if (table.entries[i].code == code) return &table.entries[i];
    }
  }
  return nullptr;
}

}  // namespace Platform
