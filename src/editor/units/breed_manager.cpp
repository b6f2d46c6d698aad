/*
 * Builds and runs the breed editor: a tree over the shared breed collection on the left, and a
 * group with the selected breed's properties, portrait and inventory on the right. A tree
 * notification leads through SelectBreed, which looks the row's path up in the collection, to
 * ShowBreed, which hands the object to the panels. Edits stay in the collection until OK saves
 * them or the discard answer loads the collection again. Any step that replaces breed objects must
 * first call ShowBreed with null and afterwards select again by path. The window variant at the
 * end also keeps its placement and selected path in a state object that outlives it.
 */
#include "editor/units/breed_manager.h"

#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "dda/dispatcher.h"
#include "dda/generic_vector.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/vector_files.h"
#include "editor/desktop_state.h"
#include "editor/services.h"
#include "editor/units/inventory_dialog.h"
#include "editor/units/props_dialog.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/group.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "platform/char_table.h"
#include "scene/scene_object.h"

namespace SceneEditor {

namespace {

// Makes the variant that remembers its state, not the plain eBreedManager. Create is left to
// whoever asked for the dialog.
const GUI::eDialogRegistrar g_breedManager("breed_manager", []() -> eDialog* {
  auto* window = new eBreedManagerWindow();
  window->SetName("breed_manager");
  return window;
});

// The widths fit together: the panels start at 170, 10 past the 160-wide tree, and end at 170 +
// 600 = 770, within the window's 790.
constexpr int32_t kBreedWidth = 790;
constexpr int32_t kBreedHeight = 450;
constexpr int32_t kBreedTreeWidth = 160;
constexpr int32_t kBreedTreeHeight = 280;
constexpr int32_t kBreedPanelsLeft = 170;
constexpr int32_t kBreedPanelsWidth = 600;
constexpr int32_t kBreedPanelsHeight = 380;
constexpr int32_t kBreedPortraitSize = 64;
constexpr int32_t kBreedPortraitSlot = 0;
// The tree's notify codes of a changed selection and of a changed item.
constexpr int32_t kBreedTreeSelectionCode = 8;
constexpr int32_t kBreedTreeItemCode = 10;
// The resizer's code after a resize.
constexpr int32_t kBreedResizerSizeChanged = 5;

// The path's names joined by '/' (no trailing '/').
std::string JoinBreedPath(const DDA::ePath& path) {
  std::string text;
  // The separator goes before each name but the first, so a, b, c gives "a/b/c" and an empty path
  // gives an empty string.
  for (size_t i = 0; i < path.Size(); ++i) {
    if (i > 0) text += '/';
    text += path[i].Name();
  }
  return text;
}

}  // namespace

eBreedManager::eBreedManager() : GUI::eRsc<eDialogBox>(true) {}

// Asked of the service at each use rather than stored; the callers below take null to mean that
// there is no collection.
DDA::eVectorFolderSerializer* eBreedManager::Collection() { return Services::Humans().breeds(); }

void eBreedManager::Create() {
  GUI::eRsc<eDialogBox>::Create();
  // The fixed height is for the content alone, so a title bar's height is added on top of it.
  const int32_t titleHeight = GetTitleBar() ? GetTitleBar()->GetSize().y : 0;
  SetSize(kBreedWidth, kBreedHeight + titleHeight);
  const Rect client = GetClientRect();

  eStaticText* label = GUI::CreateStaticText(this, "<c(ffff00)>Breeds", tPoint2<int>(client.left, client.top));
  tree = new GUI::eDDAEditor();
  // Names with slashes are folders; the tree lists items only.
  tree->GetDesc().options &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kWholeNames);
  // Only these two bits change; the editor's other abilities stay as they were.
  tree->GetDesc().abilities = static_cast<uint8_t>(
      (tree->GetDesc().abilities & ~GUI::eDDAEditor::eDesc::kValueColumn) | GUI::eDDAEditor::eDesc::kItemCommands);
  tree->Create();
  tree->SetParent(this);
  tree->SetName("breeds");
  tree->SetLocation({client.left, label->GetLocation().y + label->GetSize().y + 2});
  tree->Resize(kBreedTreeWidth, kBreedTreeHeight);
  if (eTreeView* rows = tree->GetTree()) {
    rows->MapNotify(this, kBreedTreeSelectionCode, kCommandSelect);
    // A changed item runs SelectBreed too, since the selected row may then name another breed or
    // none.
    rows->MapNotify(this, kBreedTreeItemCode, kCommandSelect);
  }

  eDialog* update = GUI::CreateTextButton(
      this, "Update units", tPoint2<int>(client.left, tree->GetLocation().y + tree->GetSize().y + 10));
  update->SetName("update_units");
  update->MapNotify(this, 3, kCommandUpdateUnits);

  panels = GUI::CreateGroup(this, "", tPoint2<int>(client.left + kBreedPanelsLeft, client.top));
  panels->SetName("panels");
  // The three panels go into the group's client area if it has one, so ShowBreed can switch them
  // all through the group.
  eDialog* inside = panels->client ? panels->client : panels;
  props = new ePropsDialog();
  props->SetParent(inside);
  props->Create();
  props->SetName("properties");
  props->MapNotify(this, ePropsDialog::kNotifyEdited, kCommandApply);
  // The properties dialog's portrait code, should it raise one.
  props->MapNotify(this, 4, kCommandPortrait);

  portrait = new ePictureDialog();
  portrait->SetParent(inside);
  portrait->Create();
  portrait->SetName("portrait");
  portrait->Resize(kBreedPortraitSize, kBreedPortraitSize);
  portrait->SetLocation({props->GetLocation().x + props->GetSize().x + 10, props->GetLocation().y + 7});

  inventory = new eInventoryDialog();
  inventory->SetParent(inside);
  inventory->Create();
  inventory->SetName("inventory");
  // Placed from the portrait: with the properties at y = 0 the portrait is at 7 and the inventory
  // at 7 + 64 + 10 = 81.
  inventory->SetLocation({portrait->GetLocation().x, portrait->GetLocation().y + portrait->GetSize().y + 10});
  inventory->MapNotify(this, eInventoryDialog::kNotifyChanged, kCommandApply);
  inside->Resize(kBreedPanelsWidth, kBreedPanelsHeight);
  panels->SetSize(-1, -1);

  AddButtons(kButtonOk | kButtonCancel);
  DDA::eVectorFolderSerializer* breeds = Collection();
  tree->SetServer(breeds ? breeds->GetVector() : nullptr);
  ShowBreed(nullptr);
  SetTimer(kTitleTimer, 0);
}

// Empty without a collection or a current breed. Only the breed's name is put in lower case; the
// folder and extension are used as the collection gives them.
std::string eBreedManager::GetFileName() const {
  DDA::eVectorFolderSerializer* breeds = Collection();
  if (!breeds || !current) return std::string();
  const std::string name = breeds->GetVector()->ItemName(current);
  return breeds->GetFolder() + Platform::ToLowerCopy(name) + breeds->GetExtension();
}

bool eBreedManager::IsModified() {
  DDA::eVectorFolderSerializer* breeds = Collection();
  return breeds && breeds->GetVector() && DDA::IsModified(*breeds->GetVector());
}

// Writes no file: it only flags the current breed as modified and leaves the writing to Save.
void eBreedManager::Apply() {
  DDA::eVectorFolderSerializer* breeds = Collection();
  if (!breeds || !current) return;
  breeds->GetVector()->SetItemModified(current, true);
}

// The last character tells the kinds apart: a folder gives "a/b/", a breed "a/b", no selection an
// empty string. SelectBreed and Reload rely on that slash, and the saved window state keeps it.
std::string eBreedManager::SelectedTreePath() const {
  eTreeView* rows = tree ? tree->GetTree() : nullptr;
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (!row || row->path.IsEmpty()) return std::string();
  return row->path.IsGroup() ? JoinBreedPath(row->path) + "/" : JoinBreedPath(row->path);
}

// An empty path leaves the tree's selection alone, but the panels are still refreshed from
// whatever row is selected.
void eBreedManager::SelectTreePath(const std::string& path) {
  eTreeView* rows = tree ? tree->GetTree() : nullptr;
  if (!rows) return;
  if (!path.empty()) {
    rows->SelectPath(DDA::ePath(path), false);
    rows->RevealSelected();
  }
  SelectBreed();
}

// Changes current together with everything that displays it, so the panels never disagree about
// the breed. Null empties and hides them. The pointer checks allow for panels that have not been
// created.
void eBreedManager::ShowBreed(DDA::eServer* breed) {
  current = breed;
  if (props) props->SetServer(breed);
  if (inventory) inventory->SetBreed(breed ? Services::Humans().breedInventory(breed) : nullptr);
  if (panels) {
    panels->SetVisible(breed != nullptr);
    panels->SetEnabled(breed != nullptr);
  }
  RefreshPortrait();
}

void eBreedManager::SelectBreed() {
  DDA::eVectorFolderSerializer* breeds = Collection();
  const std::string path = SelectedTreePath();
  DDA::eServer* breed = nullptr;
  if (breeds && !path.empty() && path.back() != '/') {
    DDA::eGenericVector* vector = breeds->GetVector();
    // The lookup is by name each time, so after a reload the same path leads to the new object. A
    // folder, an empty selection or an unknown name leaves breed null, which hides the panels.
    const int index = vector->FindByName(path.c_str());
    if (index >= 0) breed = vector->ItemAt(static_cast<size_t>(index));
  }
  if (breed && panels) panels->SetText((eFormat(" %1% ") << path).GetText());
  ShowBreed(breed);
}

void eBreedManager::RefreshPortrait() {
  if (!portrait) return;
  const std::string name = current ? Services::Humans().breedPortrait(current) : std::string();
  if (name.empty()) {
    portrait->RemoveFX(kBreedPortraitSlot);
  } else {
    (void)portrait->SetFX(kBreedPortraitSlot, name, 0);
    portrait->SetCurrent(kBreedPortraitSlot);
  }
}

// Reloads the selected breed alone; a folder or no selection does nothing. The path is copied
// first because the tree is rebuilt before the breed is selected again.
void eBreedManager::Reload() {
  DDA::eVectorFolderSerializer* breeds = Collection();
  const std::string path = SelectedTreePath();
  if (!breeds || path.empty() || path.back() == '/') return;
  // The reload replaces the breed object: nothing may show the old one.
  ShowBreed(nullptr);
  (void)breeds->Reload(path.c_str());
  tree->Rebuild(true);
  SelectTreePath(path);
}

bool eBreedManager::Save() {
  // Shown no more, the properties dialog writes its pending edit.
  DDA::eServer* shown = current;
  // Must come before IsModified is asked, or an edit still pending in the dialog would not count
  // and the save could be skipped.
  if (props) props->SetServer(nullptr);
  bool saved = true;
  DDA::eVectorFolderSerializer* breeds = Collection();
  if (breeds && IsModified()) {
    saved = breeds->Save(true);
    eEvent event;
    event.id = kEventBreedsSaved;
    eEvent::Send(event);
  }
  // The window stays open after a failed save, so the dialog gets its breed back.
  if (!saved && props) props->SetServer(shown);
  return saved;
}

// The selected path is read before the tree receives the newly loaded vector, then used to find
// the same breed in it.
void eBreedManager::DiscardChanges() {
  DDA::eVectorFolderSerializer* breeds = Collection();
  const std::string path = SelectedTreePath();
  // The whole collection is made anew: let go of its objects first.
  ShowBreed(nullptr);
  if (breeds) {
    breeds->Load();
    tree->SetServer(breeds->GetVector());
  }
  // Units that have a breed resolve it again, as the objects they were resolved to belonged to the
  // collection before the load.
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) {
    if (entity && !Services::Humans().breedOf(entity.Get()).empty()) Services::Humans().resolveBreed(entity.Get());
  }
  SelectTreePath(path);
}

// Sets each unit's own breed on it once more, with all parts, so that edits reach units already in
// the scene. Entities without a breed are left alone.
void eBreedManager::UpdateUnits() {
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) {
    if (!entity) continue;
    const std::string breed = Services::Humans().breedOf(entity.Get());
    if (!breed.empty()) Services::Humans().setBreed(entity.Get(), breed, kAllBreedParts);
  }
}

void eBreedManager::OnTimer(int key) {
  if (key != kTitleTimer) {
    GUI::eRsc<eDialogBox>::OnTimer(key);
    return;
  }
  // The mark is polled, not pushed by edits: each run sets the timer again, so the title may lag a
  // change by about one period. Create starts it with a zero delay.
  SetTitle(IsModified() ? "Breed editor *" : "Breed editor");
  SetTimer(kTitleTimer, kTitlePeriodMs);
}

void eBreedManager::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kOk:
      // A breed that could not be written keeps the window open.
      if (!Save()) return;
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
    case kCancel:
      if (IsModified()) {
        // The window stays open while the question is up. Yes comes back as kOk and so passes
        // through Save, including its failure case; No comes back as kCommandDiscard.
        eConfirmBox* box = GUI::ShowConfirm("Breeds was changed. Save it?");
        box->MapNotify(this, kYes, kOk);
        box->MapNotify(this, kNo, kCommandDiscard);
        return;
      }
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
    case kCommandSelect:
      SelectBreed();
      return;
    case kCommandPortrait:
      RefreshPortrait();
      return;
    case kCommandDiscard:
      DiscardChanges();
      // Nothing is modified now: the window closes as on Cancel.
      EndDialog(kCancel);
      return;
    case kCommandUpdateUnits:
      UpdateUnits();
      return;
    default:
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
  }
}

}  // namespace SceneEditor

// --- Window --------------------------------------------------------------------------------

namespace GUI {

void eWindow<SceneEditor::eBreedManager>::Detach() {
  // Taken before the base detaches, since it reads the window and the tree's selection.
  SaveWindowState();
  SceneEditor::eBreedManager::Detach();
}

}  // namespace GUI

namespace SceneEditor {

void eBreedManagerState::DDA_Handle() {
  GUI::eWindowState::DDA_Handle();
  if (DDA::BeginGroup("breeds")) {
    DDA::Parameter<std::string>("value", &breeds);
    DDA::EndGroup();
  }
}

void eBreedManagerState::ForgetForTests() {
  GUI::eWindowState::ForgetForTests();
  // The state object itself lives on between tests, so its own field has to be emptied here.
  breeds.clear();
}

eBreedManagerState& eBreedManagerWindow::State() {
  // Made and registered once, on the first call, and kept from then on; this is how a reopened
  // window finds its last selection.
  static eBreedManagerState* const state = [] {
    auto* made = new eBreedManagerState();
    State::RegisterGuiNode(made, "breed_manager");
    return made;
  }();
  return *state;
}

void eBreedManagerWindow::Create() {
  eBreedManager::Create();
  if (resizer) {
    resizer->SetVisible(true);
    resizer->SetEnabled(true);
    // Set before the saved state is applied, so the minimum is the size the window was built with
    // and not a restored one.
    resizer->SetMinSize(GetSize().x, GetSize().y);
  }
  SetCascading(false);
  RestoreWindowState();
  // Mapped last, so that no size change during the restoring arrives as kCommandResized.
  if (resizer) resizer->MapNotify(this, kBreedResizerSizeChanged, kCommandResized);
}

void eBreedManagerWindow::RestoreWindowState() {
  eBreedManagerState& state = State();
  state.ApplyTo(*this);
  state.opened = true;
  // With nothing remembered, the panels stay hidden as the base's Create left them.
  if (!state.breeds.empty()) SelectTreePath(state.breeds);
}

void eBreedManagerWindow::SaveWindowState() {
  eBreedManagerState& state = State();
  state.SaveFrom(*this);
  state.breeds = SelectedTreePath();
  state.opened = false;
}

void eBreedManagerWindow::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandResized) {
    // A resize stores the placement at once; the selected path waits for SaveWindowState.
    State().SaveFrom(*this);
    return;
  }
  eBreedManager::OnNotify(info);
}

}  // namespace SceneEditor
