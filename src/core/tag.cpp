#include "core/tag.h"

#include <mutex>
#include <set>

#include "core/string_helpers.h"

namespace {

// Records ordered by byte-wise comparison of their names; looked up by name
// without building a record.
struct eRecordLess {
  using is_transparent = void;
  bool operator()(const eTagRecord& a, const eTagRecord& b) const { return a.name < b.name; }
  bool operator()(const eTagRecord& a, std::string_view b) const { return std::string_view(a.name) < b; }
  bool operator()(std::string_view a, const eTagRecord& b) const { return a < std::string_view(b.name); }
};

struct eRegistry {
  eRegistry() {
    // The registry's own use of the empty name keeps that record for good.
    empty = &*records.emplace("").first;
    empty->uses.store(1);
  }

  std::mutex lock;
  std::set<eTagRecord, eRecordLess> records;  // nodes never move, so handles keep their records
  const eTagRecord* empty = nullptr;
};

// Built on first use and never destroyed: handles held by static objects of
// any file may be dropped while the program's statics are being destroyed.
eRegistry& Registry() {
  static eRegistry* registry = new eRegistry;
  return *registry;
}

// Made during static initialisation, before the program's own code runs.
[[maybe_unused]] const eTag& g_emptyTag = eTag::Empty();

// The record of the lower-cased text with one use already added for the
// caller; added under the lock, so a purge can't take the record in between.
const eTagRecord* Intern(std::string text) {
  Core::ToLower(text);
  eRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  auto found = registry.records.find(std::string_view(text));
  if (found == registry.records.end()) found = registry.records.emplace(text).first;
  found->uses.fetch_add(1, std::memory_order_relaxed);
  return &*found;
}

const eTagRecord* EmptyRecord() { return Registry().empty; }

}  // namespace

eTag::eTag() noexcept : record_(EmptyRecord()) { AddUse(); }

eTag::eTag(const char* text) : eTag() { InitFromCString(text); }

eTag::eTag(const std::string& text) : eTag() { InitFromString(text); }

void eTag::Point(const eTagRecord* record) noexcept {
  DropUse();
  record_ = record;
}

eTag& eTag::InitFromCString(const char* text) {
  if (!text || !*text) return InitFromString(std::string());
  Point(Intern(text));
  return *this;
}

eTag& eTag::InitFromString(const std::string& text) {
  if (text.empty()) {
    const eTagRecord* empty = EmptyRecord();
    if (record_ != empty) {
      empty->uses.fetch_add(1, std::memory_order_relaxed);
      Point(empty);
    }
    return *this;
  }
  Point(Intern(text));
  return *this;
}

const eTag& eTag::Empty() {
  static const eTag* empty = new eTag;
  return *empty;
}

std::optional<eTag> eTag::Find(std::string_view text) {
  std::string lowered(text);
  Core::ToLower(lowered);
  eRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  const auto found = registry.records.find(std::string_view(lowered));
  if (found == registry.records.end()) return std::nullopt;
  return eTag(&*found);
}

void eTag::PurgeUnused() {
  eRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  for (auto it = registry.records.begin(); it != registry.records.end();) {
    if (it->uses.load(std::memory_order_acquire) <= 0) {
      it = registry.records.erase(it);
    } else {
      ++it;
    }
  }
}
