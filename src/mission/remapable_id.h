// The name of a mission object as other objects hold it: a one-word handle to
// the shared, use-counted record of the lower-cased text (an eTag). Two names
// are equal when they are the same record, so "Door" and "door" are one
// name. The empty name is a name of its own and means "none"; a handle is
// never null.
//
// Collections keyed by name order their entries by the name's text, byte by
// byte with the shorter text first on a common prefix (operator<), so that
// walking such a collection, saving included, gives the same order every
// time.
//
// In the text data language a name is always written as a quoted string
// (WriteName); ReadName also takes a bare integer (a name made of digits).
#pragma once

#include <string>
#include <string_view>

#include "core/tag.h"

class eSDLReader;
class eSDLWriter;

namespace Helper {

class eRemapableId {
 public:
  // The empty name.
  eRemapableId() = default;
  explicit eRemapableId(const eTag& tag) : tag_(tag) {}
  // The text lower-cased and interned; the empty text gives the empty name.
  explicit eRemapableId(std::string_view text) { SetText(text); }

  const eTag& GetTag() const { return tag_; }
  const std::string& GetText() const { return tag_.GetText(); }
  bool IsEmpty() const { return tag_.IsEmpty(); }

  // Re-points the handle; nothing changes when the record is the same.
  void SetTag(const eTag& tag) { tag_ = tag; }
  void SetText(std::string_view text);

  friend bool operator==(const eRemapableId& a, const eRemapableId& b) { return a.tag_ == b.tag_; }
  friend bool operator==(const eRemapableId& a, const eTag& b) { return a.tag_ == b; }
  friend bool operator<(const eRemapableId& a, const eRemapableId& b) { return a.GetText() < b.GetText(); }

 private:
  eTag tag_;
};

// One name token into the handle: an integer token's text as it stands,
// otherwise a quoted string (any other token is the reader's "String
// expected!").
void ReadName(eSDLReader& reader, eRemapableId& name);
// The name's text as a quoted string.
void WriteName(const eRemapableId& name, eSDLWriter& writer);

}  // namespace Helper
