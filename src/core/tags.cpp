/*
 * Keeps an ordered list of interned tags and turns it into text and back. FromString cuts text
 * into pieces for AddName, which removes a tag or passes a new one to Add. Add's membership test
 * keeps the list free of duplicates, and Merge relies on it too. The name translator is
 * program-wide and touches no list.
 */
#include "core/tags.h"

#include <algorithm>
#include <atomic>

#include "core/string_helpers.h"

namespace {

std::atomic<eTags::eNameTranslator> g_nameTranslator{nullptr};

}  // namespace

void eTags::AddName(const std::string& name) {
  if (name.empty()) return;
  if (name[0] == '-') {
    // A name that was never interned can't be in the list: look it up
    // without adding it to the registry.
    const std::optional<eTag> tag = eTag::Find(std::string_view(name).substr(1));
    if (!tag) return;
    const auto found = std::find(tags_.begin(), tags_.end(), *tag);
    // One erase is enough, because Add lets each tag in once.
    if (found != tags_.end()) tags_.erase(found);
    return;
  }
  Add(eTag(name));
}

void eTags::Add(const eTag& tag) {
  if (!Contains(tag)) tags_.push_back(tag);
}

void eTags::FromString(const std::string& text, char separator) {
  tags_.clear();
  std::string rest = text;
  std::string piece;
  while (Core::SplitFirst(rest, piece, rest, separator)) AddName(piece);
  // The text after the last separator, or all of it without one. With ',' the text "a,b,-a" adds a
  // and b, and this call then removes a.
  AddName(rest);
}

std::string eTags::ToString(char separator) const {
  std::string result;
  for (const eTag& tag : tags_) {
    // Compares addresses to find the first element, which gets no separator.
    if (&tag != &tags_.front()) result.push_back(separator);
    result += tag.GetText();
  }
  return result;
}

void eTags::Merge(const eTags& other) {
  // Merging a list into itself is harmless: Add finds each tag present, so the vector doesn't grow
  // during the loop.
  for (const eTag& tag : other.tags_) Add(tag);
}

void eTags::RemoveAll(const eTags& other) {
  std::erase_if(tags_, [&other](const eTag& tag) { return other.Contains(tag); });
}

bool eTags::ContainsAll(const eTags& other) const {
  return std::all_of(other.begin(), other.end(), [this](const eTag& tag) { return Contains(tag); });
}

bool eTags::ContainsAny(const eTags& other) const {
  return std::any_of(other.begin(), other.end(), [this](const eTag& tag) { return Contains(tag); });
}

bool eTags::Contains(const eTag& tag) const { return std::find(tags_.begin(), tags_.end(), tag) != tags_.end(); }

void eTags::Erase(size_t first, size_t last) {
  // Clamping comes before the test. With 3 tags, (1, 9) removes positions 1 and 2, and (5, 9)
  // becomes (5, 3) and does nothing.
  last = std::min(last, tags_.size());
  if (first >= last) return;
  tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(first), tags_.begin() + static_cast<std::ptrdiff_t>(last));
}

const eTags& eTags::Empty() {
  static const eTags* empty = new eTags;
  return *empty;
}

void eTags::PurgeRegistry() { eTag::PurgeUnused(); }

void eTags::SetNameTranslator(eNameTranslator translator) { g_nameTranslator.store(translator); }

std::string eTags::TranslateName(const std::string& name) {
  // Loaded once, so the test and the call use the same pointer even if the translator is replaced
  // in between.
  const eNameTranslator translator = g_nameTranslator.load();
  return translator ? translator(name) : name;
}
