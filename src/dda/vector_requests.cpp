/*
 * Turns each list command into a local eRequest whose mode selects the operation and whose
 * eVectorArgument carries the inputs and receives the answers. DDA_Handle takes no parameter, so
 * the request must exist and be filled in before the call. The request points to the argument and
 * the argument to the caller's lists, so all of them must outlive that call. Commands that take a
 * const path work on a copy, and changes to the target stay inside them.
 */
#include "dda/vector_requests.h"

#include "dda/request.h"
#include "dda/server.h"

namespace DDA {

namespace {

// Runs one vector request for the path; the path takes back what the
// vector changed in it.
bool Issue(eServer& server, uint32_t mode, ePath* path, eVectorArgument& argument, const char* text = nullptr) {
  eRequest request;
  request.mode = mode;
  // Without a path the target stays as constructed; the commands over all vectors use this.
  if (path) request.target = *path;
  request.argument = &argument;
  if (text) request.text.Assign(text);
  server.DDA_Handle();
  // Copied back whether or not the request was handled.
  if (path) *path = request.target;
  return request.IsHandled();
}

// The flag's meaning depends on the mode: copy instead of rename, move down, or the new enabled or
// marked state.
bool IssueFlag(eServer& server, uint32_t mode, ePath& path, bool flag, const char* text = nullptr) {
  eVectorArgument argument;
  argument.flag = flag;
  return Issue(server, mode, &path, argument, text);
}

}  // namespace

// Fills its own request instead of using Issue, because the browser name comes back in
// request.text, which Issue does not hand out. Both outputs are overwritten even when the answer
// is false.
bool QueryVectorCapabilities(eServer& server, ePath& path, uint32_t& word, std::string* browser) {
  eRequest request;
  eVectorArgument argument;
  request.mode = VectorCapabilities;
  request.target = path;
  request.argument = &argument;
  server.DDA_Handle();
  path = request.target;
  word = argument.word;
  if (browser) *browser = request.text.c_str();
  return request.IsHandled();
}

bool DeleteVectorItem(eServer& server, ePath& path) { return IssueFlag(server, VectorDelete, path, false); }
bool AddVectorItem(eServer& server, ePath& path) { return IssueFlag(server, VectorAdd, path, false); }

bool RenameVectorItem(eServer& server, ePath& path, const char* name, bool duplicate) {
  return IssueFlag(server, VectorRename, path, duplicate, name);
}

bool MoveVectorItem(eServer& server, ePath& path, bool down) { return IssueFlag(server, VectorMove, path, down); }
bool EnableVectorItem(eServer& server, ePath& path, bool enabled) {
  return IssueFlag(server, VectorEnable, path, enabled);
}
bool MarkVectorItem(eServer& server, ePath& path, bool marked) { return IssueFlag(server, VectorMark, path, marked); }

bool ListNewVectorItemNames(eServer& server, ePath& path, eBrowseItems& names) {
  eVectorArgument argument;
  argument.names = &names;
  return Issue(server, VectorNewNames, &path, argument);
}

bool ListVectorItemPaths(eServer& server, const ePath& path, std::vector<ePath>& paths) {
  eVectorArgument argument;
  argument.paths = &paths;
  ePath target = path;
  return Issue(server, VectorItemPaths, &target, argument);
}

void MarkAllVectorItems(eServer& server, bool marked) {
  eVectorArgument argument;
  argument.flag = marked;
  Issue(server, VectorMarkAll, nullptr, argument);
}

void ListDisabledItemPaths(eServer& server, std::vector<ePath>& paths) {
  eVectorArgument argument;
  argument.paths = &paths;
  Issue(server, VectorDisabledPaths, nullptr, argument);
}

void ListMarkedItemPaths(eServer& server, std::vector<ePath>& paths) {
  eVectorArgument argument;
  argument.paths = &paths;
  Issue(server, VectorMarkedPaths, nullptr, argument);
}

// The handled result is dropped, so an unhandled path is not reported to the caller.
void ListEditorActions(eServer& server, const ePath& path, std::vector<eEditorAction>& actions) {
  eVectorArgument argument;
  argument.actions = &actions;
  ePath target = path;
  Issue(server, EditorListActions, &target, argument);
}

bool RunEditorAction(eServer& server, const ePath& path, const char* action) {
  eVectorArgument argument;
  argument.action = action;
  ePath target = path;
  return Issue(server, EditorRunAction, &target, argument);
}

}  // namespace DDA
