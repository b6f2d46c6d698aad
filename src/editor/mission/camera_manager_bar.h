// The camera path mode's bar "se_camera_manager": the mission's camera paths,
// the keys of the chosen one, a preview of the path, storing the view
// camera into a key and scaling the times of a whole path.
//
// A key added in the key list gets its view from the camera and its time from
// its neighbours: a first key keeps its time, a last one comes a second after
// the one before, one between two others halfway between them (truncated; a
// key that already has that time is left alone). The bar tells the new key
// from the keys it listed before the change.
//
// "Timescale..." multiplies every key's time by the number typed (truncated
// toward zero). Only a positive number is taken; anything else is refused
// with a message and no time changes. Storing the camera without a chosen
// key, or into an index past the path, does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/mission/camera_manager.h"
#include "editor/scene_control_bar.h"

class eTreeView;

namespace GUI {
class eDDAEditor;
}

namespace Helper::Camera {
class eKeyFrame;
}

namespace SceneEditor {

class eCameraManagerBar : public eSceneControlBar<eCameraManager> {
 public:
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kEventQuantBefore = 1024;
  static constexpr int32_t kPlayMode = 2;
  static constexpr int32_t kListHeight = 240;
  static constexpr const char* kTimescalePrompt = "Scale times of whole path";
  static constexpr const char* kTimescaleRefused = "The time scale must be a positive number";
  // Commands.
  static constexpr int32_t kCommandChoosePath = 3;
  static constexpr int32_t kCommandPreview = 4;
  static constexpr int32_t kCommandStop = 5;
  static constexpr int32_t kCommandGoToKey = 6;
  static constexpr int32_t kCommandChooseKey = 7;
  static constexpr int32_t kCommandKeysChanged = 8;
  static constexpr int32_t kCommandStoreCamera = 9;
  static constexpr int32_t kCommandTimescale = 10;
  static constexpr int32_t kCommandTimescaleEntered = 11;
  static constexpr int32_t kCommandPathsChanged = 12;

  eCameraManagerBar();

  void Create() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // The chosen row of the path list becomes the current path.
  void ChoosePath();
  // Plays a copy of the current path, or stops the one playing.
  void Preview();
  // The preview button's text, and the key list following the playback.
  void FollowPlayback();
  // The chosen key row becomes the mode's chosen key.
  void ChooseKey();
  // The new key's time and view (see above).
  void KeysChanged();
  // The view camera into the key (negative: the chosen one); nothing without
  // a current path or for an index outside it.
  void StoreCamera(int32_t index);
  // False (a message shown, nothing changed) unless the text is a positive
  // number.
  bool ScaleTimes(const std::string& text);
  // The path list shows the whole collection, the key list nothing.
  void SceneInitialised();
  // After the path list changed the collection: a current path that is no
  // longer there (deleted, renamed) is let go, so the key list never shows a
  // path that is gone.
  void PathsChanged();

  GUI::eDDAEditor* GetPathList() const { return paths_; }
  GUI::eDDAEditor* GetKeyList() const { return keys_; }
  eDialog* GetControl(const char* name) const;

 private:
  // The key list shows the current path (only refreshed when it shows it
  // already), and the keys listed are remembered.
  void ShowKeys();
  void RememberKeys();
  // The index of the key row chosen; -1 for none.
  int32_t ChosenKeyRow() const;
  // Chooses the key's row without raising the row notification.
  void ChooseKeyRowQuietly(int32_t index);

  GUI::eDDAEditor* paths_ = nullptr;
  GUI::eDDAEditor* keys_ = nullptr;
  eDialog* preview_ = nullptr;
  eDialog* timescale_ = nullptr;
  eDialog* update_ = nullptr;
  std::vector<const Helper::Camera::eKeyFrame*> listedKeys_;
};

}  // namespace SceneEditor
