// The map editor: the shell bar the editor page shows while the designer
// works on the map. Four editing modes (entities, land, camera clipping,
// buildings), each with its sub-bar; a title with the map's name and a red
// mark while the map is modified; a check box for the camera clipping
// (`cam_clip`); and a menu with save, save as, reload, load, new and exit.
//
// It guards the map: it asks before the program quits with unsaved changes,
// before a new map, a load or a reload discards changes of the map or the
// mission (both go with the level) and before a save under a new name drops
// the loaded mission; it checks the map's files by their mode bits before
// saving; it refuses file commands while the simulate mode runs. Writing is
// the scene manager's (SaveMap), which raises on a failed write and marks
// the map saved only after it; a failure keeps the map modified. A level
// that fails to load is said on the error channel and leaves no level: the
// title says so, and save, save as and the land mode are refused until a
// level is loaded.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/rsc_bar.h"

class eCheckbox;
class eRadiobutton;

namespace SceneEditor {

// The names of the maps: the folder of every "map" file below "/map/",
// without that root and the trailing '/', each once, in the repository's
// order.
void ListMaps(std::vector<std::string>& out);

class eMapEditor : public GUI::eRscBar {
 public:
  // Commands (besides the bars').
  static constexpr int32_t kCommandSaveAsAsk = 25;
  static constexpr int32_t kCommandReload = 28;
  static constexpr int32_t kCommandSaveAsBrowse = 29;
  static constexpr int32_t kCommandSaveAsChosen = 30;
  static constexpr int32_t kCommandQuitWithoutSaving = 31;
  static constexpr int32_t kCommandLoad = 32;
  static constexpr int32_t kCommandLoadChosen = 33;
  static constexpr int32_t kCommandNew = 34;
  static constexpr int32_t kCommandNewConfirmed = 35;
  static constexpr int32_t kCommandCameraClip = 36;
  static constexpr int32_t kCommandLoadConfirmed = 37;
  static constexpr int32_t kCommandReloadConfirmed = 38;
  // Events.
  static constexpr int kEventQuitRequest = 2;
  static constexpr int kEventDesktopRead = 126;
  static constexpr int kEventSceneCreated = 1008;
  static constexpr int kEventNewMap = 1046;
  static constexpr int kEventSimulateStarts = 1055;
  static constexpr int kEventSelectShell = 1065;
  // The modes.
  static constexpr int32_t kModeCount = 4;
  static constexpr int32_t kModeLand = 1;
  // The modified mark of the title.
  static constexpr const char* kModifiedMark = "<c(ff8080ff)>*</c>";

  void Create() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;
  void ShowModeBar(bool active) override;
  void GetTitle(std::string& out) override;
  // The land mode is refused while land editing is not allowed.
  void SelectMode(int32_t index) override;
  int32_t GetDocumentKind() const override { return 1; }
  // b, b.ply, b.net, and b.grs when it exists, for the map file b of the
  // name (empty: the current map).
  std::vector<std::string> GetFilesToCheck(const std::string& name) override;
  bool IsModified() override;

  // Leaves the land mode for mode 0 when land editing is not allowed, and
  // enables the land button only when it is.
  void UpdateLandState();

  eCheckbox* GetCameraClipBox() const { return cameraClip_; }

 private:
  void OpenMenu();
  // Save (22) and save then quit (23).
  void Save(bool thenQuit);
  void SaveAsAsk();
  void SaveAsChosen(eDialog* browser);
  void SaveAsWrite();
  void Reload();
  void LoadAsk();
  void LoadChosen(eDialog* browser);
  void NewMap();
  // After a load, whether or not it succeeded: the browser's folder, the
  // land mode and the title follow the level.
  void AfterLoad();
  void OnQuitRequest(eEvent& event);
  // The check box from `cam_clip`.
  void ReadCameraClip();
  // A question whose "yes" sends the command to this shell.
  void Ask(const std::string& question, int32_t yes);

  std::array<eRadiobutton*, kModeCount> modeButtons_{};
  eCheckbox* cameraClip_ = nullptr;
};

}  // namespace SceneEditor
