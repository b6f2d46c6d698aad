/*
 * Drives the running game's speed from eight radio buttons and keeps the property browser in step
 * with the selected units. A chosen button reaches OnNotify, which looks up its factor, records
 * the step in state_ and has ApplySpeed swap the bar's single request at the quant control. The
 * desktop state works through the same buttons: a step read from it is chosen there as if by hand,
 * and saving takes the step back from them. Create must run first, because the handlers skip
 * controls that do not exist yet.
 */
#include "editor/mission/view_manager_bar.h"

#include <algorithm>
#include <cmath>

#include "core/quant_control.h"
#include "core/service.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "editor/history.h"
#include "editor/property_browser.h"
#include "entity/entity.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/group.h"
#include "gui/widgets/radio_button.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_viewManagerBar("se_view_manager", []() -> eDialog* {
  auto* bar = new eViewManagerBar();
  bar->SetName("se_view_manager");
  bar->SetVisible(false);
  bar->SetEnabled(false);
  return bar;
});

// One row per button. The position in kSpeeds is the radio index and also the number kept in the
// desktop state, so reordering the rows changes what a saved step means. kSpeedCount must match
// the number of rows, and kNormalSpeed must stay the index of "1x".
struct eSpeedStep {
  const char* text;
  float factor;
};
constexpr eSpeedStep kSpeeds[] = {{"10x", 10.0f}, {"5x", 5.0f}, {"2x", 2.0f},   {"1x", 1.0f},
                                  {"0.8x", 0.8f}, {"0.5x", 0.5f}, {"0.2x", 0.2f}, {"0.1x", 0.1f}};
constexpr int32_t kRadioWidth = 40;
constexpr int32_t kRadioHeight = 20;

}  // namespace

eViewManagerBar::eViewManagerBar() : eSceneControlBar<eSceneControl>(kModeName) {}

eViewManagerBar::~eViewManagerBar() { RemoveRequest(); }

// Index 3 gives 1.0 and index 7 gives 0.1; -1 or 8 gives 0, which OnNotify takes as no choice and
// ignores.
float eViewManagerBar::SpeedOf(int32_t index) {
  return index >= 0 && index < kSpeedCount ? kSpeeds[index].factor : 0.0f;
}

void eViewManagerBar::Create() {
  eSceneControlBar<eSceneControl>::Create();
  const int32_t width = std::max(GetSize().x, 200);
  eGroup* speedGroup = GUI::CreateGroup(this, " Game speed ", tPoint2<int>(0, 0));
  speedGroup->SetName("game_speed");
  eDialog* inside = speedGroup->client ? speedGroup->client : speedGroup;
  speeds_ = eRadiogroup::New(inside, tPoint2<int>(0, 0));
  speeds_->SetName("speeds");
  // Buttons fill two columns of four, top to bottom. Index 5 ("0.5x") lands in column 1, row 1, at
  // x = 2 + 50 = 52 and y = 23.
  for (int32_t i = 0; i < kSpeedCount; ++i) {
    const int32_t column = i / 4;
    const int32_t row = i % 4;
    eTextRadiobutton* radio = GUI::CreateTextRadioButton(
        speeds_, kSpeeds[i].text, tPoint2<int>(2 + column * (kRadioWidth + 10), row * (kRadioHeight + 3)));
    radio->SetSize(kRadioWidth, kRadioHeight);
  }
  speeds_->SetSize(2 + 2 * kRadioWidth + 10, 4 * kRadioHeight + 3 * 3);
  inside->Resize(speeds_->GetSize().x + 4, speeds_->GetSize().y);
  speedGroup->SetSize(-1, -1);
  speeds_->MapNotify(this, 3, kCommandSpeed);
  speeds_->Select(kNormalSpeed);

  browser_ = new ePropertyBrowser();
  browser_->SetName("property_browser");
  browser_->SetParent(this);
  browser_->Create();
  // Placed from the speed group's final size, so the group has to be sized before this line; the
  // camera group below is placed from the browser in turn.
  browser_->SetLocation(tPoint2<int>(0, speedGroup->GetLocation().y + speedGroup->GetSize().y + 15));
  browser_->Resize(width, 400);
  browser_->MapNotify(this, ePropertyBrowser::kNotifyApplied, kCommandPropertiesApplied);

  camera_ = GUI::CreateGroup(this, " Camera ", tPoint2<int>(0, browser_->GetLocation().y + 400 + 10));
  camera_->SetName("camera");
  eDialog* cameraInside = camera_->client ? camera_->client : camera_;
  if (eDialog* panel = GUI::CreateDialog("camera_dialog", cameraInside)) {
    // The group fits the panel, or the panel would be clipped away.
    if (cameraInside != camera_) cameraInside->Resize(panel->GetSize().x, panel->GetSize().y);
    camera_->SetSize(-1, -1);
  } else {
    Core::NoteStandIn("The camera manager is not built yet: the view bar's camera panel is empty");
  }
  // Registered after the buttons and the browser exist: a step handed over earlier would be
  // dropped by ChooseSpeed, which does nothing without speeds_.
  State::eSerializer::Register(&state_, kStateName);
  Subscribe(kEventUnitSelectionChanged);
}

void eViewManagerBar::Detach() {
  RemoveRequest();
  eSceneControlBar<eSceneControl>::Detach();
}

void eViewManagerBar::HandleEvent(eEvent& event) {
  if (event.id == kEventUnitSelectionChanged) {
    if (browser_) browser_->Rebuild();
    return;
  }
  eSceneControlBar<eSceneControl>::HandleEvent(event);
}

void eViewManagerBar::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandPropertiesApplied) {
    // Outside the actors' mode no editing layer gives the recorded
    // operation a document: each edited entity marks the one that stores it.
    for (DDA::eServer* object : ePropertyBrowser::SelectedObjects()) {
      if (const auto* entity = dynamic_cast<const eEntity*>(object)) {
        // An entity on layer 1 belongs to the map; one on another layer marks the mission as
        // changed. Selected objects that are not entities mark nothing.
        History::MarkChangedOutside(entity->GetLayer() == 1 ? History::kKindMap : History::kKindMission);
      }
    }
    return;
  }
  if (info.command == kCommandSpeed) {
    const float factor = speeds_ ? SpeedOf(speeds_->index) : 0.0f;
    if (factor <= 0.0f) return;
    state_.speed = speeds_->index;
    ApplySpeed(factor);
    return;
  }
  eSceneControlBar<eSceneControl>::OnNotify(info);
}

// May be called repeatedly: the flag turns a second call into a no-op, so Detach followed by the
// destructor withdraws the request once.
void eViewManagerBar::RemoveRequest() {
  if (!holdsRequest_) return;
  Core::GetQuantControl().RemoveRequest(eQuantControl::IdOf(this));
  holdsRequest_ = 0;
}

void eViewManagerBar::ApplySpeed(float factor) {
  RemoveRequest();
  // The old request is already gone here, so returning leaves the game at normal speed. The
  // tolerance avoids an exact comparison of floats.
  if (std::fabs(factor - 1.0f) <= 0.00001f) return;
  // The request scales the period, not the speed, hence the reciprocal: "10x" asks for 0.1 and
  // "0.1x" asks for 10.
  Core::GetQuantControl().SetRequest(eQuantControl::IdOf(this), 1.0f / factor, 1.0f);
  holdsRequest_ = 1;
}

void eViewManagerBar::ChooseSpeed(int32_t index) {
  if (speeds_) speeds_->Select(index);
}

// --- The desktop state ---------------------------------------------------------------------

void eViewManagerBar::eSpeedState::DDA_Handle() {
  DDA::eParamHints hints;
  // "1x" is left out of the file, which is why Notify has to set it in phase 0: otherwise a file
  // without the entry would leave the previous step in place.
  hints.SetFlag(DDA::eParamHints::FlagWrite, speed != kNormalSpeed);
  DDA::Parameter<int>("speed", &speed, &hints);
  State::eSerializer::DDA_Handle();
}

void eViewManagerBar::eSpeedState::Notify(int phase) {
  if (phase == 0) speed = kNormalSpeed;
  if (phase == 1) {
    bar_.ChooseSpeed(speed);
    if (bar_.browser_) bar_.browser_->Rebuild();
  }
  if (phase == 2 && bar_.speeds_) speed = bar_.speeds_->index;
  State::eSerializer::Notify(phase);
}

}  // namespace SceneEditor
