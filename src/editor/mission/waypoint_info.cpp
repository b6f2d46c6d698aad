/*
 * Shows one waypoint's arrival commands and outgoing links, and lets the chosen link's weight and
 * filter be edited. SetWaypoint is the entry point: it closes the filter box, refills the list
 * through Rebuild and points the command editor at the new waypoint. RowChosen then brings the
 * weight field, the filter button and the scene's highlighted link in line with the list's row.
 * Edits go straight to the waypoint and mark the mission as changed, and the fields are read back
 * from it afterwards.
 */
#include "editor/mission/waypoint_info.h"

#include "core/format.h"
#include "editor/history.h"
#include "editor/mission/transition_filter.h"
#include "gui/dda/dda_editor.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"

namespace SceneEditor {

eWaypointInfo::eWaypointInfo() = default;

// The filter box is a dialog of its own, so it is ended here rather than left open without its
// panel.
eWaypointInfo::~eWaypointInfo() { CloseFilter(); }

void eWaypointInfo::Create() {
  eDialog::Create();
  eStaticText* commandsCaption = GUI::CreateStaticText(this, "Commands:", tPoint2<int>(0, 0));
  const int32_t editorTop = commandsCaption->GetSize().y;
  commands_ = new GUI::eDDAEditor();
  commands_->GetDesc().nameWidth = 90;
  commands_->Create();
  commands_->SetParent(this);
  commands_->SetLocation(tPoint2<int>(0, editorTop));
  commands_->Resize(GetSize().x, GetSize().y / 2);
  // A changed statement is a change of the mission.
  commands_->MapNotify(this, 4, kCommandCommandsEdited);
  const int32_t transitionsTop = editorTop + commands_->GetSize().y + 7;
  eStaticText* transitions = GUI::CreateStaticText(this, "Transitions:", tPoint2<int>(0, transitionsTop));
  const int32_t listTop = transitionsTop + transitions->GetSize().y + 3;
  list_ = GUI::CreateListbox(this, tPoint2<int>(120, 64), 16, tPoint2<int>(3, listTop));
  GUI::CreateFrameAround(list_, -1);
  list_->SetName("transitions");
  list_->MapNotify(this, 3, kCommandRowChosen);
  // This list notification and the filter button below share one command, so both open the same
  // box for the chosen link.
  list_->MapNotify(this, 5, kCommandFilter);
  const int32_t right = 3 + 120 + 8;
  eStaticText* weightCaption = GUI::CreateStaticText(this, "Weight:", tPoint2<int>(right, listTop));
  weight_ = GUI::CreateInputLine(this, 40, tPoint2<int>(right, listTop + weightCaption->GetSize().y + 5));
  eInputLine::CreateFrame(weight_, -1);
  weight_->SetName("weight");
  weight_->inputFlags |= eInputLine::kModalEdit;
  weight_->MapNotify(this, 7, kCommandWeightEntered);
  weight_->MapNotify(this, 8, kCommandWeightAbandoned);
  filterButton_ = GUI::CreateTextButton(
      this, "Filter", tPoint2<int>(right, weight_->GetLocation().y + weight_->GetSize().y + 10));
  filterButton_->SetName("filter");
  filterButton_->MapNotify(this, 3, kCommandFilter);
  Subscribe(kEventMissionChanged);
  Subscribe(kEventSelectionChanged);
  // Has to come last: it ends in RowChosen, which uses weight_ and filterButton_ without checking
  // them.
  SetWaypoint(nullptr);
}

void eWaypointInfo::HandleEvent(eEvent& event) {
  if (event.id == kEventMissionChanged) {
    // Sent through OnNotify as a command, so the refresh of the command editor lives in one place.
    eNotifyInfo info;
    info.command = kCommandMissionChanged;
    OnNotify(info);
    return;
  }
  if (event.id == kEventSelectionChanged) {
    // A deleted waypoint, or a deleted target of the chosen link, leaves
    // nothing to show.
    if (!waypoint_) {
      SetWaypoint(nullptr);
    } else if (!chosen_.IsEmpty() && FindLink(waypoint_.Get(), chosen_) == nullptr) {
      // The waypoint still exists but the chosen link is gone; showing it again closes the filter
      // box and chooses the first remaining link, if there is one.
      SetWaypoint(waypoint_.Get());
    }
    return;
  }
  eDialog::HandleEvent(event);
}

// Also used to refresh the waypoint already shown. The box is closed before the link changes,
// since it belongs to the link chosen until now.
void eWaypointInfo::SetWaypoint(Helper::eWaypoint* waypoint) {
  CloseFilter();
  waypoint_.Set(waypoint);
  Rebuild();
  if (commands_) commands_->SetServer(waypoint ? &waypoint->GetCommands() : nullptr);
}

void eWaypointInfo::Rebuild() {
  if (!list_) return;
  chosen_ = Helper::eRemapableId();
  list_->Clear();
  Helper::eWaypoint* waypoint = waypoint_.Get();
  if (waypoint != nullptr) {
    // Rows are added in the order of GetLinks, and RowChosen uses the row number as an index into
    // those links, so the list must not be sorted or filtered.
    for (const Helper::eWaypointLink& link : waypoint->GetLinks()) {
      (void)list_->AddItem(
          (eFormat(kRowFormat) << waypoint->GetWaypointName().GetText() << link.target.GetText()).GetText(), -1);
    }
  }
  if (!list_->GetItems().empty()) {
    list_->Select(0);
    // chosen_ was emptied above, so if it is still empty the selection has not been handled by a
    // notification and RowChosen is called directly.
    if (chosen_.IsEmpty()) RowChosen();
  } else {
    RowChosen();
  }
}

void eWaypointInfo::RowChosen() {
  Helper::eWaypoint* waypoint = waypoint_.Get();
  const int32_t row = list_ ? list_->selection : -1;
  // The row is checked against the waypoint's present links, not the list's rows: with two links,
  // rows 0 and 1 are valid, while -1 or 2 counts as nothing chosen.
  const bool chosen = waypoint != nullptr && row >= 0 && row < static_cast<int32_t>(waypoint->GetLinks().size());
  weight_->SetEnabled(chosen);
  filterButton_->SetEnabled(chosen);
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  if (!chosen) {
    chosen_ = Helper::eRemapableId();
    weight_->SetText("");
    // Two empty names take the highlight off, so the scene does not go on showing a link the panel
    // no longer has chosen.
    waypoints.SetHighlightedLink(Helper::eRemapableId(), Helper::eRemapableId());
    return;
  }
  const Helper::eWaypointLink& link = waypoint->GetLinks()[static_cast<size_t>(row)];
  chosen_ = link.target;
  weight_->SetText(std::to_string(link.weight));
  waypoints.SetHighlightedLink(waypoint->GetWaypointName(), link.target);
}

void eWaypointInfo::OpenFilter() {
  if (!waypoint_ || chosen_.IsEmpty()) return;
  // At most one filter box is open per panel; an earlier one is cancelled first.
  CloseFilter();
  filterBox_.Set(eSE_TransitionFilter::Open(waypoint_.Get(), chosen_));
}

void eWaypointInfo::CloseFilter() {
  // With no box open the cast yields null and only the link is reset.
  if (auto* box = dynamic_cast<eDialogBox*>(filterBox_.Get())) box->EndDialog(eDialogBox::kCancel);
  filterBox_.Set(nullptr);
}

void eWaypointInfo::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandRowChosen:
      RowChosen();
      break;
    case kCommandFilter:
      OpenFilter();
      break;
    case kCommandWeightEntered: {
      // The link is looked up by its target's name at the moment of entry; if it has vanished, the
      // typed text is dropped without a message.
      const Helper::eWaypointLink* link = FindLink(waypoint_.Get(), chosen_);
      int32_t weight = 0;
      std::string error;
      if (link != nullptr && !ReadWeight(weight_->GetCaption(), weight, error)) {
        (void)GUI::ShowMessage(error);
      } else if (link != nullptr && link->weight != weight) {
        if (waypoint_.Get()->SetLinkWeight(chosen_, weight)) History::MarkChangedOutside(History::kKindMission);
      }
      // Writes the stored weight back into the field in every case, which also replaces text that
      // ReadWeight refused.
      RowChosen();
      break;
    }
    case kCommandWeightAbandoned:
      RowChosen();
      break;
    case kCommandMissionChanged:
      if (commands_ && commands_->GetServer()) commands_->Rebuild(true);
      break;
    case kCommandCommandsEdited:
      History::MarkChangedOutside(History::kKindMission);
      break;
    default:
      eDialog::OnNotify(info);
      break;
  }
}

}  // namespace SceneEditor
