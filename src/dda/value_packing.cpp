/*
 * Writes bool, int and string values as tokens of the text data language and reads bools and ints
 * back. An int bound to a list travels as the entry's text, so both directions rebuild the list
 * through GetValueList and depend on it having the same entries.
 */
#include "dda/value_packing.h"

#include "core/string_helpers.h"
#include "dda/value_list.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {
namespace {

// A word is written bare when the reader gives it back as the same word.
void WriteWord(eSDLWriter& writer, const char* text) {
  if (eSDLLexer::IsName(text)) {
    writer.Stream().WriteIdent(text, -1);
  } else {
    writer.Stream().WriteString(text);
  }
}

}  // namespace

void PackBool(eSDLWriter& writer, bool value, const eParamHints&) {
  if (!value) writer.Stream().WriteInt(0);
}

void UnpackBool(eSDLReader& reader, bool& value, const eParamHints&) {
  value = reader.Peek(eSDLToken::Int) ? reader.GetBool() : true;
}

void PackInt(eSDLWriter& writer, int value, const eParamHints& hints) {
  if (hints.GetListMode() != eParamHints::ListIndex) {
    writer.Stream().WriteInt(value);
    return;
  }
  const eBrowseItems& list = GetValueList(hints, 0);
  // With the entries "low" and "high", 1 writes high, while 2 or -1 writes no token at all.
  if (value < 0 || static_cast<size_t>(value) >= list.Size()) return;
  WriteWord(writer, list.Text(static_cast<size_t>(value)));
}

void UnpackInt(eSDLReader& reader, int& value, const eParamHints& hints) {
  // An integer token is accepted in list mode too and is stored without a check against the list.
  if (hints.GetListMode() != eParamHints::ListIndex || reader.Peek(eSDLToken::Int)) {
    value = reader.GetInt();
    return;
  }
  const eSDLToken& token = reader.Next();
  switch (token.kind) {
    case eSDLToken::Ident:
    case eSDLToken::Keyword:
    case eSDLToken::String: {
      // Copied first: building the list may run code that reads tokens.
      const std::string word(token.text);
      value = FindValueListEntry(GetValueList(hints, 0), word.c_str());
      break;
    }
    default:
      value = -1;
      // The token belongs to whatever follows the value, so it is handed back for the caller to
      // read.
      reader.PutBack();
      break;
  }
}

void PackString(eSDLWriter& writer, const std::string& text, const eParamHints&) {
  const char* data = text.c_str();
  // Nine digits reach 999999999 at most, which still fits a 32-bit int.
  if (eSDLLexer::IsName(data) || (text.size() <= 9 && Core::IsUnsigned(data))) {
    writer.Stream().WriteIdent(data, -1);
  } else {
    writer.Stream().WriteString(data);
  }
}

}  // namespace DDA
