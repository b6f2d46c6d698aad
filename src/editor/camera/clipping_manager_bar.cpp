/*
 * Builds a bar with the preset list above and four limit rows below, and keeps both in step with
 * the clip preset being edited. Choosing a row stores the preset's name in the scene's preset
 * list, which is also where the mouse mode looks it up, so both work on the same preset. Refresh
 * copies that preset's limits into kept_, and ShowKept writes them to the input lines. Typed text
 * and the "Set" buttons meet in TakeTyped, which parses the text, applies it through ApplyLimit
 * and refreshes. On a scene event ShowPresets runs before Refresh, because it may drop the name
 * that Refresh depends on.
 */
#include "editor/camera/clipping_manager_bar.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/format.h"
#include "core/string_helpers.h"
#include "dda/path.h"
#include "editor/history.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/group.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_clippingManagerBar(eClippingManagerBar::kBarName, []() -> eDialog* {
  auto* bar = new eClippingManagerBar();
  bar->SetName(eClippingManagerBar::kBarName);
  return bar;
});

// The tree's notifications: a leaf (8) or a folder (10) row chosen.
constexpr int kClipRowLeaf = 8;
constexpr int kClipRowFolder = 10;
// The input line's: editing accepted (7) or cancelled (8).
constexpr int kClipLineAccepted = 7;
constexpr int kClipLineCancelled = 8;
// The distance from one row's top to the next: the four rows start at y = 2, 27, 52 and 77.
constexpr int32_t kClipRowHeight = 25;
// The narrowest input a limit's row gives way to its captions with.
constexpr int32_t kMinInputWidth = 30;

struct eClipRowDesc {
  const char* caption;
  const char* input;
};
// Indexed by the limit number, in the same order as kept_ is filled in Refresh. If only one of the
// two is reordered, a row shows and edits another limit than its caption says.
constexpr eClipRowDesc kClipRows[eClippingManagerBar::kLimitCount] = {
    {"Min distance :", "minD"},
    {"Max distance :", "maxD"},
    {"Min angle :", "minA"},
    {"Max angle :", "maxA"},
};

// The text as a finite number (blanks around it allowed); false for
// anything else.
bool ReadClipLimit(const std::string& text, float& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so a value left by an earlier call
  // would reject a good number.
  errno = 0;
  const double value = std::strtod(begin, &end);
  // Nothing was converted, as with an empty line, or the number is out of range for a double, as
  // with "1e999".
  if (end == begin || errno != 0) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " passes and "12m" does not. strtod also reads "inf" and "nan", hence the finite test; the
  // bound lies just below the largest float, so the cast cannot overflow.
  if (*end != '\0' || !std::isfinite(value) || std::fabs(value) > 3.0e38) return false;
  out = static_cast<float>(value);
  return true;
}

}  // namespace

eClippingManagerBar::eClippingManagerBar() : eSceneControlBar<eClippingManager>(eClippingManager::kModeName) {}

void eClippingManagerBar::Create() {
  eSceneControlBar<eClippingManager>::Create();
  const int32_t width = std::max(GetSize().x, 200);
  const GUI::eSkinParameter* margin = GetSkinParameter(3);
  const int32_t m = margin ? margin->value : 0;

  eStaticText* caption = GUI::CreateStaticText(this, "Presets:", tPoint2<int>(m, 5));
  presets_ = new GUI::eDDAEditor();
  presets_->Create();
  presets_->SetParent(this);
  presets_->SetName("presets");
  presets_->SetLocation(tPoint2<int>(m, 5 + caption->GetSize().y));
  presets_->Resize(width - 2 * m, kListHeight);
  if (eTreeView* rows = presets_->GetTree()) {
    // Leaf and folder rows send the same command, since ChoosePreset works out from the row's path
    // which preset is meant.
    rows->MapNotify(this, kClipRowLeaf, kCommandChoose);
    rows->MapNotify(this, kClipRowFolder, kCommandChoose);
  }
  // A preset added, renamed or deleted, or one of its values changed.
  presets_->MapNotify(this, 4, kCommandPresetsEdited);

  // The list fits whole rows, so it may end a little above its nominal
  // height; the group keeps its place below that height.
  current_ = GUI::CreateGroup(this, kNoPreset, tPoint2<int>(m, presets_->GetLocation().y + kListHeight + 10));
  current_->SetName("current");
  current_->Resize(width - 2 * m, kGroupHeight);
  // The rows go into the group's client area when it has one, else straight into the group.
  eDialog* frame = current_->client ? current_->client : current_;
  frame->SetName("frame");
  const int32_t inner = std::max(frame->GetSize().x, 120);
  // The captions first: an input stands 60 pixels left of its "Set"
  // button; where a font makes the captions reach past that, it stands
  // right of the widest one, narrowed to keep 4 pixels from the button,
  // as long as that leaves it kMinInputWidth.
  int32_t captionsRight = 0;
  for (int32_t limit = 0; limit < kLimitCount; ++limit) {
    const eStaticText* caption =
        GUI::CreateStaticText(frame, kClipRows[limit].caption, tPoint2<int>(2, 2 + limit * kClipRowHeight));
    captionsRight = std::max(captionsRight, caption->GetLocation().x + caption->GetSize().x);
  }
  for (int32_t limit = 0; limit < kLimitCount; ++limit) {
    const int32_t y = 2 + limit * kClipRowHeight;
    eTextbutton* set = GUI::CreateTextButton(frame, "Set", tPoint2<int>(0, y));
    set->SetLocation(tPoint2<int>(inner - set->GetSize().x - 2, y));
    set->MapNotify(this, 3, SetCommand(limit));
    int32_t lineX = set->GetLocation().x - 60;
    int32_t lineWidth = kInputWidth;
    // With "Set" at x = 140 the line would start at 80. Captions ending at 90 move it to 94 and
    // leave 42 pixels, which is enough; captions ending at 110 would leave only 22, so the line
    // keeps its usual place and width.
    if (captionsRight + 4 > lineX && set->GetLocation().x - 4 - (captionsRight + 4) >= kMinInputWidth) {
      lineX = captionsRight + 4;
      lineWidth = std::min(kInputWidth, set->GetLocation().x - 4 - lineX);
    }
    eInputLine* line = GUI::CreateInputLine(frame, lineWidth, tPoint2<int>(lineX, y));
    line->SetName(kClipRows[limit].input);
    // Enter and Escape say which they were (7, 8) rather than both 4.
    line->inputFlags |= eInputLine::kIdleNotify;
    line->MapNotify(this, kClipLineAccepted, TypedCommand(limit));
    line->MapNotify(this, kClipLineCancelled, ShowCommand(limit));
    inputs_[static_cast<size_t>(limit)] = line;
  }

  // Either event can replace the presets, so both rebuild the list and the limits.
  MapEvent(kEventSceneSetUp, kCommandRefreshAll);
  MapEvent(kEventSceneInitialised, kCommandRefreshAll);
  Refresh();
  ShowPresets();
}

void eClippingManagerBar::ShowPresets() {
  // The rows made again choose nothing: only the designer's click does.
  eTreeView* rows = presets_->GetTree();
  // Remembers whether notifications were already off, so that the restore below does not switch
  // them on against an outer setting.
  const uint32_t quiet = rows ? rows->flags & kNotifyOff : 0;
  if (rows) rows->flags |= kNotifyOff;
  presets_->SetServer(&Scene::Clippers());
  if (rows) rows->flags = (rows->flags & ~kNotifyOff) | quiet;
  // A scene loaded or reset may have dropped the chosen preset.
  Scene::eClippers& presets = Scene::Clippers();
  const std::string& name = presets.GetEditedName().GetText();
  if (name.empty() || presets.FindByName(name.c_str()) < 0) {
    presets.SetEditedName(eTag());
    current_->SetText(kNoPreset);
  }
}

void eClippingManagerBar::OnNotify(eNotifyInfo& info) {
  const int32_t command = info.command;
  if (command == kCommandRefreshAll) {
    ShowPresets();
    Refresh();
    return;
  }
  if (command == kCommandChoose) {
    ChoosePreset();
    return;
  }
  if (command == kCommandPresetsEdited) {
    // The presets are the map's; no operation records their edits.
    History::MarkChangedOutside(History::kKindMap);
    return;
  }
  if (command >= kCommandFirstRow && command < kCommandFirstRow + 3 * kLimitCount) {
    // Each limit owns three consecutive commands: set, typed, show. An offset of 7 gives limit 2
    // and remainder 1, a typed minimum angle. SetCommand, TypedCommand and ShowCommand have to
    // number them in this order.
    const int32_t limit = (command - kCommandFirstRow) / 3;
    switch ((command - kCommandFirstRow) % 3) {
      case 0:
        SetFromCamera(limit);
        break;
      case 1:
        (void)TakeTyped(limit);
        break;
      default:
        // A cancelled edit changes no preset; the lines get back the limits read last.
        ShowKept();
        break;
    }
    return;
  }
  eSceneControlBar<eClippingManager>::OnNotify(info);
}

void eClippingManagerBar::ChoosePreset() {
  Scene::eClippers& presets = Scene::Clippers();
  const eTreeView* rows = presets_->GetTree();
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  std::string name;
  if (row != nullptr) {
    // A row inside a preset (one of its values) stands for that preset.
    const auto& items = row->path.Items();
    // Tries the full path first and then drops one part at a time from the end: for "a/b/c" it
    // asks for "a/b/c", "a/b" and "a". The longest path that names a preset wins, and a folder
    // that matches nothing leaves the name empty.
    for (size_t count = items.size(); count > 0 && name.empty(); --count) {
      std::string joined;
      for (size_t i = 0; i < count; ++i) {
        if (i > 0) joined += '/';
        joined += items[i].Name();
      }
      if (presets.FindByName(joined.c_str()) >= 0) name = joined;
    }
  }
  if (name.empty()) {
    presets.SetEditedName(eTag());
    current_->SetText(kNoPreset);
  } else {
    presets.SetEditedName(eTag(name.c_str()));
    current_->SetText((eFormat(" %1% ") << name).GetText());
  }
  // Needed in both cases, as the lines still show the limits of the preset chosen before.
  Refresh();
}

void eClippingManagerBar::Refresh() {
  const Scene::eClipper& preset = eClippingManager::CurrentPreset();
  kept_ = {preset.distance.min, preset.distance.max, preset.viewAngle.min, preset.viewAngle.max};
  ShowKept();
}

void eClippingManagerBar::ShowKept() {
  for (int32_t limit = 0; limit < kLimitCount; ++limit) {
    if (eInputLine* line = inputs_[static_cast<size_t>(limit)]) {
      line->SetText(Core::FloatToString(kept_[static_cast<size_t>(limit)]));
    }
  }
}

// Stores one limit, held to its own bounds, and moves the opposite limit only when the two would
// cross; equal limits are left alone. The limit just given wins over the older one.
void eClippingManagerBar::ApplyLimit(Scene::eClipper& preset, int32_t limit, float value) {
  tRange<float>& distance = preset.distance;
  tRange<float>& angle = preset.viewAngle;
  switch (limit) {
    case kMinDistance:
      distance.min = std::max(value, 0.0f);
      // With 50 .. 200, a minimum of 300 gives 300 .. 400.
      if (distance.min > distance.max) distance.max = distance.min + 100.0f;
      break;
    case kMaxDistance:
      distance.max = std::max(value, 0.0f);
      // With 50 .. 200, a maximum of 30 gives 0 .. 30, since 30 - 100 is cut off at zero.
      if (distance.max < distance.min) distance.min = std::max(distance.max - 100.0f, 0.0f);
      break;
    case kMinAngle:
      angle.min = std::clamp(value, 0.0f, 90.0f);
      // With 10 .. 80, a minimum of 90 gives 90 .. 90, because the maximum may not pass 90.
      if (angle.min > angle.max) angle.max = std::min(angle.min + 1.0f, 90.0f);
      break;
    case kMaxAngle:
      angle.max = std::clamp(value, 0.0f, 90.0f);
      if (angle.max < angle.min) angle.min = std::max(angle.max - 1.0f, 0.0f);
      break;
    default:
      break;
  }
}

// Returns true when the text was a number, even if the preset stayed the same; false for a bad
// limit index, a missing line or unreadable text.
bool eClippingManagerBar::TakeTyped(int32_t limit) {
  if (limit < 0 || limit >= kLimitCount) return false;
  const eInputLine* line = inputs_[static_cast<size_t>(limit)];
  float value = 0.0f;
  if (line == nullptr || !ReadClipLimit(line->GetCaption(), value)) {
    // Unreadable text is replaced by the kept limits in all four lines.
    ShowKept();
    return false;
  }
  Scene::eClipper& preset = eClippingManager::CurrentPreset();
  // Both ranges are copied because ApplyLimit may move the opposite limit too. Accepting an
  // unchanged value then leaves the map unmarked.
  const tRange<float> distance = preset.distance;
  const tRange<float> angle = preset.viewAngle;
  ApplyLimit(preset, limit, value);
  if (preset.distance.min != distance.min || preset.distance.max != distance.max ||
      preset.viewAngle.min != angle.min || preset.viewAngle.max != angle.max) {
    eClippingManager::PresetEdited();
  }
  // The line may now differ from what was typed: -5 as a minimum distance becomes 0, and the
  // opposite limit may have moved.
  Refresh();
  return true;
}

// Goes through the input line and TakeTyped, so a camera value meets the same bounds and change
// test as a typed one. The preset therefore gets the number as FloatToString prints it, not the
// camera's exact value.
void eClippingManagerBar::SetFromCamera(int32_t limit) {
  if (limit < 0 || limit >= kLimitCount) return;
  const bool distance = limit == kMinDistance || limit == kMaxDistance;
  const float value = distance ? eCamera::Perspective().GetDistance() : Scene::GetViewAngle();
  if (eInputLine* line = inputs_[static_cast<size_t>(limit)]) line->SetText(Core::FloatToString(value));
  (void)TakeTyped(limit);
}

}  // namespace SceneEditor
