/*
 * Runs the camera path panel: one property list for the trajectories, one for the keys of the
 * chosen trajectory, and buttons whose notifications arrive in OnNotify as commands. The chosen
 * path and key live in the mode object, where the drawing reads them too. Handlers that change
 * keys recompute the tangents, mark the mission changed and show the key list again. listedKeys_
 * holds the keys as last listed, and KeysChanged compares against it to find a new one. Rows
 * chosen by code are chosen with notifications off, so they do not come back as the designer's
 * choice.
 */
#include "editor/mission/camera_manager_bar.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dda/path.h"
#include "editor/history.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/camera_paths.h"
#include "render/camera.h"
#include "scene/play_flag.h"

namespace SceneEditor {

namespace {

// The factory only constructs and names the bar; the pointers to its controls stay null until
// Create has run.
const GUI::eDialogRegistrar g_cameraManagerBar("se_camera_manager", []() -> eDialog* {
  auto* bar = new eCameraManagerBar();
  bar->SetName("se_camera_manager");
  return bar;
});

// The tree's notifications to its owner: a leaf (8) or a folder (10) row
// chosen, a row accepted (9, a double click or Enter).
constexpr int kCameraRowLeaf = 8;
constexpr int kCameraRowFolder = 10;
constexpr int kCameraRowAccepted = 9;
constexpr int kCameraValueChanged = 4;

// The property path of the row: its names joined by "/".
std::string CameraRowPath(const eTreeViewItem& row) {
  // Items "a" and "b" give "a/b"; a row without items gives an empty string, which ChoosePath
  // takes as no choice.
  std::string joined;
  for (const DDA::ePathItem& item : row.path.Items()) {
    if (!joined.empty()) joined += '/';
    joined += item.Name();
  }
  return joined;
}

// The text as a positive finite number; false for anything else (trailing
// blanks allowed).
bool ReadPositiveScale(const std::string& text, double& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old value would refuse good
  // text.
  errno = 0;
  out = std::strtod(begin, &end);
  if (end == begin || errno != 0) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // "2.5 " passes, while "2x", "0", "-1", "inf" and "nan" fail here. `out` is written even on
  // failure, so the result must be checked first.
  return *end == '\0' && std::isfinite(out) && out > 0.0;
}

// The camera paths are the mission's; no operation records their edits.
void PathsEdited() { SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMission); }

}  // namespace

eCameraManagerBar::eCameraManagerBar() : eSceneControlBar<eCameraManager>(eCameraManager::kModeName) {}

void eCameraManagerBar::Create() {
  eSceneControlBar<eCameraManager>::Create();
  // The lists are 10 narrower than this, which leaves a margin of 5 on both sides; they are at
  // least 210 wide.
  const int32_t width = std::max(GetSize().x, 220);
  const auto list = [&](const char* name, int32_t y, uint8_t abilities) {
    auto* editor = new GUI::eDDAEditor();
    editor->GetDesc().abilities = abilities;
    editor->Create();
    editor->SetParent(this);
    editor->SetName(name);
    editor->SetLocation(tPoint2<int>(5, y));
    editor->Resize(width - 10, kListHeight);
    return editor;
  };
  const auto button = [&](const char* text, const char* name, int32_t command, int x, int y) {
    eDialog* made = GUI::CreateTextButton(this, text, tPoint2<int>(x, y));
    made->SetName(name);
    made->MapNotify(this, 3, command);
    return made;
  };
  using eDesc = GUI::eDDAEditor::eDesc;
  // Both lists start from the default abilities plus item commands; only the path list then drops
  // the value column.
  const uint8_t abilities = GUI::eDDAEditor::eDesc().abilities | eDesc::kItemCommands;
  // Paths are added, renamed and chosen here; their keys are edited in the
  // lower list.
  paths_ = list("paths", 5, static_cast<uint8_t>(abilities & ~eDesc::kValueColumn));
  paths_->MapNotify(this, kCameraValueChanged, kCommandPathsChanged);
  if (eTreeView* rows = paths_->GetTree()) {
    // Leaf and folder rows send the same command, so a path is chosen whichever kind of row stands
    // for it.
    rows->MapNotify(this, kCameraRowLeaf, kCommandChoosePath);
    rows->MapNotify(this, kCameraRowFolder, kCommandChoosePath);
  }
  // Each control is placed from the real size of the one above, so a change of kListHeight moves
  // everything below along with it.
  int32_t y = paths_->GetLocation().y + paths_->GetSize().y + 5;
  preview_ = button("Preview", "preview", kCommandPreview, 5, y);
  timescale_ = button("Timescale...", "timescale", kCommandTimescale,
                      preview_->GetLocation().x + preview_->GetSize().x + 10, y);
  y += preview_->GetSize().y + 30;
  eStaticText* caption = GUI::CreateStaticText(this, "Key frames:", tPoint2<int>(5, y));
  y += caption->GetSize().y + 5;
  keys_ = list("key_frames", y, abilities);
  keys_->MapNotify(this, kCameraValueChanged, kCommandKeysChanged);
  if (eTreeView* rows = keys_->GetTree()) {
    rows->MapNotify(this, kCameraRowLeaf, kCommandChooseKey);
    rows->MapNotify(this, kCameraRowFolder, kCommandChooseKey);
    rows->MapNotify(this, kCameraRowAccepted, kCommandGoToKey);
  }
  y += keys_->GetSize().y + 5;
  update_ = button("Update", "kf_update", kCommandStoreCamera, 5, y);
  update_->SetHint("Store camera to selected key frame");
  Subscribe(kEventSceneInitialised);
  Subscribe(kEventQuantBefore);
  // Brings the bar into its empty starting state without waiting for the event. It must come last,
  // because it uses the lists and buttons made above.
  SceneInitialised();
}

eDialog* eCameraManagerBar::GetControl(const char* name) const {
  // A search with its own stack instead of recursion: it reaches nested controls as well, but does
  // not compare the bar's own name. The result is null when no control has the name.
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

void eCameraManagerBar::HandleEvent(eEvent& event) {
  if (event.id == kEventSceneInitialised) {
    SceneInitialised();
  } else if (event.id == kEventQuantBefore) {
    // Called on each of these events, so the button text and the key row also follow a playback
    // that ends by itself.
    FollowPlayback();
  } else {
    eSceneControlBar<eCameraManager>::HandleEvent(event);
  }
}

void eCameraManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandChoosePath:
      ChoosePath();
      break;
    case kCommandPreview:
      Preview();
      break;
    case kCommandStop:
      Helper::Camera::Trajectories().Stop();
      break;
    case kCommandGoToKey: {
      const Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
      // The row is read from the list at this moment, not from the mode's chosen key, which
      // playback does not move.
      const int32_t row = ChosenKeyRow();
      if (path != nullptr && row >= 0) Helper::Camera::Trajectories().ApplyAt(*path, (*path)[static_cast<size_t>(row)]->time);
      break;
    }
    case kCommandChooseKey:
      ChooseKey();
      break;
    case kCommandKeysChanged:
      KeysChanged();
      break;
    case kCommandStoreCamera:
      StoreCamera(-1);
      ShowKeys();
      break;
    case kCommandTimescale:
      // Nothing is scaled yet: the answer arrives later as its own command and applies to the path
      // that is current then.
      GUI::ShowInput(kTimescalePrompt, "1")->MapNotify(this, 3, kCommandTimescaleEntered);
      break;
    case kCommandPathsChanged:
      PathsChanged();
      break;
    // The text typed is the caption of the notifying dialog; without a source the text is empty,
    // which does not pass as a number.
    case kCommandTimescaleEntered:
      (void)ScaleTimes(info.source ? info.source->GetCaption() : std::string());
      break;
    default:
      eSceneControlBar<eCameraManager>::OnNotify(info);
      break;
  }
}

void eCameraManagerBar::SceneInitialised() {
  Helper::Camera::Trajectories().Stop();
  if (mode) {
    mode->SetCurrentPathName(eTag());
    mode->SetChosenKey(-1);
  }
  // These are plain pointers to keys of the former scene, so they must not be compared with the
  // keys of the new one.
  listedKeys_.clear();
  keys_->SetServer(nullptr);
  paths_->SetServer(&Helper::Camera::Trajectories());
  preview_->SetEnabled(false);
  timescale_->SetEnabled(false);
  update_->SetEnabled(false);
}

void eCameraManagerBar::PathsChanged() {
  PathsEdited();
  // Goes on only when a name is set but no longer finds a trajectory. If the current path "a" is
  // renamed to "b", the name "a" finds nothing and the choice is dropped; edits to other paths end
  // here.
  if (mode == nullptr || mode->GetCurrentPathName().IsEmpty() || mode->GetCurrentPath() != nullptr) return;
  mode->SetCurrentPathName(eTag());
  mode->SetChosenKey(-1);
  ShowKeys();
  preview_->SetEnabled(false);
  timescale_->SetEnabled(false);
  update_->SetEnabled(false);
}

void eCameraManagerBar::ChoosePath() {
  if (mode == nullptr) return;
  Helper::Camera::eTrajectories& paths = Helper::Camera::Trajectories();
  paths.Stop();
  // Cleared first, so a missing row or an empty row name leaves no path chosen.
  mode->SetCurrentPathName(eTag());
  const eTreeView* rows = paths_->GetTree();
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (row != nullptr) {
    const std::string name = CameraRowPath(*row);
    if (!name.empty()) mode->SetCurrentPathName(eTag(name.c_str()));
  }
  Helper::Camera::eTrajectory* path = mode->GetCurrentPath();
  if (path != nullptr) {
    // DrawCameraPath and the preview need the tangents prepared, so this comes before either can
    // use the path.
    path->ComputeTangents();
  } else {
    // A name that finds nothing is not kept, so "no path" has a single form: the empty name.
    mode->SetCurrentPathName(eTag());
  }
  preview_->SetEnabled(path != nullptr);
  timescale_->SetEnabled(path != nullptr);
  ShowKeys();
  // The old index belonged to the previous path and would mark an unrelated key in this one.
  mode->SetChosenKey(-1);
  update_->SetEnabled(false);
  // During play a chosen path starts at once. Preview is a toggle, so the Stop at the top is
  // needed for this call to start the new path rather than end the old one.
  if (path != nullptr && Scene::IsPlayRunning()) Preview();
}

void eCameraManagerBar::ShowKeys() {
  Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
  // The rows made again say nothing: the chosen key is the bar's to set.
  eTreeView* rows = keys_->GetTree();
  // Remembers whether notifications were already off, so that the restore below changes only this
  // bit and does not turn them on for a caller that had them off.
  const uint32_t quiet = rows ? rows->flags & kNotifyOff : 0;
  if (rows) rows->flags |= kNotifyOff;
  // With no path both sides may be null and compare equal; the second test sends that case to
  // SetServer, which empties the list.
  if (keys_->GetServer() == path && path != nullptr) {
    (void)keys_->Refresh(nullptr);
  } else {
    keys_->SetServer(path);
  }
  if (rows) rows->flags = (rows->flags & ~kNotifyOff) | quiet;
  RememberKeys();
}

void eCameraManagerBar::RememberKeys() {
  // The pointers are only compared by address and never followed, so an entry may outlive its key
  // until the next call.
  listedKeys_.clear();
  if (const Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr) {
    listedKeys_.assign(path->begin(), path->end());
  }
}

void eCameraManagerBar::Preview() {
  if (mode == nullptr) return;
  Helper::Camera::eTrajectories& paths = Helper::Camera::Trajectories();
  if (paths.GetPlayback().IsPlaying()) {
    paths.Stop();
    return;
  }
  Helper::Camera::eTrajectory* path = mode->GetCurrentPath();
  if (path == nullptr) return;
  // FollowPlayback never chooses row 0, so the starting row is set here.
  ChooseKeyRowQuietly(0);
  // Plays a copy, so edits to the current path do not reach the one being played. For the same
  // reason FollowPlayback recognises the path by its tag and not by its address.
  paths.Play(path->Clone(), kPlayMode);
  FollowPlayback();
}

void eCameraManagerBar::FollowPlayback() {
  const Helper::Camera::ePlayback& playback = Helper::Camera::Trajectories().GetPlayback();
  preview_->SetText(playback.IsPlaying() ? "Stop" : "Preview");
  if (!playback.IsPlaying() || mode == nullptr || mode->GetCurrentPathName().IsEmpty()) return;
  const Helper::Camera::eTrajectory* played = playback.GetPath();
  const Helper::Camera::eTrajectory* path = mode->GetCurrentPath();
  // A playback of some other trajectory must not move the rows of this list.
  if (played == nullptr || path == nullptr || played->GetTag() != mode->GetCurrentPathName()) return;
  // Runs from the last key down to key 1 and takes the first one already reached. With keys at 0,
  // 1000 and 2000 and the clock at 1500, key 2 is still ahead and row 1 is chosen; at 500 no key
  // matches and the row stays as it is.
  for (size_t i = path->size(); i-- > 1;) {
    if ((*path)[i]->time <= playback.GetClock()) {
      ChooseKeyRowQuietly(static_cast<int32_t>(i));
      return;
    }
  }
}

int32_t eCameraManagerBar::ChosenKeyRow() const {
  const Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
  const eTreeView* rows = keys_->GetTree();
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (path == nullptr || row == nullptr || row->path.IsEmpty()) return -1;
  // A row inside a key (one of its values) stands for that key.
  const DDA::ePathItem& top = row->path[0];
  auto* items = const_cast<Helper::Camera::eTrajectory*>(path);
  for (size_t i = 0; i < path->size(); ++i) {
    // The row's first path item names the key either by position or by name; an item with an index
    // of 2 means the third key.
    if (top.HasIndex() ? static_cast<size_t>(top.index) == i : items->ItemName((*path)[i]) == top.Name()) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

void eCameraManagerBar::ChooseKeyRowQuietly(int32_t index) {
  Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
  eTreeView* rows = keys_->GetTree();
  if (path == nullptr || rows == nullptr || index < 0 || static_cast<size_t>(index) >= path->size()) return;
  const uint32_t quiet = rows->flags & kNotifyOff;
  // With notifications on, the selection would return as kCommandChooseKey and change the mode's
  // chosen key, moving the crosses along with the playback.
  rows->flags |= kNotifyOff;
  rows->SelectPath(DDA::ePath(path->ItemName((*path)[static_cast<size_t>(index)])), false);
  rows->flags = (rows->flags & ~kNotifyOff) | quiet;
}

void eCameraManagerBar::ChooseKey() {
  if (mode == nullptr) return;
  mode->SetChosenKey(ChosenKeyRow());
  // With no key row chosen the index is -1, and the update button is disabled because there is no
  // key to store into.
  update_->SetEnabled(mode->GetChosenKey() >= 0);
}

void eCameraManagerBar::StoreCamera(int32_t index) {
  Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
  if (path == nullptr) return;
  // A path was found, so the mode exists and can be asked for its chosen key.
  if (index < 0) index = mode->GetChosenKey();
  // No key chosen, or one the path no longer has: nothing to store into.
  if (index < 0 || static_cast<size_t>(index) >= path->size()) return;
  Helper::Camera::eKeyFrame& key = *(*path)[static_cast<size_t>(index)];
  const Helper::Camera::eKeyFrame view = Helper::Camera::eKeyFrame::FromCamera(eCamera::Perspective());
  // Only the view is taken over; the key's time stays, as the camera has no say in it.
  key.lookAt = view.lookAt;
  key.position = view.position;
  key.fov = view.fov;
  path->ComputeTangents();
  PathsEdited();
}

void eCameraManagerBar::KeysChanged() {
  Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
  if (path == nullptr) return;
  PathsEdited();
  // The size stands for "no new key". The search stops at the first key that was not listed
  // before, so one key is handled per notification.
  size_t added = path->size();
  for (size_t i = 0; i < path->size(); ++i) {
    if (std::find(listedKeys_.begin(), listedKeys_.end(), (*path)[i]) == listedKeys_.end()) {
      added = i;
      break;
    }
  }
  // Done before the early return, so that deletions and value edits also bring the remembered list
  // up to date.
  RememberKeys();
  if (added == path->size()) return;
  Helper::Camera::eKeyFrame& key = *(*path)[added];
  if (added == 0) {
    StoreCamera(0);
    return;
  }
  if (added + 1 == path->size()) {
    // After a key at 3000 ms the new last key gets 4000.
    key.time = (*path)[added - 1]->time + 1000;
  } else {
    // Halfway, in 64 bits so that two late keys do not overflow.
    const int64_t sum = int64_t{(*path)[added - 1]->time} + int64_t{(*path)[added + 1]->time};
    // Neighbours at 1000 and 2001 sum to 3001 and give 1500.
    const auto halfway = static_cast<int32_t>(sum / 2);
    if (halfway == key.time) return;
    key.time = halfway;
  }
  // Follows the change of time, because StoreCamera recomputes the tangents and they must see the
  // new time.
  StoreCamera(static_cast<int32_t>(added));
  ShowKeys();
}

bool eCameraManagerBar::ScaleTimes(const std::string& text) {
  Helper::Camera::eTrajectory* path = mode ? mode->GetCurrentPath() : nullptr;
  // Checked before the text, so without a path even a bad number raises no message.
  if (path == nullptr) return false;
  double scale = 0.0;
  if (!ReadPositiveScale(text, scale)) {
    (void)GUI::ShowMessage(kTimescaleRefused);
    return false;
  }
  for (Helper::Camera::eKeyFrame* key : *path) {
    // A scale of 1.5 turns 333 into 499 and -333 into -499. Doubling 2000000000 gives 4000000000,
    // which the clamp below holds at 2147483647.
    const double scaled = std::trunc(scale * static_cast<double>(key->time));
    // A time past the range stays at its end rather than wrapping.
    key->time = static_cast<int32_t>(std::clamp(scaled, double{INT32_MIN}, double{INT32_MAX}));
  }
  path->ComputeTangents();
  PathsEdited();
  ShowKeys();
  return true;
}

}  // namespace SceneEditor
