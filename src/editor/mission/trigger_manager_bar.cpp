/*
 * Shows the mission's triggers and the waypoints that have commands as one tree, and edits the
 * chosen one below it. The collage joins both lists and passes each call on to the list that holds
 * the item, told by the item's type or by its index. A notification from the tree leads through
 * OnNotify to RefreshPanel, which turns the chosen path into a trigger or a block of commands and
 * gives it to the wizard, the checkbox and the commands editor. current_ is the trigger shown,
 * null for anything else. When the world goes, these pointers are dropped; the next initialised
 * scene fills them again.
 */
#include "editor/mission/trigger_manager_bar.h"

#include <algorithm>

#include "core/tag.h"
#include "core/string_helpers.h"
#include "editor/history.h"
#include "editor/mission/condition_wizard.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "mission/helpers.h"
#include "mission/objects/triggers.h"
#include "mission/threads/functions.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoints.h"
#include "render/camera.h"

namespace SceneEditor {

namespace {

// Made hidden and disabled, so registering the bar does not put it on screen by itself.
const GUI::eDialogRegistrar g_triggerManagerBar("se_trigger_manager", []() -> eDialog* {
  auto* bar = new eTriggerManagerBar();
  bar->SetName("se_trigger_manager");
  bar->SetVisible(false);
  bar->SetEnabled(false);
  return bar;
});

// Whether the path's first components are the prefix's ("[waypoint]/").
bool StartsWith(const DDA::ePath& path, const char* prefix) {
  const DDA::ePath head(prefix);
  // A path no longer than the prefix is refused, so the folder "[waypoint]" itself does not count,
  // only something inside it.
  if (path.Size() <= head.Size()) return false;
  for (size_t i = 0; i < head.Size(); ++i) {
    if (path[i].Name() != head[i].Name()) return false;
  }
  return true;
}

// The components after the prefix's, joined with slashes.
std::string RestAfter(const DDA::ePath& path, const char* prefix) {
  // With the prefix "[waypoint]/", the path "[waypoint]/gate/north" gives "gate/north", so slashes
  // within the name survive.
  const size_t skip = DDA::ePath(prefix).Size();
  std::string rest;
  for (size_t i = skip; i < path.Size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest += path[i].Name();
  }
  return rest;
}

// Puts back together a trigger name that the tree had cut into folders at its slashes.
std::string JoinNames(const DDA::ePath& path) {
  std::string text;
  for (size_t i = 0; i < path.Size(); ++i) {
    if (i > 0) text += '/';
    text += path[i].Name();
  }
  return text;
}

std::string LowerCopy(std::string text) { return Core::ToLower(text); }

// The tree's path of a property path: cut at each slash, a trailing slash
// marking a folder.
DDA::ePath TreePathOf(const std::string& text) { return DDA::ePath(text); }

}  // namespace

// --- The fake waypoint list -----------------------------------------------------------------

void eTriggerManagerBar::eFakeWaypoints::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  const auto* waypoint = static_cast<const Helper::eWaypoint*>(item);
  // The prefix puts the waypoints in a folder of their own and is what RefreshPanel later
  // recognises and strips.
  name.Assign((std::string(kWaypointPrefix) + waypoint->GetWaypointName().GetText()).c_str());
}

void eTriggerManagerBar::eFakeWaypoints::GetItemFlags(DDA::eServer* item, int32_t& flags) {
  (void)item;
  // Each field takes two neighbouring bits, and clearing both withdraws the command for this item
  // whatever the caller had set.
  flags &= ~((3 << FieldRename) | (3 << FieldDelete) | (3 << FieldDuplicate) | (3 << FieldMove));
}

DDA::eServer* eTriggerManagerBar::eFakeWaypoints::CreateItem(const char* name) {
  (void)name;
  // The waypoint is made in the mission's own collection, without the given name; the list here
  // gets it only through AppendItem.
  return Helper::eWaypoints::Instance().Create();
}

// --- The collage -----------------------------------------------------------------------------

eTriggerManagerBar::eCollage::eCollage() {
  // These hold for the collage as a whole; GetItemFlags takes back, item by item, what a waypoint
  // does not allow.
  SetCapabilities(CapNamed | CapAdd | CapRename | CapDelete | CapEnable | CapConfirmDelete);
}

eTriggerManagerBar::eCollage::~eCollage() = default;

// Every waypoint the tree reaches is one of the fake list's (the collage
// lists no other, and one made through it joins the list as it is
// appended), and no trigger is a waypoint: the type tells, without a
// search of the list for every row.
bool eTriggerManagerBar::eCollage::IsWaypoint(DDA::eServer* item) const {
  return dynamic_cast<const Helper::eWaypoint*>(item) != nullptr;
}

void eTriggerManagerBar::eCollage::GetItemFlags(DDA::eServer* item, int32_t& flags) {
  if (IsWaypoint(item)) {
    waypoints.GetItemFlags(item, flags);
    // Enabling is withdrawn here on top of what the waypoint list withdraws, because the collage
    // offers it for triggers.
    flags &= ~(3 << FieldEnable);
    return;
  }
  Helper::Triggers().GetItemFlags(item, flags);
}

void eTriggerManagerBar::eCollage::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  if (IsWaypoint(item)) {
    waypoints.GetItemName(name, item);
  } else {
    Helper::Triggers().GetItemName(name, item);
  }
}

bool eTriggerManagerBar::eCollage::SetItemName(DDA::eServer* item, const char* name) {
  // False tells the caller that a waypoint keeps its name; renaming goes to the trigger collection
  // only.
  if (IsWaypoint(item)) return false;
  const bool renamed = Helper::Triggers().SetItemName(item, name);
  NamesChanged();
  return renamed;
}

void eTriggerManagerBar::eCollage::DeleteItem(DDA::eServer* item) {
  // A waypoint is the waypoint mode's to delete.
  if (!IsWaypoint(item)) Helper::Triggers().DeleteItem(item);
}

DDA::eServer* eTriggerManagerBar::eCollage::CreateItem(const char* name) {
  const std::string text = name ? name : "";
  // True only when the text begins with the prefix: rfind from position 0 cannot match further on.
  // A null name counts as empty and so makes a trigger.
  if (text.rfind(kWaypointPrefix, 0) == 0) return waypoints.CreateItem(name);
  return Helper::Triggers().CreateItem(name);
}

void eTriggerManagerBar::eCollage::SetItemEnabled(DDA::eServer* item, bool enabled) {
  if (!IsWaypoint(item)) Helper::Triggers().SetItemEnabled(item, enabled);
}

bool eTriggerManagerBar::eCollage::IsItemEnabled(DDA::eServer* item) {
  // SetItemEnabled ignores waypoints, so they always read as enabled.
  return IsWaypoint(item) || Helper::Triggers().IsItemEnabled(item);
}

size_t eTriggerManagerBar::eCollage::ItemCount() const { return Helper::Triggers().ItemCount() + waypoints.ItemCount(); }

// Indices run through the triggers first and then the waypoints. With 3 triggers, index 2 is the
// last trigger and index 4 is waypoint 4 - 3 = 1. EraseItem and SwapItems split the range in the
// same way, so the three must stay in step.
DDA::eServer* eTriggerManagerBar::eCollage::ItemAt(size_t index) const {
  const size_t triggers = Helper::Triggers().ItemCount();
  return index < triggers ? Helper::Triggers().ItemAt(index) : waypoints.ItemAt(index - triggers);
}

void eTriggerManagerBar::eCollage::AppendItem(DDA::eServer* item) {
  if (dynamic_cast<Helper::eWaypoint*>(item) != nullptr) {
    waypoints.AppendItem(item);
  } else {
    Helper::Triggers().AppendItem(item);
  }
  NamesChanged();
}

void eTriggerManagerBar::eCollage::EraseItem(size_t index) {
  // Counted before the erase, since removing a trigger moves the border between the two lists.
  const size_t triggers = Helper::Triggers().ItemCount();
  if (index < triggers) {
    Helper::Triggers().EraseItem(index);
  } else {
    waypoints.EraseItem(index - triggers);
  }
  NamesChanged();
}

void eTriggerManagerBar::eCollage::SwapItems(size_t a, size_t b) {
  const size_t triggers = Helper::Triggers().ItemCount();
  // Only within one list: the triggers stay before the waypoints.
  if (a < triggers && b < triggers) {
    Helper::Triggers().SwapItems(a, b);
  } else if (a >= triggers && b >= triggers) {
    waypoints.SwapItems(a - triggers, b - triggers);
  }
  NamesChanged();
}

// Lists the waypoints that have commands again, in slot order, and returns whether the list
// changed. The caller can then leave the tree alone when it did not.
bool eTriggerManagerBar::eCollage::RefreshWaypoints() {
  scratch_.clear();
  // The collection keeps its waypoints by name; its slots are the order in
  // which they were registered, until one is removed.
  const Helper::eWaypoints& all = Helper::eWaypoints::Instance();
  // One place per slot, null where a slot is unused. Waypoints named a, b and c in slots 2, 0 and
  // 1 come out as b, c, a.
  std::vector<Helper::eWaypoint*> bySlot(all.GetSlotCount(), nullptr);
  for (const auto& [name, waypoint] : all.GetWaypoints()) {
    const size_t slot = static_cast<size_t>(waypoint->GetSlot());
    // A negative slot becomes a huge number in the cast, so this one test keeps out both ends of
    // the range.
    if (slot < bySlot.size()) bySlot[slot] = waypoint.Get();
  }
  for (Helper::eWaypoint* waypoint : bySlot) {
    if (waypoint != nullptr && waypoint->GetCommands().Size() > 0) scratch_.push_back(waypoint);
  }
  const std::vector<Helper::eWaypoint*>& held = waypoints;
  // Order counts as well as content: the same waypoints in other slots make a new list.
  if (held == scratch_) return false;
  waypoints.ClearItems();
  for (Helper::eWaypoint* waypoint : scratch_) waypoints.AppendItem(waypoint);
  NamesChanged();
  return true;
}

// --- The bar ---------------------------------------------------------------------------------

eTriggerManagerBar::eTriggerManagerBar() : eSceneControlBar<eSceneControl>(kModeName) {}

// The editors are children: they go first (Destroy) or last (a plain
// delete), and neither reaches its server on the way.
eTriggerManagerBar::~eTriggerManagerBar() = default;

void eTriggerManagerBar::Create() {
  eSceneControlBar<eSceneControl>::Create();
  // Lower bounds keep the layout usable in a small bar. A bar 600 high gives h = 480, thus a tree
  // of 192 and a wizard of 120; one 400 high gives 300, 120 and 75.
  const int32_t width = std::max(GetSize().x, 220);
  const int32_t h = std::max(GetSize().y - 120, 300);
  eGroup* triggers = GUI::CreateGroup(this, " Triggers ", tPoint2<int>(0, 0));
  eDialog* inside = triggers->client ? triggers->client : triggers;
  tree_ = new GUI::eDDAEditor();
  // Names with slashes are folders: the waypoints sit under "[waypoint]".
  tree_->GetDesc().options &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kWholeNames);
  // Items only: what a trigger holds is edited in the lower half.
  tree_->GetDesc().abilities = static_cast<uint8_t>(
      (tree_->GetDesc().abilities & ~GUI::eDDAEditor::eDesc::kValueColumn) | GUI::eDDAEditor::eDesc::kItemCommands);
  tree_->Create();
  tree_->SetParent(inside);
  tree_->SetName("trigger_tree");
  tree_->Resize(width - 8, static_cast<int32_t>(0.4f * static_cast<float>(h)));
  inside->Resize(width - 8, tree_->GetSize().y);
  // Sized before the lower group is made, because that group is placed from this one's height.
  triggers->SetSize(-1, -1);
  if (eTreeView* rows = tree_->GetTree()) {
    rows->MapNotify(this, 5, kCommandActivate);
    rows->MapNotify(this, 9, kCommandActivate);
    rows->MapNotify(this, 8, kCommandRefresh);
    rows->MapNotify(this, 10, kCommandRefresh);
  }
  // A trigger added, renamed, deleted or turned on or off.
  tree_->MapNotify(this, 4, kCommandTreeEdited);

  lower_ = GUI::CreateGroup(this, "", tPoint2<int>(0, triggers->GetLocation().y + triggers->GetSize().y + 10));
  lower_->SetName("lower");
  eDialog* below = lower_->client ? lower_->client : lower_;
  autoreset_ = GUI::CreateCheckbox(below, "Autoreset", tPoint2<int>(3, 3));
  autoreset_->SetName("autoreset");
  autoreset_->MapNotify(this, 3, kCommandAutoreset);
  const int32_t conditionTop = autoreset_->GetLocation().y + autoreset_->GetSize().y + 5;
  conditionGroup_ = GUI::CreateGroup(below, " Condition ", tPoint2<int>(0, conditionTop));
  eDialog* conditionInside = conditionGroup_->client ? conditionGroup_->client : conditionGroup_;
  wizard_ = new eConditionWizard();
  wizard_->Create();
  wizard_->SetParent(conditionInside);
  wizard_->SetName("condition_wizard");
  wizard_->Resize(width - 16, static_cast<int32_t>(0.25f * static_cast<float>(h)));
  conditionInside->Resize(width - 16, wizard_->GetSize().y);
  conditionGroup_->SetSize(-1, -1);
  const int32_t commandsTop = conditionGroup_->GetLocation().y + conditionGroup_->GetSize().y + 10;
  eStaticText* caption = GUI::CreateStaticText(below, "Commands:", tPoint2<int>(3, commandsTop));
  commands_ = new GUI::eDDAEditor();
  commands_->GetDesc().nameWidth = 90;
  // Statements are added, deleted, moved and turned off here.
  commands_->GetDesc().abilities |= GUI::eDDAEditor::eDesc::kItemCommands;
  commands_->Create();
  commands_->SetParent(below);
  commands_->SetName("commands");
  commands_->SetLocation(tPoint2<int>(0, commandsTop + caption->GetSize().y + 2));
  // The commands editor gets the height left over, but at least 120, so it may reach past h in a
  // low bar.
  const int32_t rest = std::max(h - tree_->GetSize().y - commandsTop - caption->GetSize().y, 120);
  commands_->Resize(width - 8, rest);
  commands_->MapNotify(this, 4, kCommandCommandsEdited);
  below->Resize(width - 8, commands_->GetLocation().y + commands_->GetSize().y);
  lower_->SetSize(-1, -1);

  // Called once all widgets exist: RefreshPanel writes to the checkbox, the wizard and the
  // commands editor without testing them.
  Rebuild();
  Subscribe(kEventSceneInitialised);
  Subscribe(kEventMissionChanged);
  Subscribe(Helper::kEventWorldGone);
}

void eTriggerManagerBar::Rebuild() {
  (void)collage_.RefreshWaypoints();
  if (tree_) tree_->SetServer(&collage_);
  RefreshPanel();
}

void eTriggerManagerBar::OnVisibilityChanged() {
  eSceneControlBar<eSceneControl>::OnVisibilityChanged();
  if (!IsVisibleInChain() || !tree_) return;
  // Waypoints may have gained or lost commands while the bar was hidden. With the same list, the
  // tree and the panel stay as they are.
  if (!collage_.RefreshWaypoints()) return;
  // The tree has no server after the world has gone, and then it needs the collage set again
  // before it can list anything.
  if (tree_->GetServer() == nullptr) {
    tree_->SetServer(&collage_);
  } else {
    tree_->Rebuild(true);
  }
  RefreshPanel();
}

DDA::ePath eTriggerManagerBar::ChosenPath() const {
  eTreeView* rows = tree_ ? tree_->GetTree() : nullptr;
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  // An empty path stands for no tree or no chosen row; RefreshPanel takes it as nothing chosen.
  return row ? row->path : DDA::ePath();
}

void eTriggerManagerBar::ShowTriggerControls(bool show) {
  for (eDialog* control : {static_cast<eDialog*>(conditionGroup_), static_cast<eDialog*>(autoreset_)}) {
    control->SetVisible(show);
    control->SetEnabled(show);
  }
}

void eTriggerManagerBar::RefreshPanel() {
  // Cleared before any return, so that with a waypoint, a function or a folder chosen the
  // autoreset command finds no trigger to change.
  current_ = nullptr;
  if (!lower_) return;
  const DDA::ePath path = ChosenPath();
  const bool item = !path.IsEmpty() && !path.IsGroup();
  // The prefixes are tested before the trigger lookup, so a trigger whose name began with one of
  // them would not be found here.
  if (item && (StartsWith(path, kWaypointPrefix) || StartsWith(path, kFunctionPrefix))) {
    const bool isWaypoint = StartsWith(path, kWaypointPrefix);
    const char* prefix = isWaypoint ? kWaypointPrefix : kFunctionPrefix;
    const std::string name = RestAfter(path, prefix);
    Helper::Thread::eBlock* block = nullptr;
    if (isWaypoint) {
      if (Helper::eWaypoint* waypoint = Helper::eWaypoint::Find(Helper::eRemapableId(name.c_str()))) {
        // The waypoint is looked up by its name as written, while function and trigger names are
        // lower-cased first.
        block = &waypoint->GetCommands();
      }
    } else if (Helper::C_Function* function = Helper::Functions().Find(eTag(LowerCopy(name).c_str()))) {
      block = &function->GetCode();
    }
    // The lower half is shown even when the name is not found; it then has no title and an empty
    // commands editor.
    lower_->SetVisible(true);
    lower_->SetEnabled(true);
    ShowBlock(block);
    lower_->SetText(block ? std::string(prefix) + name : std::string());
    // The wizard must let go of the condition of the trigger shown before, though its group is
    // hidden next.
    wizard_->SetCondition(nullptr);
    ShowTriggerControls(false);
    return;
  }
  // Looked up afresh from the path each time, so a trigger that has been deleted gives null and
  // hides the lower half.
  if (item) current_ = Helper::Triggers().Find(eTag(LowerCopy(JoinNames(path)).c_str()));
  lower_->SetVisible(current_ != nullptr);
  lower_->SetEnabled(current_ != nullptr);
  lower_->SetText(current_ ? " \"" + std::string(current_->GetName().GetText()) + "\" " : std::string());
  // Needed after a waypoint or function, whose branch hid these controls.
  ShowTriggerControls(true);
  autoreset_->state = current_ && current_->IsAutoreset() ? eCheckbox::kChecked : eCheckbox::kUnchecked;
  autoreset_->UpdateState();
  wizard_->SetCondition(current_ ? &current_->GetCondition() : nullptr);
  ShowBlock(current_ ? &current_->GetActions() : nullptr);
}

void eTriggerManagerBar::ShowBlock(DDA::eServer* block) {
  // The block already shown is listed again keeping its folded statements.
  if (block != nullptr && commands_->GetServer() == block) {
    commands_->Rebuild(true);
  } else {
    // A null block always comes here, so the editor drops the block it had.
    commands_->SetServer(block);
  }
}

void eTriggerManagerBar::SelectPath(const std::string& text) {
  eTreeView* rows = tree_ ? tree_->GetTree() : nullptr;
  if (!rows) return;
  rows->SelectPath(TreePathOf(text), false);
  rows->RevealSelected();
}

void eTriggerManagerBar::HandleEvent(eEvent& event) {
  if (event.id == kEventSceneInitialised) {
    Rebuild();
    return;
  }
  if (event.id == Helper::kEventWorldGone) {
    // The collections have deleted their items: nothing shown may point at
    // them until the next scene's 1011.
    current_ = nullptr;
    if (wizard_) wizard_->SetCondition(nullptr);
    if (commands_) commands_->SetServer(nullptr);
    // The list holds bare pointers to the waypoints. Once it is empty, RefreshWaypoints compares
    // later finds with nothing and reports any waypoint with commands as a change.
    collage_.waypoints.ClearItems();
    if (tree_) tree_->SetServer(nullptr);
    return;
  }
  if (event.id == kEventMissionChanged) {
    // The event's data word, when set, points at the path's text.
    const auto* path = reinterpret_cast<const char*>(event.data);
    if (path != nullptr && *path != '\0') {
      // The panel follows at the tree's next notification.
      SelectPath(path);
    } else {
      // Without a path the selection stays, and only what the panel shows of it is read again.
      RefreshPanel();
    }
    return;
  }
  eSceneControlBar<eSceneControl>::HandleEvent(event);
}

void eTriggerManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandRefresh:
      RefreshPanel();
      break;
    case kCommandTreeEdited:
      History::MarkChangedOutside(History::kKindMission);
      // The edit may have deleted or renamed the trigger in current_, so it is looked up again
      // before anything else uses it.
      RefreshPanel();
      break;
    case kCommandCommandsEdited:
      // The editor has already changed the block in place; only the changed mark is left to set.
      History::MarkChangedOutside(History::kKindMission);
      break;
    case kCommandAutoreset: {
      const bool on = autoreset_->state == eCheckbox::kChecked;
      // A checkbox that agrees with the trigger changes nothing, so the mission is not marked
      // changed without cause.
      if (current_ == nullptr || current_->IsAutoreset() == on) break;
      current_->SetFlag(Helper::eTrigger::FlagAutoreset, on);
      History::MarkChangedOutside(History::kKindMission);
      break;
    }
    case kCommandActivate: {
      const DDA::ePath path = ChosenPath();
      // Only a waypoint has a place to go to; activating a trigger, a function or a folder does
      // nothing here.
      if (path.IsGroup() || !StartsWith(path, kWaypointPrefix)) break;
      const std::string name = RestAfter(path, kWaypointPrefix);
      if (Helper::eWaypoint* waypoint = Helper::eWaypoint::Find(Helper::eRemapableId(name.c_str()))) {
        eCamera& camera = eCamera::Perspective();
        // Only the position is set here, and it becomes exactly the waypoint's, with no distance
        // kept. The view moves but the mission does not change, so History is not told.
        camera.SetPosition(waypoint->GetPosition());
        camera.Update("trigger manager: centred on a waypoint");
      }
      break;
    }
    default:
      eSceneControlBar<eSceneControl>::OnNotify(info);
      break;
  }
}

}  // namespace SceneEditor
