// The value and display forms of a list of texts (std::vector<eStringKey>):
// the blob that carries the list in a DDA::eValue, and the one-line text the
// property editor shows. The blob is read back by DDA::UnpackStringKeys.
#pragma once

#include <string>
#include <vector>

#include "core/tags.h"

class SharedBuffer;

namespace DDA {

class eValue;

// Stores the list as a blob of type std::vector<eStringKey>: the count as a
// 32-bit integer, then each text in the stream's compact string encoding.
void PackStringKeys(const std::vector<eStringKey>& list, eValue& value);
// The texts joined by single blanks (the shared empty text when there are
// none).
void StringKeysToText(const std::vector<eStringKey>& list, SharedBuffer* slot);

// The same for texts whose case matters (std::vector<std::string>): its own
// blob type, read back by UnpackTexts.
void PackTexts(const std::vector<std::string>& list, eValue& value);
void UnpackTexts(const eValue& value, std::vector<std::string>& list);
void TextsToText(const std::vector<std::string>& list, SharedBuffer* slot);

}  // namespace DDA
