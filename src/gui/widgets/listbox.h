// The list box: a column of rows of equal height (eListboxItem, one dialog
// per row), at most one of them selected, a vertical scroll bar, optional
// separator lines, keyboard navigation, type-ahead search and a request
// for a context menu.
//
// Rows are ordinary dialogs, so owners and derived lists put controls into
// them; every mouse message of a row and of its children reaches the row,
// which turns it into a notify code of its own, so a click anywhere inside
// a row acts on the row. Each row carries a value, its row number on screen:
// in a plain list the value is the row's index, derived lists (trees) may
// number rows themselves and leave hidden rows without one (-1). Indices
// and the selection always count every row held; the value only places a
// row on screen.
//
// The list owns its items. Only the rows in view are attached to it (the
// drawing attaches them and detaches the others), so an item must not rely
// on its parent. Row values rise along the list where rows have one (a
// plain list's are its indices, a tree's its shown order), so the drawing
// finds the rows in view from where they were last, without a walk over
// every row.
//
// The rows draw into the list's buffer. Scrolling draws only the rows that
// come into view, so a row's text is drawn again only when the row itself
// changed (its text, its state, its width) or the list's own looks did. The
// rows' band of the buffer is a ring of row slots: a scroll moves no pixels,
// it turns the ring (the slot the top row is drawn in moves) and draws the
// new rows into the slots the rows that left had, and the buffer is shown
// in two pieces, the top row's slot on up, then the slots before it. A
// whole drawing lays the rows out from the top again.
//
// Notify codes: 3 after every Select (Clear and insertions select too), 4
// after every insertion and Clear, 5 accept (Enter or a double click on the
// selected row), 6 the left button released on a row, 7 a context menu is
// wanted (the owner adds its entries then).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/picture_dialog.h"

class eScrollBar;

namespace GUI {
class eInputValidator;
}

class eListboxItem : public eDialog {
 public:
  // Drawn in the buffer-filling pass; the mouse messages of the row and its
  // children reach the row; its own lookups pass through GetParameter.
  void Create() override;
  // The forwarded mouse messages (command 3) become the row's codes: 4
  // move, 5 enter, 6 leave, 7 and 8 left and right press, 9 left double
  // press on a selected row, 10 and 11 left and right release.
  void OnNotify(eNotifyInfo& info) override;
  // The selected row's band in the face colour, the text inset.
  void DrawContent(GUI::eDrawContext& context) override;
  // Children attached later forward their mouse messages too (while
  // forwardChildInput).
  void OnChildAdded(eDialog* child) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // With a parent, the face colour (0) and text style (2) of the row's
  // state: normal, selected, or selected in the focused list; the rest from
  // the class.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations, in this order ------------------------------------------------
  // The selection flag changed: redraw.
  virtual void OnAppearanceChanged() { MarkInvalid(); }
  virtual int32_t GetValue() const { return value; }

  // The dialog keys, then text styles 4-6, face colours 7-9, the selection
  // band's shrink 10 and the text's offset 11 of "listbox/item/...".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);
  // Binds every mouse message of the dialog and its descendants to this row.
  void ForwardMouse(eDialog* dialog);

  bool selected = false;
  bool selectable = true;
  int32_t value = -1;
  bool forwardChildInput = true;
};

class eListbox : public ePictureDialog {
 public:
  // Option bits.
  static constexpr uint16_t kPressed = 0x1;  // a left press on a row is in progress
  static constexpr uint16_t kSeparators = 0x2;
  static constexpr uint16_t kScrollBarShown = 0x4;
  static constexpr uint16_t kScrollBarPlacedByOwner = 0x8;
  static constexpr uint16_t kLayingOut = 0x10;  // OnSize does nothing
  static constexpr uint16_t kAutoScrollBar = 0x20;
  static constexpr uint16_t kFollowLast = 0x40;      // no scrolling to the selection
  static constexpr uint16_t kPressDeselects = 0x80;  // a press on the selected row clears it
  static constexpr uint16_t kEnterAccepts = 0x100;   // on at construction
  static constexpr uint16_t kKeepValues = 0x200;     // inserting does not renumber
  static constexpr uint16_t kTypeAhead = 0x400;

  eListbox();
  // Deletes the items still held (a delete without Detach).
  ~eListbox() override;
  eListbox(const eListbox&) = delete;
  eListbox& operator=(const eListbox&) = delete;

  // Timer 1 ends the press state, timer 2 the type-ahead prefix.
  void OnTimer(int key) override;
  void OnSize() override;
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  bool OnMouseDown(const eInputEvent& message) override;
  // Attaches the rows in view, detaches the others, draws the separators.
  void DrawContent(GUI::eDrawContext& context) override;
  // A buffer that only scrolled since it was drawn is brought up to date by
  // turning its ring of rows; else it is drawn whole.
  void Paint(GUI::eDrawContext& context, int pass) override;
  // Changes of the list's own looks: the buffer is drawn whole next time.
  void OnStyleChanged() override;
  void OnSkinnerChanged() override;
  void OnEnableChanged() override;
  void ReleaseSurfaceAndMark() override;
  void ReleaseSurface() override;
  void OnRightRelease(const eInputEvent& message) override;
  void OnFocusChanged() override;
  void OnWheel(int32_t steps) override;
  // Clears the list silently first.
  void Detach() override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The ring of rows from the top row's slot on, then the rest of the
  // buffer where it lies.
  void ShowBuffer(GUI::eDrawContext& context, eSprite& buffer) override;

  // --- Added operations, in this order ------------------------------------------------
  // The scroll bar shown per option 0x4, the item width, the geometry.
  virtual void UpdateLayout();
  // With 0x20: the scroll bar shown exactly when the rows do not all fit.
  virtual void UpdateScrollBarNeed();
  // With 0x40 and the scroll bar: a list scrolled to its end before the
  // last insertion stays at its end.
  virtual void FollowLast();
  // Every row gets (item width, row height).
  virtual void ResizeItems();
  // The top row back to 0, then the selection in view (unless 0x40).
  virtual void OnPageChanged();
  // Every row's value is its index.
  virtual void RenumberAll() { Renumber(0); }
  // Selects the first row whose text begins with the typed text (in any
  // case); the typed text lives 1 s after the last search.
  virtual void TypeAheadSearch();
  // Destroys every row; selects none (raising 3), then raises 4.
  virtual void Clear();
  // A row's code, while the list is enabled.
  virtual void OnItemNotify(int32_t code, eListboxItem* item);
  virtual int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }

  // A new row with the text, inserted at the index (negative: the end).
  eListboxItem* AddItem(const std::string& text, int32_t index);
  // The row (a new plain one for null) inserted at the index (negative: the
  // end); the selected item stays selected.
  eListboxItem* InsertItem(eListboxItem* item, int32_t index);
  // Negative: the selected item or null; null at or past the count.
  eListboxItem* GetItem(int32_t index) const;
  // The first row whose name (byName) or text equals the string; -1 none.
  int32_t FindItem(const std::string& text, bool byName) const;
  // Selects the row (-1: none) when it differs and is selectable, shows it;
  // raises 3 on every call.
  void Select(int32_t index);
  // Scrolls so the row is in view.
  void EnsureVisible(int32_t index);
  // Flags: 0x1 forwards (else backwards), 0x10 a page of visible rows.
  // The selectable row reached, or the selection when there is none.
  int32_t NextSelectable(int32_t index, uint32_t flags) const;
  // One row up when the rows below the top no longer fill the list.
  void ClampTop();
  // Values from the index on are their indices.
  void Renumber(int32_t from);
  // Size, scroll bar place and length, its need and range.
  void UpdateGeometry();
  // Page and range of the scroll bar (with 0x4).
  void UpdateScrollRange();
  void SetRowHeight(int32_t height);

  // The dialog keys, 0 "listbox/face_color" and 4 "listbox/folder" (the
  // separator picture's folder).
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  const std::vector<eListboxItem*>& GetItems() const { return items_; }
  // The pixels from one row to the next.
  int32_t RowPitch() const { return rowHeight + ((options & kSeparators) ? 1 : 0); }
  // The row's index; -1 when the list does not hold it.
  int32_t IndexOf(const eListboxItem* item) const;
  // Every row held, shown or not: what indices and the selection count in.
  // GetCount is the rows shown, which a derived list may make fewer.
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  eScrollBar* scrollBar = nullptr;
  int32_t itemWidth = 0;
  int32_t rowHeight = 0;
  int32_t visibleRows = 0;
  int32_t selection = -1;
  int32_t topRow = 0;
  // Turns key codes into the characters of the type-ahead.
  const GUI::eInputValidator* keyTranslator;
  std::string typedText;
  uint16_t options = kEnterAccepts;

 protected:
  // Clear, except that the rows are handed over detached rather than
  // destroyed: for a derived list that takes some of them back with
  // PlaceRow (kHandedOver). None of them may be busy (the hint source, the
  // focus, the capture, the hover, on the dispatch stack, or hold one of
  // those).
  void ClearInto(std::vector<eListboxItem*>& rows);
  // How a derived list that numbers its rows itself places one.
  enum class eRowPlacing {
    kHandedOver,  // a row this list handed over: its mapping to the list is there already
    kJustMade,    // a row just made, mapped to nothing yet: mapped without a search of its table
  };
  // InsertItem for a row of the placing. With scrollLater the scroll range
  // and the scroll bar's need, which follow the count of rows shown, are
  // left to the caller, which brings them up to date once it has numbered
  // the row (done here as well, they would be done twice, the first time
  // for the count before the row); the range is still brought up to date
  // before a selection below the row moves down and is scrolled to.
  void PlaceRow(eListboxItem* item, int32_t index, eRowPlacing placing, bool scrollLater);

 private:
  // Clear's work; the rows are destroyed unless handed over.
  void ClearRows(std::vector<eListboxItem*>* handOver);
  // What Place does with the item's mapping to the list.
  enum class eMapping { kChecked, kNew, kThere };
  // InsertItem's work once the item exists.
  eListboxItem* Place(eListboxItem* item, int32_t index, eMapping mapping, bool scrollLater);
  int32_t ScrollBarWidth() const;
  bool ReservesScrollBar() const { return (options & kScrollBarShown) && (options & kScrollBarPlacedByOwner) == 0; }
  // Attaches the rows whose values lie from the top row through the rows in
  // view, each at its place, and detaches those attached before that are no
  // longer in view.
  void AttachRowsInView();
  // The index of the first row whose value is at least the top row (the
  // count when none), found from the one found last.
  int32_t FirstRowInView();
  // Brings the buffer up to date after a scroll; false, with nothing done,
  // when it has to be drawn whole.
  bool ScrollBuffer(GUI::eDrawContext& context, eSprite& surface);
  // Whether the buffer's pixels can be moved: drawn before, the same
  // geometry and looks, nothing drawn into it but the rows, separators and
  // fill.
  bool CanScrollBuffer(const eSprite& surface);
  // The fill, the separators and the row of one slot in view, into the
  // buffer (the top frame of the context), at the slot's place in the ring.
  void DrawRowSlot(GUI::eDrawContext& context, eListboxItem* row, int32_t slot);
  // Where the ring keeps the slot in view (0 the top row's): the buffer's
  // row of slots it is drawn in.
  int32_t RingSlot(int32_t slot) const;
  // What the buffer was last drawn with.
  void RememberDrawn(const eSprite* surface);

  std::vector<eListboxItem*> items_;
  // The rows attached by the last drawing, in no order.
  std::vector<eListboxItem*> attached_;
  int32_t firstInView_ = 0;
  // What the buffer shows: the rows drawn into it and their values, the top
  // row and the geometry they were drawn at; drawnSurface_ null when it
  // must be drawn whole.
  struct eDrawnRow {
    const eListboxItem* row = nullptr;
    int32_t value = -1;
  };
  std::vector<eDrawnRow> drawn_;
  const eSprite* drawnSurface_ = nullptr;
  int32_t drawnTop_ = 0;
  tPoint2<int> drawnSize_;
  int32_t drawnItemWidth_ = 0;
  int32_t drawnRowHeight_ = 0;
  int32_t drawnVisibleRows_ = 0;
  uint16_t drawnOptions_ = 0;
  uint32_t drawnFace_ = 0;
  uint32_t drawnFlags_ = 0;
  // The buffer's slot (row of the ring) the top row is drawn in; 0 after a
  // whole drawing.
  int32_t ringTop_ = 0;
};

namespace GUI {

// Created, attached, placed, with the row height and size (shrunk to whole
// rows) and the scroll bar on.
eListbox* CreateListbox(eDialog* parent, const tPoint2<int>& size, int32_t rowHeight, const tPoint2<int>& location);

}  // namespace GUI
