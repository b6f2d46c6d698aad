/*
 * Builds one bar class in two variants, with and without the map controls, and registers a factory
 * for each under its dialog name. Create stacks the widgets from top to bottom and gives each a
 * command number; OnNotify turns those commands into calls on the mode, the key tree or the
 * history. Relayout shares the remaining height between the picker and the property browser,
 * depending on whether there is an entity to show. The lock values live in the mode: RefreshLock
 * copies them to the widgets, and eBarState carries them to and from the desktop state.
 */
#include "editor/entities/entity_manager_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/string_helpers.h"
#include "dda/handlers.h"
#include "device/key_code.h"
#include "editor/browser/entity_browser.h"
#include "editor/history.h"
#include "editor/property_browser.h"
#include "editor/services.h"
#include "entity/files/descriptions.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "io/key_tree.h"
#include "mission/mine_services.h"

namespace SceneEditor {

namespace {

constexpr const char* kMapBarName = "se_map_entity_manager";
constexpr const char* kMissionBarName = "se_mission_entity_manager";
constexpr float kBarDegreesToRadians = 0.017453292f;
constexpr float kBarRadiansToDegrees = 57.29578f;
constexpr int32_t kBarLeft = 5;
constexpr int32_t kBarLockLineWidth = 30;
// The frame around the line reaches this far past it.
constexpr int32_t kBarLockFrame = 2;
constexpr int32_t kBarSeasonWidth = 100;
constexpr int32_t kBarSeasonHeight = 16;
// Tree notification: a leaf became selected.
constexpr int32_t kBarTreeLeafSelected = 8;
constexpr int32_t kBarUndoKey = 44;
constexpr int32_t kBarRedoKey = 21;

eDialog* MakeEntityManagerBar(const char* name, const char* stateName, bool map) {
  // Only constructs the bar, hidden and disabled; the child widgets do not exist until Create
  // runs.
  auto* bar = new eEntityManagerBar(stateName, map);
  bar->SetName(name);
  bar->SetVisible(false);
  bar->SetEnabled(false);
  return bar;
}

const GUI::eDialogRegistrar g_mapBar(kMapBarName, [] { return MakeEntityManagerBar(kMapBarName, "map_entity_manager", true); });
const GUI::eDialogRegistrar g_missionBar(kMissionBarName,
                                         [] { return MakeEntityManagerBar(kMissionBarName, "mission_entity_manager", false); });

// The entity the property browser shows: the mode's first, else game
// control's first, else its active unit.
eEntity* EntityForProperties(eEntityManager* mode) {
  if (mode) {
    // The loop stands for "the first one, if any": an empty selection falls through to game
    // control's selection.
    for (eEntity* entity : mode->Selection().GetEntities()) return entity;
  }
  for (eEntity* entity : Helper::GameControlSelectionCalls().getSelection()) {
    if (entity) return entity;
  }
  // May be null, in which case Relayout hides the property browser.
  return Helper::GameControlSelectionCalls().getActiveUnit();
}

}  // namespace

// state_ keeps the stateName pointer itself, not a copy, so the string must outlive the bar; the
// factories pass literals. It also takes *this before construction is finished, which works
// because eBarState's constructor only stores the reference.
eEntityManagerBar::eEntityManagerBar(const char* stateName, bool map)
    : eSceneControlBar<eEntityManager>(eEntityManager::kModeName), map_(map), state_(*this, stateName) {}

// Withdraws the focus target only while it is still the one this bar handed over in OnChosen, so a
// target set by someone else stays.
eEntityManagerBar::~eEntityManagerBar() {
  // The picker may be gone already: only its remembered address is compared.
  if (mode && focusTree_ && mode->GetFocusTarget() == focusTree_) mode->SetFocusTarget(nullptr);
}

// The map controls are made first because their height decides where the picker starts; without
// them it starts at 0. Relayout comes last, since it does nothing until both the picker and the
// property browser exist.
void eEntityManagerBar::Create() {
  eSceneControlBar<eEntityManager>::Create();
  int32_t top = 0;
  if (map_) {
    lockBox_ = GUI::CreateCheckbox(this, "Rotation lock angle :", tPoint2<int>(kBarLeft, 0));
    lockBox_->SetName("lock_enable");
    lockBox_->MapNotify(this, 3, kCommandLock);
    // The angle's line stands 10 pixels right of the check box; where the
    // bar is too narrow for that with the font's caption, on a row of its
    // own under the caption's text, so that it never runs past the bar.
    tPoint2<int> lineAt(lockBox_->GetLocation().x + lockBox_->GetSize().x + 10, 0);
    // With the check box at x 5 and 150 wide, the line would start at 165 and its frame end at
    // 197, so a bar 190 wide gives it its own row. A bar that has no width yet keeps the single
    // row.
    if (GetSize().x > 0 && lineAt.x + kBarLockLineWidth + kBarLockFrame > GetSize().x) {
      int32_t captionX = lockBox_->GetLocation().x;
      // The first static text among the children is the caption. Its position is relative to the
      // check box, so it is added to the box's own; with no such child the line aligns with the
      // box.
      for (const eDialog* child : lockBox_->GetChildren()) {
        if (!dynamic_cast<const eStaticText*>(child)) continue;
        captionX += child->GetLocation().x;
        break;
      }
      lineAt = tPoint2<int>(captionX, lockBox_->GetSize().y + kBarLockFrame + 4);
    }
    lockLine_ = GUI::CreateInputLine(this, kBarLockLineWidth, lineAt);
    lockLine_->SetName("lock_angle");
    if (eDialog* frame = eInputLine::CreateFrame(lockLine_, kBarLockFrame)) frame->SetName("frame_lock_angle");
    lockLine_->MapNotify(this, 3, kCommandLockAngle);
    // The season row goes 10 pixels under whichever reaches lower, the box or the line with its
    // frame. A wrapped line at y 22, 14 high, ends at 38 with its frame, which puts the row at 48.
    const int32_t row =
        std::max(lockBox_->GetSize().y, lockLine_->GetLocation().y + lockLine_->GetSize().y + kBarLockFrame) + 10;
    seasonLabel_ = GUI::CreateStaticText(this, "<y.>Season:", tPoint2<int>(kBarLeft, row));
    seasonLabel_->SetName("season_label");
    seasons_ = GUI::CreateCombobox(this, tPoint2<int>(kBarSeasonWidth, kBarSeasonHeight),
                                   tPoint2<int>(kBarLeft + seasonLabel_->GetSize().x + 5, row));
    seasons_->SetName("season");
    seasons_->MapNotify(this, 3, kCommandSeason);
    top = seasons_->GetLocation().y + seasons_->GetSize().y + 15;
    FillSeasons();
    RefreshLock();
    Subscribe(kEventSceneInitialised);
  }
  picker_ = new eEntityBrowser();
  picker_->SetName("entity_browser");
  picker_->SetParent(this);
  picker_->Create();
  picker_->SetLocation(tPoint2<int>(0, top));
  if (picker_->tree) picker_->tree->MapNotify(this, kBarTreeLeafSelected, kCommandChosen);
  // The catalogue is there before any bar is made: the picker lists it from
  // the start (a picker box fills itself on its timer).
  picker_->Rebuild();
  browser_ = new ePropertyBrowser();
  browser_->SetName("property_browser");
  browser_->SetParent(this);
  browser_->Create();
  BindKey(static_cast<uint32_t>(kBarUndoKey) | Device::Input::kCtrl, kCommandUndo, this);
  BindKey(static_cast<uint32_t>(kBarRedoKey) | Device::Input::kCtrl, kCommandRedo, this);
  Subscribe(kEventRelayout);
  State::eSerializer::Register(&state_, state_.GetServerName());
  Relayout();
}

void eEntityManagerBar::OnSize() {
  eSceneControlBar<eEntityManager>::OnSize();
  // A resize may come before Create has made both children; it can be dropped, because Create ends
  // with a Relayout of its own.
  if (picker_ && browser_) Relayout();
}

// The two events handled here stop here; everything else goes on to the base class.
void eEntityManagerBar::HandleEvent(eEvent& event) {
  if (event.id == kEventRelayout) {
    Relayout();
    return;
  }
  if (event.id == kEventSceneInitialised) {
    FillSeasons();
    return;
  }
  eSceneControlBar<eEntityManager>::HandleEvent(event);
}

void eEntityManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandChosen:
      OnChosen();
      return;
    case kCommandRelayout:
      Relayout();
      return;
    case kCommandLock:
      if (mode && lockBox_) mode->SetLockEnabled(lockBox_->state == eCheckbox::kChecked);
      return;
    // The line is typed in degrees and the mode keeps radians: 90 is stored as about 1.5708.
    case kCommandLockAngle: {
      if (!mode || !lockLine_) return;
      float degrees = 0.0f;
      Core::StringToFloat(degrees, lockLine_->GetCaption().c_str());
      mode->SetLockAngle(degrees * kBarDegreesToRadians);
      return;
    }
    case kCommandSeason:
      // The key is created when the scene has none yet, so a first choice is kept as well.
      if (seasons_) eRegistry::eKey("scene/map/season").GetOrCreateNode()->value = seasons_->GetText();
      return;
    case kCommandUndo:
      History::Undo();
      return;
    case kCommandRedo:
      History::Redo();
      return;
    default:
      eSceneControlBar<eEntityManager>::OnNotify(info);
  }
}

// Breeds are looked up before prototypes, so a name that is both counts as a breed. An empty or
// unknown name resets the drag instead of choosing. In all three cases the picker's tree becomes
// the mode's focus target.
void eEntityManagerBar::OnChosen() {
  if (!mode || !picker_) return;
  const std::string name = picker_->GetValue();
  const std::vector<std::string> breeds = Services::Humans().breedNames();
  if (!name.empty() && std::find(breeds.begin(), breeds.end(), name) != breeds.end()) {
    eRegistry::eKey model("editor/human_model");
    mode->Choose(model.Exists() ? model.GetNode()->value : std::string(), eTag(name));
  } else if (!name.empty() && Entity::Raw::GetPrototype(name)) {
    mode->Choose(name, eTag());
  } else {
    mode->ResetDrag();
  }
  // Remembered so that the destructor can compare addresses without touching the picker.
  focusTree_ = picker_->tree;
  mode->SetFocusTarget(focusTree_);
}

void eEntityManagerBar::Relayout() {
  if (!picker_ || !browser_) return;
  const tPoint2<int> at = picker_->GetLocation();
  const int32_t width = GetSize().x - at.x - 2;
  const int32_t room = GetSize().y - at.y - 20;
  if (EntityForProperties(mode)) {
    // The picker gets 35% of the room, rounded down to whole rows. For a room of 600 that is 210,
    // so 11 rows or 198 pixels; the browser starts 10 below and gets the remaining 392.
    const int32_t h = static_cast<int32_t>(std::floor(static_cast<float>(room) * 0.35f)) / kRowHeight * kRowHeight;
    picker_->Resize(width, h);
    browser_->SetLocation(tPoint2<int>(at.x, at.y + h + 10));
    browser_->Resize(width, room - h - 10);
    browser_->SetVisible(true);
    browser_->SetEnabled(true);
    // Rebuilt on each pass, so a relayout also brings the browser up to date with the entity now
    // selected.
    browser_->Rebuild();
  } else {
    // With nothing to show the picker takes all whole rows: a room of 600 gives 33 rows, 594
    // pixels.
    picker_->Resize(width, room / kRowHeight * kRowHeight);
    browser_->Resize(width, browser_->GetSize().y);
    browser_->SetVisible(false);
    browser_->SetEnabled(false);
  }
}

void eEntityManagerBar::FillSeasons() {
  if (!seasons_) return;
  // Cleared first, because this runs at creation and again at every scene initialisation;
  // otherwise the entries would pile up.
  seasons_->Clear();
  eRegistry::eKey list("editor/seasons");
  if (list.Exists()) {
    for (const auto& child : list.GetNode()->children) seasons_->AddItem(child->name);
  }
  eRegistry::eKey current("scene/map/season");
  // The text comes straight from the key, without a check that the list holds it; a missing key
  // shows "default".
  seasons_->SetText(current.Exists() ? current.GetNode()->value : std::string("default"), false);
}

void eEntityManagerBar::RefreshLock() {
  if (!mode) return;
  if (lockBox_) {
    // The state is assigned directly, so OnStateChanged has to be called by hand afterwards.
    lockBox_->state = mode->IsLockEnabled() ? eCheckbox::kChecked : eCheckbox::kUnchecked;
    lockBox_->OnStateChanged();
  }
  if (lockLine_) {
    char text[32];
    // %g drops trailing zeros, so 0.7853982 radians appears as "45".
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(mode->GetLockAngle() * kBarRadiansToDegrees));
    lockLine_->SetText(text);
  }
}

// --- The desktop state ---------------------------------------------------------------------

void eEntityManagerBar::eBarState::DDA_Handle() {
  // Only the map bar's node carries the lock values; the mission bar adds nothing of its own.
  if (bar_.map_) {
    DDA::Parameter<bool>("lock_enable", &lockEnable);
    DDA::Parameter<float>("lock_angle", &lockAngle);
  }
  State::eSerializer::DDA_Handle();
}

void eEntityManagerBar::eBarState::Notify(int phase) {
  // Phase 1 pushes the stored values into the mode and then the widgets; phases 0 and 2 fetch them
  // from the mode. The angle stays in radians both ways. Without a mode the fields keep what they
  // hold.
  eEntityManager* mode = bar_.mode;
  if (mode && bar_.map_) {
    if (phase == 1) {
      mode->SetLockEnabled(lockEnable);
      mode->SetLockAngle(lockAngle);
      bar_.RefreshLock();
    } else if (phase == 0 || phase == 2) {
      lockEnable = mode->IsLockEnabled();
      lockAngle = mode->GetLockAngle();
    }
  }
  State::eSerializer::Notify(phase);
}

}  // namespace SceneEditor
