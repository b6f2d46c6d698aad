// A set of named text parameters read from one line of the form
//   name = value; name = value; name
// Names are interned tags (so they compare without regard to case); a value
// is everything after '=' up to the next ';' and may be missing. The base of
// the bone and inventory parameter sets.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/c_string.h"
#include "core/tag.h"

class eParameters {
 public:
  eParameters() = default;
  eParameters(const eParameters&) = default;
  eParameters& operator=(const eParameters&) = default;
  virtual ~eParameters() = default;

  // Clears the set and reads the text. A name that is not a run of letters,
  // digits and '_' is the fatal error "Invalid bone params". A name given
  // twice keeps one entry with the last value given.
  void Parse(const std::string& text);
  void Clear() { entries_.clear(); }

  // The tag's entry (its text may be null), or null when the tag is absent.
  const Core::eCString* Find(const eTag& tag) const;
  Core::eCString* Find(const eTag& tag);
  // The tag's entry, inserted without a value when absent.
  Core::eCString& GetEntry(const eTag& tag) { return entries_[tag]; }

  size_t Size() const { return entries_.size(); }

 private:
  struct eByName {
    bool operator()(const eTag& a, const eTag& b) const { return a.GetText() < b.GetText(); }
  };

  std::map<eTag, Core::eCString, eByName> entries_;
};
