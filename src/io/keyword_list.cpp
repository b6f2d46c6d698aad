#include "io/keyword_list.h"

namespace {

constexpr unsigned char AsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

eSDLKeyword::eSDLKeyword(eSDLKeyword*& list, const char* name, int32_t id) : name_(name), id_(id) {
  eSDLKeyword** tail = &list;
  while (*tail) tail = &(*tail)->next_;
  *tail = this;
}

bool eSDLKeyword::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int32_t eSDLKeyword::FindId(const eSDLKeyword* list, std::string_view name) {
  for (const eSDLKeyword* node = list; node; node = node->next_) {
    if (SameName(name, node->name_)) return node->id_;
  }
  return 0;
}

const char* eSDLKeyword::FindName(const eSDLKeyword* list, int32_t id) {
  for (const eSDLKeyword* node = list; node; node = node->next_) {
    if (node->id_ == id) return node->name_;
  }
  return nullptr;
}
