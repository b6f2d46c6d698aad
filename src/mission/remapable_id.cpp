#include "mission/remapable_id.h"

#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Helper {

void eRemapableId::SetText(std::string_view text) {
  // eTag lower-cases through the platform's single-byte table as it interns.
  const eTag tag{std::string(text)};
  tag_ = tag;
}

void ReadName(eSDLReader& reader, eRemapableId& name) {
  if (reader.Peek(eSDLToken::Int)) {
    name.SetText(reader.Next(eSDLToken::Int).text);
    return;
  }
  name.SetText(reader.GetString());
}

void WriteName(const eRemapableId& name, eSDLWriter& writer) { writer.WriteString(name.GetText().c_str()); }

}  // namespace Helper
