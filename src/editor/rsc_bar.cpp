/*
 * Carries the file dialogue of a shell bar between the bar's commands and the browser.
 * OpenFileBrowser fills the dialog's properties by name, and once the user has confirmed,
 * TakeBrowserName reads "value" back and reduces it to a name below the root folder. Save commands
 * are passed on under a second code with their data unchanged, and other commands go to the base
 * bar.
 */
#include "editor/rsc_bar.h"

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/standard_boxes.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"

namespace GUI {

namespace {

// Sets one property of the browser; a browser without it keeps its own.
void SetBrowserProperty(eDialog& browser, const char* name, const DDA::eValue& value) {
  (void)DDA::Set(browser, DDA::ePath(name), value, nullptr);
}

DDA::eValue TextValue(const std::string& text, const std::type_info* type) {
  DDA::eValue value;
  value.PackStr(text.c_str(), type);
  return value;
}

}  // namespace

void eRscBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandSave:
      SendNotify(kCommandSaveNow, info.data);
      return;
    case kCommandSaveAndQuit:
      SendNotify(kCommandSaveAndQuitNow, info.data);
      return;
    case kCommandSaveAs:
      SendNotify(kCommandSaveAsNow, info.data);
      return;
    default:
      eComplexEditorBar::OnNotify(info);
      return;
  }
}

eDialog* eRscBar::OpenFileBrowser(bool save) {
  eDialog* browser = CreateDialogOnDesktop(browserName);
  if (!browser) {
    Core::NoteStandIn(("Map and mission editors: the picker \"" + browserName + "\" is not built yet: no file is chosen")
                          .c_str());
    return nullptr;
  }
  SetBrowserProperty(*browser, "root_folder", TextValue(rootFolder, &typeid(eResourceName)));
  SetBrowserProperty(*browser, "value", TextValue(value, &typeid(eResourceName)));
  SetBrowserProperty(*browser, "exts", TextValue(extensions, &typeid(std::string)));
  DDA::eValue mustExist;
  // Loading demands an existing file, while saving may name a new one.
  mustExist.Set(!save);
  SetBrowserProperty(*browser, "file_must_exists", mustExist);
  SetBrowserProperty(*browser, "title", TextValue(save ? saveTitle : openTitle, &typeid(std::string)));
  return browser;
}

bool eRscBar::TakeBrowserName(eDialog* browser, std::string& name) const {
  name.clear();
  // A missing browser or an unreadable value fails silently; only a name outside the root shows a
  // message. The output name is empty in each case.
  if (!browser) return false;
  DDA::eValue picked;
  if (!DDA::Get(*browser, DDA::ePath("value"), picked, &typeid(eResourceName))) return false;
  std::string path;
  DDA::UnpackResourceName(picked, path);
  // The root as the browser writes resource names (lower case, '/').
  std::string root = rootFolder;
  eResourceName::NormalizeBytes(root.data(), root.size());
  if (!NameBelowRoot(path, root, name)) {
    ShowMessage((eFormat("\"%1%\" is not a name inside \"%2%\".") << path << root).GetText());
    return false;
  }
  return true;
}

// With root "maps/", the path "maps/harbour/" gives "harbour", while "maps/" alone leaves nothing
// and is refused. The root needs its final '/': the comparison is by plain prefix, so "maps" would
// also match "mapsold/a".
bool eRscBar::NameBelowRoot(const std::string& path, const std::string& root, std::string& name) {
  name.clear();
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  std::string rest = path.substr(root.size());
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // Tested after trimming, so a rest made only of slashes counts as empty too.
  if (rest.empty() || !IO::StaysInsideFolder(rest)) return false;
  name = rest;
  return true;
}

bool eRscBar::AreFilesWritable(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  // The mode bits belong to disk files, so each resource name is first resolved to its disk path.
  for (const std::string& name : names) paths.push_back(IO::Repository::GetDiskPath(eResourceName(name)));
  return IO::AreWritable(paths);
}

}  // namespace GUI
