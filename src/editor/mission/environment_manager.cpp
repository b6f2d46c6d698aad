/*
 * Edits the environment presets in a dialog with a tree of presets on the left and the parameters
 * of the selected one on the right. Selecting a preset binds it to the parameter editor and
 * applies it to the scene, and each changed value marks it modified and applies it again, so edits
 * show at once. OK saves the collection, while Cancel first asks about unsaved changes and can
 * load the presets anew. The window class on top adds a stretching layout and keeps size and
 * editor states in one shared state object between openings.
 */
#include "editor/mission/environment_manager.h"

#include <algorithm>

#include "core/eventable.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "editor/desktop_state.h"
#include "editor/history.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/child_layout.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "platform/char_table.h"
#include "scene/environment/environment_presets.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_environmentManager("environment_manager", []() -> eDialog* {
  auto* window = new eEnvironmentManagerWindow();
  window->SetName("environment_manager");
  return window;
});

constexpr int32_t kEnvTreeWidth = 150;
constexpr int32_t kEnvTreeHeight = 400;
constexpr int32_t kEnvParametersWidth = 250;
constexpr int32_t kEnvParametersHeight = 410;
constexpr int32_t kEnvNameColumn = 120;
// The tree's code of a changed selection; the parameter editor's of a
// changed value.
constexpr int32_t kEnvTreeSelectionCode = 3;
constexpr int32_t kEnvValueChangedCode = 4;
constexpr int32_t kEnvResizerSizeChanged = 5;
constexpr const char* kPresetsEntry = "presets";
constexpr const char* kParametersEntry = "parameters";

// Names are joined with "/" between them: "day" and "rain" give "day/rain", and an empty path
// gives an empty string.
std::string JoinPresetPath(const DDA::ePath& path) {
  std::string text;
  for (size_t i = 0; i < path.Size(); ++i) {
    if (i > 0) text += '/';
    text += path[i].Name();
  }
  return text;
}

// The entry stays owned by the state; null when no entry has that child name.
GUI::eWindowState::eEditorState* PresetEditorEntry(GUI::eWindowState& state, const char* child) {
  for (const std::unique_ptr<GUI::eWindowState::eEditorState>& entry : state.editors) {
    if (entry->child == child) return entry.get();
  }
  return nullptr;
}

}  // namespace

// The entries carry the same names that Create gives to the two editors, which is how an entry is
// matched to its editor.
eEnvironmentManager::eLastState::eLastState() : GUI::eWindowState("environment_manager") {
  AddEditorState(0, kPresetsEntry);
  AddEditorState(1, kParametersEntry);
}

eEnvironmentManager::eEnvironmentManager() : GUI::eRsc<eDialogBox>(true) {}

void eEnvironmentManager::Create() {
  GUI::eRsc<eDialogBox>::Create();
  // A provisional size that gives a client area to start from; the final one is computed once both
  // editors have been placed.
  SetSize(100, 100);
  const Rect client = GetClientRect();

  eStaticText* presetsLabel = GUI::CreateStaticText(this, "Presets:", tPoint2<int>(client.left, client.top));
  tree = new GUI::eDDAEditor();
  tree->GetDesc().options &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kWholeNames);
  tree->GetDesc().abilities = static_cast<uint8_t>(
      (tree->GetDesc().abilities & ~GUI::eDDAEditor::eDesc::kValueColumn) | GUI::eDDAEditor::eDesc::kItemCommands);
  tree->Create();
  tree->SetParent(this);
  tree->SetName(kPresetsEntry);
  tree->SetLocation({client.left, presetsLabel->GetLocation().y + presetsLabel->GetSize().y + 2});
  tree->Resize(kEnvTreeWidth, kEnvTreeHeight);
  if (eTreeView* rows = tree->GetTree()) rows->MapNotify(this, kEnvTreeSelectionCode, kCommandSelect);

  const int32_t right = tree->GetLocation().x + tree->GetSize().x + 10;
  eStaticText* parametersLabel = GUI::CreateStaticText(this, "Parameters:", tPoint2<int>(right, client.top));
  parameters = new GUI::eDDAEditor();
  parameters->GetDesc().nameWidth = kEnvNameColumn;
  parameters->Create();
  parameters->SetParent(this);
  parameters->SetName(kParametersEntry);
  parameters->SetLocation({right, parametersLabel->GetLocation().y + parametersLabel->GetSize().y + 2});
  parameters->Resize(kEnvParametersWidth, kEnvParametersHeight);
  parameters->MapNotify(this, kEnvValueChangedCode, kCommandApply);

  const int32_t titleHeight = GetTitleBar() ? GetTitleBar()->GetSize().y : 0;
  const int32_t width = parameters->GetLocation().x + parameters->GetSize().x + 5;
  // The lower of the two editors decides. Bottoms at 420 and 430 with a title bar of 20 give 430 +
  // 40 + 20 = 490.
  const int32_t height = std::max(tree->GetLocation().y + tree->GetSize().y,
                                  parameters->GetLocation().y + parameters->GetSize().y) +
                         40 + titleHeight;
  SetSize(width, height);
  AddButtons(kButtonOk | kButtonCancel);
  // A scene that becomes ready while the dialog is open moves the tree to that scene's preset.
  MapEvent(kEventSceneInitialised, kCommandSelectCurrent);
  tree->SetServer(&Scene::Environment::Presets());
  SetTimer(kTitleTimer, 0);
}

// A folder is marked by a trailing "/": the folder "day" gives "day/", the preset in it
// "day/rain". SelectedPresetName relies on this to turn folders into an empty name.
std::string eEnvironmentManager::SelectedTreePath() const {
  eTreeView* rows = tree ? tree->GetTree() : nullptr;
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (!row || row->path.IsEmpty()) return std::string();
  return row->path.IsGroup() ? JoinPresetPath(row->path) + "/" : JoinPresetPath(row->path);
}

std::string eEnvironmentManager::SelectedPresetName() const {
  const std::string path = SelectedTreePath();
  return (path.empty() || path.back() == '/') ? std::string() : path;
}

std::string eEnvironmentManager::GetFileName() const {
  const Scene::Environment::ePresets& presets = Scene::Environment::Presets();
  // Only the preset's name is lower-cased, not the folder or the extension. With no preset
  // selected the name part is empty.
  return presets.GetFolder() + Platform::ToLowerCopy(SelectedPresetName()) + presets.GetExtension();
}

// Asks the collection, so edits still pending in the parameter editor do not count until they are
// applied; Save applies them first.
bool eEnvironmentManager::IsModified() { return DDA::IsModified(Scene::Environment::Presets()); }

namespace {

// Applies the preset of that name; the mission, which stores the name of
// the scene's preset, is marked changed when the name changes (no operation
// records it).
void ApplyNamedPreset(const std::string& name) {
  // The name is taken before and after, because applying can end on another name than the one
  // asked for. Applying the current preset again, as each value change does, leaves the mission
  // unmarked.
  const eTag before = Scene::Environment::GetCurrentPresetName();
  (void)Scene::Environment::ApplyPreset(eTag(name.c_str()));
  if (!(Scene::Environment::GetCurrentPresetName() == before)) {
    SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMission);
  }
}

}  // namespace

// The editor's state has to be saved while the old preset is still bound and restored after the
// new one is. One entry serves all presets, so the view carries over from one to the next. For a
// folder the editor is left without a server.
void eEnvironmentManager::SelectPreset() {
  GUI::eWindowState::eEditorState* entry = PresetEditorEntry(LastState(), kParametersEntry);
  if (parameters->GetServer() && entry) parameters->SaveState(&entry->state);
  const std::string name = SelectedPresetName();
  Scene::Environment::ePreset* preset = name.empty() ? nullptr : Scene::Environment::Presets().FindPreset(name);
  parameters->SetServer(preset);
  if (preset && entry) parameters->Refresh(&entry->state);
  // A folder applies nothing; a name without a preset falls back to the
  // defaults with a warning.
  if (!name.empty()) ApplyNamedPreset(name);
}

void eEnvironmentManager::SelectCurrentPreset() {
  eTreeView* rows = tree ? tree->GetTree() : nullptr;
  if (!rows) return;
  const std::string current = Scene::Environment::GetCurrentPresetName().GetText();
  // With no current preset the tree keeps the row it has.
  if (current.empty()) return;
  rows->SelectPath(DDA::ePath(current), false);
  rows->RevealSelected();
}

// The edited object comes from the parameter editor, but the name applied to the scene comes from
// the tree, so the two must stay in step, as SelectPreset leaves them.
void eEnvironmentManager::Apply() {
  auto* shown = dynamic_cast<Scene::Environment::ePreset*>(parameters ? parameters->GetServer() : nullptr);
  if (shown) {
    Scene::Environment::Presets().SetItemModified(shown, true);
    parameters->Refresh(nullptr);
  }
  const std::string name = SelectedPresetName();
  if (!name.empty()) ApplyNamedPreset(name);
}

void eEnvironmentManager::Reload() {
  const std::string current = Scene::Environment::GetCurrentPresetName().GetText();
  if (current.empty()) return;
  // The reload replaces the preset object: the editor lets go of it first.
  parameters->SetServer(nullptr);
  (void)Scene::Environment::Presets().Reload(current.c_str());
  // The tree is rebuilt before a row is selected in it, and SelectPreset then binds the new object
  // to the parameter editor.
  tree->Rebuild(true);
  SelectCurrentPreset();
  SelectPreset();
}

// Returns true when nothing had to be written, so OK can close the window. The event is sent after
// each attempt, even a failed one, but not when there was nothing to save.
bool eEnvironmentManager::Save() {
  if (parameters && parameters->IsModified()) parameters->ApplyChanges();
  if (!IsModified()) return true;
  const bool saved = Scene::Environment::Presets().Save(true);
  eEvent event;
  event.id = Scene::Environment::kEventPresetsSaved;
  eEvent::Send(event);
  return saved;
}

void eEnvironmentManager::DiscardChanges() {
  // Read first, because giving the tree its server again can lose the selected row.
  const std::string path = SelectedTreePath();
  parameters->SetServer(nullptr);
  Scene::Environment::ePresets& presets = Scene::Environment::Presets();
  presets.Load();
  tree->SetServer(&presets);
  if (eTreeView* rows = tree->GetTree(); rows && !path.empty()) rows->SelectPath(DDA::ePath(path), false);
  // Binds the freshly loaded preset and applies it, which takes the discarded edits out of the
  // scene too.
  SelectPreset();
}

void eEnvironmentManager::DDA_Handle() {
  GUI::eRsc<eDialogBox>::DDA_Handle();
  std::string value = Scene::Environment::GetCurrentPresetName().GetText();
  // A write sets only the name and does not apply the preset; an equal value is no change and
  // leaves the mission unmarked.
  if (DDA::Parameter<std::string>("value", &value) && value != Scene::Environment::GetCurrentPresetName().GetText()) {
    Scene::Environment::Presets().SetCurrentName(eTag(value.c_str()));
    SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMission);
  }
}

void eEnvironmentManager::OnTimer(int key) {
  if (key != kTitleTimer) {
    GUI::eRsc<eDialogBox>::OnTimer(key);
    return;
  }
  // The modified state is polled for the title, and each run arms the next. Create starts the
  // chain with a delay of 0.
  SetTitle(IsModified() ? "Environment *" : "Environment");
  SetTimer(kTitleTimer, kTitlePeriodMs);
}

void eEnvironmentManager::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kOk:
      // A preset that could not be written keeps the window open.
      if (!Save()) return;
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
    case kCancel:
      if (IsModified()) {
        eConfirmBox* box = GUI::ShowConfirm("Environment presets was changed. Save all changes?");
        // The answers come back as commands: yes takes the path of OK and so stays open if saving
        // fails, no discards and closes. Until then the window stays open.
        box->MapNotify(this, kYes, kOk);
        box->MapNotify(this, kNo, kCommandDiscard);
        return;
      }
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
    case kCommandSelect:
      SelectPreset();
      return;
    case kCommandSelectCurrent:
      SelectCurrentPreset();
      return;
    case kCommandDiscard:
      DiscardChanges();
      // Closes directly; the question has been answered and must not be asked again.
      EndDialog(kCancel);
      return;
    default:
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
  }
}

}  // namespace SceneEditor

// --- Window --------------------------------------------------------------------------------

namespace GUI {

eWindow<SceneEditor::eEnvironmentManager>::eWindow() = default;
eWindow<SceneEditor::eEnvironmentManager>::~eWindow() = default;

void eWindow<SceneEditor::eEnvironmentManager>::Detach() {
  // The state is read from the window before the base class detaches it.
  SaveWindowState();
  SceneEditor::eEnvironmentManager::Detach();
}

}  // namespace GUI

namespace SceneEditor {

// Made and registered on the first call and never freed, so it outlives any window and hands its
// values to the next one.
eEnvironmentManager::eLastState& eEnvironmentManagerWindow::State() {
  static eLastState* const state = [] {
    auto* made = new eLastState();
    State::RegisterGuiNode(made, "environment_manager");
    return made;
  }();
  return *state;
}

void eEnvironmentManagerWindow::Create() {
  eEnvironmentManager::Create();
  layout = std::make_unique<GUI::eChildLayout>();
  // The size as built is the reference for stretching, so it is set before children are added and
  // before a stored size is applied.
  layout->SetInitialSize(GetSize());
  // The editors follow the window's height, the parameters also its width;
  // OK and Cancel keep to the bottom-right corner.
  layout->AddStretching(tree, 1);
  layout->AddStretching(parameters, 3);
  for (const char* name : {"ok", "cancel"}) {
    if (eDialog* button = FindByPath(name)) layout->AddAnchored(button, 1);
  }
  if (resizer) {
    resizer->SetVisible(true);
    resizer->SetEnabled(true);
    // The size as built is also the smallest allowed, so the editors cannot shrink below their
    // initial sizes.
    resizer->SetMinSize(GetSize().x, GetSize().y);
  }
  SetCascading(false);
  RestoreWindowState();
  // Mapped after the restore, so that resizing to the stored size does not come back as a user's
  // resize.
  if (resizer) resizer->MapNotify(this, kEnvResizerSizeChanged, kCommandResized);
}

void eEnvironmentManagerWindow::RestoreWindowState() {
  eLastState& state = State();
  if (state.HasValues() && layout) {
    // A stored size of 0 x 0 means none was recorded, and the current size is used instead.
    layout->Apply((state.size.x == 0 && state.size.y == 0) ? GetSize() : state.size);
  }
  state.ApplyTo(*this);
  state.opened = true;
}

// Also marks the window as closed. The resize command calls SaveFrom directly, because the window
// is still open then.
void eEnvironmentManagerWindow::SaveWindowState() {
  eLastState& state = State();
  state.SaveFrom(*this);
  state.opened = false;
}

void eEnvironmentManagerWindow::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandResized) {
    // The children are laid out before the state is saved, so that it records them at their new
    // sizes.
    if (layout) layout->Apply(GetSize());
    State().SaveFrom(*this);
    return;
  }
  eEnvironmentManager::OnNotify(info);
}

}  // namespace SceneEditor
