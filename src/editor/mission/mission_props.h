// The mission properties: the settings of the open mission that have no
// place in the 3D view (which helpers the editor draws, the local player and
// the diplomacy, the fog of war, the helper collections, texts, breeds, the
// environment preset, the modifier files and the map azimuth), shown as one
// property tree in the window "mission_properties". The helper collections
// have windows of their own built the same way ("mission_tasks",
// "mission_variables", "mission_functions"); several rows carry a button that
// opens another editor window.
//
// eMissionProps keeps no mission data: every property reads and writes the
// scene's or the editor's state directly. Its "show" node keeps the three
// drawing switches in the editor's desktop state, so they persist between
// runs; the shell calls the three drawing operations once per frame.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "dda/item_presentation.h"
#include "dda/server.h"
#include "editor/desktop_state.h"
#include "gui/dda/server_box.h"

namespace Render {
class eContext;
}

namespace SceneEditor {

class eMissionProps : public DDA::eServer {
 public:
  static constexpr const char* kName = "mission_properties";
  // Degrees per radian: the azimuth is stored in radians and shown in
  // degrees.
  static constexpr float kDegreesPerRadian = 57.29578f;

  // The drawing switches. Each keeps a current and a saved value; a switch
  // counts as changed while the two differ, and the commit (phase 0) takes
  // the current values as saved.
  class eShow : public State::eSerializer {
   public:
    struct eSwitch {
      bool current = false;
      bool saved = false;
      bool IsChanged() const { return current != saved; }
    };

    const char* GetServerName() const override { return "show"; }
    // `waypoints`, `zones`, `covers`; a changed switch marks the server
    // modified.
    void DDA_Handle() override;
    // 0: saved = current.
    void Notify(int phase) override;

    eSwitch waypoints;
    eSwitch zones;
    eSwitch covers;
  };

  static eMissionProps& Instance();

  const char* GetServerName() const override { return "mission properties"; }
  // show, player (diplomacy, aliaces), fog, helpers (tasks, events, vars,
  // functions), texts, breeds, environment, modifiers (dummy and the files),
  // azimuth. The player marks the server modified unless it is none.
  void DDA_Handle() override;

  // When `waypoints` is on: the mission's waypoints draw their helpers.
  void DrawWaypoints(Render::eContext& context);
  // When `zones` is on: the zone mode draws the zones (unless it is the
  // current mode, which has drawn them).
  void DrawZones(Render::eContext& context);
  // When `covers` is on: every named cover of the cover list.
  void DrawCovers(Render::eContext& context);
  // The three, in that order: once per frame while the mission editor is
  // shown, whatever its mode.
  void DrawHelpers(Render::eContext& context);

  eShow show;

 private:
  eMissionProps();
};

}  // namespace SceneEditor

namespace GUI {

// Presentations whose button opens an editor window by name: one already
// open comes to the front instead of a second.
class eItemPresentationWindow : public DDA::eItemPresentationExtended {
 public:
  explicit eItemPresentationWindow(const char* window) : window_(window) {}
  eDialog* Open(const DDA::eParamHints& hints, intptr_t argument) const override;

 private:
  const char* window_;
};

class eItemPresentationTaskBrowser : public eItemPresentationWindow {
 public:
  eItemPresentationTaskBrowser() : eItemPresentationWindow("mission_tasks") {}
};
class eItemPresentationVarBrowser : public eItemPresentationWindow {
 public:
  eItemPresentationVarBrowser() : eItemPresentationWindow("mission_variables") {}
};
class eItemPresentationFunctionBrowser : public eItemPresentationWindow {
 public:
  eItemPresentationFunctionBrowser() : eItemPresentationWindow("mission_functions") {}
};
class eItemPresentationEnvironmentBrowser : public eItemPresentationWindow {
 public:
  eItemPresentationEnvironmentBrowser() : eItemPresentationWindow("environment_manager") {}
};
class eItemPresentationModifierBrowser : public eItemPresentationWindow {
 public:
  eItemPresentationModifierBrowser() : eItemPresentationWindow("modifiers_editor") {}
};

// A new "helper_event_browser" each time, in select mode.
class eItemPresentationEventBrowser : public DDA::eItemPresentationExtended {
 public:
  eDialog* Open(const DDA::eParamHints& hints, intptr_t argument) const override;
};

// A new "direction_browser_with_update" each time, in the mode "angle".
class eItemPresentationAzimuthBrowser : public DDA::eItemPresentationExtended {
 public:
  eDialog* Open(const DDA::eParamHints& hints, intptr_t argument) const override;
};

// A framed, non-modal window over one reflected object, with a window state
// of its own under its dialog name (the single editor entry "editor"). The
// state records the window as closed when it closes, so the saved desktop
// does not reopen it.
//
// An edit in the window's editor (its code 4) marks the mission changed
// when the edited row is the mission's (EditsMission): no operation records
// these edits.
class eNamedServerWindow : public eDDAServerWindow<eServerWindowDesc> {
 public:
  static constexpr int32_t kCommandEdited = 30;

  eNamedServerWindow(const char* name, const char* title, DDA::eServer* server);
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void SaveWindowState() override;
  // Whether an edit of the row at the path changes the mission; none does
  // unless the window says so.
  virtual bool EditsMission(const DDA::ePath& edited) const {
    (void)edited;
    return false;
  }

  // The window state of that name, made and registered on first use.
  static eWindowState& StateOf(const std::string& name);
};

class eMissionPropsWindow : public eNamedServerWindow {
 public:
  eMissionPropsWindow();
  // Every row but the display switches and the local player.
  bool EditsMission(const DDA::ePath& edited) const override;
};
class eMissionTasksWindow : public eNamedServerWindow {
 public:
  eMissionTasksWindow();
  bool EditsMission(const DDA::ePath&) const override { return true; }
};
class eMissionVarsWindow : public eNamedServerWindow {
 public:
  eMissionVarsWindow();
  bool EditsMission(const DDA::ePath&) const override { return true; }
};
class eMissionFunctionsWindow : public eNamedServerWindow {
 public:
  eMissionFunctionsWindow();
  bool EditsMission(const DDA::ePath&) const override { return true; }
};

}  // namespace GUI
