/*
 * Fills a folder browser with the repository's .wav names and wraps it in a dialog box that gives
 * back the chosen one. The list's three notifications become two commands of the box: one works
 * out again whether "ok" is enabled, the other is passed on as kOk. The box keeps no value of its
 * own: GetValue builds it from the list's folder and row, and DDA_Handle selects a written value
 * in the list.
 */
#include "editor/browser/sound_browser.h"

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_soundBrowser("sound_browser", []() -> eDialog* {
  auto* box = new eSoundBrowserBox();
  box->SetName("sound_browser");
  return box;
});

constexpr const char* kSoundRoot = "/sound/";

}  // namespace

// --- The list -----------------------------------------------------------------------------

eSoundBrowser::eSoundBrowser() { clickOpens = 0; }

void eSoundBrowser::FillItems() {
  const std::string root(kSoundRoot);
  for (IO::Repository::eIterator it(eResourceName(kSoundRoot), ".wav"); it.IsValid(); it.Next()) {
    const std::string& name = it.GetName().str();
    // The root itself and names not below it are passed over, so the substr below leaves at least
    // one character.
    if (name.size() <= root.size() || name.compare(0, root.size(), root) != 0) continue;
    const eResourceName relative(name.substr(root.size()));
    AddPath(relative.GetPart(eResourceName::PartNoExtension));
  }
}

void eSoundBrowser::OnNotify(eNotifyInfo& info) {
  eBrowser::OnNotify(info);
  if (info.command == kCommandSelection) RaiseNotify(kSelectionChanged);
}

// --- The box ------------------------------------------------------------------------------

eSoundBrowserBox::eSoundBrowserBox() : eDialogBox(true) {}

void eSoundBrowserBox::Create() {
  eDialogBox::Create();
  SetSize(200, 300);
  SetTitle("Select sound");
  const Rect client = GetClientRect();
  list = new eSoundBrowser();
  list->Create();
  list->SetParent(this);
  list->SetLocation({client.left, client.top});
  list->Resize(client.right - client.left, client.bottom - client.top - 40);
  list->MapNotify(this, eBrowser::kSelectionChanged, kCommandSelection);
  // A folder change shares the selection's command, because "ok" depends on the selected row and
  // the rows change with the folder.
  list->MapNotify(this, eBrowser::kFolderChanged, kCommandSelection);
  list->MapNotify(this, eBrowser::kItemActivated, kCommandActivated);
  list->Init("", "");
  list->SetName("sounds");
  GUI::CreateFrameAround(list, -1);
  AddButtons(kButtonOk | kButtonCancel);
  // Sent after AddButtons, since the handler looks "ok" up by name and does nothing when it is not
  // there yet.
  SendNotify(kCommandSelection, nullptr);
}

std::string eSoundBrowserBox::GetValue() const {
  const eBrowser::eEntry* entry = list ? list->SelectedEntry() : nullptr;
  if (!entry) return std::string();
  // Joined without a separator, so the folder has to bring its own '/': "weapons/" and "shot" give
  // "weapons/shot".
  return eResourceName(list->folder + entry->name).str();
}

void eSoundBrowserBox::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandSelection) {
    // Any row but the parent row may be chosen.
    const eBrowser::eEntry* entry = list ? list->SelectedEntry() : nullptr;
    // Both tests are needed: an ordinary subfolder stays choosable, and so does a sound whose name
    // equals parentName.
    const bool choosable = entry && !(entry->folder && entry->name == list->parentName);
    if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(choosable);
    return;
  }
  if (info.command == kCommandActivated) {
    SendNotify(kOk, nullptr);
    return;
  }
  eDialogBox::OnNotify(info);
}

void eSoundBrowserBox::DDA_Handle() {
  eDialogBox::DDA_Handle();
  eResourceName value(GetValue());
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !value.str().empty());
  if (DDA::Parameter<eResourceName>("value", &value, &hints) && list) {
    list->Select(value.str(), false);
    // Works out the state of "ok" for the new row, whatever Select itself notifies.
    SendNotify(kCommandSelection, nullptr);
  }
}

}  // namespace SceneEditor
