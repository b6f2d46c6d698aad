// libFuzzer target: arbitrary bytes as a name typed into a picker (after the
// first newline) with the picker's extension list (before it). A name the
// picker accepts, once it took its extension and became a resource name
// under the picker's root, must stay below that root: it passes
// IO::StaysInsideFolder and the full name starts with the root. Anything
// else, a crash or a sanitizer report, is a finding. The same name typed in
// a folder the picker shows must stay below that folder.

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

  // Typed in a folder below the root, as the picker joins it.
  static const std::string folder = "sub/";
  std::string typed = newline == std::string::npos ? text : text.substr(newline + 1);
  std::string joined;
  if (!SceneEditor::TypedNameInFolder(folder, typed, joined)) return 0;
  SceneEditor::ApplyExtension(joined, exts);
  if (!SceneEditor::IsNameUnderRoot(joined)) return 0;
  const std::string inFolder = eResourceName(root + joined).str();
  if (inFolder.compare(0, root.size() + folder.size(), root + folder) != 0) std::abort();
  if (!IO::StaysInsideFolder(inFolder.substr(root.size() + folder.size()))) std::abort();
  return 0;
}
