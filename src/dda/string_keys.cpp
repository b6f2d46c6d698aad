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

}  // namespace DDA
