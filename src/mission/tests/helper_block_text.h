// Reads a helper block's content from text, as the scene files hand it over:
// the block's sub-blocks, then the closing brace the caller reads.
#pragma once

#include <string>

#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "testsupport/io/text_data.h"

namespace MissionTests {

inline void LoadHelperBlock(const std::string& content) {
  IoTests::eTextReader reader(content + "}");
  Helper::Load(*reader);
  reader->Next(eSDLToken::BlockEnd);
  reader->Close();
}

}  // namespace MissionTests
