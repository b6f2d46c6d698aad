// How the skeleton and view words read their parameters: a "name" is a
// quoted string, lower-cased and interned (the empty string the empty
// name); a word is an identifier, which a keyword list of the reader may
// have turned into a keyword.
#pragma once

#include <string>

#include "core/string_helpers.h"
#include "core/tag.h"
#include "io/sdl_reader.h"

namespace Interaction::SkeletonReading {

inline eTag ReadName(eSDLReader& reader) {
  std::string text = reader.GetString();
  return eTag(Core::ToLower(text));
}

inline bool PeekWord(eSDLReader& reader) { return reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::Keyword); }

}  // namespace Interaction::SkeletonReading
