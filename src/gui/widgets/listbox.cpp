/*
 * Shows a scrollable column of rows with at most one selected. The list owns its rows in items_,
 * but only those in view are its children, attached just before drawing. Rows turn mouse messages
 * into small codes that reach the list through OnNotify and OnItemNotify; these and the keys end
 * in Select, which notifies the owner. A row's value is its line in the list, negative when
 * hidden, and topRow is the first value shown. Scrolling changes topRow, and where possible the
 * buffer is reused as a ring of row slots, so only newly shown rows are drawn.
 */
#include "gui/widgets/listbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gui/device_state.h"
#include "gui/dispatch_stack.h"
#include "gui/draw_context.h"
#include "gui/hint.h"
#include "gui/input_root.h"
#include "gui/widgets/input_validator.h"
#include "gui/widgets/scroller.h"
#include "io/resource_name.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace {

using eListMessage = Device::Input::eInputEvent;

constexpr int32_t kListLeftButton = 0x100;
constexpr int32_t kListRightButton = 0x200;
constexpr int32_t kListEnter = 28;
constexpr int32_t kListHome = 199;
constexpr int32_t kListUp = 200;
constexpr int32_t kListPageUp = 201;
constexpr int32_t kListEnd = 207;
constexpr int32_t kListDown = 208;
constexpr int32_t kListPageDown = 209;
constexpr int32_t kSeparatorSlot = 0;
constexpr int kPressTimer = 1;
constexpr int kTypeAheadTimer = 2;
constexpr int kTypeAheadMs = 1000;
constexpr uint32_t kForward = 0x1;
constexpr uint32_t kPage = 0x10;

// Whether the text begins with the prefix, letters in either case.
bool BeginsWithAnyCase(const std::string& text, const std::string& prefix) {
  // Rules out reading past the end of a shorter text. An empty prefix matches any text.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // tolower is undefined for negative values, hence the casts for characters above 127.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Whether the dialog or anything inside it draws into the buffer it lies in.
bool DrawsIntoBuffer(const eDialog* dialog) {
  if ((dialog->flags & eDialog::kBuffered) || (dialog->flags2 & eDialog::kCached)) return true;
  for (const eDialog* child : dialog->GetChildren()) {
    if (DrawsIntoBuffer(child)) return true;
  }
  return false;
}

}  // namespace

// --- eListboxItem --------------------------------------------------------------------

void eListboxItem::Create() {
  eDialog::Create();
  flags2 |= kCached;
  ForwardMouse(this);
  flags |= kOwnSkinner;
}

// Binds the whole subtree to this row under command 3, the one OnNotify looks for, so a press on a
// label or picture inside the row counts as a press on the row.
void eListboxItem::ForwardMouse(eDialog* dialog) {
  dialog->MapMouse(this, 3, 0);
  for (eDialog* child : dialog->GetChildren()) ForwardMouse(child);
}

void eListboxItem::OnChildAdded(eDialog* child) {
  eDialog::OnChildAdded(child);
  // Create has bound only the children present at that time; one added later is bound here, and
  // only if the row forwards its children's input.
  if (forwardChildInput) ForwardMouse(child);
}

void eListboxItem::OnNotify(eNotifyInfo& info) {
  if (info.kind != kMouseBinding || info.command != 3) {
    eDialog::OnNotify(info);
    return;
  }
  // The code packs the message bits in its upper half and the button or key in the lower 16 bits,
  // so a left press arrives as kPress shifted up by 16, plus 0x100.
  const auto message = static_cast<uint32_t>(info.code) >> 16;
  const int32_t button = info.code & 0xFFFF;
  int32_t code = 0;
  if (message & eListMessage::kMotion) {
    code = 4;
  } else if (message & eListMessage::kEnter) {
    code = 5;
  } else if (message & eListMessage::kLeave) {
    code = 6;
  } else if (message & eListMessage::kDoublePress) {
    // Only a row that is already selected reports a double press, so a double press on a row that
    // refuses selection is not passed on as an accept.
    if (button == kListLeftButton && selected) code = 9;
  } else if (message & eListMessage::kPress) {
    if (button == kListLeftButton) code = 7;
    if (button == kListRightButton) code = 8;
  } else if (message & eListMessage::kRelease) {
    if (button == kListLeftButton) code = 10;
    if (button == kListRightButton) code = 11;
  }
  // The list takes these codes in OnItemNotify; the numbers in both methods must agree.
  if (code != 0) RaiseNotify(code);
}

void eListboxItem::DrawContent(GUI::eDrawContext& context) {
  const int32_t shrink = GetSkinParameter(10)->value;
  const int32_t offset = GetSkinParameter(11)->value;
  const tPoint2<int>& size = GetSize();
  // An unselected row paints no background, so whatever the list has drawn beneath it shows
  // through. With a shrink of 2, a selected row 20 pixels high is filled from 2 to 18.
  if (selected) {
    context.FillRect(Rect(0, shrink, size.x, size.y - shrink), static_cast<uint32_t>(GetSkinParameter(0)->value));
  }
  if (GetCaption().empty()) return;
  context.PushClip(Rect(offset, shrink, size.x - offset, size.y - shrink), context.Top().screenOnly);
  context.DrawText(GetCaption(), GetSkinParameter(2)->text);
  context.Pop();
}

GUI::eSkinner* eListboxItem::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eListboxItem::LoadSkinParameters);
  return &skinner;
}

// Picks the colour and text style by state: 0 for normal, 1 for selected, 2 for selected while the
// list has the focus. A selected row of a focused list that asks for face colour 0 gets 7 + 2 = 9.
// A row without a parent, or any other index, is looked up unchanged.
const GUI::eSkinParameter* eListboxItem::GetParameter(const eDialog*, int32_t index) {
  // Reached with the own-lookup flag cleared: GetSkinParameter below asks
  // the class skinner.
  if (GetParent() && (index == 0 || index == 2)) {
    int32_t state = 0;
    if (selected) state = GUI::GetKeyboardFocus() == GetParent() ? 2 : 1;
    return GetSkinParameter((index == 0 ? 7 : 4) + state);
  }
  return GetSkinParameter(index);
}

void eListboxItem::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  // GetParameter adds the state to 4 or 7, so each group of three must stay in the order normal,
  // selected, focused.
  skinner.AddTextStyle(4, "listbox/item/text_style/normal");
  skinner.AddTextStyle(5, "listbox/item/text_style/selected");
  skinner.AddTextStyle(6, "listbox/item/text_style/focused");
  skinner.AddColor(7, "listbox/item/face_color/normal");
  skinner.AddColor(8, "listbox/item/face_color/selected");
  skinner.AddColor(9, "listbox/item/face_color/focused");
  skinner.AddInteger(10, "listbox/item/selection_shrink");
  skinner.AddInteger(11, "listbox/item/text_offset");
}

// --- eListbox ------------------------------------------------------------------------

eListbox::eListbox() : keyTranslator(&GUI::FileNameValidator()) {}

// Goes through items_ and not the children, because rows out of view have no parent and would be
// missed. Each row is taken out of the list before it is deleted.
eListbox::~eListbox() {
  attached_.clear();
  for (eListboxItem* item : items_) {
    item->SetParent(nullptr);
    delete item;
  }
}

void eListbox::Create() {
  eDialog::Create();
  SetBuffered(true);
  flags2 |= kWheelReceiver | kTakesRepeats;
  flags2 &= static_cast<uint16_t>(~kMayPool);
  SetFilled(true);
  scrollBar = GUI::CreateScrollBar(this, 1);
  scrollBar->flags2 &= static_cast<uint16_t>(~kFocusable);
  scrollBar->SetVisible(false);
  // Only code 3 of the bar is mapped, under command -1, which is the command OnNotify accepts for
  // the bar and the rows alike.
  scrollBar->MapNotify(this, 3, -1);
  // Its thickness is known before it gets a length, so the first layout
  // reserves its width.
  scrollBar->UpdateSize();
  UpdateScrollRange();
  displayFlags &= static_cast<uint8_t>(~kSmooth);
  const std::string& folder = GetSkinParameter(4)->text;
  // Without a folder in the skin no separator picture is loaded; the HasFX tests then keep the
  // lines from being drawn even if kSeparators is set.
  if (!folder.empty()) (void)SetFX(kSeparatorSlot, eResourceName(folder + "separator").str(), 0);
  // No picture is current, which CanScrollBuffer needs: one lying under the rows would not move
  // with them.
  SetCurrent(-1);
}

int32_t eListbox::ScrollBarWidth() const { return scrollBar ? scrollBar->GetSize().x : 0; }

int32_t eListbox::IndexOf(const eListboxItem* item) const {
  const auto found = std::find(items_.begin(), items_.end(), item);
  return found == items_.end() ? -1 : static_cast<int32_t>(found - items_.begin());
}

void eListbox::OnTimer(int key) {
  if (key == kPressTimer) options &= static_cast<uint16_t>(~kPressed);
  if (key == kTypeAheadTimer) typedText.clear();
}

void eListbox::OnSize() {
  eDialog::OnSize();
  // UpdateGeometry resizes the list itself. Reacting to that here would recompute the rows in the
  // middle of its layout and reset the scroll position.
  if (options & kLayingOut) return;
  const int32_t width = GetSize().x - (ReservesScrollBar() ? ScrollBarWidth() : 0);
  if (width != itemWidth) {
    itemWidth = width;
    ResizeItems();
  }
  // Only whole rows count: a height of 105 at a pitch of 20 gives 5. A row height not yet set
  // gives 0 rows and avoids a division by zero.
  const int32_t rows = rowHeight > 0 ? GetSize().y / RowPitch() : 0;
  if (rows != visibleRows) {
    visibleRows = rows;
    OnPageChanged();
  }
}

// A changed page size starts again from the top and then scrolls only as far as the selection
// needs. A list that follows its last row skips that second step.
void eListbox::OnPageChanged() {
  topRow = 0;
  if (scrollBar && (options & kScrollBarShown) && scrollBar->value != topRow) scrollBar->SetValue(topRow);
  if (selection >= 0 && (options & kFollowLast) == 0) EnsureVisible(selection);
}

// Applies a change in the bar's visibility: the rows get the width the bar leaves them before
// UpdateGeometry places the bar beside them.
void eListbox::UpdateLayout() {
  scrollBar->SetVisible((options & kScrollBarShown) != 0);
  const int32_t width = GetSize().x - (ReservesScrollBar() ? ScrollBarWidth() : 0);
  if (width != itemWidth) {
    itemWidth = width;
    ResizeItems();
  }
  UpdateGeometry();
}

void eListbox::UpdateGeometry() {
  options |= kLayingOut;
  // Fits the list to whole rows, so a height of 105 with 5 rows at a pitch of 20 becomes 100.
  Resize(itemWidth + (ReservesScrollBar() ? ScrollBarWidth() : 0), RowPitch() * visibleRows);
  if (ReservesScrollBar()) {
    scrollBar->SetLocation({itemWidth, 0});
    scrollBar->SetLength(GetSize().y);
  }
  UpdateScrollBarNeed();
  UpdateScrollRange();
  options &= static_cast<uint16_t>(~kLayingOut);
}

void eListbox::UpdateScrollBarNeed() {
  if ((options & kAutoScrollBar) == 0) return;
  // With 5 visible rows the bar appears at the sixth row and goes when the count is back at 5.
  const bool needed = visibleRows < GetCount();
  if (needed == ((options & kScrollBarShown) != 0)) return;
  options = needed ? (options | kScrollBarShown) : (options & static_cast<uint16_t>(~kScrollBarShown));
  // UpdateLayout leads back here through UpdateGeometry. The flag is switched before the call, so
  // the second visit finds need and state equal and returns, which ends the recursion.
  UpdateLayout();
}

void eListbox::UpdateScrollRange() {
  if ((options & kScrollBarShown) == 0 || !scrollBar) return;
  scrollBar->SetPage(visibleRows);
  // The bar's value is the top row, so 12 rows with 5 visible give a range of 0 to 7. A list that
  // fits gets 0 to 0.
  scrollBar->SetRange(0, std::max(GetCount() - visibleRows, 0));
}

// Keeps a list at its end as rows are added, but only if it was there before. With 5 visible and
// 10 rows the bar stands at 5; an eleventh row makes 11 - 5 = 6 = 5 + 1, so the list scrolls. If
// the user has scrolled up, the sum does not match and the view stays.
void eListbox::FollowLast() {
  if ((options & kFollowLast) == 0 || (options & kScrollBarShown) == 0) return;
  const int32_t count = GetCount();
  if (visibleRows < count && count - visibleRows == scrollBar->value + 1) EnsureVisible(count - 1);
}

// Moves the top back by at most one row per call, which suits the removal of a single row: with 5
// visible and the top at 5, going from 10 rows to 9 gives a top of 4.
void eListbox::ClampTop() {
  if (GetCount() < visibleRows + topRow) topRow = std::max(topRow - 1, 0);
  UpdateScrollRange();
}

void eListbox::ResizeItems() {
  for (eListboxItem* item : items_) item->Resize(itemWidth, rowHeight);
}

// Does not recompute visibleRows; that happens in the next OnSize, so the height has to be set
// before the list is sized.
void eListbox::SetRowHeight(int32_t height) {
  if (height == rowHeight) return;
  rowHeight = height;
  ResizeItems();
}

// Makes values equal to indices again from the given row on. Place skips it under kKeepValues,
// where the owner assigns the values, for example to hide rows with negative ones.
void eListbox::Renumber(int32_t from) {
  for (int32_t i = std::max(from, 0); i < ItemCount(); ++i) items_[static_cast<size_t>(i)]->value = i;
}

eListboxItem* eListbox::AddItem(const std::string& text, int32_t index) {
  auto* item = new eListboxItem();
  item->Create();
  // A row gets a buffer of its own only when the list has none.
  item->SetBuffered((flags & kBuffered) == 0);
  item->SetText(text);
  return InsertItem(item, index);
}

// The list takes ownership of the item. Passing null inserts an empty row.
eListboxItem* eListbox::InsertItem(eListboxItem* item, int32_t index) {
  if (!item) {
    item = new eListboxItem();
    item->Create();
  }
  return Place(item, index, eMapping::kChecked, false);
}

void eListbox::PlaceRow(eListboxItem* item, int32_t index, eRowPlacing placing, bool scrollLater) {
  Place(item, index, placing == eRowPlacing::kJustMade ? eMapping::kNew : eMapping::kThere, scrollLater);
}

// Common path for inserting a row. An index out of range appends. The mapping tells whether the
// row's notifications still need connecting: kChecked and kNew connect them in different ways,
// while kThere leaves the row as it is. With scrollLater the scroll bar work is mostly put off, so
// a caller adding many rows does not repeat it for each.
eListboxItem* eListbox::Place(eListboxItem* item, int32_t index, eMapping mapping, bool scrollLater) {
  if (index < 0 || index > ItemCount()) index = ItemCount();
  items_.insert(items_.begin() + index, item);
  item->Resize(itemWidth, rowHeight);
  if (mapping == eMapping::kChecked) item->MapNotify(this, -1, -1);
  if (mapping == eMapping::kNew) item->MapNewNotify(this, -1, -1);
  options &= static_cast<uint16_t>(~kPressed);
  // The same item stays selected.
  const bool selectionMoves = selection >= 0 && selection >= index;
  // Select may scroll to the selected row and set the bar, so the bar's range has to include the
  // new row by then, even when scrolling is put off.
  if (!scrollLater || selectionMoves) UpdateScrollRange();
  // Inserting at 1 while row 3 is selected moves that row to 4. Going through Select also tells
  // the owner, with code 3, that the index has changed.
  if (selectionMoves) Select(selection + 1);
  if ((options & kKeepValues) == 0) Renumber(index);
  RaiseNotify(4);
  if (!scrollLater) UpdateScrollBarNeed();
  FollowLast();
  // The list can take the focus only while it has rows; ClearRows withdraws it again.
  if (GetCount() > 0) {
    flags2 |= kFocusable;
  } else {
    flags2 &= static_cast<uint16_t>(~kFocusable);
  }
  MarkInvalid();
  return item;
}

void eListbox::Clear() { ClearRows(nullptr); }

void eListbox::ClearInto(std::vector<eListboxItem*>& rows) { ClearRows(&rows); }

// Empties the list, destroying the rows or, if handOver is given, passing them and their ownership
// to the caller.
void eListbox::ClearRows(std::vector<eListboxItem*>* handOver) {
  std::vector<eListboxItem*> items;
  // The rows leave items_ before any is destroyed, so a handler that runs meanwhile and asks the
  // list finds it empty and not full of dying rows.
  items.swap(items_);
  attached_.clear();
  // These entries point to rows that are about to go. With the surface forgotten as well, the next
  // drawing is a whole one.
  drawn_.clear();
  drawnSurface_ = nullptr;
  firstInView_ = 0;
  if (handOver) {
    // Detached as new rows are, until the next drawing places them.
    for (eListboxItem* row : items) {
      if (row->GetParent()) row->SetParent(nullptr);
      handOver->push_back(row);
    }
    items.clear();
  }
  // A row goes hidden and disabled before it is destroyed, so that whatever
  // it shows or holds (a hint, the focus, an open list) lets go in order.
  // A row out of view that nothing points into (the hint, the focus, the
  // capture, the hover, a running handler) shows and holds nothing: its
  // destruction alone does the same, and a large list skips a walk over
  // every row's children.
  std::vector<const eDialog*> busy;
  // A detached row has no parent, so anything inside it climbs to the row itself and puts that row
  // in busy. An attached row leads past the list to the outermost dialog instead, which is why the
  // loop below also tests GetParent.
  auto topOf = [](const eDialog* dialog) {
    while (dialog && dialog->GetParent()) dialog = dialog->GetParent();
    return dialog;
  };
  for (const eDialog* dialog :
       {GUI::GetHintSource(), GUI::GetKeyboardFocus(), GUI::GetMouseCapture(), GUI::GetHover()}) {
    if (dialog) busy.push_back(topOf(dialog));
  }
  for (const eDialog* dialog : GUI::DispatchStack()) {
    if (dialog) busy.push_back(topOf(dialog));
  }
  // Last first: each row's links into this list's weak-link chain were made
  // after its predecessor's, so they are at the chain's head when it goes
  // and a list of n rows clears in n steps rather than n * n.
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    eListboxItem* row = *item;
    if (row->GetParent() || std::find(busy.begin(), busy.end(), row) != busy.end()) {
      row->SetVisible(false);
      row->SetEnabled(false);
    }
    row->Destroy();
  }
  // The room stays for the rows that usually follow (a list refilled grows
  // again in one step, not in a dozen).
  if (items_.empty()) {
    items.clear();
    items_.swap(items);
  }
  options &= static_cast<uint16_t>(~kPressed);
  // Set directly because the selected row no longer exists. The Select(-1) below then finds
  // nothing to deselect and only raises code 3.
  selection = -1;
  topRow = 0;
  UpdateScrollRange();
  Select(-1);
  RaiseNotify(4);
  UpdateScrollBarNeed();
  flags2 &= static_cast<uint16_t>(~kFocusable);
  MarkInvalid();
}

void eListbox::Detach() {
  // A list on its way out tells nobody.
  const uint32_t saved = flags & kNotifyOff;
  flags |= kNotifyOff;
  Clear();
  // Puts back only the notify bit, as it was before, so that other flags changed by Clear survive.
  flags = (flags & ~kNotifyOff) | saved;
  eDialog::Detach();
}

eListboxItem* eListbox::GetItem(int32_t index) const {
  // A negative index asks for the selected row, so callers with a computed index must rule out
  // negative values first, as EnsureVisible does.
  if (index < 0) return selection >= 0 && selection < ItemCount() ? items_[static_cast<size_t>(selection)] : nullptr;
  if (index >= ItemCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

// The match is exact, including case, and the first of several equal rows wins.
int32_t eListbox::FindItem(const std::string& text, bool byName) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if ((byName ? items_[i]->GetName() : items_[i]->GetCaption()) == text) return static_cast<int32_t>(i);
  }
  return -1;
}

// An index past the end or a row that is not selectable leaves the selection as it was. Code 3 is
// raised in any case, also when the same row is chosen again, so an owner must not take it as
// proof of a change.
void eListbox::Select(int32_t index) {
  const bool selectable = index < 0 || (index < ItemCount() && items_[static_cast<size_t>(index)]->selectable);
  if (index != selection && selectable) {
    if (eListboxItem* old = GetItem(selection); old && selection >= 0) {
      old->selected = false;
      old->OnAppearanceChanged();
    }
    selection = index < 0 ? -1 : index;
    if (selection >= 0) {
      eListboxItem* chosen = items_[static_cast<size_t>(selection)];
      chosen->selected = true;
      chosen->OnAppearanceChanged();
      if ((options & kFollowLast) == 0) EnsureVisible(selection);
    }
  }
  MarkInvalid();
  RaiseNotify(3);
}

// Scrolls by the least amount that brings the row into view. With 5 visible rows and the top at 0,
// row 7 gives 7 - 5 + 1 = 3, so rows 3 to 7 show.
void eListbox::EnsureVisible(int32_t index) {
  const eListboxItem* item = index >= 0 ? GetItem(index) : nullptr;
  if (!item) return;
  // The position is the row's value, not its index; the two differ once rows before it are hidden.
  const int32_t row = item->GetValue();
  if (row < topRow) {
    topRow = std::max(row, 0);
  } else if (row >= topRow + visibleRows) {
    topRow = std::max(row - visibleRows + 1, 0);
  }
  if ((options & kScrollBarShown) && scrollBar->value != topRow) scrollBar->SetValue(topRow);
  MarkInvalid();
}

// Searches from the row after or before index and skips rows that are hidden or not selectable. If
// none is found the current selection is returned, so Select changes nothing. Starting at -1
// forward finds the first row, and at ItemCount() backward the last, which is how Home and End
// work.
int32_t eListbox::NextSelectable(int32_t index, uint32_t flagWord) const {
  const int32_t direction = (flagWord & kForward) ? 1 : -1;
  if ((flagWord & kPage) == 0) {
    for (int32_t i = index + direction; i >= 0 && i < ItemCount(); i += direction) {
      const eListboxItem* item = items_[static_cast<size_t>(i)];
      if (item->selectable && item->GetValue() >= 0) return i;
    }
    return selection;
  }
  if (visibleRows <= 0) return selection;
  // A page is up to visibleRows single steps. With 5 visible and row 17 of 20 selected, the steps
  // reach 18 and 19; the next one finds nothing, returns the selection and ends the loop, so the
  // result is 19.
  int32_t reached = index;
  for (int32_t step = 0; step < visibleRows; ++step) {
    const int32_t next = NextSelectable(reached, flagWord & ~kPage);
    if (next == selection) break;
    reached = next;
  }
  return reached != index ? reached : selection;
}

// Receives keys as well as mouse buttons, both in message.key. Navigation keys return true and
// stop there; what is left goes to the type-ahead search and then to the base class.
bool eListbox::OnMouseDown(const eInputEvent& message) {
  const bool plain = GUI::GetKeyModifiers() == 0;
  switch (message.key) {
    case kListEnter:
      // Raises the same code 5 as a double press, so the owner handles both as accepting the row.
      // Without a selection Enter goes on to the base class.
      if ((options & kEnterAccepts) && selection >= 0) {
        RaiseNotify(5);
        return true;
      }
      break;
    case kListHome:
      Select(NextSelectable(-1, kForward));
      return true;
    case kListUp:
      // With a modifier held, Up and Down are not navigation and are passed on.
      if (!plain) break;
      Select(NextSelectable(selection, 0));
      return true;
    case kListPageUp:
      Select(NextSelectable(selection, kPage));
      return true;
    case kListEnd:
      Select(NextSelectable(ItemCount(), 0));
      return true;
    case kListDown:
      if (!plain) break;
      Select(NextSelectable(selection, kForward));
      return true;
    case kListPageDown:
      Select(NextSelectable(selection, kForward | kPage));
      return true;
    case kListLeftButton:
      if (GetCount() > 0 && (flags & kVisible) && (flags & kEnabled) && GetParent()) GUI::SetKeyboardFocus(this);
      break;
    default:
      break;
  }
  // The kind must be tested because mouse buttons arrive here too, and their codes are not scan
  // codes.
  if ((options & kTypeAhead) && keyTranslator && message.kind == eInputEvent::kKeyboard) {
    char typed = 0;
    if (keyTranslator->TranslateKey(static_cast<uint32_t>(message.key), message.modifiers, typed)) {
      typedText += typed;
      TypeAheadSearch();
    }
  }
  return ePictureDialog::OnMouseDown(message);
}

// Selects the first row, counted from the top, that begins with all the letters typed so far: "s"
// and then "e" within a second looks for "se". Text without a match is kept too and goes on
// growing until the timer clears it.
void eListbox::TypeAheadSearch() {
  if (typedText.empty()) return;
  for (const eListboxItem* item : items_) {
    if (BeginsWithAnyCase(item->GetCaption(), typedText)) {
      Select(IndexOf(item));
      break;
    }
  }
  // Restarts the delay at each letter, so the second counts from the last one typed.
  KillTimer(kTypeAheadTimer);
  SetTimer(kTypeAheadTimer, kTypeAheadMs);
}

void eListbox::OnNotify(eNotifyInfo& info) {
  ePictureDialog::OnNotify(info);
  if (info.command != -1 || !info.source) return;
  if (info.source == scrollBar) {
    if (info.code == 3) {
      topRow = scrollBar->value;
      MarkInvalid();
    }
    return;
  }
  // IndexOf only compares the pointer, so a source that is not one of the rows gives -1 and is
  // never used as a row.
  const int32_t index = IndexOf(static_cast<const eListboxItem*>(info.source));
  if (index >= 0 && (flags & kEnabled)) OnItemNotify(info.code, items_[static_cast<size_t>(index)]);
}

void eListbox::OnItemNotify(int32_t code, eListboxItem* item) {
  const int32_t row = IndexOf(item);
  switch (code) {
    case 5:
      // Leaving a row starts a timer that would end the press. Entering the next row cancels it,
      // so dragging with the button held selects row after row; leaving for a place without a row
      // lets the timer run and ends the drag.
      KillTimer(kPressTimer);
      if (options & kPressed) {
        options &= static_cast<uint16_t>(~kPressed);
        Select(row);
      }
      break;
    case 6:
      SetTimer(kPressTimer, 0);
      break;
    case 7:
      options |= kPressed;
      // With kPressDeselects a press on the selected row clears the selection.
      Select((options & kPressDeselects) && row == selection ? -1 : row);
      GUI::SetKeyboardFocus(this);
      break;
    case 8:
      Select(row);
      GUI::SetKeyboardFocus(this);
      break;
    case 9:
      RaiseNotify(5);
      break;
    case 10:
      RaiseNotify(6);
      options &= static_cast<uint16_t>(~kPressed);
      break;
    case 11:
      // The row is selected first, so the menu opens with the selection on the row under the
      // pointer.
      Select(row);
      OpenContextMenu();
      break;
    default:
      break;
  }
}

void eListbox::DrawContent(GUI::eDrawContext& context) {
  // Rows become children here, after topRow has settled and before the list's children are
  // painted.
  AttachRowsInView();
  GUI::eFXViewer::Draw(context);
  if ((options & kSeparators) == 0 || items_.empty() || !HasFX(kSeparatorSlot)) return;
  DrawTiled(context, 0, 0, itemWidth, 1, kSeparatorSlot);
  int32_t bands = 0;
  // A line takes one pixel after each row: with rows 20 high they lie at 20, 41 and 62. The count
  // stops them below the last row.
  for (int32_t y = rowHeight; y < GetSize().y && bands < GetCount(); y += rowHeight + 1, ++bands) {
    DrawTiled(context, 0, y, itemWidth, 1, kSeparatorSlot);
  }
}

int32_t eListbox::FirstRowInView() {
  const int32_t count = ItemCount();
  auto valueAt = [this](int32_t i) { return items_[static_cast<size_t>(i)]->GetValue(); };
  // A plain list's values are its indices.
  if (topRow < count && valueAt(topRow) == topRow &&
      (topRow == 0 || (valueAt(topRow - 1) >= 0 && valueAt(topRow - 1) < topRow))) {
    // Here the index is the answer at once, without a search, provided the row before is shown and
    // lies above the top.
    return topRow;
  }
  // The search starts at the last result, which is near after a small scroll. The clamp covers a
  // list that has become shorter, and the max keeps its upper bound from going below zero when
  // empty. With values 0, -1, 1, 2 and a top of 1 the result is index 2.
  int32_t i = std::clamp(firstInView_, 0, std::max(count - 1, 0));
  // Back while the shown row before is still at or past the top...
  for (int32_t j = i - 1; j >= 0; --j) {
    const int32_t value = valueAt(j);
    if (value < 0) continue;
    if (value < topRow) break;
    i = j;
  }
  // ...then on past the rows above the top and the hidden ones.
  while (i < count && valueAt(i) < topRow) ++i;
  return i;
}

// Makes the rows in view children of the list and detaches those that have left it, so the dialog
// tree holds about a page of rows however long the list is.
void eListbox::AttachRowsInView() {
  std::vector<eListboxItem*> inView;
  const int32_t count = ItemCount();
  if (count > 0 && visibleRows > 0) {
    const int32_t first = FirstRowInView();
    firstInView_ = first;
    const int32_t end = topRow + visibleRows;
    for (int32_t i = first; i < count; ++i) {
      eListboxItem* item = items_[static_cast<size_t>(i)];
      const int32_t row = item->GetValue();
      if (row < 0) continue;
      // Stopping here relies on the values of shown rows rising with their index; an owner that
      // keeps its own values must hold to that order.
      if (row >= end) break;
      if (row >= topRow) inView.push_back(item);
    }
  }
  for (eListboxItem* item : attached_) {
    if (item->GetParent() == this && std::find(inView.begin(), inView.end(), item) == inView.end()) {
      item->SetParent(nullptr);
    }
  }
  const int32_t pitch = RowPitch();
  for (eListboxItem* item : inView) {
    // A row that moves keeps what it drew: its pixels move with it.
    const uint32_t valid = item->flags & kValid;
    // Row 7 with the top at 3 and a pitch of 20 lies at 80.
    item->SetLocation({0, (item->GetValue() - topRow) * pitch});
    item->flags |= valid;
    item->SetParent(this);
  }
  attached_.swap(inView);
}

// Tries the cheap scroll first when the buffer is out of date, and falls back to drawing all of
// it. Either way the layout just drawn is recorded for the next comparison.
void eListbox::Paint(GUI::eDrawContext& context, int pass) {
  const bool drawsBuffer = (flags & kVisible) && (flags & kBuffered);
  eSprite* surface = drawsBuffer ? EnsureSurface() : nullptr;
  const bool redraw = surface && !IsContentValid();
  if (redraw && ScrollBuffer(context, *surface)) {
    // Marked drawn as a whole redraw would be; the painting below shows
    // the buffer and what is drawn live.
    flags |= kValid;
    RememberDrawn(surface);
    ePictureDialog::Paint(context, pass);
    return;
  }
  // A whole drawing lays the rows out from the top.
  if (redraw) ringTop_ = 0;
  ePictureDialog::Paint(context, pass);
  // The surface is asked for again, as painting comes between this and the pointer taken above.
  if (redraw) RememberDrawn(GetSurface());
}

void eListbox::ShowBuffer(GUI::eDrawContext& context, eSprite& buffer) {
  // Uses the recorded layout and not the current one, because the buffer still holds what was
  // drawn with it.
  const int32_t pitch = drawnRowHeight_ + ((drawnOptions_ & kSeparators) ? 1 : 0);
  const int32_t ring = pitch * drawnVisibleRows_;
  if (ringTop_ == 0 || &buffer != drawnSurface_ || drawnItemWidth_ <= 0 || ring <= 0) {
    ePictureDialog::ShowBuffer(context, buffer);
    return;
  }
  // Each piece is a part of the buffer (in its own pixels) and where it
  // shows; a sprite shows its visible part at that part's own offset.
  const Rect whole = buffer.GetVisible();
  const Rect& frame = buffer.GetFrame().rect;
  const tPoint2<int> size(frame.right - frame.left, frame.bottom - frame.top);
  const int32_t split = ringTop_ * pitch;
  const int32_t width = std::min(drawnItemWidth_, size.x);
  const int32_t height = std::min(ring, size.y);
  const auto piece = [&](const Rect& part, const tPoint2<int>& at) {
    if (part.right <= part.left || part.bottom <= part.top) return;
    buffer.SetVisible(
        Rect(frame.left + part.left, frame.top + part.top, frame.left + part.right, frame.top + part.bottom));
    buffer.Invalidate();
    context.DrawSprite(buffer, {at.x - part.left, at.y - part.top});
  };
  piece(Rect(0, split, width, height), {0, 0});
  piece(Rect(0, 0, width, split), {0, height - split});
  piece(Rect(width, 0, size.x, size.y), {width, 0});
  piece(Rect(0, height, width, size.y), {0, height});
  // The pieces have narrowed the sprite's visible part; it must be whole again for its next use.
  buffer.SetVisible(whole);
  buffer.Invalidate();
}

// Records what the buffer now holds. CanScrollBuffer compares against it, and ScrollBuffer uses
// drawn_ to tell which rows can stay.
void eListbox::RememberDrawn(const eSprite* surface) {
  drawn_.clear();
  for (const eListboxItem* item : attached_) {
    if (item->GetParent() == this) drawn_.push_back({item, item->GetValue()});
  }
  drawnSurface_ = surface;
  drawnTop_ = topRow;
  drawnSize_ = GetSize();
  drawnItemWidth_ = itemWidth;
  drawnRowHeight_ = rowHeight;
  drawnVisibleRows_ = visibleRows;
  drawnOptions_ = options & kSeparators;
  drawnFace_ = static_cast<uint32_t>(GetSkinParameter(0)->value);
  drawnFlags_ = flags & (kFill | kFrame);
}

// Tells whether the buffer differs from what is wanted by a scroll alone. Any new setting that
// changes how the list's own content looks has to be recorded in RememberDrawn and compared here,
// or old pixels would be kept.
bool eListbox::CanScrollBuffer(const eSprite& surface) {
  if (drawnSurface_ != &surface || drawnSize_ != GetSize() || drawnItemWidth_ != itemWidth ||
      drawnRowHeight_ != rowHeight || drawnVisibleRows_ != visibleRows || drawnOptions_ != (options & kSeparators) ||
      drawnFlags_ != (flags & (kFill | kFrame))) {
    return false;
  }
  // A frame or a picture under the rows does not move with them.
  if ((flags & kFrame) || GetCurrent() >= 0) return false;
  if (drawnFace_ != static_cast<uint32_t>(GetSkinParameter(0)->value)) return false;
  // Only a scroll: a list marked for redrawing with its rows where they were
  // (an owner's change the rows do not know of) is drawn whole as ever.
  if (topRow == drawnTop_ || visibleRows <= 0 || GetCount() < visibleRows ||
      std::abs(topRow - drawnTop_) >= visibleRows) {
    // With 5 visible rows a scroll from 3 to 7 keeps one row, but from 3 to 8 none, so nothing
    // would be gained.
    return false;
  }
  if (itemWidth <= 0 || itemWidth > GetSize().x || RowPitch() * visibleRows > GetSize().y) return false;
  // Whatever else draws into the buffer stays where it is.
  for (const eDialog* child : GetChildren()) {
    // Attached rows are left out because they move with the scroll and are handled slot by slot.
    if (std::find(attached_.begin(), attached_.end(), child) != attached_.end()) continue;
    if (DrawsIntoBuffer(child)) return false;
  }
  return true;
}

// Updates the buffer after a scroll without moving pixels. Scrolling 5 rows down by 2 turns
// ringTop_ from 0 to 2; the three rows that stay keep their places, and slots 3 and 4 are drawn
// over buffer slots 0 and 1, which held the two rows that left. Returning false changes nothing,
// and Paint then draws everything.
bool eListbox::ScrollBuffer(GUI::eDrawContext& context, eSprite& surface) {
  if (!CanScrollBuffer(surface)) return false;
  const tRef<Render::eSurface> pixels(surface.GetSurface());
  if (!pixels || pixels->GetBytesPerPixel() != 4 || !D3D9::Succeeded(pixels->Lock())) return false;
  const int32_t shift = drawnTop_ - topRow;
  // This path does not go through DrawContent before drawing rows, so they have to be attached
  // here.
  AttachRowsInView();
  const bool separators = (options & kSeparators) && HasFX(kSeparatorSlot);
  // Which slots hold a row that is already drawn there once the pixels
  // moved: drawn last time at the same value and not changed since. The
  // top slot has the separator line under its row's first pixels, so with
  // separators the row leaving it and the row coming to it are drawn.
  std::vector<eListboxItem*> slots(static_cast<size_t>(visibleRows), nullptr);
  std::vector<bool> kept(static_cast<size_t>(visibleRows), false);
  for (eListboxItem* item : attached_) {
    const int32_t slot = item->GetValue() - topRow;
    if (slot < 0 || slot >= visibleRows) continue;
    slots[static_cast<size_t>(slot)] = item;
    if ((item->flags & kValid) == 0 || (separators && (slot == 0 || item->GetValue() == drawnTop_))) continue;
    // The recorded pointers are only compared, never followed, so an entry for a row that is gone
    // does no harm.
    for (const eDrawnRow& drawn : drawn_) {
      if (drawn.row == item && drawn.value == item->GetValue()) {
        kept[static_cast<size_t>(slot)] = true;
        break;
      }
    }
  }
  // The ring turns: the rows that stay keep their slots of the buffer, and
  // the top row's slot moves with them.
  ringTop_ = ((ringTop_ - shift) % visibleRows + visibleRows) % visibleRows;
  context.PushSurface(surface);
  for (int32_t slot = 0; slot < visibleRows; ++slot) {
    // A slot without a row is drawn too, to cover what the ring left there.
    if (!kept[static_cast<size_t>(slot)]) DrawRowSlot(context, slots[static_cast<size_t>(slot)], slot);
  }
  context.Pop();
  pixels->Unlock();
  return true;
}

// With 5 rows and ringTop_ at 2, slot 0 lies in buffer slot 2 and slot 4 wraps round to 1.
int32_t eListbox::RingSlot(int32_t slot) const { return visibleRows > 0 ? (slot + ringTop_) % visibleRows : slot; }

void eListbox::DrawRowSlot(GUI::eDrawContext& context, eListboxItem* row, int32_t slot) {
  const int32_t pitch = RowPitch();
  // Where the slot shows, and where the ring keeps it in the buffer.
  const int32_t shown = slot * pitch;
  const int32_t y = RingSlot(slot) * pitch;
  // The last slot may reach past the list's height; the limit is taken where the slot shows, not
  // where the ring keeps it.
  const int32_t bottom = y + std::min(pitch, GetSize().y - shown);
  // What the whole drawing puts under the rows there: the fill (or nothing)
  // and the separator lines.
  context.FillRect(Rect(0, y, itemWidth, bottom),
                   (flags & kFill) ? static_cast<uint32_t>(GetSkinParameter(0)->value) : 0u);
  if ((options & kSeparators) && !items_.empty() && HasFX(kSeparatorSlot)) {
    if (slot == 0) DrawTiled(context, 0, y, itemWidth, 1, kSeparatorSlot);
    // Same conditions as the loop in DrawContent, seen for a single slot. The two must agree, or
    // lines would differ between a scrolled and a fully drawn list.
    if (shown + rowHeight < GetSize().y && slot < GetCount()) {
      DrawTiled(context, 0, y + rowHeight, itemWidth, 1, kSeparatorSlot);
    }
  }
  if (!row) return;
  const tPoint2<int>& at = row->GetLocation();
  const tPoint2<int>& size = row->GetSize();
  // The row's location says where it shows, so the difference between that and the ring's place is
  // applied. With ringTop_ at 2 of 5 and a pitch of 20, a row in slot 3 shows at 60 and is drawn
  // at 0.
  context.PushClip(Rect(at.x, y + at.y - shown, at.x + size.x, y + at.y - shown + size.y), false);
  row->Paint(context, 1);
  context.Pop();
}

void eListbox::OnStyleChanged() {
  ePictureDialog::OnStyleChanged();
  // Forgetting the surface makes CanScrollBuffer refuse, so the next redraw is a whole one and no
  // row keeps its old look.
  drawnSurface_ = nullptr;
}

void eListbox::OnSkinnerChanged() {
  ePictureDialog::OnSkinnerChanged();
  drawnSurface_ = nullptr;
}

void eListbox::OnEnableChanged() {
  ePictureDialog::OnEnableChanged();
  drawnSurface_ = nullptr;
}

void eListbox::ReleaseSurfaceAndMark() {
  ePictureDialog::ReleaseSurfaceAndMark();
  drawnSurface_ = nullptr;
}

void eListbox::ReleaseSurface() {
  ePictureDialog::ReleaseSurface();
  // A later surface could get the same address, and the comparison would then take its content for
  // the rows drawn before.
  drawnSurface_ = nullptr;
}

void eListbox::OnRightRelease(const eInputEvent&) { OpenContextMenu(); }

void eListbox::OnFocusChanged() {
  // Only the selected row looks different with the focus, so the others need no redrawing.
  if (eListboxItem* selected = GetItem(-1)) selected->MarkInvalid();
}

void eListbox::OnWheel(int32_t steps) {
  const int32_t limit = GetCount() - visibleRows;
  // All rows fit, so there is nothing to scroll; a negative upper bound would also be invalid for
  // clamp.
  if (limit < 0) return;
  // With 12 rows, 5 visible and the top at 6, three steps stop at 7.
  const int32_t top = std::clamp(topRow + steps, 0, limit);
  if (top == topRow) return;
  topRow = top;
  if (options & kScrollBarShown) scrollBar->SetValue(topRow);
  MarkInvalid();
}

GUI::eSkinner* eListbox::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eListbox::LoadSkinParameters);
  return &skinner;
}

void eListbox::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddColor(0, "listbox/face_color");
  // Added as a text style, though Create reads only its text, as the folder of the separator
  // picture.
  skinner.AddTextStyle(4, "listbox/folder");
}

namespace GUI {

// Builds a list ready for rows. The row height comes before Resize, since OnSize needs it to count
// the visible rows, and UpdateGeometry then trims the height to whole rows.
eListbox* CreateListbox(eDialog* parent, const tPoint2<int>& size, int32_t rowHeight, const tPoint2<int>& location) {
  auto* list = new eListbox();
  list->Create();
  list->SetParent(parent);
  list->SetLocation(location);
  list->SetRowHeight(rowHeight);
  list->Resize(size.x, size.y);
  list->UpdateGeometry();
  if ((list->options & eListbox::kScrollBarShown) == 0) {
    // The bar is turned on at first; with kAutoScrollBar, UpdateLayout hides it again straight
    // away, as an empty list has no need of it.
    list->options |= eListbox::kScrollBarShown;
    list->UpdateLayout();
  }
  return list;
}

}  // namespace GUI
