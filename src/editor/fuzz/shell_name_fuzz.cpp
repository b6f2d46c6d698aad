// libFuzzer target: arbitrary bytes as the value a picker hands back to a
// shell (a resource name), trimmed to the name below the shell's root
// folder as the map and mission editors take it for Save As and Load. A name
// the shells accept must stay below the root: it passes
// IO::StaysInsideFolder, and the root and the name make a resource name
// that starts with the root. Anything else, a crash or a sanitizer report,
// is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "editor/rsc_bar.h"
#include "io/file_system.h"
#include "io/resource_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = "/map/";
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string value;
  try {
    const Error::eQuietScope quiet;
    value = eResourceName(text).str();
  } catch (const Error::eCustom&) {
    // A name the resource names refuse never reaches a shell.
    Error::Clear();
    return 0;
  }
  std::string name;
  if (!GUI::eRscBar::NameBelowRoot(value, root, name)) return 0;
  if (!IO::StaysInsideFolder(name)) std::abort();
  const eResourceName full(root + name);
  if (full.str().compare(0, root.size(), root) != 0) std::abort();
  return 0;
}
