// What the editor page does until the game pages exist: the least a
// designer needs of the page, registered as the page "singleplayer" that the
// start flow shows over the level it opened. It makes the scene view beneath
// itself, stands over the whole desktop above it, holds the map editor and
// the mission editor bars and shows one
// at a time (F2 the map editor, state 1; F3 the mission editor, state 2),
// and starts and finishes the simulation of the edited level (Ctrl+Scroll
// Lock, or the "simulate" button in the bottom right corner, which the
// shells' simulate command clicks): the level is saved to the profile's
// editor files before play starts and read back from them when it ends, the
// undo history's clean flags kept across both. An undo step refused in the
// shown editor (event 1064) shows the editor and mode that can apply it. The
// page refreshes both bars' titles whenever the undo history changes (event
// 1066). The user's quit from outside the editor (the main window closed,
// q on the terminal) goes through the same quit request as Alt+X. Made over
// the editor's scene manager, the page reads the editor desktop from the
// profile (the windows, the console history, the changed console
// variables), and writes it back when it closes; neither a damaged nor an
// unwritable desktop file keeps the page from opening or closing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "gui/pages/dialog_page.h"

namespace SceneEditor {

class eComplexEditorBar;

class eEditorPageStandIn : public eDialogPage {
 public:
  // Commands.
  static constexpr int32_t kCommandMapEditor = 269;
  static constexpr int32_t kCommandMissionEditor = 270;
  static constexpr int32_t kCommandSimulate = 299;
  // Events.
  static constexpr int kEventSimulationStarting = 1055;
  static constexpr int kEventSimulationFinishing = 1056;
  static constexpr int kEventRefused = 1064;
  static constexpr int kEventSelectShell = 1065;
  static constexpr int kEventHistoryChanged = 1066;
  // Keys (scan codes).
  static constexpr uint32_t kKeyF2 = 0x3C;
  static constexpr uint32_t kKeyF3 = 0x3D;
  static constexpr uint32_t kKeyScrollLock = 0x46;

  static constexpr const char* kName = "singleplayer";

  // A page as large as the desktop, over a scene view of its own made
  // beneath it; the two bars, the simulate button and the keys; the map
  // editor shown (state 1). The level loaded before counts as unchanged.
  // Over the editor's scene manager the editor desktop is read last.
  void Create() override;
  // The editor desktop written first (when it was read), then the bars
  // hidden, the scene view gone, the undo history cleared.
  void Detach() override;
  // Shown: the shown shell again, now that it can take its editing layer.
  void OnActivated() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // 1 the map editor, 2 the mission editor (event 1065 with the state and
  // the value, which a shell takes as the mode to select); other states
  // change nothing.
  void SetEditorState(int32_t state, int32_t value);
  int32_t GetEditorState() const { return state_; }
  // Simulate on and off: refused, with a message, for a map that has no
  // name yet; only with a level loaded in the editor's scene manager.
  void Simulate();
  // The user quits (the window closed, q on the terminal), as Alt+X does:
  // the quit request, in which each changed document's editor asks before
  // the program ends. Where no question can be answered (no display) the
  // answer is the one that loses nothing: a changed document keeps the
  // program running, and the terminal says which and why.
  void RequestQuit(bool canAsk);
  // The simulate button shown and enabled in the editor's scene manager,
  // its text saying what a click does.
  void UpdateSimulateButton();

  eComplexEditorBar* GetMapBar() const;
  eComplexEditorBar* GetMissionBar() const;
  eDialog* GetSimulateButton() const { return simulate_.Get(); }

 private:
  // A bar may go before the page (its menu's exit).
  SoftLink<eDialog> mapBar_;
  SoftLink<eDialog> missionBar_;
  SoftLink<eDialog> simulate_;
  SoftLink<eDialog> view_;
  int32_t state_ = 0;
};

}  // namespace SceneEditor
