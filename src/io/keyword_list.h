// Keyword lists: each class that reads or writes data files has one list of
// {name, id} pairs. The reader turns a name found in the innermost list into
// its id; the writer turns an id back into the name. Names compare without
// regard to the case of ASCII letters; an id means something only together
// with its list (the same id names different words in different lists).
//
// A list is a pointer to its first node. Each node is a static object whose
// constructor appends it to its list, so lists are complete before main and
// are never changed afterwards; every thread may read them without a lock:
//
//   eSDLKeyword* eTexture::s_keywords = nullptr;
//   static eSDLKeyword s_extension(eTexture::s_keywords, "Extension", 1);
//   static eSDLKeyword s_mipmap(eTexture::s_keywords, "Mipmap", 2);
//
// The list pointer must be constant-initialised (a plain pointer set to
// nullptr is), so that nodes in any translation unit may append to it.
//
// Names are looked up through a hash table that the node a look-up starts
// from builds on first use and keeps; a node appended later drops the
// tables of the nodes before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

class eSDLKeywordIndex;

class eSDLKeyword {
 public:
  // Fills the node and appends it at the end of the list (an empty list gets
  // it as its first node). The name must outlive the program (a literal);
  // the id must not be 0, which the look-up reserves for "not found".
  eSDLKeyword(eSDLKeyword*& list, const char* name, int32_t id);
  ~eSDLKeyword();
  eSDLKeyword(const eSDLKeyword&) = delete;
  eSDLKeyword& operator=(const eSDLKeyword&) = delete;

  // The id of the first node whose name equals `name` without regard to the
  // case of ASCII letters; 0 when none does.
  static int32_t FindId(const eSDLKeyword* list, std::string_view name);
  // The name of the first node with the id; null when none has it.
  static const char* FindName(const eSDLKeyword* list, int32_t id);

  // Byte comparison in which ASCII letters match either case.
  [[nodiscard]] static bool SameName(std::string_view a, std::string_view b);

  const char* Name() const { return name_; }
  int32_t Id() const { return id_; }
  const eSDLKeyword* Next() const { return next_; }

 private:
  const char* name_;
  int32_t id_;
  eSDLKeyword* next_ = nullptr;
  // The look-up table of the list from this node on, built on first use.
  mutable std::atomic<const eSDLKeywordIndex*> index_{nullptr};
};
