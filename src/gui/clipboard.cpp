#include "gui/clipboard.h"

#include "core/error.h"
#include "device/window_system.h"

namespace GUI {

void CopyToClipboard(const std::string& text) {
  if (!Device::WindowSystem().SetClipboardText(text)) ERROR_WARNING("Can't copy to clipboard");
}

std::string PasteFromClipboard() {
  std::string text;
  if (!Device::WindowSystem().GetClipboardText(text)) {
    ERROR_WARNING("Can't paste from clipboard");
    return {};
  }
  // The text the call returned, bounded by its length; a NUL inside ends it.
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace GUI
