// Item names that become file paths. The items of a vector kept in a folder
// (vector_files.h) are stored one file per item, named after the item, so a
// name typed in the editor decides where a file is written and which file a
// later save deletes. Such names are accepted only when they stay inside the
// folder: every byte a resource-name character or '/', no ".." anywhere, and
// no empty or "." part between slashes (so no leading or trailing '/').
#pragma once

#include <string>
#include <string_view>

namespace DDA {

// Why the name cannot be an item's file path; empty when it can.
std::string ItemFileNameProblem(std::string_view name);
inline bool IsValidItemFileName(std::string_view name) { return ItemFileNameProblem(name).empty(); }

// The warning for a refused name: "Item name \"...\" refused: <problem>".
void WarnRefusedItemName(std::string_view name, const std::string& problem);

}  // namespace DDA
