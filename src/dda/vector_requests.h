// The list commands the property editor sends to the vectors inside a
// reflected object. Each builds one request for the path (relative to the
// server, as listed: "triggers/alarm", or "triggers/" for the vector itself),
// runs the server's DDA_Handle under it and reports whether a vector handled
// it (found). Paths that name an item by name and index follow it: after an
// add, a rename or a move, the path's last component names the item where it
// now is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dda/generic_vector.h"
#include "dda/path.h"

namespace DDA {

class eServer;

// The capability word of the vector or item (eGenericVector's bits; kItemReply
// in a reply about an item) and the vector's name browser.
bool QueryVectorCapabilities(eServer& server, ePath& path, uint32_t& word, std::string* browser = nullptr);
bool DeleteVectorItem(eServer& server, ePath& path);
// Adds an item named by the path's last component.
bool AddVectorItem(eServer& server, ePath& path);
// Renames the item, or with `duplicate` appends a copy of it under the name.
bool RenameVectorItem(eServer& server, ePath& path, const char* name, bool duplicate);
bool MoveVectorItem(eServer& server, ePath& path, bool down);
bool EnableVectorItem(eServer& server, ePath& path, bool enabled);
bool MarkVectorItem(eServer& server, ePath& path, bool marked);
// The names a new item of the vector (or, for an item, a new item inside it)
// may take.
bool ListNewVectorItemNames(eServer& server, ePath& path, eBrowseItems& names);
// The paths of the vector's items.
bool ListVectorItemPaths(eServer& server, const ePath& path, std::vector<ePath>& paths);
// Every item of every vector below the server, recursively.
void MarkAllVectorItems(eServer& server, bool marked);
void ListDisabledItemPaths(eServer& server, std::vector<ePath>& paths);
void ListMarkedItemPaths(eServer& server, std::vector<ePath>& paths);
// The editor actions offered for the path, and running one of them.
void ListEditorActions(eServer& server, const ePath& path, std::vector<eEditorAction>& actions);
bool RunEditorAction(eServer& server, const ePath& path, const char* action);

}  // namespace DDA
