/*
 * Reads name and value pairs in one forward pass over the text and stores them in a map keyed by
 * tag, which the lookups then search.
 */
#include "core/parameters.h"

#include "core/error.h"
#include "platform/char_table.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool IsNameChar(char c) { return c == '_' || Platform::IsAlphaNumericChar(static_cast<unsigned char>(c)); }

}  // namespace

void eParameters::Parse(const std::string& text) {
  Clear();
  const size_t size = text.size();
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < size && IsBlank(text[at])) ++at;
  };
  while (true) {
    skipBlanks();
    if (at == size) return;
    const size_t nameStart = at;
    while (at < size && IsNameChar(text[at])) ++at;
    // An empty name counts as invalid too, so "a=1;;b" stops at the second ';'.
    if (at == nameStart) ERROR_REPORT("Invalid bone params");
    // The tag lower-cases the name.
    Core::eCString& entry = GetEntry(eTag(text.substr(nameStart, at - nameStart)));
    skipBlanks();
    if (at < size && text[at] == '=') {
      ++at;
      skipBlanks();
      const size_t valueStart = at;
      while (at < size && text[at] != ';') ++at;
      // Blanks before the value are skipped but those before ';' are kept, so "a = 1 ;" stores "1
      // ".
      entry.Assign(text.substr(valueStart, at - valueStart).c_str());
    }
    // The ';' is optional after a bare name: "a b" gives two entries.
    if (at < size && text[at] == ';') ++at;
  }
}

const Core::eCString* eParameters::Find(const eTag& tag) const {
  const auto found = entries_.find(tag);
  return found == entries_.end() ? nullptr : &found->second;
}

Core::eCString* eParameters::Find(const eTag& tag) {
  const auto found = entries_.find(tag);
  return found == entries_.end() ? nullptr : &found->second;
}
