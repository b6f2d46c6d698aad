/*
 * Turns lists of texts into a blob inside an eValue and into a one-line display text, once for
 * eStringKey and once for std::string. Both packers write a 32-bit count and then the texts; the
 * typeid stored with the blob keeps the two kinds apart. The display text is for showing only:
 * joined by blanks, one text "a b" and two texts "a" and "b" look the same.
 */
#include "dda/string_keys.h"

#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/shared_buffer.h"
#include "dda/value.h"
#include "io/memory_stream.h"

namespace DDA {

void PackStringKeys(const std::vector<eStringKey>& list, eValue& value) {
  IO::eMemoryStream stream(256);
  const uint32_t count = static_cast<uint32_t>(list.size());
  stream.Write(&count, sizeof count);
  for (const eStringKey& key : list) stream.WriteString(key.GetText());
  value.FromStream(stream, &typeid(std::vector<eStringKey>));
}

void StringKeysToText(const std::vector<eStringKey>& list, SharedBuffer* slot) {
  if (!slot) return;
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ' ';
    text += list[i].GetText();
  }
  slot->Assign(text.c_str());
}

void PackTexts(const std::vector<std::string>& list, eValue& value) {
  IO::eMemoryStream stream(256);
  const uint32_t count = static_cast<uint32_t>(list.size());
  stream.Write(&count, sizeof count);
  for (const std::string& text : list) stream.WriteString(text);
  value.FromStream(stream, &typeid(std::vector<std::string>));
}

void UnpackTexts(const eValue& value, std::vector<std::string>& list) {
  list.clear();
  IO::eBufferStream stream = value.ToStream(&typeid(std::vector<std::string>));
  uint32_t count = 0;
  stream.Read(&count, sizeof count);
  std::string text;
  // The end flag bounds the loop as well as the count does.
  for (uint32_t i = 0; i < count && !stream.HasFlags(IO::eStream::PastEnd); ++i) {
    stream.ReadString(text);
    // Tested again after the read, so a text that ran past the end is not appended.
    if (stream.HasFlags(IO::eStream::PastEnd)) break;
    list.push_back(text);
  }
}

void TextsToText(const std::vector<std::string>& list, SharedBuffer* slot) {
  if (!slot) return;
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ' ';
    text += list[i];
  }
  slot->Assign(text.c_str());
}

}  // namespace DDA
