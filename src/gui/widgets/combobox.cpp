/*
 * Combines an input line, a button and a listbox into a drop-down box. The list has no parent
 * while closed and hangs from the desktop as a modal dialog while open; Open makes both moves and
 * either commits a choice or restores the saved selection. Codes from the parts arrive in
 * OnNotify, which opens, closes or passes them on as codes of the box. The list holds the
 * selection and SetSelection copies its text to the input line. Create has to run first, since
 * several methods use the input line without a test.
 */
#include "gui/widgets/combobox.h"

#include <algorithm>

#include "core/string_helpers.h"
#include "device/key_code.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/skinner.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"

namespace {

using eComboMessage = Device::Input::eInputEvent;

constexpr int32_t kComboEscape = 1;
constexpr int32_t kComboReturn = 28;
constexpr int32_t kComboUp = 200;
constexpr int32_t kComboDown = 208;
constexpr int32_t kComboLeftButton = 0x100;
constexpr uint32_t kComboForward = 0x1;  // eListbox::NextSelectable's forward flag
constexpr int32_t kComboRowHeight = 16;

// Runs the work with the dialog's codes suppressed.
template <class F>
void Quietly(eDialog* dialog, F work) {
  // The earlier bit is put back rather than cleared, so a dialog that was already silent stays
  // silent. Other flags that the work changes are kept.
  const uint32_t saved = dialog->flags & eDialog::kNotifyOff;
  dialog->flags |= eDialog::kNotifyOff;
  work();
  dialog->flags = (dialog->flags & ~eDialog::kNotifyOff) | saved;
}

}  // namespace

void eCombobox::Create() {
  eDialog::Create();
  SetFilled(true);
  SetBuffered(true);
  flags2 |= kFocusable | kTakesRepeats | kWheelReceiver;
  options |= kFramedList;

  eListbox* list = GUI::CreateListbox(nullptr, {0, 0}, kComboRowHeight, {0, 0});
  // The scroll bar stays off while the list is closed; Open allows it and closing takes it away
  // again.
  list->options &= static_cast<uint16_t>(~(eListbox::kScrollBarShown | eListbox::kAutoScrollBar));
  list->UpdateLayout();
  list->MapNotify(this, -1, -1);
  list->MapMouse(this, -1, 0);
  // Single and double presses of Escape.
  list->BindKey(1u | Device::Input::kAnyDouble, -1, this);
  list_.Set(list);

  inputLine = GUI::CreateInputLine(this, 0, {0, 0});
  inputLine->MapNotify(this, -1, -1);
  inputLine->SetLocation({2, 0});
  UpdateInputLineState();

  std::string picture = GetSkinParameter(4)->text;
  Core::ToLower(picture);
  std::replace(picture.begin(), picture.end(), '\\', '/');
  button = GUI::CreatePictureButton(this, picture, {0, 0});
  button->MapNotify(this, 3, -1);
  options |= kButtonShown;
  UpdateButtonState();
}

GUI::eSkinner* eCombobox::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eCombobox::LoadSkinParameters);
  return &skinner;
}

void eCombobox::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(4, "combobox/button");
  skinner.AddColor(5, "inputline/modal_frame_color");
  skinner.AddTextStyle(6, "combobox/drop_offset");
}

const GUI::eSkinParameter* eCombobox::GetParameter(const eDialog* dialog, int32_t index) {
  // SetFrame makes the box the frame's skinner, so the frame's parameter 1 is answered here and
  // changes with edit mode. That is why OnModalChanged invalidates the frame.
  if (index == 1) return GetSkinParameter((flags & kModal) ? 5 : 1);
  return const_cast<eDialog*>(dialog)->GetDefaultSkinParameter(index);
}

eListbox* eCombobox::GetList() const { return list_.Get(); }

int32_t eCombobox::GetListRows() const { return std::min(dropRows, GetCount()); }

void eCombobox::UpdateInputLineState() {
  if (!inputLine) return;
  const bool editable = (options & kEditable) != 0;
  inputLine->SetVisible(editable);
  inputLine->SetEnabled(editable);
}

void eCombobox::UpdateButtonState() {
  if (!button) return;
  const eListbox* list = list_.Get();
  button->SetVisible((options & kButtonShown) != 0);
  button->SetEnabled((flags & kEnabled) && list && list->GetCount() > 0);
}

void eCombobox::SetSize(int32_t width, int32_t height) {
  const bool withButton = button && (options & kButtonShown);
  // Asking for 220 with a button 20 wide leaves 200 for the item area, and Layout adds the 20
  // again for the size of the whole box.
  SetItemSize(width - (withButton ? button->GetSize().x : 0), height);
}

void eCombobox::SetItemSize(int32_t width, int32_t height) {
  // The input line starts at x = 2, so a width of 200 gives it 198 and its right edge falls at
  // 200, where Layout puts the button.
  if (inputLine) inputLine->Resize(std::max(width - 2, 0), inputLine->GetSize().y);
  if (eListbox* list = list_.Get()) {
    list->itemWidth = width;
    list->SetRowHeight(height);
    list->ResizeItems();
  }
  Layout();
}

void eCombobox::Layout() {
  eListbox* list = list_.Get();
  if (!list || !inputLine) return;
  const bool withButton = button && (options & kButtonShown);
  int32_t height = list->rowHeight;
  if (withButton) height = std::max(height, button->GetSize().y);
  const int32_t right = inputLine->GetLocation().x + inputLine->GetSize().x;
  if (button) button->SetLocation({right, (height - button->GetSize().y) / 2});
  inputLine->SetLocation({2, (height - inputLine->GetSize().y) / 2});
  list->visibleRows = dropRows;
  list->UpdateGeometry();
  // The base version is called because the box's own SetSize would come back here through
  // SetItemSize.
  eDialog::SetSize(right + (withButton ? button->GetSize().x : 0), height);
  MarkInvalid();
}

eListboxItem* eCombobox::AddItem(const std::string& text, int32_t index) {
  eListbox* list = list_.Get();
  if (!list) return nullptr;
  eListboxItem* item = list->AddItem(text, index);
  // The item reports code 5 to the box, and OnNotify turns it into a selection while the list is
  // open.
  item->MapNotify(this, 5, -1);
  return item;
}

eListboxItem* eCombobox::InsertItem(eListboxItem* item, int32_t position) {
  eListbox* list = list_.Get();
  if (!list) return nullptr;
  item = list->InsertItem(item, position);
  item->MapNotify(this, 5, -1);
  return item;
}

eListboxItem* eCombobox::GetItem(int32_t index) const {
  const eListbox* list = list_.Get();
  return list ? list->GetItem(index) : nullptr;
}

int32_t eCombobox::GetCount() const {
  const eListbox* list = list_.Get();
  return list ? list->GetCount() : 0;
}

int32_t eCombobox::FindItem(const std::string& text, bool byName) const {
  const eListbox* list = list_.Get();
  return list ? list->FindItem(text, byName) : -1;
}

int32_t eCombobox::GetSelection() const {
  const eListbox* list = list_.Get();
  return list ? list->selection : -1;
}

const std::string& eCombobox::GetText() const { return inputLine->GetCaption(); }

void eCombobox::SetSelection(int32_t index) {
  eListbox* list = list_.Get();
  // Selecting the present index changes no text and raises no code; Open has to work around this
  // when it commits a choice.
  if (!list || index == list->selection) return;
  list->Select(index);
  const eListboxItem* item = list->GetItem(-1);
  inputLine->SetText(item ? item->GetCaption() : std::string());
  MarkInvalid();
  if (options & kEditable) RaiseNotify(5);
  RaiseNotify(3);
}

void eCombobox::SetText(const std::string& text, bool byName) {
  inputLine->SetText(text);
  RaiseNotify(5);
  const int32_t index = FindItem(text, byName);
  // A text that matches no item is kept in an editable box with the selection as it was; in other
  // boxes the selection goes to -1. Code 5 is already out, so the change below is made without
  // codes.
  if (index < 0 && (options & kEditable)) return;
  Quietly(this, [&] { SetSelection(index); });
}

void eCombobox::Clear() {
  if (opened) Open(false, -1);
  // Read after closing, which may restore the saved selection, and before the list is emptied.
  const bool selected = GetSelection() >= 0;
  if (eListbox* list = list_.Get()) list->Clear();
  inputLine->SetText(std::string());
  MarkInvalid();
  if (selected) RaiseNotify(3);
}

void eCombobox::LeaveEditMode() {
  if ((flags & kModal) == 0) return;
  flags &= ~kModal;
  OnModalChanged();
}

void eCombobox::EnterEditMode() {
  if (flags & kModal) return;
  flags |= kModal;
  OnModalChanged();
}

void eCombobox::Open(bool open, int32_t index) {
  // The box gives up its own modal state first, so that box and list are not both modal.
  LeaveEditMode();
  eListbox* list = list_.Get();
  // An empty list does not open; one emptied while open still closes.
  if (!list || (open && list->GetCount() == 0)) return;
  const int32_t rows = GetListRows();
  if (open) {
    if (opened) return;
    // Closing without a choice returns to this index, and DrawFaceEntry shows it while the
    // selection moves in the open list.
    savedSelection = list->selection;
    list->options |= eListbox::kAutoScrollBar;
    // The height follows the items up to dropRows: 3 items with a pitch of 18 and a dropRows of 8
    // give 54.
    list->Resize(GetSize().x, rows * list->RowPitch());
    list->UpdateLayout();
    int32_t gap = 0;
    (void)Core::StringToInt(gap, GetSkinParameter(6)->text.c_str());
    const int32_t height = list->GetSize().y;
    const tPoint2<int> at = ToScreen({0, 0});
    // The offset from the box's top that places the list above it: a height of 100 and a gap of 2
    // give -102, so for a box at y = 500 the list runs from 398 to 498.
    int32_t y = -(height + gap);
    if ((options & kOpensAbove) == 0 && at.y + height + gap <= GUI::GetScreenSize().y) y = GetSize().y + gap;
    list->SetParent(GUI::GetDesktop());
    list->SetLocation({at.x, at.y + y});
    list->flags |= kModal;
    list->OnModalChanged();
    if (options & kFramedList) dropFrame_.Set(GUI::CreateFrameAround(list, -1));
    opened = 1;
    RaiseNotify(10);
  } else {
    if (!opened) return;
    list->options &= static_cast<uint16_t>(~(eListbox::kAutoScrollBar | eListbox::kScrollBarShown));
    list->UpdateLayout();
    if (list->flags & kModal) {
      list->flags &= ~kModal;
      list->OnModalChanged();
    }
    // The focus is taken away before the list loses its parent, so it does not stay on a dialog
    // outside the desktop.
    if (GUI::GetKeyboardFocus() == list) GUI::SetKeyboardFocus(nullptr);
    list->SetParent(nullptr);
    // Cleared before the selection changes, because a code 5 or 6 from the list would otherwise
    // send OnNotify back into Open.
    opened = 0;
    if (index >= 0 && index != savedSelection) {
      // The list may already stand on the chosen index, and SetSelection would then return at
      // once. With 2 saved and 5 chosen, going to -1 first lets SetSelection(5) update the text
      // and raise its codes.
      Quietly(list, [&] { list->Select(-1); });
      SetSelection(index);
    } else {
      Quietly(list, [&] { list->Select(savedSelection); });
    }
    if (eDialog* frame = dropFrame_.Get()) frame->Destroy();
    dropFrame_.Set(nullptr);
    RaiseNotify(9);
  }
  if (button) button->MarkInvalid();
  MarkInvalid();
  // Tests the field and not the argument, so the focus follows whatever state the handlers of
  // codes 9 and 10 left.
  if (opened) {
    GUI::SetKeyboardFocus(list);
  } else if (flags2 & kFocusable) {
    GUI::SetKeyboardFocus(this);
  }
  RaiseNotify(6);
}

void eCombobox::OnNotify(eNotifyInfo& info) {
  eDialog::OnNotify(info);
  eListbox* list = list_.Get();
  // The parts are mapped with command -1, so anything else needs no more than the base handling.
  if (info.command != -1 || !info.source) return;
  if (info.source == button) {
    if (info.kind == kNotifyMapping && info.code == 3) Open(!opened, -1);
    return;
  }
  if (list && info.source == list) {
    // For a mouse binding the upper half of the code holds the message bits. A press or double
    // press there cancels like the bound key: code 12 goes out and the saved selection returns.
    const uint32_t message = static_cast<uint32_t>(info.code) >> 16;
    if (info.kind == kKeyBinding ||
        (info.kind == kMouseBinding && (message & (eComboMessage::kPress | eComboMessage::kDoublePress)))) {
      RaiseNotify(12);
      Open(false, -1);
      return;
    }
    if (info.kind != kNotifyMapping) return;
    if (info.code == 4) {
      // The button is enabled only while the list has items, so code 4 closes the box and checks
      // that again.
      if (opened) Open(false, -1);
      UpdateButtonState();
    } else if ((info.code == 5 || info.code == 6) && opened) {
      Open(false, list->selection);
    }
    return;
  }
  if (info.source == inputLine) {
    if (info.code == 3) RaiseNotify(5);
    if (info.code == 5) {
      RaiseNotify(13);
      if ((options & kModalEdit) && (inputLine->inputFlags & eInputLine::kReadOnly) == 0) EnterEditMode();
    }
    return;
  }
  if (opened && list && info.kind == kNotifyMapping && info.code == 5) {
    const int32_t index = list->IndexOf(dynamic_cast<const eListboxItem*>(info.source));
    // This only selects; closing is left to the list's own codes 5 and 6, handled above.
    if (index >= 0) list->Select(index);
  }
}

bool eCombobox::OnMouseDown(const eInputEvent& message) {
  eListbox* list = list_.Get();
  switch (message.key) {
    case kComboEscape:
      // Outside edit mode Escape and Return go on to the base handler.
      if ((flags & kModal) == 0) break;
      RaiseNotify(12);
      LeaveEditMode();
      return true;
    case kComboReturn:
      if ((flags & kModal) == 0) break;
      inputLine->SelectAll();
      RaiseNotify(11);
      LeaveEditMode();
      return true;
    case kComboUp:
      if (options & kArrowCodes) {
        RaiseNotify(7);
      } else if (list) {
        SetSelection(list->NextSelectable(list->selection, 0));
      }
      return true;
    case kComboDown:
      // All three modifiers are masked, so Alt has to be the only one held; Ctrl and Alt together
      // count as a plain arrow.
      if ((message.modifiers & (Device::Input::kShift | Device::Input::kCtrl | Device::Input::kAlt)) ==
          Device::Input::kAlt) {
        if (!opened) Open(true, -1);
      } else if (options & kArrowCodes) {
        RaiseNotify(8);
      } else if (list) {
        SetSelection(list->NextSelectable(list->selection, kComboForward));
      }
      return true;
    case kComboLeftButton:
      if (options & kEditable) break;
      Open(true, -1);
      return true;
    default:
      break;
  }
  return eDialog::OnMouseDown(message);
}

void eCombobox::OnWheel(int32_t steps) {
  if (opened) return;
  const int32_t count = GetCount();
  if (count == 0) return;
  const int32_t current = GetSelection();
  // The empty list has returned above, so the upper bound is at least 0. From no selection, -1, a
  // step either way gives 0; with 5 items, 3 + 4 stops at 4.
  const int32_t next = std::clamp(current + steps, 0, count - 1);
  if (next != current) SetSelection(next);
}

void eCombobox::OnModalChanged() {
  const bool entering = (flags & kModal) != 0;
  if ((options & (kModalEdit | kEditable)) != (kModalEdit | kEditable)) {
    // Edit mode is refused.
    if (!entering) return;
    // Takes back the flag EnterEditMode has just set. The base is not told, so no modal state
    // begins.
    flags &= ~kModal;
    return;
  }
  // The modal list first: the focus given below is inside the new input
  // root.
  eDialog::OnModalChanged();
  if (entering) {
    inputLine->SelectAll();
    GUI::SetKeyboardFocus(inputLine);
  } else {
    // The focus leaves the input line before its selection is cleared and the cursor returns to
    // the start.
    if (GUI::GetKeyboardFocus() == inputLine) GUI::SetKeyboardFocus(nullptr);
    inputLine->ClearSelection();
    inputLine->SetCursor(0);
  }
  if (eDialog* frame = frame_.Get()) frame->MarkInvalid();
}

void eCombobox::OnEnableChanged() {
  eDialog::OnEnableChanged();
  const bool enabled = (flags & kEnabled) != 0;
  UpdateButtonState();
  if (eListbox* list = list_.Get(); list && opened) list->SetEnabled(enabled);
  if (inputLine) {
    inputLine->inputFlags =
        enabled ? (inputLine->inputFlags & ~eInputLine::kReadOnly) : (inputLine->inputFlags | eInputLine::kReadOnly);
    inputLine->ApplyReadOnly();
  }
}

void eCombobox::ReleaseSurface() {
  eDialog::ReleaseSurface();
  eListbox* list = list_.Get();
  // The list is not a child of the box, so the alpha flag is copied by hand. Equal flags return
  // early and spare the list a release of its surface; OnStyleChanged does the same for kFill.
  if (!list || (list->flags & kAlphaSurface) == (flags & kAlphaSurface)) return;
  list->flags = (list->flags & ~kAlphaSurface) | (flags & kAlphaSurface);
  list->ReleaseSurface();
}

void eCombobox::OnStyleChanged() {
  eDialog::OnStyleChanged();
  eListbox* list = list_.Get();
  if (!list || (list->flags & kFill) == (flags & kFill)) return;
  list->flags = (list->flags & ~kFill) | (flags & kFill);
  list->OnStyleChanged();
}

void eCombobox::OnFocusChanged() {
  eDialog::OnFocusChanged();
  MarkInvalid();
}

void eCombobox::DrawContent(GUI::eDrawContext& context) {
  eDialog::DrawContent(context);
  if ((flags & kVisible) && (options & kEditable) == 0) DrawFaceEntry(context);
}

void eCombobox::DrawFaceEntry(GUI::eDrawContext& context) {
  const eListbox* list = list_.Get();
  if (!list) return;
  eListboxItem* item = list->GetItem(opened ? savedSelection : list->selection);
  // While open, a saved index below 0 means that nothing was chosen, so the face stays empty
  // whatever item the lookup returned.
  if (!item || (opened && savedSelection < 0)) return;
  // Briefly the box's child, so that it reads its looks as a row of a list
  // with the focus exactly when the box has it.
  eDialog* previous = item->GetParent();
  const bool wasSelected = item->selected;
  const tPoint2<int> at = item->GetLocation();
  const int32_t right = inputLine->GetLocation().x + inputLine->GetSize().x;
  item->SetParent(this);
  item->selected = GUI::GetKeyboardFocus() == this;
  item->PlaceAt({0, (GetSize().y - item->GetSize().y) / 2});
  const tPoint2<int>& place = item->GetLocation();
  // Clipped at the right edge of the input line, so a wide item does not paint over the button's
  // place.
  context.PushClip(Rect(place.x, place.y, std::min(place.x + item->GetSize().x, right), place.y + item->GetSize().y),
                   false);
  item->Paint(context, 1);
  context.Pop();
  // The list uses the same item, so its place, selected mark and parent all have to be put back.
  item->PlaceAt(at);
  item->selected = wasSelected;
  item->SetParent(previous);
}

void eCombobox::Detach() {
  // Silenced, so that emptying the box during teardown raises none of its codes.
  Quietly(this, [&] { Clear(); });
  // A closed list has no parent to destroy it, so the box does this itself.
  if (eListbox* list = list_.Get()) list->Destroy();
  list_.Set(nullptr);
  eDialog::Detach();
}

void eCombobox::FitRowHeight() {
  eListbox* list = list_.Get();
  if (!list) return;
  int32_t height = 0;
  for (eListboxItem* item : list->GetItems()) {
    tPoint2<int> size;
    GUI::MeasureText(size, item->GetCaption(), item->GetSkinParameter(2)->text);
    height = std::max(height, size.y);
    for (const eDialog* child : item->GetChildren()) {
      // The lowest bottom edge counts: a caption 16 high and a child at y = 2 with height 20 give
      // a row of 22. A list without items gives 0.
      height = std::max(height, child->GetLocation().y + child->GetSize().y);
    }
  }
  list->SetRowHeight(height);
  Layout();
}

void eCombobox::SetTypeToFind(bool on) {
  eListbox* list = list_.Get();
  if (!list) return;
  list->options =
      on ? (list->options | eListbox::kTypeAhead) : (list->options & static_cast<uint16_t>(~eListbox::kTypeAhead));
}

void eCombobox::SetFrame(eDialog* frame) {
  frame_.Set(frame);
  if (frame) {
    frame->SetSkinner(this);
    frame->MarkInvalid();
  }
}

namespace GUI {

eCombobox* CreateCombobox(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location) {
  auto* box = new eCombobox();
  box->Create();
  box->SetParent(parent);
  // Comes after Create, because the size is split between the input line and the button made
  // there.
  box->SetSize(size.x, size.y);
  box->SetLocation(location);
  return box;
}

eDialog* CreateComboboxFrame(eCombobox* box, int32_t margin) {
  eDialog* frame = CreateFrameAround(box, margin);
  box->SetFrame(frame);
  return frame;
}

}  // namespace GUI
