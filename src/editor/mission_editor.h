// The mission editor: the shell bar the editor page shows while the designer
// works on the mission laid over the current map. Eight editing modes (view,
// actors, squads, waypoints, zones, triggers, cameras, covers); a title with
// the mission's name and the red mark while it is modified; a menu with
// save, save as, reload, load, unload and exit. A mission is the file of its
// name with ".mi" in its map's folder, so it cannot be saved before its map.
//
// Like the map editor it asks before the program quits with unsaved changes
// and before a load or an unload drops them, checks the mission file by its
// mode bits before saving and refuses file commands while the simulate mode
// runs. It remembers its current mode in the editor's desktop state
// ("mission_bar", property "mode", written only when it is not 0), toggles
// the mission properties window with F9 and, while simulating, the mission
// state window with F8; that window closes when the simulate mode ends.
// While it is shown, the helpers the mission properties switch on draw over
// the scene in every mode.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/desktop_state.h"
#include "editor/rsc_bar.h"

namespace Render {
class eContext;
}

namespace SceneEditor {

class eMissionEditor : public GUI::eRscBar {
 public:
  // Commands (besides the bars').
  static constexpr int32_t kCommandSaveAsBrowse = 25;
  static constexpr int32_t kCommandReload = 28;
  static constexpr int32_t kCommandQuitWithoutSaving = 29;
  static constexpr int32_t kCommandLoad = 30;
  static constexpr int32_t kCommandLoadChosen = 31;
  static constexpr int32_t kCommandUnload = 32;
  static constexpr int32_t kCommandMissionState = 33;
  static constexpr int32_t kCommandSaveAsChosen = 34;
  static constexpr int32_t kCommandLoadConfirmed = 35;
  static constexpr int32_t kCommandUnloadConfirmed = 36;
  static constexpr int32_t kCommandReloadConfirmed = 37;
  // Events.
  static constexpr int kEventQuitRequest = 2;
  static constexpr int kEventSimulateEnds = 1056;
  static constexpr int kEventSelectShell = 1065;
  // Keys (scan codes).
  static constexpr uint32_t kKeyF8 = 0x42;
  // The modes.
  static constexpr int32_t kModeCount = 8;
  static constexpr int32_t kModeActors = 1;

  eMissionEditor();
  ~eMissionEditor() override;

  void Create() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;
  void ShowModeBar(bool active) override;
  void GetTitle(std::string& out) override;
  int32_t GetDocumentKind() const override { return 2; }
  // The mission file of the name (empty: the current mission) in the
  // current map's folder.
  std::vector<std::string> GetFilesToCheck(const std::string& name) override;
  bool IsModified() override;

  // Once per frame over the scene, whatever the mode: the helpers the mission
  // properties switch on, while a mission editor is shown.
  static void DrawHelpers(Render::eContext& context);

 private:
  // The shell's node of the desktop state: "mode".
  class eModeState : public State::eSerializer {
   public:
    explicit eModeState(eMissionEditor& editor) : editor_(editor) {}
    const char* GetServerName() const override { return "mission_bar"; }
    void DDA_Handle() override;
    // 0: the mode read is 0 unless the file says otherwise; 1: the mode
    // read is selected.
    void Notify(int phase) override;

   private:
    eMissionEditor& editor_;
    int32_t mode_ = 0;
  };

  void OpenMenu();
  void Save(bool thenQuit);
  void SaveAsBrowse();
  void SaveAsChosen(eDialog* browser);
  void SaveAsWrite();
  void Reload();
  void LoadBrowse();
  void LoadChosen(eDialog* browser);
  void Unload();
  void OnQuitRequest(eEvent& event);
  void Ask(const std::string& question, int32_t yes);

  eModeState state_;
};

}  // namespace SceneEditor
