/*
 * Carries strings and tags between properties and the token stream. The unpack functions each
 * consume one token and check its kind, while GetString answers whatever the thread's current
 * operation asks for.
 */
#include "dda/raw_accessors.h"

#include "core/error.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "dda/operation_record.h"
#include "dda/value.h"
#include "dda/value_packing.h"
#include "dda/value_text.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

void UnpackString(eSDLReader& reader, std::string& text) {
  const eSDLToken& token = reader.Next();
  switch (token.kind) {
    case eSDLToken::Ident:
    case eSDLToken::Keyword:
    case eSDLToken::String:
    case eSDLToken::Int:
      text = token.text;
      break;
    default:
      ERROR_REPORT("string/ident/integer expected");
  }
}

// Integers are refused here, though UnpackString takes them.
void UnpackStringKey(eSDLReader& reader, eTag& tag) {
  const eSDLToken& token = reader.Next();
  switch (token.kind) {
    case eSDLToken::Ident:
    case eSDLToken::Keyword:
    case eSDLToken::String:
      tag.InitFromString(std::string(token.text));
      break;
    default:
      ERROR_REPORT("string or ident expected");
  }
}

void PackStringKey(eSDLWriter& writer, const eTag& tag) {
  const char* text = tag.GetText().c_str();
  // Text that is no plain name is quoted so that it stays one token; UnpackStringKey accepts both
  // forms.
  if (eSDLLexer::IsName(text)) {
    writer.Stream().WriteIdent(text, -1);
  } else {
    writer.Stream().WriteString(text);
  }
}

void GetString(const std::string& text) {
  eOperation* operation = CurrentOperation();
  if (!operation) return;
  // A pack is served by writing alone and returns before the value and text steps.
  if (operation->TakePack()) {
    eSDLWriter& writer = operation->Writer();
    const eParamHints hints = operation->hints;
    // A fresh record keeps declarations made while writing away from this
    // one, whose property block stays open until the next declaration.
    eContexts::Push(nullptr);
    // The push and pop must stay paired around the write, so that the property's own record is
    // current again afterwards.
    PackString(writer, text, hints);
    eContexts::Pop(nullptr);
    return;
  }
  // Value and display text are filled independently, so one request can receive both.
  if (operation->value) operation->value->PackStr(text.c_str(), &typeid(std::string));
  if (operation->WantsText()) StringToText(text.c_str(), operation->text, operation->hints);
}

}  // namespace DDA
