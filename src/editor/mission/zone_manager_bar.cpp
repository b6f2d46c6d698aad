/*
 * Builds the zone bar's controls and turns what the user does with them into calls on the
 * eZoneManager mode. Controls report through MapNotify with a command number, OnNotify dispatches
 * it, and the handlers change the mode and then redraw from it. The list's selected caption is the
 * link between the two: Refresh passes it to the mode as a name and reads the resulting zone back.
 * The bar itself remembers little more than the kind of zone waiting for a name. Create has to run
 * before the handlers, because they use the control pointers it fills in.
 */
#include "editor/mission/zone_manager_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/format.h"
#include "editor/services.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "mission/objects/zones.h"

namespace SceneEditor {

namespace {

// Constructed during static initialisation, so the bar can be made by name without other code
// mentioning the class. The mission editor's mode table refers to it by this same name.
const GUI::eDialogRegistrar g_zoneManagerBar(eZoneManagerBar::kBarName, []() -> eDialog* {
  auto* bar = new eZoneManagerBar();
  bar->SetName(eZoneManagerBar::kBarName);
  return bar;
});

// The layout.
constexpr int32_t kZoneBarMargin = 5;
// 240 divided by the row height of 16 gives 15 rows.
constexpr int32_t kZoneListHeight = 240;
constexpr int32_t kZoneRowHeight = 16;
constexpr int32_t kZonePanelHeight = 60;
constexpr int32_t kZoneRadiusWidth = 30;

std::string ZoneText(const char* key) { return Core::GetText(key); }

// The format must take a double here and an int in the overload below, since the argument's type
// alone picks the function. snprintf cuts the text at 63 characters here, 31 there.
std::string ZonePrinted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}
std::string ZonePrinted(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// Sets the list's selection without the list telling the bar.
void SelectZoneRow(eListbox& list, int32_t row) {
  // The earlier state of the bit is kept and put back, so a list that was already silent stays
  // silent after the call.
  const uint32_t quiet = list.flags & eDialog::kNotifyOff;
  list.flags |= eDialog::kNotifyOff;
  list.Select(row);
  list.flags = (list.flags & ~eDialog::kNotifyOff) | quiet;
}

// Accepts null because GetControl returns null for a name it does not find.
void EnableZoneControl(eDialog* control, bool on) {
  if (control != nullptr) control->SetEnabled(on);
}

}  // namespace

eZoneManagerBar::eZoneManagerBar() : eSceneControlBar<eZoneManager>(eZoneManager::kModeName) {}

eZoneManagerBar::~eZoneManagerBar() {
  // The mode may point to another bar by now; only this bar's own registration is taken back, so
  // the mode keeps no pointer to a destroyed bar.
  if (mode != nullptr && mode->GetBar() == this) mode->SetBar(nullptr);
}

void eZoneManagerBar::Create() {
  eSceneControlBar<eZoneManager>::Create();
  if (mode != nullptr) mode->SetBar(this);
  const int32_t width = std::max(GetSize().x, 220);
  // The parent decides where a button sits, but its notification 3 goes to the bar in either case,
  // so buttons inside the polygon panel reach the same OnNotify. The name is what GetControl looks
  // for later.
  const auto button = [&](eDialog* parent, const char* key, const char* name, int32_t command, int x, int y) {
    eDialog* made = GUI::CreateTextButton(parent, ZoneText(key), tPoint2<int>(x, y));
    made->SetName(name);
    made->MapNotify(this, 3, command);
    return made;
  };
  list_ = GUI::CreateListbox(this, tPoint2<int>(width - 2 * kZoneBarMargin, kZoneListHeight), kZoneRowHeight,
                             tPoint2<int>(kZoneBarMargin, kZoneBarMargin));
  GUI::CreateFrameAround(list_, -1);
  list_->SetName("zones");
  list_->MapNotify(this, 3, kCommandZoneChosen);
  const int32_t buttonsTop = kZoneBarMargin + kZoneListHeight + 8;
  // The second button is placed by the measured width of the first, so a longer translation pushes
  // it along: the first starts at 3 and the second at width + 7, which leaves a gap of 4.
  eDialog* newCircle = button(this, "zonemanager/newCircle", "newCircle", kCommandNewCircle, 3, buttonsTop);
  (void)button(this, "zonemanager/newPoly", "newPoly", kCommandNewPolygon, newCircle->GetSize().x + 7, buttonsTop);
  eDialog* remove = button(this, "zonemanager/delete", "delete", kCommandDelete, 3, buttonsTop + 25);
  // Both panels use this top. They may overlap because Refresh shows at most one of them.
  const int32_t panelTop = remove->GetLocation().y + remove->GetSize().y + 14;
  // The circle's panel: the radius in metres.
  circlePanel_ = GUI::CreatePanel(this, tPoint2<int>(width - 2 * kZoneBarMargin, kZonePanelHeight), tPoint2<int>(kZoneBarMargin, panelTop));
  circlePanel_->SetName("circle");
  radius_ = GUI::CreateInputLine(circlePanel_, kZoneRadiusWidth, tPoint2<int>(3, 3));
  eInputLine::CreateFrame(radius_, -1);
  radius_->SetName("radius");
  radius_->inputFlags |= eInputLine::kModalEdit;
  // Notification 7 applies the typed text, while 8 goes to ShowValues, which overwrites the text
  // with the radius of the current circle.
  radius_->MapNotify(this, 7, kCommandRadiusEntered);
  radius_->MapNotify(this, 8, kCommandShowValues);
  (void)GUI::CreateStaticText(circlePanel_, ZoneText("zonemanager/radius"), tPoint2<int>(3 + kZoneRadiusWidth + 8, 5));
  // The polygon's panel, in the same place: its points.
  polygonPanel_ =
      GUI::CreatePanel(this, tPoint2<int>(width - 2 * kZoneBarMargin, kZonePanelHeight), tPoint2<int>(kZoneBarMargin, panelTop));
  polygonPanel_->SetName("polygon");
  (void)button(polygonPanel_, "zonemanager/add", "add", kCommandAddPoint, 3, 3);
  (void)button(polygonPanel_, "zonemanager/delete", "deletepoint", kCommandDeletePoint, 48, 3);
  (void)GUI::CreateStaticText(polygonPanel_, ZoneText("zonemanager/points"), tPoint2<int>(3, 25));
  points_ = GUI::CreateStaticText(polygonPanel_, "0", tPoint2<int>(50, 25));
  points_->SetName("points");
  currentText_ = GUI::CreateStaticText(polygonPanel_, ZoneText("zonemanager/current"), tPoint2<int>(3, 40));
  currentText_->SetName("currentpointtext");
  currentValue_ = GUI::CreateStaticText(polygonPanel_, "", tPoint2<int>(50, 40));
  currentValue_->SetName("currentpointvalue");
  BindKey(kKeyDelete, kCommandDeletePoint, this);
  MapEvent(kEventSceneInitialised, kCommandSceneInitialised);
  // The command is also sent by hand, so the list is filled at once and not only at the next scene
  // event. It has to stay last: FillList leads to Refresh and ShowValues, which use the panels and
  // texts made above.
  eNotifyInfo info;
  info.command = kCommandSceneInitialised;
  OnNotify(info);
}

// Walks the tree with its own stack, comparing a dialog's direct children before it descends into
// one of them. The bar itself is not compared. Names should be unique below the bar, which is why
// the point button is "deletepoint" and not a second "delete".
eDialog* eZoneManagerBar::GetControl(const char* name) const {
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

void eZoneManagerBar::OnVisibilityChanged() {
  eSceneControlBar<eZoneManager>::OnVisibilityChanged();
  // The visibility can change before Create has made the list, and Refresh needs it.
  if (IsVisibleInChain() && list_ != nullptr) Refresh();
}

Helper::eRemapableId eZoneManagerBar::ChosenName() const {
  // Index -1 asks for the selected row. The name is rebuilt from the caption, so rows must show
  // the plain name as FillList adds it.
  const eListboxItem* row = list_->GetItem(-1);
  return row != nullptr ? Helper::eRemapableId(row->GetCaption()) : Helper::eRemapableId();
}

void eZoneManagerBar::FillList(const Helper::eRemapableId& selected) {
  // Silenced while the rows change, so that emptying and filling the list does not run Chosen on a
  // half-filled list.
  const uint32_t quiet = list_->flags & kNotifyOff;
  list_->flags |= kNotifyOff;
  list_->Clear();
  int32_t row = -1;
  for (const auto& [name, zone] : Helper::eZones::Instance().GetZones()) {
    // The count before adding is the index the new row will get: with two rows present, a match
    // becomes row 2. Without a match row stays -1 and nothing is selected.
    if (!selected.IsEmpty() && name == selected) row = list_->ItemCount();
    (void)list_->AddItem(name.GetText(), -1);
  }
  list_->flags = (list_->flags & ~kNotifyOff) | quiet;
  SelectZoneRow(*list_, row);
  // Comes after the selection is set, because the state of "delete" depends on it.
  UpdateButtons();
  Refresh();
}

void eZoneManagerBar::Refresh() {
  Helper::eZone* zone = nullptr;
  if (mode != nullptr) {
    // An empty name is passed on too, so a list without selection also reaches the mode; a null
    // zone then hides both panels.
    mode->SelectZone(ChosenName());
    zone = mode->GetCurrentZone();
  }
  const bool circle = zone != nullptr && zone->GetKind() == Helper::eZone::KindCircle;
  const bool polygon = zone != nullptr && zone->GetKind() == Helper::eZone::KindPolygon;
  circlePanel_->SetVisible(circle);
  circlePanel_->SetEnabled(circle);
  polygonPanel_->SetVisible(polygon);
  polygonPanel_->SetEnabled(polygon);
  ShowValues();
}

void eZoneManagerBar::UpdateButtons() {
  // Without a mode the state counts as idle. While a zone is being placed or a point inserted the
  // three buttons are off.
  const int32_t state = mode != nullptr ? mode->GetZoneState() : eZoneManager::StateIdle;
  const bool free = state == eZoneManager::StateIdle || state == eZoneManager::StateOverCentre;
  EnableZoneControl(GetControl("newCircle"), free);
  EnableZoneControl(GetControl("newPoly"), free);
  EnableZoneControl(GetControl("delete"), free && list_->selection >= 0);
}

void eZoneManagerBar::ShowValues() {
  Helper::eZone* zone = mode != nullptr ? mode->GetCurrentZone() : nullptr;
  if (const auto* circle = dynamic_cast<const Helper::eZoneCircle*>(zone)) {
    // Shown in whole metres: a radius of 107 units is 5.35 metres and appears as "5". Entering
    // that text again stores 100 units. For other kinds of zone the field keeps its old text.
    radius_->SetText(ZonePrinted("%.0f", static_cast<double>(circle->radius / kUnitsPerMetre)));
  }
  const auto* polygon = dynamic_cast<const Helper::eZonePolygonal*>(zone);
  const int32_t count = polygon != nullptr ? static_cast<int32_t>(polygon->points.size()) : 0;
  const int32_t selected = mode != nullptr ? mode->GetSelectedPoint() : -1;
  const bool hasSelection = polygon != nullptr && selected >= 0;
  points_->SetText(ZonePrinted("%i", count));
  currentText_->SetVisible(hasSelection);
  currentText_->SetEnabled(hasSelection);
  currentValue_->SetVisible(hasSelection);
  currentValue_->SetEnabled(hasSelection);
  currentValue_->SetText(hasSelection ? ZonePrinted("%i", selected) : std::string());
  // Deleting needs at least 4 points, so that a triangle is left; with 3 the button is off.
  EnableZoneControl(GetControl("deletepoint"), hasSelection && count >= 4);
}

void eZoneManagerBar::AskName(int32_t kind) {
  // Kept until the name box answers with kCommandNameEntered or kCommandNameCancelled. Meanwhile
  // Chosen does not move the view.
  pendingKind_ = kind;
  const std::string title = ZoneText("zonemanager/enter_zone");
  eDialogBox* box = GUI::ShowInput(title, "");
  box->SetTitle(title);
  box->MapNotify(this, 3, kCommandNameEntered);
  box->MapNotify(this, 4, kCommandNameCancelled);
}

void eZoneManagerBar::NameEntered(const std::string& text) {
  const Helper::eRemapableId name(text);
  if (!name.IsEmpty() && mode != nullptr && pendingKind_ >= 0) {
    if (mode->CreateZone(name, pendingKind_)) {
      // The state is set before FillList so that its UpdateButtons already switches the buttons
      // off. FillList also selects the new name in the mode, and MoveZone then puts the zone under
      // the mouse.
      mode->SetZoneState(eZoneManager::StatePlacing);
      mode->SetDragging(true);
      FillList(name);
      mode->MoveZone(mode->MouseGround());
    } else {
      (void)GUI::ShowMessage((eFormat(ZoneText("zonemanager/zonename_already_used")) << text).GetText());
    }
  }
  // Cleared on success, on an empty name and on a taken one, so another attempt starts again from
  // its button.
  pendingKind_ = -1;
}

void eZoneManagerBar::TypedRadius() {
  Helper::eZoneCircle* circle = mode != nullptr ? mode->GetCircle() : nullptr;
  if (circle != nullptr) {
    const std::string& text = radius_->GetCaption();
    char* end = nullptr;
    // strtof stops at the first character that does not fit: "12m" gives 12 and a radius of 240
    // units, while "abc" leaves end at the start.
    const float metres = std::strtof(text.c_str(), &end);
    // Text that is no number, and a radius of zero or less, leave it.
    if (end != text.c_str() && metres > 0.0f) {
      circle->radius = metres * kUnitsPerMetre;
      eZoneManager::ZoneChanged();
    }
  }
  // Also runs after refused input, which puts the circle's real radius back in the field.
  ShowValues();
}

void eZoneManagerBar::Chosen() {
  if (mode == nullptr) return;
  // The index belongs to the polygon chosen before, so it is dropped before Refresh shows the
  // values of the new one.
  mode->SetSelectedPoint(-1);
  Refresh();
  UpdateButtons();
  Helper::eZone* zone = mode->GetCurrentZone();
  // The view is centred only in the idle state with no name pending, so it does not jump while a
  // zone is being placed.
  if (list_->selection >= 0 && pendingKind_ < 0 && mode->GetZoneState() == eZoneManager::StateIdle && zone) {
    Services::SceneView().centerOn(zone->GetPosition());
  }
}

void eZoneManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandRefresh:
      Refresh();
      break;
    case kCommandButtons:
      UpdateButtons();
      break;
    case kCommandCancelPlacing:
      if (mode != nullptr) {
        mode->SetDragging(false);
        mode->ReleaseZone();
      }
      // ChosenName still reads the old rows. If the released zone has left the collection,
      // FillList finds no match and leaves nothing selected.
      FillList(ChosenName());
      break;
    case kCommandNewCircle:
      AskName(Helper::eZone::KindCircle);
      break;
    case kCommandNewPolygon:
      AskName(Helper::eZone::KindPolygon);
      break;
    case kCommandNameEntered:
      NameEntered(info.source != nullptr ? info.source->GetCaption() : std::string());
      break;
    case kCommandNameCancelled:
      pendingKind_ = -1;
      break;
    case kCommandZoneChosen:
      Chosen();
      break;
    case kCommandDelete:
      if (mode != nullptr) {
        // Brings the mode's current zone in line with the list first, because ReleaseZone takes no
        // name.
        mode->SelectZone(ChosenName());
        mode->ReleaseZone();
      }
      FillList(Helper::eRemapableId());
      break;
    case kCommandAddPoint:
      // Only changes the state; the point itself comes with the next click in the scene.
      if (mode != nullptr && mode->GetPolygon() != nullptr) mode->SetZoneState(eZoneManager::StateInserting);
      break;
    case kCommandDeletePoint:
      if (mode != nullptr) (void)mode->DeleteSelectedPoint();
      ShowValues();
      break;
    case kCommandRadiusEntered:
      TypedRadius();
      break;
    case kCommandShowValues:
      ShowValues();
      break;
    case kCommandSceneInitialised:
      if (mode != nullptr) mode->SelectZone(Helper::eRemapableId());
      FillList(Helper::eRemapableId());
      break;
    default:
      eSceneControlBar<eZoneManager>::OnNotify(info);
      break;
  }
}

}  // namespace SceneEditor
