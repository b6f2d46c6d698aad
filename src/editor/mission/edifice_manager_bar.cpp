/*
 * Shows the edifices in a tree and the live entities of the chosen one in a list, and lets the
 * user change which entities belong to it. Widget notifications and the subscribed events are both
 * turned into commands and meet in OnNotify. Choosing a row stores a name in chosen_, and the
 * other methods get the edifice from that name through GetChosen. A choice also replaces the
 * mode's selection and moves the camera. After a change of entities the list is refilled, and the
 * buttons follow from the choice, the list row and the selection.
 */
#include "editor/mission/edifice_manager_bar.h"

#include <algorithm>
#include <vector>

#include "core/console.h"
#include "core/format.h"
#include "editor/editor_selection.h"
#include "editor/history.h"
#include "editor/selection.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/edifices.h"
#include "render/camera.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_edificeManagerBar("se_edifice_manager", []() -> eDialog* {
  auto* bar = new eEdificeManagerBar();
  bar->SetName("se_edifice_manager");
  return bar;
});

constexpr int32_t kUnsizedBarWidth = 194;
// The tree itself gets 20 less than this, 140; the inside of the items group likewise gets 225 -
// 20 = 205.
constexpr int32_t kEdificeTreeHeight = 160;
constexpr int32_t kItemsHeight = 225;
constexpr int32_t kListHeight = 160;
constexpr int32_t kRowHeight = 16;
// The tree's notifications: a leaf (8) or a folder (10) row chosen.
constexpr int kEdificeRowLeaf = 8;
constexpr int kEdificeRowFolder = 10;

// Looked up at each use and null when the variable is not registered, which both callers check.
Core::eConsoleVariable* Interiors() { return Core::FindVariable("v_interior"); }

// The buildings are written with the map; no operation records their edits.
void EdificesChanged() { SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMap); }

}  // namespace

eEdificeManagerBar::eEdificeManagerBar() : eSceneControlBar<eSceneControl>(kModeName) {}

// The tree is a child: it goes with the bar without reaching the collection.
eEdificeManagerBar::~eEdificeManagerBar() = default;

// Builds from top to bottom, since each part is placed from the measured position and size of the
// one above. A first group at y 0 with a height of 170 puts the items group at 170 + 15 = 185.
void eEdificeManagerBar::Create() {
  eSceneControlBar<eSceneControl>::Create();
  // The groups are as wide as the bar (a bar made without a size takes a
  // panel's width).
  const int32_t width = GetSize().x > 0 ? GetSize().x : kUnsizedBarWidth;
  eGroup* edifices = GUI::CreateGroup(this, " Edifices ", tPoint2<int>(0, 0));
  eDialog* inside = edifices->client ? edifices->client : edifices;
  // A group keeps half its caption's height free on either side of what it
  // holds.
  const int32_t inner = width - (edifices->caption ? edifices->caption->GetSize().y : 8);
  tree_ = new GUI::eDDAEditor();
  // Edifices are added, renamed and deleted here; names with "/" are folders.
  tree_->GetDesc().options &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kWholeNames);
  tree_->GetDesc().abilities = static_cast<uint8_t>(
      (tree_->GetDesc().abilities & ~GUI::eDDAEditor::eDesc::kValueColumn) | GUI::eDDAEditor::eDesc::kItemCommands);
  tree_->Create();
  tree_->SetParent(inside);
  tree_->SetName("edifices");
  tree_->Resize(inner, kEdificeTreeHeight - 20);
  inside->Resize(inner, tree_->GetSize().y);
  // The group's size has to be settled here, because the items group below is placed from it.
  edifices->SetSize(-1, -1);
  // A rename or a delete in the tree: the chosen edifice is looked up again.
  tree_->MapNotify(this, 4, kCommandEdificesChanged);
  // Both row kinds lead to the same command; ChooseEdifice finds out itself whether the row names
  // an edifice.
  if (eTreeView* rows = tree_->GetTree()) {
    rows->MapNotify(this, kEdificeRowLeaf, kCommandChooseEdifice);
    rows->MapNotify(this, kEdificeRowFolder, kCommandChooseEdifice);
  }

  itemsGroup_ =
      GUI::CreateGroup(this, kItemsCaption, tPoint2<int>(0, edifices->GetLocation().y + edifices->GetSize().y + 15));
  itemsGroup_->SetName("items_group");
  eDialog* itemsInside = itemsGroup_->client ? itemsGroup_->client : itemsGroup_;
  items_ = GUI::CreateListbox(itemsInside, tPoint2<int>(inner - 4, kListHeight), kRowHeight, tPoint2<int>(2, 2));
  items_->SetName("items");
  items_->MapNotify(this, 3, kCommandChooseItem);
  const int32_t buttonsTop = items_->GetLocation().y + items_->GetSize().y + 10;
  add_ = GUI::CreateTextButton(itemsInside, "Add", tPoint2<int>(2, buttonsTop));
  add_->SetName("add");
  add_->MapNotify(this, 3, kCommandAdd);
  delete_ = GUI::CreateTextButton(itemsInside, "Delete",
                                  tPoint2<int>(add_->GetLocation().x + add_->GetSize().x + 5, buttonsTop));
  delete_->SetName("delete");
  delete_->MapNotify(this, 3, kCommandDelete);
  itemsInside->Resize(inner, kItemsHeight - 20);
  itemsGroup_->SetSize(-1, -1);

  interiors_ = GUI::CreateCheckbox(
      this, "Show interiors", tPoint2<int>(0, itemsGroup_->GetLocation().y + itemsGroup_->GetSize().y + 15));
  interiors_->SetName("show_interiors");
  const Core::eConsoleVariable* interior = Interiors();
  // A missing variable shows as checked, and the box then has nothing to write to.
  interiors_->state = interior == nullptr || interior->GetInt() != 0 ? eCheckbox::kChecked : eCheckbox::kUnchecked;
  interiors_->UpdateState();
  // Mapped after the initial state is set, so setting it cannot come back as a command and write
  // the variable.
  interiors_->MapNotify(this, 3, kCommandShowInteriors);

  Subscribe(kEventSceneInitialised);
  Subscribe(kEventSelectionChanged);
  // Runs the scene command once by hand, so that the tree has its collection right after creation
  // and need not wait for the next event.
  eNotifyInfo initialised;
  initialised.command = kCommandSceneInitialised;
  OnNotify(initialised);
  UpdateButtons();
}

void eEdificeManagerBar::OnVisibilityChanged() {
  eSceneControlBar<eSceneControl>::OnVisibilityChanged();
  // The tree is null until Create has built it, and this can be called earlier. A hidden bar is
  // left as it is and catches up when shown, which also drops the choice.
  if (!IsVisibleInChain() || tree_ == nullptr) return;
  ShowCollection();
  FillItems();
}

void eEdificeManagerBar::HandleEvent(eEvent& event) {
  eNotifyInfo info;
  if (event.id == kEventSceneInitialised) {
    info.command = kCommandSceneInitialised;
  } else if (event.id == kEventSelectionChanged) {
    info.command = kCommandSelectionChanged;
  } else {
    eSceneControlBar<eSceneControl>::HandleEvent(event);
    return;
  }
  OnNotify(info);
}

void eEdificeManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandShowInteriors:
      if (Core::eConsoleVariable* interior = Interiors()) interior->SetInt(interiors_->state == eCheckbox::kChecked ? 1 : 0);
      break;
    case kCommandChooseEdifice:
      ChooseEdifice();
      break;
    case kCommandSceneInitialised:
      ShowCollection();
      break;
    case kCommandSelectionChanged:
    case kCommandChooseItem:
      UpdateButtons();
      break;
    case kCommandEdificesChanged:
      EdificesChanged();
      // The lookup goes by name, so renaming the chosen edifice loses the choice just as deleting
      // it does. A change to another edifice keeps it.
      if (GetChosen() == nullptr) {
        chosen_ = eTag();
        itemsGroup_->SetText(kItemsCaption);
      }
      FillItems();
      break;
    case kCommandAdd:
      AddSelected();
      break;
    case kCommandDelete:
      DeleteChosen();
      break;
    default:
      eSceneControlBar<eSceneControl>::OnNotify(info);
      break;
  }
}

void eEdificeManagerBar::ShowCollection() {
  // The collection may have been read anew: nothing chosen is kept.
  chosen_ = eTag();
  tree_->SetServer(&Helper::Edifices());
  itemsGroup_->SetText(kItemsCaption);
  FillItems();
  UpdateButtons();
}

// The pointer is meant for immediate use; what is kept between calls is the name, which gives null
// once no edifice bears it.
Helper::eEdifice* eEdificeManagerBar::GetChosen() const {
  if (chosen_.IsEmpty()) return nullptr;
  Helper::eEdifices& edifices = Helper::Edifices();
  const int index = edifices.FindByName(chosen_.GetText().c_str());
  return index < 0 ? nullptr : edifices[static_cast<size_t>(index)];
}

// Joins the names along the row's path with "/", so "town" and "hall" look up the edifice
// "town/hall". A folder row such as "town" that matches no edifice clears the choice and the list,
// but leaves the entity selection and the camera alone.
void eEdificeManagerBar::ChooseEdifice() {
  chosen_ = eTag();
  const eTreeView* rows = tree_->GetTree();
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (row != nullptr) {
    std::string name;
    for (const DDA::ePathItem& item : row->path.Items()) {
      if (!name.empty()) name += '/';
      name += item.Name();
    }
    if (!name.empty()) chosen_ = eTag(name.c_str());
  }
  Helper::eEdifice* edifice = GetChosen();
  if (edifice == nullptr) chosen_ = eTag();
  itemsGroup_->SetText(edifice ? (eFormat(kItemsOfCaption) << edifice->GetName()).GetText() : kItemsCaption);
  if (edifice != nullptr && mode != nullptr) {
    eSelectionAbstract& selection = mode->GetSelection();
    // Clearing comes before the loop, so an edifice without live entities ends with an empty
    // selection.
    selection.Clear();
    Vec3 sum;
    int live = 0;
    for (size_t i = 0; i < edifice->GetEntityCount(); ++i) {
      eGameEntity* entity = edifice->GetEntity(i);
      if (entity == nullptr) continue;
      bool selected = false;
      // Compared with the whole selection, so an entity already in it is not selected again; it
      // still counts towards the middle.
      for (int s = 0; s < selection.GetCount() && !selected; ++s) selected = selection.GetEntity(s) == entity;
      // The selection takes any resource and keeps the game entities.
      if (!selected) selection.Select(static_cast<eResource*>(entity), true);
      sum.Add(entity->GetPosition());
      ++live;
    }
    if (live > 0) {
      // The view's target moves to the middle of the items; its height stays.
      eCamera& camera = eCamera::Perspective();
      // The middle is the mean over live entities: positions (0, 0) and (10, 20) give a scale of
      // 0.5 and the point (5, 10).
      const float scale = 1.0f / static_cast<float>(live);
      camera.SetPosition(Vec3(sum.x * scale, sum.y * scale, camera.GetTarget().z));
    }
  }
  UpdateButtons();
  FillItems();
}

void eEdificeManagerBar::UpdateButtons() {
  const bool chosen = GetChosen() != nullptr;
  const bool anySelected = mode != nullptr && mode->GetSelection().GetCount() > 0;
  add_->SetEnabled(chosen && anySelected);
  // A negative selection means that no row is chosen.
  delete_->SetEnabled(chosen && items_->selection >= 0);
}

void eEdificeManagerBar::FillItems() {
  // The list is muted while it is refilled, so it cannot run UpdateButtons on half-filled rows.
  // The earlier state of the bit is saved and put back, so a list that was already muted stays so.
  const uint32_t quiet = items_->flags & kNotifyOff;
  items_->flags |= kNotifyOff;
  items_->Clear();
  if (const Helper::eEdifice* edifice = GetChosen()) {
    for (size_t i = 0; i < edifice->GetEntityCount(); ++i) {
      const eGameEntity* entity = edifice->GetEntity(i);
      if (entity == nullptr) continue;
      // The value is the entity's index in the edifice, which DeleteChosen needs. With the second
      // of three entities destroyed, the two rows carry 0 and 2.
      items_->AddItem(Entity::GetDebugName(entity), -1)->value = static_cast<int32_t>(i);
    }
  }
  items_->flags = (items_->flags & ~kNotifyOff) | quiet;
  // Called directly, because the muted list reported nothing.
  UpdateButtons();
}

void eEdificeManagerBar::AddSelected() {
  Helper::eEdifice* edifice = GetChosen();
  if (edifice == nullptr) return;
  std::vector<eEntity*> selected;
  GetEditorSelection(selected);
  const size_t before = edifice->GetEntityCount();
  for (eEntity* entity : selected) {
    // Only game entities can be parts of a building.
    if (auto* part = dynamic_cast<eGameEntity*>(entity)) edifice->AddEntity(part);
  }
  // The count shows whether anything joined; a selection without game entities leaves the map
  // unmarked.
  if (edifice->GetEntityCount() != before) EdificesChanged();
  FillItems();
}

void eEdificeManagerBar::DeleteChosen() {
  Helper::eEdifice* edifice = GetChosen();
  const eListboxItem* row = items_->GetItem(-1);
  if (edifice == nullptr || row == nullptr) return;
  // Both the row number and the row's value must be read before FillItems, which clears the list.
  const int32_t rowIndex = items_->selection;
  edifice->RemoveEntity(static_cast<size_t>(row->value));
  EdificesChanged();
  FillItems();
  const auto count = static_cast<int32_t>(items_->GetItems().size());
  // Deleting row 2 of 3 leaves two rows, so min(2, 1) chooses row 1. With no rows left nothing is
  // chosen.
  if (count > 0) items_->Select(std::min(rowIndex, count - 1));
  // Needed again, because the update inside FillItems ran before a row was chosen.
  UpdateButtons();
}

}  // namespace SceneEditor
