// Why the last failing D3DX call of this thread failed, in words: the
// results say only that data was bad or a call invalid; callers that report
// an error to a person add this text ("DDS: face 2 level 3 needs 512 bytes,
// 100 remain").
#pragma once

#include <string>

#include "platform/d3dx/constants.h"

namespace D3DX {

const std::string& LastError();

// Records the text and hands the result back, for `return Fail(...)`.
eResult Fail(eResult result, std::string text);

}  // namespace D3DX
