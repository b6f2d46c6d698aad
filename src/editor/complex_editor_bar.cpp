/*
 * Common machinery of an editor shell: Create binds the keys, the building blocks add panel, mode
 * group, title button and sub-bars, and OnNotify turns the commands they raise into mode changes,
 * exit or dialogs. A mode travels from a digit key or picture button through the radio group to
 * currentMode_, and from there to ShowModeBarAt. Show makes one shell current for the file-wide
 * g_shown and the scene flag, which code outside the editor reads through the two bindings. The
 * panel has to exist before the mode group, title button and sub-bars, which are sized, placed or
 * parented by it.
 */
#include "editor/complex_editor_bar.h"

#include <algorithm>

#include "core/console.h"
#include "core/error.h"
#include "core/log_message.h"
#include "core/named_entry.h"
#include "core/service.h"
#include "device/key_code.h"
#include "editor/dialogs_by_name.h"
#include "editor/history.h"
#include "editor/services.h"
#include "entity/services.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/standard_boxes.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/scene_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/play_flag.h"
#include "scene/scene_object.h"

namespace SceneEditor {

namespace {

// File commands while the simulate mode runs.
Core::eConsoleVariable s_menuInSimulate("ed_menuInSimulate", 0);

// Set by Show(true); cleared by Show(false) or the destructor, and then only by the shell it
// points to.
eComplexEditorBar* g_shown = nullptr;

// The picture of each button state (normal, pressed, under the mouse,
// keyboard focus, disabled), found by the picture layer under any of its
// picture extensions.
constexpr const char* kStateSuffixes[] = {"_normal", "_pressed", "_focused", "_focused", "_disabled"};
constexpr const char* kPictureFolder = "/interface/editor/";

// The renderer's and the entity extenders' questions to the shells.
int32_t ShownDocumentKind() { return g_shown ? g_shown->GetDocumentKind() : 0; }
bool IsViewUnbounded() { return Scene::EditorBarShown; }

const Core::tBinding g_documentKind(Entity::EditorCalls().getDocumentKind, &ShownDocumentKind);
const Core::tBinding g_unboundedView(Render::Services::Scene().isViewUnbounded, &IsViewUnbounded);

}  // namespace

eComplexEditorBar::eComplexEditorBar() = default;

// A shell that is not the shown one leaves without touching the pointer or the scene flag, since
// both then belong to another shell.
eComplexEditorBar::~eComplexEditorBar() {
  if (g_shown != this) return;
  g_shown = nullptr;
  Scene::EditorBarShown = false;
}

void eComplexEditorBar::Create() {
  eDialog::Create();
  // The bar covers the whole page: only its controls take the mouse, the
  // scene view beneath takes the rest.
  flags2 = static_cast<uint16_t>(flags2 & ~kHitTestable);
  openTitle = "Open..";
  saveTitle = "Save as..";
  // Hidden directly, not through Show(false), which would also clear the scene flag another shell
  // may hold.
  SetVisible(false);
  SetEnabled(false);
  MapEvent(kEventSceneInitialised, kCommandSceneInitialised);
  BindKey(kKeyEscape, kCommandMenu, this);
  BindKey(kKeyF9, kCommandF9, this);
  BindKey(kKeyZ | Device::Input::kAlt, kCommandHistory, this);
}

// Commands 4 to 13 are digits, so 6 selects mode index 2. kCommandMenu and kCommandF9 are bound in
// Create but have no branch here: they go on to eDialog::OnNotify unless a derived shell takes
// them first.
void eComplexEditorBar::OnNotify(eNotifyInfo& info) {
  const int32_t command = info.command;
  if (command == kCommandModeChosen) {
    // A negative index means no button is chosen; the last mode then stays current and its bar is
    // shown again.
    if (modeGroup_ && modeGroup_->index >= 0) currentMode_ = modeGroup_->index;
    ShowModeBar(true);
  } else if (command >= kCommandFirstDigit && command < kCommandFirstDigit + 10) {
    SelectMode(command - kCommandFirstDigit);
  } else if (command == kCommandExit) {
    // The menu goes first, whichever way the exit continues. When the previous page takes over,
    // the bar destroys itself and must return at once, so that no quit request follows.
    DestroyMenu();
    if (Services::Menus().returnToPreviousPage()) {
      Destroy();
      return;
    }
    // The dialog base turns 1 into 2, the quit request.
    SendNotify(1, nullptr);
  } else if (command == kCommandSceneInitialised) {
    UpdateTitle();
  } else if (command == kCommandSimulate) {
    // The simulate dialog is looked up under this bar's parent, not among its own children;
    // without a parent or such a dialog the command does nothing.
    if (eDialog* simulate = GetParent() ? GetParent()->FindByPath("simulate") : nullptr) simulate->RaiseNotify(3);
  } else if (command == kCommandHistory) {
    (void)GUI::ToggleDialog("se_history");
  } else {
    eDialog::OnNotify(info);
  }
}

// Index -1 matches no bar that CreateModeBars adds, so ShowModeBarAt hides them all.
void eComplexEditorBar::ShowModeBar(bool active) { ShowModeBarAt(active ? currentMode_ : -1); }

// Only the radio group changes here; currentMode_ and the sub-bars follow when the group's
// notification arrives as kCommandModeChosen.
void eComplexEditorBar::SelectMode(int32_t index) {
  if (modeGroup_) modeGroup_->Select(index);
}

// The scene flag takes the value of the last call, whichever shell makes it, so when shells are
// swapped the old one is hidden before the new one is shown.
void eComplexEditorBar::Show(bool on) {
  SetVisible(on);
  SetEnabled(on);
  ShowModeBar(on);
  Scene::EditorBarShown = on;
  if (on) {
    g_shown = this;
  } else if (g_shown == this) {
    g_shown = nullptr;
  }
}

void eComplexEditorBar::UpdateTitle() {
  if (!titleButton_) return;
  std::string title;
  GetTitle(title);
  if (title != titleButton_->GetCaption()) {
    // The button keeps the panel's width, whatever its text.
    const int32_t width = titleButton_->GetSize().x;
    titleButton_->SetText(title);
    titleButton_->Resize(width, titleButton_->GetSize().y);
  }
  // Refreshed even when the title is unchanged, because a start or stop of the simulate mode shows
  // on the button only through this call.
  titleButton_->SetEnabled(IsFileOperationAllowed());
}

bool eComplexEditorBar::IsFileOperationAllowed() { return !Scene::IsPlayRunning() || s_menuInSimulate.GetInt() != 0; }

eComplexEditorBar* eComplexEditorBar::Shown() { return g_shown; }

bool eComplexEditorBar::LevelMissing() { return Scene::GetManager() && !Scene::GetCurrent(); }

// Only Error::eCustom is turned into false; any other exception passes to the caller. Without a
// scene manager the answer is false with nothing logged.
bool eComplexEditorBar::LoadLevel(const Scene::eLevelLocation& location) {
  Scene::eManager* manager = Scene::GetManager();
  if (!manager) return false;
  try {
    // A file the level lacks is the user's to fix, not the end of the
    // program: its error comes back here instead of the fatal box.
    const Error::eQuietScope quiet;
    manager->LoadLevel(location);
  } catch (const Error::eCustom& error) {
    const std::string name = location.mapName.empty() ? std::string("new map") : location.ToString();
    Core::eLogMessage message(Core::eLogMessage::Error);
    message << "Level \"" << name << "\" not loaded: " << error.message;
    if (!error.location.empty()) message << " (" << error.location << ")";
    message << "\n";
    Error::Clear();
    // What the history held belonged to the level that went.
    History::Clear(6);
    return false;
  }
  return true;
}

void eComplexEditorBar::RefuseSaveWithoutLevel(const char* document) {
  Core::eLogMessage(Core::eLogMessage::Error) << "No " << document << " saved: no map is loaded\n";
}

// Works on the open menu, so it has to be called after OpenMenuBox, whose button names "save" and
// "saveas" it looks up.
void eComplexEditorBar::DisableSavesWithoutLevel() {
  eDialog* menu = GetMenu();
  if (!menu || !LevelMissing()) return;
  for (const char* name : {"save", "saveas"}) {
    if (eDialog* button = menu->FindByPath(name)) button->SetEnabled(false);
  }
}

// True means the question is open and the caller must stop: the reload comes later as the command.
// The histories stay changed, so a handler of that command that asked here again would get the
// same question.
bool eComplexEditorBar::AskBeforeReload(int32_t command) {
  const bool map = !History::IsClean(History::kKindMap);
  const bool mission = !History::IsClean(History::kKindMission);
  if (!map && !mission) return false;
  const char* key = map && mission ? "mapeditor/all_lost" : map ? "mapeditor/data_lost" : "missioneditor/data_lost";
  eConfirmBox* box = GUI::ShowConfirm(Core::GetText(key));
  box->MapNotify(this, eDialogBox::kYes, command);
  return true;
}

eDialog* eComplexEditorBar::CreatePanel() {
  eDialog* panel = GUI::CreatePanel(this, tPoint2<int>(kPanelWidth, GetSize().y), tPoint2<int>(kFarEdge, 0));
  panel->SetFilled(true);
  return panel;
}

void eComplexEditorBar::CreateModeGroup(eDialog* panel, const eModeDesc* modes, int32_t count) {
  modeGroup_ = eRadiogroup::New(this, tPoint2<int>(0, 0));
  modeGroup_->MapNotify(this, 3, kCommandModeChosen);
  int32_t offset = 0;
  for (int32_t i = 0; i < count; ++i) {
    ePictureRadiobutton* button = GUI::CreatePictureRadioButton(modeGroup_, "", tPoint2<int>(0, offset));
    button->SetName(modes[i].picture);
    for (int32_t state = 0; state < 5; ++state) {
      // A mode picture "x" in state 0 gives "/interface/editor/x_normal".
      const std::string picture = std::string(kPictureFolder) + modes[i].picture + kStateSuffixes[state];
      // A missing picture would show the checker: the state shows none.
      if (!IO::Repository::ImageExists(eResourceName(picture))) {
        Core::NoteStandIn(
            ("Map and mission editors: no picture \"" + picture + "\": the mode button shows none").c_str());
        continue;
      }
      (void)button->SetFX(state, picture, 0);
    }
    button->UpdateState();
    button->SetSize(-1, -1);
    // The caption is the tooltip of a picture button.
    const std::string caption = Core::GetText(modes[i].captionKey);
    button->SetText(caption);
    button->SetHint(caption);
    // The buttons stand in a column, spaced by their widths (they are
    // square).
    offset += button->GetSize().x;
  }
  // The group is sized before it is placed, since its left edge is the panel's minus its own
  // width: a panel at 1000 and a group 40 wide give 960.
  modeGroup_->SetSize(-1, -1);
  modeGroup_->SetLocation(tPoint2<int>(panel->GetLocation().x - modeGroup_->GetSize().x, 0));
}

void eComplexEditorBar::CreateTitleButton(eDialog* panel) {
  std::string title;
  GetTitle(title);
  titleButton_ = GUI::CreateTextButton(panel, title, tPoint2<int>(0, 0));
  titleButton_->SetName("title");
  titleButton_->Resize(panel->GetSize().x, titleButton_->GetSize().y);
  titleButton_->MapNotify(this, 3, kCommandMenu);
}

// A class nobody registered still gets an entry, a null one, so its digit key is bound and
// choosing the mode just hides the other bars.
void eComplexEditorBar::CreateModeBars(eDialog* panel, const eModeDesc* modes, int32_t count, const tPoint2<int>& size,
                                       const tPoint2<int>& position) {
  for (int32_t i = 0; i < count; ++i) AddModeBar(i, CreateDialogByName(modes[i].subBar, panel, size, position));
}

eDialog* eComplexEditorBar::CreateDialogByName(const std::string& name, eDialog* parent, const tPoint2<int>& size,
                                               const tPoint2<int>& position) {
  for (const GUI::eDialogClass& entry : GUI::DialogClasses()) {
    if (!Core::NamesEqualNoCase(entry.name.c_str(), name.c_str())) continue;
    eDialog* dialog = entry.creator();
    const GUI::eDispatchScope scope(dialog);
    // Parent, size and place are set before Create, so that a Create which lays out its children
    // by GetSize, as CreatePanel does, finds the final values.
    dialog->SetParent(parent);
    if (dialog->GetSize() != size) dialog->Resize(size.x, size.y);
    if (dialog->GetLocation() != position) dialog->SetLocation(position);
    dialog->Create();
    return dialog;
  }
  Core::NoteStandIn(
      ("Map and mission editors: the bar \"" + name + "\" is not built yet: its mode shows nothing").c_str());
  return nullptr;
}

void eComplexEditorBar::AddModeBar(int32_t index, eDialog* bar) {
  modeBars_[index] = bar;
  // Scan codes of the digit row start at 2 for the key 1: index 0 binds code 2 to command 4, index
  // 9 binds code 11 (the key 0) to command 13. The limit matters, as index 10 would raise 14,
  // which is kCommandExit.
  if (index >= 0 && index <= 9) BindKey(static_cast<uint32_t>(index + 2), kCommandFirstDigit + index, this);
}

void eComplexEditorBar::ShowModeBarAt(int32_t index) {
  // The others go first, so that the mode of the shown one is made current
  // last.
  for (const auto& [key, bar] : modeBars_) {
    if (!bar || key == index) continue;
    bar->SetVisible(false);
    bar->SetEnabled(false);
  }
  const auto found = modeBars_.find(index);
  if (found == modeBars_.end() || !found->second) return;
  found->second->SetEnabled(true);
  found->second->SetVisible(true);
}

void eComplexEditorBar::OpenMenuBox(const char* title, const eMenuEntry* entries, int32_t count, int32_t reloadCommand,
                                    bool reloadable, int32_t bottomMargin) {
  auto* menu = new eDialogBox(true);
  menu->Create();
  menu->SetTitle(title);
  menu_.Set(menu);
  menu->Resize(180, menu->GetSize().y);
  int32_t y = menu->GetClientRect().top + 10;
  eDialog* last = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    // The button for "a/save" is named "save". In a key without a slash, npos + 1 wraps to 0 and
    // the whole key becomes the name.
    const std::string key = entries[i].key;
    eDialog* button = GUI::CreateTextButton(menu, Core::GetText(key.c_str()), tPoint2<int>(kCentre, y));
    // Named by the key's last part ("save", "new"): names are paths.
    button->SetName(key.substr(key.find('/') + 1));
    button->MapNotify(this, 3, entries[i].command);
    if (entries[i].command == reloadCommand) button->SetEnabled(reloadable);
    // Each button starts 15 pixels below the one before: one at y 40 and 20 high puts the next at
    // 75.
    y = button->GetLocation().y + button->GetSize().y + 15;
    last = button;
  }
  // The height is known only after the last button is placed; with no entries the box keeps the
  // height it had.
  if (last) menu->Resize(180, last->GetLocation().y + last->GetSize().y + bottomMargin);
  menu->Activate();
}

void eComplexEditorBar::DestroyMenu() {
  if (eDialog* menu = menu_.Get()) {
    // The link is emptied before Destroy, so code that runs during the destruction already sees no
    // open menu.
    menu_.Set(nullptr);
    menu->Destroy();
  }
}

eRadiobutton* eComplexEditorBar::GetModeButton(int32_t index) const {
  return modeGroup_ ? modeGroup_->GetRadio(index) : nullptr;
}

// Null both for an index never added and for a mode whose bar could not be created; find keeps the
// question from adding an entry.
eDialog* eComplexEditorBar::GetModeBar(int32_t index) const {
  const auto found = modeBars_.find(index);
  return found == modeBars_.end() ? nullptr : found->second;
}

}  // namespace SceneEditor
