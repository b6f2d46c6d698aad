// The editor's shell bars: the map editor and the mission editor each appear
// as one large bar over the 3D scene view. eComplexEditorBar is what both
// share: a title button (the menu), a column of picture buttons in a radio
// group, one per editing mode, and one sub-bar per mode of which only the
// current one is shown; keys for the modes (digits), the menu (Escape), F9
// and the history window (Alt+Z).
//
// The editor page shows one shell at a time (Show). While a shell is shown
// the scene's editor-bar flag is set (the current player's area counts as
// unbounded, so the renderer's "SceneEditor::UnboundedView" answers true) and
// the shell's document kind is the one the entity extenders ask for
// ("SceneEditor::GetDocumentKind": 1 the map, 2 the mission, 0 none).
//
// File commands (the menu) are refused while the simulate mode runs, unless
// the console variable `ed_menuInSimulate` is non-zero; the title button is
// disabled then, from the next UpdateTitle on.
//
// Sub-bars and mode dialogs are created by name through the dialog registry;
// a name nobody registered (a mode not built yet) leaves its button showing
// nothing and says so once in the log.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/soft_link.h"
#include "gui/dialog.h"

class eRadiogroup;
class eRadiobutton;

namespace Scene {
class eLevelLocation;
}

namespace SceneEditor {

class eComplexEditorBar : public eDialog {
 public:
  // Commands.
  static constexpr int32_t kCommandModeChosen = 3;
  static constexpr int32_t kCommandFirstDigit = 4;  // 4 to 13: the digit keys 1, ..., 9, 0
  static constexpr int32_t kCommandExit = 14;
  static constexpr int32_t kCommandMenu = 15;
  static constexpr int32_t kCommandSceneInitialised = 16;
  static constexpr int32_t kCommandF9 = 17;
  static constexpr int32_t kCommandSimulate = 18;
  static constexpr int32_t kCommandHistory = 19;
  // Events.
  static constexpr int kEventSceneInitialised = 1011;
  // Keys (scan codes).
  static constexpr uint32_t kKeyEscape = 0x01;
  static constexpr uint32_t kKeyF8 = 0x42;
  static constexpr uint32_t kKeyF9 = 0x43;
  static constexpr uint32_t kKeyZ = 0x2C;
  static constexpr uint32_t kKeyO = 0x18;
  static constexpr uint32_t kKeyS = 0x1F;
  // The width of the shells' panel.
  static constexpr int32_t kPanelWidth = 200;

  // One editing mode of a shell.
  struct eModeDesc {
    const char* picture;     // below "/interface/editor/", with the state suffixes
    const char* captionKey;  // the button's tooltip
    const char* subBar;      // dialog class of the mode's sub-bar
  };

  eComplexEditorBar();
  // A shown shell hides its flags with it.
  ~eComplexEditorBar() override;

  // The dialog, then hidden and disabled; the titles; event 1011 and the
  // keys Escape, F9 and Alt+Z.
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // --- Added operations, in this order --------------------------------------------------
  // The shells pass the current mode when active, else an index without bar.
  virtual void ShowModeBar(bool active);
  virtual void GetTitle(std::string& out) { out.clear(); }
  // Selects the index in the mode group, which makes it current.
  virtual void SelectMode(int32_t index);
  // The document the shell edits: 1 the map, 2 the mission; 0 here.
  virtual int32_t GetDocumentKind() const { return 0; }

  // Visible and enabled := on, then ShowModeBar(on), then the scene's
  // editor-bar flag. The shell shown last is the shown one.
  void Show(bool on);
  // The title button's text from GetTitle (set only when it differs), and
  // its enabled flag from IsFileOperationAllowed.
  void UpdateTitle();
  // False while the simulate mode runs, unless ed_menuInSimulate != 0.
  static bool IsFileOperationAllowed();
  // The shell shown now, or null.
  static eComplexEditorBar* Shown();
  // Whether the scene manager holds no level to edit (a load that failed
  // leaves none).
  static bool LevelMissing();
  // The scene manager loads the location. A load that fails (a missing or
  // damaged file) is said on the error channel with the message naming the
  // file and where it was read, leaves no level and answers false: the
  // program and the shells go on.
  static bool LoadLevel(const Scene::eLevelLocation& location);
  // Before a command that reloads the level, which drops both documents:
  // when either is changed, the question of the changed ones, whose "yes"
  // sends the command to this shell (true); false when nothing would be
  // lost.
  bool AskBeforeReload(int32_t command);
  // Without a level: the error line for a save of the document ("map",
  // "mission"), which writes nothing.
  static void RefuseSaveWithoutLevel(const char* document);
  // Without a level, the open menu's save and save-as buttons disabled.
  void DisableSavesWithoutLevel();

  // --- Building blocks of the shells' Create -------------------------------------------
  // The right-aligned panel, 200 pixels wide and as high as the bar.
  eDialog* CreatePanel();
  // The radio group of the mode buttons, left of the panel at the top.
  void CreateModeGroup(eDialog* panel, const eModeDesc* modes, int32_t count);
  // The text button with the title, as wide as the panel: the menu.
  void CreateTitleButton(eDialog* panel);
  // The sub-bar of each mode, by its class name, at the size and place.
  void CreateModeBars(eDialog* panel, const eModeDesc* modes, int32_t count, const tPoint2<int>& size,
                      const tPoint2<int>& position);
  // The dialog of the registered class (any letter case) made, attached to
  // the parent, sized, placed and created; null, logged once, for a class
  // nobody registered.
  static eDialog* CreateDialogByName(const std::string& name, eDialog* parent, const tPoint2<int>& size,
                                     const tPoint2<int>& position);
  // The mode's sub-bar (may be null); digits 1, ..., 9, 0 for indices 0 to 9.
  void AddModeBar(int32_t index, eDialog* bar);
  // Shows the sub-bar of that index and hides (and disables) the others.
  void ShowModeBarAt(int32_t index);
  // The menu box, when one is open, destroyed.
  void DestroyMenu();
  // One button of a shell's menu: the text's key and the command it raises.
  struct eMenuEntry {
    const char* key;
    int32_t command;
  };
  // Opens the menu box: the title, one text button per entry under the
  // other (the reload command's enabled only when reloadable), the box as
  // tall as its buttons and the bottom margin.
  void OpenMenuBox(const char* title, const eMenuEntry* entries, int32_t count, int32_t reloadCommand, bool reloadable,
                   int32_t bottomMargin);

  eDialog* GetTitleButton() const { return titleButton_; }
  eRadiogroup* GetModeGroup() const { return modeGroup_; }
  eRadiobutton* GetModeButton(int32_t index) const;
  eDialog* GetModeBar(int32_t index) const;
  eDialog* GetMenu() const { return menu_.Get(); }
  int32_t GetCurrentMode() const { return currentMode_; }

  std::string browserName;
  std::string rootFolder;
  std::string value;
  std::string extensions;
  std::string openTitle;
  std::string saveTitle;

 protected:
  std::map<int32_t, eDialog*> modeBars_;
  int32_t currentMode_ = 0;
  eDialog* titleButton_ = nullptr;
  eRadiogroup* modeGroup_ = nullptr;
  SoftLink<eDialog> menu_;
};

}  // namespace SceneEditor
