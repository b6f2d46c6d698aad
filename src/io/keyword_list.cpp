#include "io/keyword_list.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned char AsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Folds a byte so that the two cases of an ASCII letter agree. Other bytes
// may fold onto each other; the hash only has to keep a name's spellings
// together, the comparison tells names apart.
constexpr uint64_t kNameFold = 0x2020202020202020u;

// Up to eight bytes of the name as one word. A shorter name is read as two
// overlapping halves: the same name always gives the same word, which is all
// the hash needs.
[[gnu::always_inline]] inline uint64_t NameWord(const char* p, size_t n) {
  if (n >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    return word;
  }
  if (n >= 4) {
    uint32_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return low | uint64_t{high} << 32;
  }
  if (n >= 2) {
    uint16_t low = 0;
    uint16_t high = 0;
    std::memcpy(&low, p, 2);
    std::memcpy(&high, p + n - 2, 2);
    return low | uint64_t{high} << 16;
  }
  return n == 1 ? static_cast<unsigned char>(*p) : 0;
}

// A hash of the folded name taken eight bytes at a time, given the word of
// its last (or only) up to eight bytes: names are looked up once per name
// read, so this runs far more often than anything else here.
uint32_t HashName(std::string_view name, uint64_t lastWord) {
  const char* p = name.data();
  size_t n = name.size();
  uint64_t hash = n * 0x9E3779B97F4A7C15u;
  for (; n > 8; n -= 8, p += 8) hash = (hash ^ (NameWord(p, 8) | kNameFold)) * 0xFF51AFD7ED558CCDu;
  hash = (hash ^ (lastWord | kNameFold)) * 0xC4CEB9FE1A85EC53u;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// The word of the name's last up to eight bytes (the eight-byte pieces
// before them are hashed one by one).
uint64_t LastWord(std::string_view name) {
  const size_t tail = name.empty() ? 0 : (name.size() - 1) % 8 + 1;
  return NameWord(name.data() + name.size() - tail, tail);
}

// SameName for names of the same size: one that differs from the list's
// spelling by the case of its letters.
bool SameSizedName(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && AsciiLower(x) != AsciiLower(y)) return false;
  }
  return true;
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
      const uint64_t word = LastWord(name);
      const uint32_t hash = HashName(name, word);
      for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        eSlot& slot = slots_[at];
        if (!slot.name) {
          slot = {node->Name(), word, static_cast<uint32_t>(name.size()), hash, node->Id()};
          break;
        }
        if (slot.hash == hash && eSDLKeyword::SameName(name, {slot.name, slot.size})) break;  // the first one holds
      }
    }
  }

  int32_t Find(std::string_view name) const {
    const uint64_t word = LastWord(name);
    const uint32_t hash = HashName(name, word);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const eSlot& slot = slots_[at];
      if (!slot.name) return 0;
      if (slot.hash != hash || slot.size != name.size()) continue;
      // Files mostly spell a keyword as its list does: for a name of up to
      // eight bytes the word holds all of it.
      if (slot.word == word && (name.size() <= 8 || std::memcmp(name.data(), slot.name, name.size()) == 0)) {
        return slot.id;
      }
      if (SameSizedName(name.data(), slot.name, name.size())) return slot.id;
    }
  }

 private:
  struct eSlot {
    const char* name = nullptr;
    uint64_t word = 0;  // LastWord of the name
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
