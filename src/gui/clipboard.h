// The desktop's clipboard, text only, in the program's code page (the window
// layer converts at its edge). Failures are warnings.
#pragma once

#include <string>

namespace GUI {

void CopyToClipboard(const std::string& text);
// The clipboard's text up to its first NUL; empty when it holds none.
std::string PasteFromClipboard();

}  // namespace GUI
