// The combo box: a drop-down list. A one-line face shows the chosen entry
// (or, editable, an input line whose text is the value) with a button
// beside it; the entries live in a list box that is no child of the combo
// box: while open it is attached to the desktop under the face (above it
// when there is no room below), made modal and given the keyboard focus,
// and while closed it hangs detached, owned through a soft link.
//
// While open, the mouse over an entry selects it in the list; Enter, a
// double click or a release on an entry closes choosing it; Escape or a
// click outside the list closes keeping the selection the box had when it
// opened.
//
// Notify codes: 3 selection changed, 5 value text set (editable or by
// SetText), 6 after every open or close, 7 and 8 Up and Down (with
// kArrowCodes), 9 closed, 10 opened, 11 Enter in edit mode, 12 closed or
// edit mode left without a choice, 13 the input line was activated.
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "gui/dialog.h"

class eInputLine;
class eListbox;
class eListboxItem;
class ePicturebutton;

class eCombobox : public eDialog {
 public:
  // Option bits.
  static constexpr uint8_t kEditable = 0x01;    // the input line is the value
  static constexpr uint8_t kOpensAbove = 0x02;  // the list always opens above the face
  static constexpr uint8_t kButtonShown = 0x04;
  static constexpr uint8_t kArrowCodes = 0x08;  // Up and Down raise 7 and 8
  static constexpr uint8_t kModalEdit = 0x10;   // activating the input line enters edit mode
  static constexpr uint8_t kFramedList = 0x20;  // the open list gets a frame

  // Leaves edit mode; the list's looks follow.
  void OnEnableChanged() override;
  // Edit mode: only with kModalEdit and kEditable, else refused.
  void OnModalChanged() override;
  // The list follows the box's alpha-surface flag.
  void ReleaseSurface() override;
  // The list follows the box's fill flag.
  void OnStyleChanged() override;
  // The override a call through an eDialog* reaches: the item size is the
  // width less the button's.
  void SetSize(int32_t width, int32_t height) override;
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  bool OnMouseDown(const eInputEvent& message) override;
  // The face entry, drawn into the box's buffer.
  void DrawContent(GUI::eDrawContext& context) override;
  void OnFocusChanged() override;
  void OnWheel(int32_t steps) override;
  // Clears silently and destroys the list.
  void Detach() override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // For dialogs skinned by the box (its frame): the frame colour is the
  // modal frame colour in edit mode; the rest from their class.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations, in this order ------------------------------------------------
  // The rows the list shows when open: the drop rows, fewer for fewer entries.
  virtual int32_t GetListRows() const;
  // Shown and enabled only when editable.
  virtual void UpdateInputLineState();
  // Shown with kButtonShown; enabled while the box is and the list has entries.
  virtual void UpdateButtonState();
  // Draws the selected entry (the one chosen when the list opened, while
  // open) in the face.
  virtual void DrawFaceEntry(GUI::eDrawContext& context);

  // The dialog keys, 4 "combobox/button" (the button's picture), 5
  // "inputline/modal_frame_color", 6 "combobox/drop_offset" (the gap in
  // pixels between face and open list).
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  void SetItemSize(int32_t width, int32_t height);
  void Layout();
  // A new entry (at the index, negative: the end).
  eListboxItem* AddItem(const std::string& text, int32_t index = -1);
  eListboxItem* InsertItem(eListboxItem* item, int32_t position);
  // Negative: the selected entry.
  eListboxItem* GetItem(int32_t index) const;
  int32_t GetCount() const;
  int32_t FindItem(const std::string& text, bool byName) const;
  int32_t GetSelection() const;
  // The input line's text. (The server's text keeps its own signature.)
  using DDA::eServer::GetText;
  const std::string& GetText() const;
  void SetSelection(int32_t index);
  void SetText(const std::string& text, bool byName);
  void Clear();
  // Opening an empty box does nothing; closing with an index chooses it.
  void Open(bool open, int32_t index);
  bool IsOpen() const { return opened != 0; }
  void FitRowHeight();
  void SetTypeToFind(bool on);
  void SetFrame(eDialog* frame);

  eListbox* GetList() const;
  eInputLine* inputLine = nullptr;
  ePicturebutton* button = nullptr;
  int32_t dropRows = 6;
  int32_t savedSelection = -1;
  uint8_t options = kButtonShown | kFramedList;
  uint8_t opened = 0;

 private:
  void LeaveEditMode();
  void EnterEditMode();

  SoftLink<eListbox> list_;
  SoftLink<eDialog> dropFrame_;
  SoftLink<eDialog> frame_;
};

namespace GUI {

// Created, attached, sized through SetSize (the height is the rows'),
// placed.
eCombobox* CreateCombobox(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location);
// A frame panel around the box in the box's look (its frame colour turns
// to the edit-mode colour).
eDialog* CreateComboboxFrame(eCombobox* box, int32_t margin);

}  // namespace GUI
