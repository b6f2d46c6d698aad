// Tag lists: the tags of entities, items and interaction rules. An eTags is
// an ordered list of interned tags without duplicates when filled through its
// own operations; membership tests compare handles, never texts. The lists
// are short (a handful of tags), so every operation is a linear scan.
//
// eStringKey is the plain form of an interned name: the same one-pointer
// handle with every operation of eTag, kept as its own type so that lists of
// plain texts (std::vector<eStringKey>) stay apart from tag values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/tag.h"

class eSDLReader;
class eSDLWriter;

struct eStringKey : eTag {
  using eTag::eTag;
  eStringKey() noexcept = default;
  eStringKey(const eTag& tag) noexcept : eTag(tag) {}  // NOLINT: the same handle
};

class eTags {
 public:
  using const_iterator = std::vector<eTag>::const_iterator;

  // Replaces a tag name read from a data file before it is added (a map from
  // name to name held by the scene).
  using eNameTranslator = std::string (*)(const std::string& name);

  eTags() = default;

  // An empty name: nothing. "-name": the rest of the name is removed from
  // the list when present. Otherwise the lower-cased name is interned and
  // appended unless the list holds it already.
  void AddName(const std::string& name);
  // Appends the tag unless the list holds it already.
  void Add(const eTag& tag);
  // Empties the list, then splits the text at every separator and hands each
  // piece, the last one included, to AddName (so empty pieces add nothing).
  void FromString(const std::string& text, char separator);
  // The names in list order joined by the separator; "" for an empty list.
  std::string ToString(char separator) const;

  // Appends, in the other list's order, every tag of the other list that this
  // one does not hold.
  void Merge(const eTags& other);
  // Removes every tag that the other list holds; the rest keep their order.
  void RemoveAll(const eTags& other);
  // True when every tag of the other list is here (an empty other list: true).
  bool ContainsAll(const eTags& other) const;
  // True when at least one tag of the other list is here (empty: false).
  bool ContainsAny(const eTags& other) const;
  bool Contains(const eTag& tag) const;
  // Removes the positions [first, last); later tags move down in order. A
  // range reaching past the end stops at the end.
  void Erase(size_t first, size_t last);
  void Clear() { tags_.clear(); }

  size_t Size() const { return tags_.size(); }
  bool IsEmpty() const { return tags_.empty(); }
  const eTag& operator[](size_t index) const { return tags_[index]; }
  const_iterator begin() const { return tags_.begin(); }
  const_iterator end() const { return tags_.end(); }

  // The program-wide empty list, for callers that need a default.
  static const eTags& Empty();

  // The data-file form. Load and Save are defined beside the text data reader
  // (io/tags_sdl.cpp): a binary that calls them links the io library.
  //
  // Load: an optional leading name "clear" empties the list first (any other
  // name is the fatal error "unexpected token"), so a file can replace an
  // inherited list instead of extending it. Then quoted entries up to the
  // first token that is not a string: a lone string is split at blanks and
  // each piece added (a "-name" piece there removes nothing from this list);
  // two or more strings are one entry each, "-name" removing. With
  // `translate`, each string first passes through TranslateName.
  void Load(eSDLReader& reader, bool translate);
  // One quoted string per entry: without a base every name in list order;
  // against a base (the list the object inherits) the names the base lacks,
  // then "-name" for every tag of the base that this list lacks. Loading the
  // output into a copy of the base gives this list back.
  void Save(eSDLWriter& writer, const eTags* base = nullptr) const;

  // Removes from the tag registry every record that no handle counts. The
  // scene calls it once per load, at its "loading/tagcache" stage.
  static void PurgeRegistry();

  // Tag names read from data files pass through the scene's tag-name
  // translation. The scene registers it when it exists; until then (and
  // after SetNameTranslator(nullptr)) every name translates to itself.
  static void SetNameTranslator(eNameTranslator translator);
  static std::string TranslateName(const std::string& name);

 private:
  std::vector<eTag> tags_;
};
