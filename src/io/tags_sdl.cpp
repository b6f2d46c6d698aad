// The data-file form of tag lists (declared with eTags in core/tags.h; it
// needs the text data reader and writer, which sit above the core).
#include <string>
#include <vector>

#include "core/error.h"
#include "core/tags.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

void eTags::Load(eSDLReader& reader, bool translate) {
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) != "clear") ERROR_REPORT("unexpected token");
    Clear();
  }
  auto readEntry = [&reader, translate] {
    std::string entry = reader.GetString();
    return translate ? TranslateName(entry) : entry;
  };
  if (reader.Peek(eSDLToken::String)) {
    const std::string first = readEntry();
    if (reader.Peek(eSDLToken::String)) {
      AddName(first);
    } else {
      // The blank-separated form: its minus pieces act on the pieces only.
      eTags pieces;
      pieces.FromString(first, ' ');
      for (const eTag& tag : pieces) Add(tag);
    }
  }
  while (reader.Peek(eSDLToken::String)) AddName(readEntry());
}

void eTags::Save(eSDLWriter& writer, const eTags* base) const {
  std::vector<std::string> entries;
  for (const eTag& tag : tags_) {
    if (!base || !base->Contains(tag)) entries.push_back(tag.GetText());
  }
  if (base) {
    for (const eTag& tag : *base) {
      if (!Contains(tag)) entries.push_back("-" + tag.GetText());
    }
  }
  for (const std::string& entry : entries) writer.WriteString(entry);
  // A lone string reads back in the blank-separated form, which would drop a
  // lone removal and split a name that holds a blank. An empty second entry
  // keeps the entries apart and adds nothing.
  if (entries.size() == 1 && (entries[0].starts_with('-') || entries[0].find(' ') != std::string::npos)) {
    writer.WriteString(std::string());
  }
}
