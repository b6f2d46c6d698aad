// The raw text-data accessors that property handlers use for strings and
// interned names, and the get side of a std::string property.
#pragma once

#include <string>

class eSDLReader;
class eSDLWriter;
class eTag;

namespace DDA {

// The next token's text: an identifier, keyword, string or integer; any
// other token is the fatal error "string/ident/integer expected".
void UnpackString(eSDLReader& reader, std::string& text);
// The next token must be an identifier, keyword or string ("string or ident
// expected"); its text, lower-cased and interned, becomes the tag (empty text
// gives the empty tag).
void UnpackStringKey(eSDLReader& reader, eTag& tag);
// The tag's text, bare when it is an identifier, else quoted.
void PackStringKey(eSDLWriter& writer, const eTag& tag);

// The get side of a std::string property inside a handler: while packing,
// the string is written (PackString) inside the property's block; otherwise
// it is stored in the current operation's value as std::string, with its
// display text when the request wants one.
void GetString(const std::string& text);

}  // namespace DDA
