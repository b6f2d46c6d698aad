#include "io/keyword_list.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned char AsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// FNV-1a over the ASCII-lower-cased bytes, so that names differing only in
// the case of ASCII letters hash alike.
uint32_t HashName(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= AsciiLower(static_cast<unsigned char>(c));
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

// An open-addressed table of a list's names: each name once, with the id of
// its first node, as the list scan would find it.
class eSDLKeywordIndex {
 public:
  explicit eSDLKeywordIndex(const eSDLKeyword* list) {
    size_t count = 0;
    for (const eSDLKeyword* node = list; node; node = node->Next()) ++count;
    size_t size = 8;
    while (size < 2 * count) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    for (const eSDLKeyword* node = list; node; node = node->Next()) {
      const std::string_view name = node->Name();
      const uint32_t hash = HashName(name);
      for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        eSlot& slot = slots_[at];
        if (!slot.name) {
          slot = {node->Name(), static_cast<uint32_t>(name.size()), hash, node->Id()};
          break;
        }
        if (slot.hash == hash && eSDLKeyword::SameName(name, {slot.name, slot.size})) break;  // the first one holds
      }
    }
  }

  int32_t Find(std::string_view name) const {
    const uint32_t hash = HashName(name);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const eSlot& slot = slots_[at];
      if (!slot.name) return 0;
      if (slot.hash == hash && eSDLKeyword::SameName(name, {slot.name, slot.size})) return slot.id;
    }
  }

 private:
  struct eSlot {
    const char* name = nullptr;
    uint32_t size = 0;
    uint32_t hash = 0;
    int32_t id = 0;
  };
  std::vector<eSlot> slots_;
  size_t mask_ = 0;
};

eSDLKeyword::eSDLKeyword(eSDLKeyword*& list, const char* name, int32_t id) : name_(name), id_(id) {
  eSDLKeyword** tail = &list;
  while (*tail) {
    // The tables of the nodes before this one no longer hold the whole list.
    delete (*tail)->index_.exchange(nullptr);
    tail = &(*tail)->next_;
  }
  *tail = this;
}

eSDLKeyword::~eSDLKeyword() { delete index_.load(); }

bool eSDLKeyword::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Files mostly spell a keyword as its list does.
  if (a == b) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int32_t eSDLKeyword::FindId(const eSDLKeyword* list, std::string_view name) {
  if (!list) return 0;
  const eSDLKeywordIndex* index = list->index_.load(std::memory_order_acquire);
  if (!index) {
    // Built once; of two threads building at once, the second keeps the
    // first one's table.
    auto* built = new eSDLKeywordIndex(list);
    if (list->index_.compare_exchange_strong(index, built, std::memory_order_acq_rel)) {
      index = built;
    } else {
      delete built;
    }
  }
  return index->Find(name);
}

const char* eSDLKeyword::FindName(const eSDLKeyword* list, int32_t id) {
  for (const eSDLKeyword* node = list; node; node = node->next_) {
    if (node->id_ == id) return node->name_;
  }
  return nullptr;
}
