/*
 * Builds the waypoint mode's bar and turns control notices and two subscribed events into
 * commands, which OnNotify carries out on the waypoint collection, the mode and its selection. The
 * row chosen in the group list is the state the rest hangs on: 0 is the default group, a higher
 * row a listed group, -1 all groups at once. ApplyGroup carries that row to the collection's
 * current and visible groups; Refresh carries the selection to the buttons, the names text and the
 * info panel. Changes made by code can raise the same notices as a click, so kNotifyOff is set
 * where they must not.
 */
#include "editor/mission/waypoint_manager_bar.h"

#include <algorithm>
#include <vector>

#include "core/format.h"
#include "editor/history.h"
#include "editor/mission/waypoint_info.h"
#include "editor/property_browser.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/group.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "mission/waypoints/waypoints.h"

namespace SceneEditor {

namespace {

// Registers the maker during static initialisation, so the bar can be created by its dialog name.
// The maker only names the new bar; the controls come later, in Create.
const GUI::eDialogRegistrar g_waypointManagerBar("se_waypoint_manager", []() -> eDialog* {
  auto* bar = new eWaypointManagerBar();
  bar->SetName("se_waypoint_manager");
  return bar;
});

// Callers deal with the empty name before asking, because it stands for the default group and gets
// an answer of its own.
bool IsListed(const Helper::eRemapableId& name) {
  const std::vector<Helper::eRemapableId>& groups = Helper::eWaypoints::Instance().GetGroups();
  return std::find(groups.begin(), groups.end(), name) != groups.end();
}

void ShowExists(const Helper::eRemapableId& name) {
  (void)GUI::ShowMessage((eFormat("group '%s' already exists") << name.GetText()).GetText());
}

// The groups and the waypoints' properties are the mission's; no operation
// records their edits.
void WaypointGroupsChanged() { History::MarkChangedOutside(History::kKindMission); }

}  // namespace

eWaypointManagerBar::eWaypointManagerBar() : eSceneControlBar<eWaypointManager>(eWaypointManager::kModeName) {}

// Builds from top to bottom, since each box is placed below the measured size of the one before.
// The names given to the buttons matter: Refresh and ApplyGroup look them up through GetControl
// and use the result without a null test.
void eWaypointManagerBar::Create() {
  eSceneControlBar<eWaypointManager>::Create();
  const int32_t width = std::max(GetSize().x, 220);
  const auto button = [&](eDialog* parent, const char* text, const char* name, int32_t command, int x, int y) {
    eDialog* made = GUI::CreateTextButton(parent, text, tPoint2<int>(x, y));
    made->SetName(name);
    made->MapNotify(this, 3, command);
    return made;
  };
  // Groups.
  eGroup* groupBox = GUI::CreateGroup(this, " Groups ", tPoint2<int>(0, 0));
  // Children go into the box's client area when it has one, otherwise straight onto the box.
  eDialog* groupsInside = groupBox->client ? groupBox->client : groupBox;
  groups_ = GUI::CreateListbox(groupsInside, tPoint2<int>(100, 120), 16, tPoint2<int>(3, 3));
  GUI::CreateFrameAround(groups_, -1);
  groups_->SetName("groups");
  groups_->MapNotify(this, 3, kCommandGroupChosen);
  int y = 3;
  (void)button(groupsInside, "Add...", "add_group", kCommandAddGroup, 112, y);
  (void)button(groupsInside, "Rename", "rename_group", kCommandRenameGroup, 112, y += 22);
  (void)button(groupsInside, "Delete", "delete_group", kCommandDeleteGroup, 112, y += 22);
  // y runs on through the column: the four buttons stand at 3, 25, 47 and 79, the checkbox at 111.
  button(groupsInside, "MoveTo", "move_to", kCommandMoveTo, 112, y += 32)
      ->SetHint("Move selected waypoints\nto specified group");
  showAll_ = GUI::CreateCheckbox(groupsInside, "Show all", tPoint2<int>(112, y += 32));
  showAll_->SetName("show_all");
  showAll_->MapNotify(this, 3, kCommandShowAll);
  groupsInside->Resize(width - 8, 130);
  groupBox->SetSize(-1, -1);
  // Waypoints.
  eGroup* waypointBox =
      GUI::CreateGroup(this, " Waypoints ", tPoint2<int>(0, groupBox->GetLocation().y + groupBox->GetSize().y + 5));
  eDialog* inside = waypointBox->client ? waypointBox->client : waypointBox;
  (void)button(inside, "Add", "add", kCommandAdd, 3, 3);
  autolink_ = GUI::CreateCheckbox(inside, "Autolink", tPoint2<int>(60, 3));
  autolink_->SetName("autolink");
  // Without a mode the box starts checked, which matches the mode's own default for autolink.
  autolink_->state = mode == nullptr || mode->autolink ? eCheckbox::kChecked : eCheckbox::kUnchecked;
  autolink_->UpdateState();
  autolink_->MapNotify(this, 3, kCommandAutolink);
  (void)button(inside, "Delete", "delete", kCommandDelete, 3, 28);
  (void)button(inside, "Link", "link", kCommandLink, 70, 28);
  (void)button(inside, "Unlink", "unlink", kCommandUnlink, 120, 28);
  names_ = GUI::CreateStaticText(inside, "", tPoint2<int>(3, 53));
  names_->SetName("names");
  names_->Resize(width - 14, 16);
  (void)button(inside, "Showpath:", "show_path", kCommandShowPath, 3, 73);
  showPath_ = GUI::CreateStaticText(inside, "", tPoint2<int>(80, 75));
  showPath_->SetName("show_path_text");
  (void)button(inside, "Unit:", "unit", kCommandUnit, 3, 98);
  unit_ = GUI::CreateStaticText(inside, "-1", tPoint2<int>(80, 100));
  unit_->SetName("unit_text");
  inside->Resize(width - 8, 122);
  waypointBox->SetSize(-1, -1);
  // The property group, then the info panel: of the height left below the
  // waypoints, 0.3 and 0.7.
  const int32_t propertiesTop = waypointBox->GetLocation().y + waypointBox->GetSize().y + 5;
  // The height shared out is at least 300, so on a low bar the two panels keep their size and may
  // reach past its lower edge. With 400 left the properties take about 120 and the info area about
  // 280.
  const int32_t rest = std::max(GetSize().y - propertiesTop - 5, 300);
  // The cast gives null when there is no such dialog or it has another type. The bar then does
  // without it, and the info group moves up into its place.
  properties_ = dynamic_cast<ePropertyBrowser*>(GUI::CreateDialog("property_browser", this));
  int32_t infoTop = propertiesTop;
  if (properties_ != nullptr) {
    properties_->SetLocation(tPoint2<int>(0, propertiesTop));
    properties_->Resize(width, static_cast<int32_t>(static_cast<float>(rest) * 0.3f));
    // It always shows the waypoint selection's properties.
    properties_->MapEvent(kEventSelectionChanged, ePropertyBrowser::kCommandRebuild);
    properties_->MapNotify(this, ePropertyBrowser::kNotifyApplied, kCommandPropertiesApplied);
    infoTop += properties_->GetSize().y;
  }
  infoGroup_ = GUI::CreateGroup(this, "", tPoint2<int>(0, infoTop));
  eDialog* infoInside = infoGroup_->client ? infoGroup_->client : infoGroup_;
  infoInside->Resize(width - 8, static_cast<int32_t>(rest * 0.7f));
  infoGroup_->SetSize(-1, -1);
  // Has to follow the making of the controls: choosing a row can lead through kCommandGroupChosen
  // to ApplyGroup and Refresh, which use them.
  FillGroupList(false);
  Subscribe(kEventSelectionChanged);
  Subscribe(kEventSceneInitialised);
  BindKey(kKeyInsert, kCommandAdd, this);
  Refresh();
}

// Searches the tree below the bar with its own stack instead of recursion. A dialog's children are
// all compared before any of their own children, and the last child's branch is entered first, so
// a name used twice gives whichever is met first. Null when no child has the name; the bar itself
// is not compared.
eDialog* eWaypointManagerBar::GetControl(const char* name) const {
  std::vector<const eDialog*> pending{this};
  while (!pending.empty()) {
    const eDialog* at = pending.back();
    pending.pop_back();
    for (eDialog* child : at->GetChildren()) {
      if (child->GetName() == name) return child;
      pending.push_back(child);
    }
  }
  return nullptr;
}

const std::string& eWaypointManagerBar::GetNamesText() const { return names_->GetCaption(); }

void eWaypointManagerBar::OnVisibilityChanged() {
  eSceneControlBar<eWaypointManager>::OnVisibilityChanged();
  // groups_ is null until Create has run, and Refresh needs the controls made there.
  if (IsVisibleInChain() && groups_) Refresh();
}

// Both events become commands, so that events and controls are answered in the one switch of
// OnNotify. Any other event goes to the base.
void eWaypointManagerBar::HandleEvent(eEvent& event) {
  eNotifyInfo info;
  if (event.id == kEventSelectionChanged) {
    info.command = kCommandSelectionChanged;
  } else if (event.id == kEventSceneInitialised) {
    info.command = kCommandSceneInitialised;
  } else {
    eSceneControlBar<eWaypointManager>::HandleEvent(event);
    return;
  }
  OnNotify(info);
}

// Reads the selection afresh each time, so it can be called at any point after Create. Moving and
// deleting need at least one waypoint, linking at least two, and the route preview exactly two,
// its ends. Without a mode the selection counts as empty.
void eWaypointManagerBar::Refresh() {
  eWaypointSelection* selection = Selection();
  const std::vector<Helper::eWaypoint*> selected = selection ? selection->GetWaypoints() : std::vector<Helper::eWaypoint*>();
  const size_t n = selected.size();
  GetControl("move_to")->SetEnabled(n > 0);
  GetControl("delete")->SetEnabled(n > 0);
  GetControl("link")->SetEnabled(n > 1);
  GetControl("unlink")->SetEnabled(n > 1);
  GetControl("show_path")->SetEnabled(n == 2);
  Helper::eWaypoint* single = n == 1 ? selected.front() : nullptr;
  infoGroup_->SetText(single ? (eFormat(" waypoint [%1%] ") << single->GetWaypointName().GetText()).GetText() : "");
  if (single != nullptr && info_ == nullptr) {
    // Made on first use: most missions are edited without it.
    eDialog* inside = infoGroup_->client ? infoGroup_->client : infoGroup_;
    info_ = new eWaypointInfo();
    info_->SetParent(inside);
    info_->Resize(inside->GetSize().x - 2, inside->GetSize().y - 4);
    info_->Create();
  }
  if (info_ != nullptr) {
    info_->SetVisible(single != nullptr);
    info_->SetEnabled(single != nullptr);
    // A panel already on this waypoint is left alone, so a Refresh with an unchanged selection
    // does not set it up again.
    if (info_->GetWaypoint() != single || single == nullptr) info_->SetWaypoint(single);
  }
  // The form "a, b" is more than display: kCommandShowPath hands this text to the mode, and
  // ComputePreview splits it at the comma and the blank.
  std::string names;
  for (const Helper::eWaypoint* waypoint : selected) {
    if (!names.empty()) names += ", ";
    names += waypoint->GetWaypointName().GetText();
  }
  names_->SetText(names);
}

// Row 0 holds kDefaultRow, a label and not a group name, so it gives the empty name just as -1
// does. The upper test keeps a row past the end from indexing the items.
Helper::eRemapableId eWaypointManagerBar::ChosenGroup() const {
  const int32_t row = groups_->selection;
  if (row <= 0 || row >= static_cast<int32_t>(groups_->GetItems().size())) return Helper::eRemapableId();
  return Helper::eRemapableId(groups_->GetItems()[static_cast<size_t>(row)]->GetCaption());
}

// Notices are off while the box changes, because kCommandShowAll would answer by choosing a row in
// the list. Only that one flag bit is put back, so a box that was silent before stays silent.
void eWaypointManagerBar::SetShowAllQuietly(bool checked) {
  const uint32_t quiet = showAll_->flags & kNotifyOff;
  showAll_->flags |= kNotifyOff;
  showAll_->state = checked ? eCheckbox::kChecked : eCheckbox::kUnchecked;
  showAll_->UpdateState();
  showAll_->flags = (showAll_->flags & ~kNotifyOff) | quiet;
}

// Rebuilds the rows in silence, then chooses one with notices as they were before, so the choice
// can still reach ApplyGroup. Row 0 must stay the default row, since the other methods count on
// it.
void eWaypointManagerBar::FillGroupList(bool keep) {
  const int32_t remembered = groups_->selection;
  const uint32_t quiet = groups_->flags & kNotifyOff;
  groups_->flags |= kNotifyOff;
  groups_->Clear();
  (void)groups_->AddItem(kDefaultRow, -1);
  for (const Helper::eRemapableId& group : Helper::eWaypoints::Instance().GetGroups()) {
    (void)groups_->AddItem(group.GetText(), -1);
  }
  groups_->flags = (groups_->flags & ~kNotifyOff) | quiet;
  const int32_t last = static_cast<int32_t>(groups_->GetItems().size()) - 1;
  // With keep, a remembered row 4 becomes 2 when only three rows remain, and -1 stays -1, so
  // showing all groups survives the refill. Without keep the default row is chosen.
  groups_->Select(keep ? std::min(remembered, last) : 0);
}

// Callers pass false to keep a selection that has just been made, as when a selection across
// groups switches the list to all groups.
void eWaypointManagerBar::ApplyGroup(bool clearSelection) {
  if (clearSelection && Selection()) {
    Selection()->Clear();
    // The selection's Clear says nothing: the controls follow here.
    Refresh();
  }
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  const int32_t row = groups_->selection;
  waypoints.SetCurrentGroup(ChosenGroup());
  // With no row chosen the current group is the default one, so the list of visible groups is the
  // empty name followed by every listed group. With a row chosen it is that group alone.
  std::vector<Helper::eRemapableId> visible{waypoints.GetCurrentGroup()};
  if (row < 0) visible.insert(visible.end(), waypoints.GetGroups().begin(), waypoints.GetGroups().end());
  waypoints.SetVisibleGroups(visible);
  // The default group has no name of its own to change or remove, and -1 names no single group, so
  // both buttons need a row above 0.
  GetControl("rename_group")->SetEnabled(row > 0);
  GetControl("delete_group")->SetEnabled(row > 0);
}

// Starts at row 1, as the default row's label is no group name. A name that is not found leaves
// -1, which chooses no row and so stands for all groups.
void eWaypointManagerBar::SelectGroupRow(const Helper::eRemapableId& name) {
  int32_t found = -1;
  const std::vector<eListboxItem*>& rows = groups_->GetItems();
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i]->GetCaption() == name.GetText()) found = static_cast<int32_t>(i);
  }
  groups_->Select(found);
}

// A name already listed gets the message but is still made current and chosen, so typing an
// existing name works as a jump to that group. Only a real addition marks the mission as changed.
void eWaypointManagerBar::AddGroup(const Helper::eRemapableId& name) {
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  if (name.IsEmpty()) {
    // The default group has the empty name already.
    (void)GUI::ShowMessage("a group needs a name");
    return;
  }
  if (IsListed(name)) {
    ShowExists(name);
  } else {
    waypoints.AddGroup(name);
    WaypointGroupsChanged();
  }
  waypoints.SetCurrentGroup(name);
  // The refill chooses the default row, so the wanted row has to be chosen after it.
  FillGroupList(false);
  SelectGroupRow(name);
}

// The collection is not asked to rename: the old name is removed, the new one added, and the
// waypoints are moved over one by one. When the new name is already listed nothing is merged; the
// message is shown and that group's row is chosen.
void eWaypointManagerBar::RenameGroup(const Helper::eRemapableId& from, const Helper::eRemapableId& to) {
  if (from == to) return;
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  if (to.IsEmpty()) {
    (void)GUI::ShowMessage("a group needs a name");
    return;
  }
  if (IsListed(to)) {
    ShowExists(to);
  } else {
    waypoints.RemoveGroup(from);
    waypoints.AddGroup(to);
    // Waypoints carry their group's name themselves, so each one still holding the old name has to
    // be changed too.
    for (const auto& [name, waypoint] : waypoints.GetWaypoints()) {
      if (waypoint->GetGroup() == from) waypoint->SetGroup(to);
    }
    WaypointGroupsChanged();
  }
  FillGroupList(false);
  SelectGroupRow(to);
}

// Deletes the group but not its waypoints: they move to the default group and become the
// selection, ready to be moved on. The refill must come before they are added, because choosing
// the default row can run ApplyGroup(true), which would clear them again.
void eWaypointManagerBar::DeleteGroup(const Helper::eRemapableId& name) {
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  eWaypointSelection* selection = Selection();
  if (selection) selection->Clear();
  waypoints.RemoveGroup(name);
  WaypointGroupsChanged();
  FillGroupList(false);
  for (const auto& [key, waypoint] : waypoints.GetWaypoints()) {
    if (!(waypoint->GetGroup() == name)) continue;
    waypoint->SetGroup(Helper::eRemapableId());
    if (selection) selection->Add(waypoint.Get());
  }
  waypoints.SetVisibleGroups({waypoints.GetCurrentGroup()});
  // One Update after the loop covers all the waypoints added.
  if (selection) selection->Update();
}

// "12ab" gives digits "12" and the id 12; "abc" and "-5" give empty digits and -1. Text made of
// digits alone is taken whole, as find_first_not_of then returns npos.
int32_t eWaypointManagerBar::ReadUnitId(const std::string& text, std::string& digits) {
  const size_t end = text.find_first_not_of("0123456789");
  digits = text.substr(0, end);
  if (digits.empty()) return -1;
  // More digits than an id holds read as no unit.
  if (digits.size() > 9) return -1;
  // At most nine digits arrive here, so the value is at most 999999999, which fits an int32_t and
  // cannot make stoi throw.
  return std::stoi(digits);
}

// Commands that need typed or picked text take two steps: the first opens a box and maps its
// notice to an "Entered" or "Chosen" command, the second reads the box's caption. A notice without
// a source reads as empty text.
void eWaypointManagerBar::OnNotify(eNotifyInfo& info) {
  eWaypointSelection* selection = Selection();
  switch (info.command) {
    case kCommandGroupChosen:
      SetShowAllQuietly(groups_->selection < 0);
      ApplyGroup(true);
      break;
    case kCommandShowAll:
      // Only the row is chosen here; the list's own notice then brings kCommandGroupChosen, which
      // applies it.
      groups_->Select(showAll_->state == eCheckbox::kChecked ? -1 : 0);
      break;
    case kCommandAddGroup:
      GUI::ShowInput("Enter group name: ", "")->MapNotify(this, 3, kCommandGroupEntered);
      break;
    case kCommandGroupEntered:
      AddGroup(Helper::eRemapableId(info.source ? info.source->GetCaption() : std::string()));
      break;
    case kCommandRenameGroup: {
      const std::string chosen = ChosenGroup().GetText();
      GUI::ShowInput((eFormat("Rename group '%s' to: ") << chosen).GetText(), chosen)
          ->MapNotify(this, 3, kCommandRenameEntered);
      break;
    }
    case kCommandRenameEntered:
      RenameGroup(ChosenGroup(), Helper::eRemapableId(info.source ? info.source->GetCaption() : std::string()));
      break;
    case kCommandDeleteGroup:
      DeleteGroup(ChosenGroup());
      break;
    case kCommandMoveTo: {
      std::vector<std::string> entries{kDefaultRow};
      for (const Helper::eRemapableId& group : Helper::eWaypoints::Instance().GetGroups()) {
        entries.push_back(group.GetText());
      }
      const Helper::eRemapableId& current = Helper::eWaypoints::Instance().GetCurrentGroup();
      GUI::ShowSelect("Move waypoints to group", entries, current.IsEmpty() ? kDefaultRow : current.GetText())
          ->MapNotify(this, 3, kCommandMoveChosen);
      break;
    }
    case kCommandMoveChosen: {
      const std::string text = info.source ? info.source->GetCaption() : std::string();
      // Turns the default row's label back into the empty name that the collection uses.
      const Helper::eRemapableId group(text == kDefaultRow ? std::string() : text);
      // Picking the current group changes nothing, except for the default group: the current group
      // is also empty while all groups show, and the selection may then hold waypoints of other
      // groups.
      if (!group.IsEmpty() && group == Helper::eWaypoints::Instance().GetCurrentGroup()) break;
      if ((group.IsEmpty() || IsListed(group)) && selection) {
        for (Helper::eWaypoint* waypoint : selection->GetWaypoints()) {
          // Waypoints already in the group are passed by, so the mission is marked as changed only
          // when one really moves.
          if (waypoint->GetGroup() == group) continue;
          waypoint->SetGroup(group);
          WaypointGroupsChanged();
        }
      }
      ApplyGroup(true);
      break;
    }
    case kCommandAdd:
      if (mode) mode->BeginHold();
      break;
    case kCommandDelete:
      if (selection) selection->DeleteItems();
      break;
    case kCommandLink:
    case kCommandUnlink:
      if (mode) mode->Link(info.command == kCommandLink);
      break;
    case kCommandAutolink:
      if (mode) mode->autolink = autolink_->state == eCheckbox::kChecked;
      break;
    case kCommandShowPath:
      if (mode) {
        mode->SetShowPath(names_->GetCaption());
        showPath_->SetText(names_->GetCaption());
        mode->UpdateShowPath();
      }
      break;
    case kCommandUnit:
      GUI::ShowInput("Unit MID: ", unit_->GetCaption())->MapNotify(this, 3, kCommandUnitEntered);
      break;
    case kCommandUnitEntered: {
      std::string digits;
      const int32_t id = ReadUnitId(info.source ? info.source->GetCaption() : std::string(), digits);
      // Shows the digits that were read, not all that was typed; the text goes blank when there
      // were none.
      unit_->SetText(digits);
      if (mode) {
        mode->SetUnitId(id);
        mode->UpdateShowPath();
      }
      break;
    }
    case kCommandPropertiesApplied:
      WaypointGroupsChanged();
      break;
    case kCommandSceneInitialised: {
      const bool showAll = showAll_->state == eCheckbox::kChecked;
      FillGroupList(false);
      ApplyGroup(true);
      Refresh();
      SetShowAllQuietly(showAll);
      break;
    }
    case kCommandSelectionChanged: {
      Refresh();
      // With no row chosen all groups already show, so there is nothing to widen.
      if (!selection || selection->GetCount() == 0 || groups_->selection < 0) break;
      const Helper::eRemapableId& current = Helper::eWaypoints::Instance().GetCurrentGroup();
      const std::vector<Helper::eWaypoint*> selected = selection->GetWaypoints();
      const bool elsewhere = std::any_of(selected.begin(), selected.end(),
                                         [&](const Helper::eWaypoint* waypoint) { return !(waypoint->GetGroup() == current); });
      if (!elsewhere) break;
      // Every selected waypoint must show.
      const uint32_t quiet = groups_->flags & kNotifyOff;
      // Notices must be off here: kCommandGroupChosen would run ApplyGroup(true) and clear the
      // very selection being shown. The checkbox and the visible groups are therefore set by hand
      // below. This happens, for example, when a waypoint of group "b" is selected while "a" is
      // the chosen row.
      groups_->flags |= kNotifyOff;
      groups_->Select(-1);
      groups_->flags = (groups_->flags & ~kNotifyOff) | quiet;
      SetShowAllQuietly(true);
      ApplyGroup(false);
      break;
    }
    default:
      eSceneControlBar<eWaypointManager>::OnNotify(info);
      break;
  }
}

}  // namespace SceneEditor
