// libFuzzer target: arbitrary bytes as a name typed into a picker (after the
// first newline) with the picker's extension list (before it). A name the
// picker accepts, once it took its extension and became a resource name
// under the picker's root, must stay below that root: it passes
// IO::StaysInsideFolder and the full name starts with the root. Anything
// else, a crash or a sanitizer report, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/browser/file_names.h"
#include "io/file_system.h"
#include "io/resource_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = "maps/";
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string exts = newline == std::string::npos ? std::string() : text.substr(0, newline);
  std::string name = newline == std::string::npos ? text : text.substr(newline + 1);
  if (!SceneEditor::AcceptTypedName(name, exts)) return 0;
  const eResourceName full(root + name);
  const std::string& result = full.str();
  if (!IO::StaysInsideFolder(result.substr(root.size()))) std::abort();
  if (result.compare(0, root.size(), root) != 0) std::abort();
  return 0;
}
