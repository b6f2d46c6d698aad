/*
 * Turns typed text into a name that cannot climb out of a root folder. The checks work on text
 * alone and run before any joining, so a refused name never reaches the caller's output.
 */
#include "editor/browser/file_names.h"

#include "io/file_system.h"
#include "io/resource_name.h"

namespace SceneEditor {

bool IsNameUnderRoot(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  // Both separators split components: resource names turn '\' into '/'.
  size_t start = 0;
  // Whole components are compared: "a/.." is refused at its second one, while "a..b" passes.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return IO::StaysInsideFolder(name);
}

void ApplyExtension(std::string& name, std::string_view exts) {
  if (exts.empty()) return;
  const std::string extension = eResourceName::GetPartOf(name, eResourceName::PartExtension);
  const std::string_view first = exts.substr(0, exts.find(' '));
  size_t start = 0;
  while (start <= exts.size()) {
    size_t end = exts.find(' ', start);
    if (end == std::string_view::npos) end = exts.size();
    // Two spaces in a row yield an empty entry, which would otherwise match a name without
    // extension and leave it bare.
    if (!extension.empty() && exts.substr(start, end - start) == extension) return;
    start = end + 1;
  }
  name += first;
}

bool AcceptTypedName(std::string& name, std::string_view exts) {
  if (!IsNameUnderRoot(name)) return false;
  ApplyExtension(name, exts);
  return IsNameUnderRoot(name);
}

bool TypedNameInFolder(std::string_view folder, std::string_view typed, std::string& out) {
  if (!IsNameUnderRoot(typed)) return false;
  // No separator is added: "maps/" and "a" give "maps/a", but "maps" would give "mapsa".
  std::string joined(folder);
  joined += typed;
  out = eResourceName(std::move(joined)).str();
  return true;
}

}  // namespace SceneEditor
