#include "editor/property_browser.h"

#include <algorithm>
#include <memory>

#include "dda/request.h"
#include "dda/server.h"
#include "editor/control/scene_control.h"
#include "editor/editor_selection.h"
#include "editor/entity_operations.h"
#include "editor/history.h"
#include "editor/selection.h"
#include "entity/entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "mission/mine_services.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_propertyBrowser("property_browser", []() -> eDialog* {
  auto* group = new ePropertyBrowser();
  group->SetName("property_browser");
  return group;
});

// Whether the current editing mode is game control's.
bool UnderGameControl() {
  static const eTag gameManager("game_manager");
  eSceneControl* current = eSceneControl::Current();
  return current && eSceneControl::IsRegistered(gameManager) && current == eSceneControl::Get(gameManager);
}

// The document that stores the edited objects: the map when each is an
// entity of the map, else the mission (its entities and its objects, such
// as waypoints and covers, which are no entities).
int DocumentOf(const std::vector<DDA::eServer*>& objects) {
  if (objects.empty()) return History::kKindMission;
  for (DDA::eServer* object : objects) {
    const auto* entity = dynamic_cast<const eEntity*>(object);
    if (!entity || entity->GetLayer() != History::kKindMap) return History::kKindMission;
  }
  return History::kKindMap;
}

}  // namespace

void ePropertyBrowser::Create() {
  eGroup::Create();
  auto* desc = GUI::eDDAEditor::NewDefaultDesc();
  // Edits wait to be applied here (code 5), Enter edits, the tree's state
  // is kept between rebuilds; names stay whole as by default.
  desc->options |= GUI::eDDAEditor::eDesc::kAcceptApply | GUI::eDDAEditor::eDesc::kEnterEdits |
                   GUI::eDDAEditor::eDesc::kKeepState;
  desc->nameWidth = 80;
  editor = new GUI::eDDAEditor(desc);
  editor->GetDesc().look &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kGameLook);
  editor->Create();
  editor->SetParent(client ? client : this);
  editor->MapNotify(this, 5, kCommandEdited);
  editor->MapNotify(this, 3, kCommandRebuild);
  OnSize();
}

void ePropertyBrowser::OnSize() {
  eGroup::OnSize();
  if (!editor) return;
  const eDialog* inside = client ? client : this;
  editor->Resize(inside->GetSize().x, inside->GetSize().y);
}

std::vector<DDA::eServer*> ePropertyBrowser::SelectedObjects() {
  std::vector<DDA::eServer*> objects;
  eSceneControl* current = eSceneControl::Current();
  if (!current) return objects;
  eSelectionAbstract& selection = current->GetSelection();
  const int count = selection.GetCount();
  for (int i = 0; i < count; ++i) {
    if (DDA::eServer* server = selection.GetServer(i)) objects.push_back(server);
  }
  if (UnderGameControl()) {
    if (eEntity* unit = Helper::GameControlSelectionCalls().getActiveUnit()) {
      DDA::eServer* server = unit;
      if (std::find(objects.begin(), objects.end(), server) == objects.end()) objects.push_back(server);
    }
  }
  return objects;
}

std::string ePropertyBrowser::Caption(const std::vector<DDA::eServer*>& objects) {
  std::string type;
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::string name = objects[i]->GetServerName();
    if (i == 0) {
      type = name;
    } else if (name != type) {
      type = "objects";
    }
  }
  std::string caption;
  if (objects.empty()) {
    caption = "Properties";
  } else if (objects.size() == 1) {
    caption = "Properties for '" + type + "'";
  } else {
    caption = "Properties for " + std::to_string(objects.size()) + " '" + type + "'";
  }
  return " " + caption + " ";
}

void ePropertyBrowser::Rebuild() {
  if (!editor) return;
  editor->Clear();
  const std::vector<DDA::eServer*> objects = SelectedObjects();
  for (DDA::eServer* object : objects) {
    // Each object's listing merged into the editor's one list.
    DDA::eListing listing;
    {
      DDA::eRequest request;
      request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
      request.listing = &listing;
      object->DDA_Handle();
    }
    for (const DDA::eListEntry& entry : listing) editor->AddEntry(entry);
  }
  SetText(Caption(objects));
  editor->Refresh(nullptr);
}

void ePropertyBrowser::ApplyEdit() {
  const std::vector<DDA::eServer*> objects = SelectedObjects();
  // A field that only lost the focus, or got back the value it had, changes
  // nothing: no record, and the document stays as saved.
  bool changes = false;
  for (DDA::eServer* object : objects) changes = changes || editor->DiffersFrom(*object);
  if (!changes) {
    editor->ClearModified();
    return;
  }
  // The record first, so that undo brings back the values before the edit.
  std::vector<eEntity*> entities;
  GetEditorSelection(entities);
  auto operation = std::make_unique<History::eOperationProps>();
  operation->Init(entities);
  // Outside the map editor and the mission's actors the editing layer names
  // no document: the record belongs to the one that stores what is edited,
  // so that the edit marks it, and an undo is offered where that document's
  // entities are edited.
  if (operation->kind != History::kKindMap && operation->kind != History::kKindMission) {
    operation->kind = static_cast<int8_t>(DocumentOf(objects));
    operation->editorMode = operation->kind == History::kKindMission ? 1 : 0;
  }
  History::Add(std::move(operation));

  // Every object is written even after a refusal; any refusal shows the
  // objects' actual values again.
  bool applied = true;
  for (DDA::eServer* object : objects) {
    if (!editor->ApplyModified(object)) applied = false;
  }
  if (applied) {
    editor->ClearModified();
  } else {
    Rebuild();
  }
  RaiseNotify(kNotifyApplied);
}

void ePropertyBrowser::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandEdited) {
    ApplyEdit();
    return;
  }
  if (info.command == kCommandRebuild) {
    if (IsVisibleInChain()) Rebuild();
    return;
  }
  eGroup::OnNotify(info);
}

}  // namespace SceneEditor
