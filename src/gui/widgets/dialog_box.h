// The dialog box: the framed top-level window most editor windows and the
// standard boxes are built on. It has a title bar that moves the box and
// shows its title and a close button, with the frame flag a "shadow" frame
// view and a filled "background" panel, an optional status bar, a resize
// grip shown once the box is made resizable, and a row of standard buttons
// (ok, cancel, yes, no) whose captions come from the localised texts.
//
// A box is modal from its Create. It reports how it ended as a notify code
// to its owner (3 OK, 4 Cancel or close, 5 Yes, 6 No; a select box also 7
// on every selection change, and 8 is the resizer's "resize finished"
// command, which lays the children out again). The owner maps those codes
// right after opening; the box raises the code and then destroys itself,
// so it still exists in the owner's handler.
//
// Boxes cascade while they open: each takes a slot in one program-wide list
// (the first free one) and sits at the centre of its parent moved by 30
// pixels per slot, until it is made resizable. A box with a state key
// remembers its place and size in the dialog-state store ("dialog_box"
// states) and comes back there, kept where its title bar can be grabbed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/soft_link.h"
#include "core/tag.h"
#include "gui/dialog.h"
#include "gui/widgets/child_layout.h"
#include "gui/widgets/dialog_handlers.h"

class eStaticText;
class ePicturebutton;
class eDialogBox;

namespace GUI {

// A dialog with a resize grip in its bottom-right corner, hidden and
// disabled until the derived window decides to show it.
template <class T>
class eResizeable : public T {
 public:
  void OnSize() override {
    T::OnSize();
    if (resizer) resizer->PlaceInCorner();
  }
  void Create() override {
    T::Create();
    resizer = new eDialogResizer();
    resizer->SetParent(this);
    resizer->Create();
    resizer->SetVisible(false);
    resizer->SetEnabled(false);
  }

  eDialogResizer* resizer = nullptr;
};

// What a dialog box remembers of itself (the base of the state kinds).
class eDialogState : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "dialog state"; }
};

class eDialogBoxState : public eDialogState {
 public:
  const char* GetServerName() const override { return "dialog box state"; }
  // "location" (written only when it is not the centring pair), "size".
  void DDA_Handle() override;

  tPoint2<int> location{eDialog::kCentre, eDialog::kCentre};
  tPoint2<int> size{0, 0};
};

// The state kinds' creators.
DDA::eServer* CreateDialogBoxState();
DDA::eServer* CreateSelectBoxState();

// The program-wide list of cascaded boxes: a closed box leaves a null slot
// that the next box takes.
namespace OpenBoxList {
// The box's slot: its own, the first free one or a new one at the end.
int Add(eDialogBox* box);
// Centres the box in its parent and moves it by 30 pixels per slot.
void Place(eDialogBox* box);
void Remove(const eDialogBox* box);
}  // namespace OpenBoxList

// Whether the dialog is a dialog box (the focus order and the input root
// treat boxes as windows of their own).
bool IsDialogBox(const eDialog* dialog);

}  // namespace GUI

// The title bar: moves its box while dragged, shows the title and a close
// button (command 4 on the box), in the active look while the box holds the
// focus or is the input root.
class eTitleBar : public GUI::eDialogMover {
 public:
  void OnTextChanged() override;
  void OnSize() override;
  void Create() override;
  tPoint2<int> GetPreferredSize() override;
  // Starts moving the box and activates it.
  void OnLeftPress(const eInputEvent& message) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The face colour (0) and the text style (2) of the active look while
  // active; anything else from the asking dialog's class. The caption asks
  // here too.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations ------------------------------------------------------------------
  // Redraws the face and the caption in the new look.
  virtual void OnActiveChanged();

  // The dialog keys, then 3 "dialogbox/title/offset", 2 the text style, 0
  // the face colour, 4 and 5 the active ones, 6 the close button's picture.
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  ePicturebutton* closeButton = nullptr;
  eStaticText* caption = nullptr;
  bool active = false;
};

// The status bar along the bottom of a box: a line along its top edge and
// the status text.
class eStatusBar : public eDialog {
 public:
  void OnTextChanged() override;
  void OnSize() override;
  void Create() override;
  // The parent's width and "statusbar/height".
  tPoint2<int> GetPreferredSize() override;
  void DrawContent(GUI::eDrawContext& context) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The caption's text style is the bar's own; anything else from the
  // asking dialog's class.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // The dialog keys, 2 "statusbar/text_style" and 4 "statusbar/height".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  eStaticText* caption = nullptr;
};

class eDialogBox : public GUI::eResizeable<eDialog> {
 public:
  // Result codes and commands.
  static constexpr int32_t kOk = 3;
  static constexpr int32_t kCancel = 4;
  static constexpr int32_t kYes = 5;
  static constexpr int32_t kNo = 6;
  static constexpr int32_t kSelectionChanged = 7;
  static constexpr int32_t kResized = 8;
  // Flag bits of AddButtons.
  static constexpr uint32_t kButtonOk = 1;
  static constexpr uint32_t kButtonCancel = 2;
  static constexpr uint32_t kButtonYes = 4;
  static constexpr uint32_t kButtonNo = 8;

  // With the frame flag the box gets its "shadow" and "background" first.
  explicit eDialogBox(bool frame);
  ~eDialogBox() override;

  // Event 106: the title bar's active look follows the focus.
  void HandleEvent(eEvent& event) override;
  void OnSize() override;
  // Attached to the desktop when it has no parent; modal, snapping,
  // closable.
  void Create() override;
  // 3 unless "ok" is hidden or disabled, 8 lays the children out again,
  // anything else ends the box with that code.
  void OnNotify(eNotifyInfo& info) override;
  // Closing: saves the state (with a key), leaves the cascade.
  void Detach() override;

  // --- Added operations, in this order ------------------------------------------------
  // Hides the box, ends its modality, raises the code, destroys it.
  virtual void EndDialog(int32_t code);
  virtual void SaveState();
  virtual void RestoreState();
  // Shows the grip, ends cascading, keeps the standard buttons at the
  // bottom-right corner; the box may grow by 400 pixels each way but not
  // shrink below its present size.
  virtual void MakeResizable();
  virtual eTag GetStateClass() const;

  void SetClosable(bool closable);
  void SetTitle(const std::string& text);
  std::string GetTitle() const;
  Rect GetClientRect() const;
  void AddButtons(uint32_t buttons);
  // A text button whose right and bottom edges are at the position (a
  // centring coordinate centres it); the position moves left past it.
  eDialog* AddButton(const std::string& text, int32_t command, tPoint2<int>& position);
  // Names the button after its command and binds its keys on the box.
  void SetupStandardButton(eDialog* button, int32_t command);
  void ShowStatusBar();
  void LayoutStatusBar();
  int32_t GetStatusBarHeight() const;
  // The focus into the box (where it last was, else its first control),
  // and the box on top of its siblings.
  void Activate();
  bool ContainsFocus() const;
  // Takes the key, makes the box resizable and restores its state.
  void SetStateKey(const eTag& key);
  const eTag& GetStateKey() const { return stateKey_; }
  // The stored state of the box's class and key (created when missing);
  // null without a key.
  GUI::eDialogBoxState* FindState() const;

  eTitleBar* GetTitleBar() const { return titleBar_; }
  eStatusBar* GetStatusBar() const { return statusBar_; }
  GUI::eChildLayout* GetLayout() const { return layout_.get(); }
  bool IsCascading() const { return cascade_; }
  // Windows that keep a place of their own leave the cascade.
  void SetCascading(bool cascading) { cascade_ = cascading; }

 private:
  eDialog* FindChildNamed(const char* name) const;

  eTitleBar* titleBar_ = nullptr;
  eStatusBar* statusBar_ = nullptr;
  bool cascade_ = true;
  bool resizeMapped_ = false;
  SoftLink<eDialog> lastFocus_;
  eTag stateKey_;
  std::unique_ptr<GUI::eChildLayout> layout_;
};
