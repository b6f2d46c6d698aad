/*
 * Runs an editable line of text drawn by four static texts: before, in and after the selection,
 * and the cursor. Edits made by the user go through SetUserText, which leaves cursor and view to
 * the caller; a plain SetText is filtered, cut to length and puts the cursor at the end. After a
 * user edit OnUserTextChanged refreshes the completions and raises notify 3. The cursor, the
 * selection ends and firstVisible are character indices into the caption, so code that shortens
 * the text has to bring them back into range. The completion list lives on the desktop, not under
 * the line.
 */
#include "gui/widgets/input_line.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/rgba_color.h"
#include "device/key_code.h"
#include "gui/clipboard.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_validator.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "platform/char_table.h"

namespace {

constexpr int32_t kLineEscape = 1;
constexpr int32_t kLineBackspace = 14;
constexpr int32_t kLineTab = 15;
constexpr int32_t kLineEnter = 28;
constexpr int32_t kLineA = 30;
constexpr int32_t kLineC = 46;
constexpr int32_t kLineV = 47;
constexpr int32_t kLineKeypadEnter = 156;
constexpr int32_t kLineHome = 199;
constexpr int32_t kLineUp = 200;
constexpr int32_t kLinePageUp = 201;
constexpr int32_t kLineLeft = 203;
constexpr int32_t kLineRight = 205;
constexpr int32_t kLineEnd = 207;
constexpr int32_t kLineDown = 208;
constexpr int32_t kLinePageDown = 209;
constexpr int32_t kLineInsert = 210;
constexpr int32_t kLineDelete = 211;
// Mouse buttons arrive in the same key field as keyboard keys, with values above 0xFF, so one
// switch in OnMouseDown serves both.
constexpr int32_t kLineLeftButton = 0x100;
constexpr int32_t kLineRightButton = 0x200;
constexpr int kBlinkTimer = 1;
constexpr int kIdleTimer = 2;
constexpr int kIdleMs = 3000;
constexpr int32_t kMenuRowHeight = 27;
constexpr int32_t kCompletionRows = 10;
constexpr int32_t kCompletionMinWidth = 150;
constexpr int32_t kCompletionGap = 7;

// The cast keeps characters above 127 from reaching the table as negative numbers.
bool IsWordChar(char c) { return Platform::IsAlphaNumericChar(static_cast<unsigned char>(c)); }

}  // namespace

// validator_ is never null: it starts at the default and SetValidator falls back to it, so the
// other methods call it unchecked.
eInputLine::eInputLine() : validator_(&GUI::DefaultValidator()) {}

eInputLine::~eInputLine() = default;

// --- Skin ----------------------------------------------------------------------------

GUI::eSkinner* eInputLine::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eInputLine::LoadSkinParameters);
  return &skinner;
}

void eInputLine::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  // These indices are the ones the drawing code asks for: 9 and 10 colour an editable selection,
  // 11 and 12 a read-only one, 5 and 6 read-only and disabled text.
  skinner.AddTextStyle(2, "inputline/text_style");
  skinner.AddTextStyle(4, "inputline/cursor_char");
  skinner.AddColor(5, "inputline/ro_text_color");
  skinner.AddColor(6, "inputline/disabled_text_color");
  skinner.AddColor(7, "inputline/modal_frame_color");
  // Registered as text although it is a number; GetBlinkPeriod parses it as seconds.
  skinner.AddTextStyle(8, "inputline/blink_period");
  skinner.AddColor(9, "inputline/selection/face_color");
  skinner.AddColor(10, "inputline/selection/text_color");
  skinner.AddColor(11, "inputline/selection/ro_face_color");
  skinner.AddColor(12, "inputline/selection/ro_text_color");
}

// The children and the frame use this line as their skinner, so their lookups land here. While a
// modal line has the focus, index 1 yields the modal frame colour, which is why focus changes mark
// the frame invalid.
const GUI::eSkinParameter* eInputLine::GetParameter(const eDialog*, int32_t index) {
  if (index == 1 && (inputFlags & kModalEdit) && GUI::GetKeyboardFocus() == this) return GetSkinParameter(7);
  return GetSkinParameter(index);
}

// --- Creation and configuration ---------------------------------------------------------

void eInputLine::Create() {
  eDialog::Create();
  flags2 |= kFocusable | kTakesRepeats;
  SetFilled(true);
  for (eStaticText** child : {&beforeText, &selectedText, &afterText, &cursorText}) {
    *child = GUI::CreateStaticText(this, "", {0, 0});
    (*child)->SetSkinner(this);
  }
  // The line's own lookups pass through GetParameter too.
  flags |= kOwnSkinner;
}

// Keeps the width and takes the height from the text style; CreateInputLine relies on this by
// passing -1 as the height.
tPoint2<int> eInputLine::GetPreferredSize() { return {GetSize().x, GUI::GetLineHeight(GetSkinParameter(2)->text)}; }

eDialog* eInputLine::CreateFrame(eInputLine* line, int32_t margin) {
  eDialog* frame = GUI::CreateFrameAround(line, margin);
  line->SetFrame(frame);
  return frame;
}

void eInputLine::SetFrame(eDialog* frame) {
  // The frame may go away before the line, so each later use tests frame_.Get() first.
  frame_.Set(frame);
  if (!frame) return;
  frame->SetSkinner(this);
  frame->MarkInvalid();
}

void eInputLine::SetValidator(const GUI::eInputValidator* validator) {
  // Only the pointer is kept, so a validator must outlive its use here. The present text is
  // checked against the new one at once.
  validator_ = validator ? validator : &GUI::DefaultValidator();
  Revalidate();
}

// The line takes the completer over and drops the previous one. Null turns completion off and lets
// Tab go its normal way.
void eInputLine::SetCompleter(GUI::eInputCompletter* completer) { completer_.reset(completer); }

void eInputLine::SetMaxLength(int32_t length) {
  // Zero or a negative length leaves only the validator's limit in force.
  maxLength = length;
  ApplyMaxLength();
}

void eInputLine::SetTextChildrenFlag(bool buffered) {
  for (eStaticText* child : {beforeText, selectedText, afterText, cursorText}) {
    if (!child) continue;
    child->flags = buffered ? (child->flags | kBuffered) : (child->flags & ~kBuffered);
    child->ReleaseSurfaceAndMark();
  }
}

void eInputLine::ReleaseSurface() {
  eDialog::ReleaseSurface();
  for (eStaticText* child : {beforeText, selectedText, afterText, cursorText}) {
    // Children that already agree with the line on this bit keep their surface; for the others
    // just that one bit is copied before the surface is released.
    if (!child || (child->flags & kAlphaSurface) == (flags & kAlphaSurface)) continue;
    child->flags = (child->flags & ~kAlphaSurface) | (flags & kAlphaSurface);
    child->ReleaseSurface();
  }
}

void eInputLine::ApplyReadOnly() {
  // Editing tests kReadOnly, while drawing tests kDrawnReadOnly, so the colours follow a change of
  // the first only after this call.
  inputFlags = (inputFlags & ~kDrawnReadOnly) | ((inputFlags & kReadOnly) ? kDrawnReadOnly : 0);
  MarkInvalid();
}

// --- Text ------------------------------------------------------------------------------

void eInputLine::SetUserText(const std::string& text) {
  // The old value is restored rather than cleared, because Revalidate gets here from OnTextChanged
  // with the flag already set.
  const bool saved = userEdit_;
  userEdit_ = true;
  SetText(text);
  userEdit_ = saved;
}

void eInputLine::ApplyMaxLength() {
  size_t limit = validator_->GetMaxLength();
  // The smaller limit wins: 20 from the validator and a maxLength of 12 cut a caption of 15
  // characters by its last three. The cut can leave the cursor past the end, hence the clamp
  // below.
  if (maxLength > 0) limit = std::min(limit, static_cast<size_t>(maxLength));
  if (limit > 0 && GetCaption().size() > limit) SetUserText(GetCaption().substr(0, limit));
  if (cursor > static_cast<int32_t>(GetCaption().size())) ClampCursor();
}

void eInputLine::Revalidate() {
  std::string text = GetCaption();
  // Filtering comes before the length cut, so characters the validator drops do not use up the
  // limit.
  validator_->Filter(text);
  SetUserText(text);
  ApplyMaxLength();
}

void eInputLine::OnTextChanged() {
  if (userEdit_) {
    eDialog::OnTextChanged();
    return;
  }
  // With the flag raised, the SetText inside Revalidate takes the short path above instead of
  // starting this one again.
  userEdit_ = true;
  Revalidate();
  userEdit_ = false;
  eDialog::OnTextChanged();
  ClearSelection();
  MarkInvalid();
  // The view starts at the left and ClampCursor then scrolls it until the cursor at the end fits.
  firstVisible = 0;
  cursor = static_cast<int32_t>(GetCaption().size());
  ClampCursor();
}

void eInputLine::OnUserTextChanged() {
  // The list is refreshed first, so it already matches the text when notify 3 goes out.
  Complete(0);
  RaiseNotify(3);
}

void eInputLine::Clear() {
  const bool hadText = !GetCaption().empty();
  SetUserText("");
  cursor = 0;
  firstVisible = 0;
  ClearSelection();
  MarkInvalid();
  // Clearing an empty line changes nothing, so no notify is raised.
  if (hadText) OnUserTextChanged();
}

std::string eInputLine::GetShownText() const {
  // One star for each character keeps the length equal, so cursor and selection positions fit both
  // texts. GetCharWidth measures the star for the same reason.
  if (inputFlags & kPassword) return std::string(GetCaption().size(), '*');
  return GetCaption();
}

int eInputLine::GetCharWidth(char c) {
  return GUI::GetCharWidth((inputFlags & kPassword) ? '*' : c, GetSkinParameter(2)->text);
}

int eInputLine::TextWidth(const std::string& shown, int32_t from, int32_t to) {
  int width = 0;
  // Bounds outside the text are cut off, and an empty or reversed range has width 0.
  for (int32_t i = std::max(from, 0); i < to && i < static_cast<int32_t>(shown.size()); ++i) {
    width += GetCharWidth(shown[static_cast<size_t>(i)]);
  }
  return width;
}

// --- Cursor and view ---------------------------------------------------------------------

void eInputLine::ClampCursor() {
  const auto length = static_cast<int32_t>(GetCaption().size());
  cursor = std::clamp(cursor, 0, length);
  ScrollToCursor(false);
}

void eInputLine::SetCursor(int32_t position) {
  // Any value may be passed: -5 becomes 0, and one past the end becomes the length.
  cursor = position;
  ClampCursor();
  RestartBlink();
}

// Moves firstVisible until the cursor's cell fits the line; cx and vx are the pixel offsets of the
// cursor and of the first visible character. With 10 pixels for each character and for the cursor,
// width 100, cursor 15 and firstVisible 0, the cell ends at 160, so six characters scroll away and
// it ends at exactly 100.
void eInputLine::ScrollToCursor(bool jump) {
  const std::string shown = GetShownText();
  const auto length = static_cast<int32_t>(shown.size());
  // A shortened text can leave firstVisible past its end, where the loops below would read outside
  // the string.
  if (length == 0 || firstVisible >= length) {
    firstVisible = 0;
    if (length == 0) return;
  }
  const std::string& cursorChar = GetSkinParameter(4)->text;
  const int cw = cursorChar.empty() ? 0 : GUI::GetCharWidth(cursorChar[0], GetSkinParameter(2)->text);
  const int cx = TextWidth(shown, 0, cursor);
  int vx = TextWidth(shown, 0, firstVisible);
  const int width = GetSize().x;
  if (cx + cw - vx > width) {
    // Never past the cursor: a line without width would advance for ever.
    while (cx + cw - vx > width && firstVisible < cursor) {
      vx += GetCharWidth(shown[static_cast<size_t>(firstVisible)]);
      ++firstVisible;
    }
  } else if (cx + cw - vx < cw || cx == vx) {
    // The cursor lies left of the view here, so the view backs up until it starts at the cursor.
    while (cx + cw - vx < cw && firstVisible > 0) {
      --firstVisible;
      vx -= GetCharWidth(shown[static_cast<size_t>(firstVisible)]);
    }
    // Shows up to eight characters before the cursor, so moving left at the edge does not scroll
    // at every key: cursor and view both at 20 give a view from 12.
    if (jump) firstVisible = std::max(firstVisible - 8, 0);
  }
}

int32_t eInputLine::GetBlinkPeriod() {
  const double seconds = std::strtod(GetSkinParameter(8)->text.c_str(), nullptr);
  const double ms = seconds * 1000.0;
  // Written as a negation so that NaN is caught along with zero and negative values. Text that is
  // no number parses as 0 and also ends here; "0.5" gives 500.
  if (!(ms > 0.0)) return 0;
  // A larger value would overflow the conversion to a 32-bit integer.
  return ms >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
}

void eInputLine::RestartBlink() {
  // The cursor is shown at once and its period starts anew, so it stays solid while keys keep
  // coming.
  inputFlags |= kCursorShown;
  KillTimer(kBlinkTimer);
  // A skin without a period shows a steady cursor rather than one that
  // toggles at every tick.
  if (const int32_t period = GetBlinkPeriod(); period > 0) SetTimer(kBlinkTimer, period);
  MarkInvalid();
}

void eInputLine::OnTimer(int key) {
  if (key == kBlinkTimer) {
    inputFlags ^= kCursorShown;
    // The period is read again at every tick, so a changed skin takes effect at the next one.
    if (const int32_t period = GetBlinkPeriod(); period > 0) SetTimer(kBlinkTimer, period);
    MarkInvalid();
  } else if (key == kIdleTimer) {
    RaiseNotify(9);
  }
}

void eInputLine::UpdateFocusState() {
  if (GUI::GetKeyboardFocus() == this && IsVisibleInChain()) {
    // Gaining the focus puts the cursor at the end, so code that wants it elsewhere must set it
    // after taking the focus, as MousePress does.
    cursor = static_cast<int32_t>(GetCaption().size());
    ClampCursor();
    RestartBlink();
  } else {
    ClearSelection();
    MarkInvalid();
    KillTimer(kBlinkTimer);
  }
}

void eInputLine::OnVisibilityChanged() {
  eDialog::OnVisibilityChanged();
  EndSelectingWithoutCapture();
  UpdateFocusState();
}

void eInputLine::EndSelectingWithoutCapture() {
  // A drag whose capture was lost gets no release event; a flag left set would make later mouse
  // moves extend the selection.
  if (GUI::GetMouseCapture() != this) inputFlags &= static_cast<uint8_t>(~kMouseSelecting);
}

void eInputLine::OnFocusChanged() {
  if (GUI::GetKeyboardFocus() != this) {
    // A modal line that gets the focus by some other route is activated here; activating_ stops
    // Activate's own focus change from entering it again.
    ClearSelection();
  } else if ((inputFlags & kModalEdit) && !activating_) {
    Activate();
  }
  UpdateFocusState();
  if (eDialog* frame = frame_.Get()) frame->MarkInvalid();
}

void eInputLine::OnEnableChanged() {
  eDialog::OnEnableChanged();
  EndSelectingWithoutCapture();
  if (flags & kEnabled) {
    Complete(0);
  } else {
    ShowCompletionList(false);
  }
}

// --- Activation ----------------------------------------------------------------------------

void eInputLine::Activate() {
  // Taking the focus below comes back through OnFocusChanged.
  activating_ = true;
  // The capture brings presses outside the line to MousePress, which ends the edit. Selecting
  // everything lets the first typed character replace the old text.
  if ((inputFlags & kModalEdit) && (inputFlags & kReadOnly) == 0) {
    GUI::SetMouseCapture(this);
    if (eDialog* frame = frame_.Get()) frame->MarkInvalid();
    SelectAll();
  }
  RaiseNotify(5);
  GUI::SetKeyboardFocus(this);
  activating_ = false;
}

// The result tells OnMouseDown whether the key is used up. A modal line gives up capture and focus
// before raising the code, so the handler finds the edit already over. A line with neither modal
// edit nor idle notify raises 4 instead of the code and lets the key go on.
bool eInputLine::Finish(int32_t code) {
  if (inputFlags & kModalEdit) {
    GUI::ReleaseMouseCapture(this);
    GUI::SetKeyboardFocus(nullptr);
    RaiseNotify(code);
    return true;
  }
  if ((inputFlags & kIdleNotify) == 0) {
    RaiseNotify(4);
    return false;
  }
  RaiseNotify(code);
  return true;
}

void eInputLine::Detach() {
  // Cleared first, so a focus change during the removal cannot activate the line again. The list
  // must be hidden by hand because it hangs on the desktop.
  inputFlags &= static_cast<uint8_t>(~kModalEdit);
  ShowCompletionList(false);
  eDialog::Detach();
}

// --- Selection and words -------------------------------------------------------------------

bool eInputLine::GetSelection(int32_t& from, int32_t& to) const {
  // An end of -1 means unset, and equal ends select nothing. The anchor may lie right of the end
  // after a drag to the left: anchor 7 and end 3 give from 3 to 7.
  if (selectionAnchor < 0 || selectionEnd < 0 || selectionAnchor == selectionEnd) return false;
  const auto length = static_cast<int32_t>(GetCaption().size());
  from = std::clamp(std::min(selectionAnchor, selectionEnd), 0, length);
  to = std::clamp(std::max(selectionAnchor, selectionEnd), 0, length);
  // Clamping to a text that has since become shorter can leave nothing, hence this last test.
  return to > from;
}

void eInputLine::SelectAll() {
  selectionAnchor = 0;
  selectionEnd = static_cast<int32_t>(GetCaption().size());
  MarkInvalid();
}

void eInputLine::ClearSelection() {
  selectionAnchor = -1;
  selectionEnd = -1;
}

// Forward skips spaces, one run of word or of other characters, then the spaces after it; backward
// skips spaces and one run. In "foo  bar" forward from 0 lands on 5, and backward from 5 lands on
// 0.
int32_t eInputLine::FindWordBoundary(bool forward) const {
  const std::string& text = GetCaption();
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = cursor;
  auto at = [&](int32_t k) { return text[static_cast<size_t>(k)]; };
  auto other = [&](int32_t k) { return at(k) != ' ' && !IsWordChar(at(k)); };
  if (forward) {
    while (i < length && at(i) == ' ') ++i;
    if (i < length && IsWordChar(at(i))) {
      while (i < length && IsWordChar(at(i))) ++i;
    } else {
      while (i < length && other(i)) ++i;
    }
    while (i < length && at(i) == ' ') ++i;
    return i;
  }
  while (i > 0 && at(i - 1) == ' ') --i;
  if (i > 0 && IsWordChar(at(i - 1))) {
    while (i > 0 && IsWordChar(at(i - 1))) --i;
  } else {
    while (i > 0 && other(i - 1)) --i;
  }
  return i;
}

// Cuts less than FindWordBoundary jumps: the spaces after a word stay, and a punctuation mark goes
// singly rather than as a run. In "foo  bar" a forward delete from 0 leaves "  bar". The cursor
// must lie within the text.
void eInputLine::DeleteWord(bool forward) {
  std::string text = GetCaption();
  const auto length = static_cast<int32_t>(text.size());
  auto at = [&](int32_t k) { return text[static_cast<size_t>(k)]; };
  if (forward) {
    int32_t i = cursor;
    while (i < length && at(i) == ' ') ++i;
    if (i < length) {
      if (IsWordChar(at(i))) {
        while (i < length && IsWordChar(at(i))) ++i;
      } else {
        ++i;
      }
    }
    text.erase(static_cast<size_t>(cursor), static_cast<size_t>(i - cursor));
    SetUserText(text);
    return;
  }
  int32_t i = cursor;
  while (i > 0 && at(i - 1) == ' ') --i;
  if (i > 0) {
    if (IsWordChar(at(i - 1))) {
      while (i > 0 && IsWordChar(at(i - 1))) --i;
    } else {
      --i;
    }
  }
  text.erase(static_cast<size_t>(i), static_cast<size_t>(cursor - i));
  SetUserText(text);
  // Deleting forward leaves the cursor in place, but backward the text before it shrinks, so it
  // moves to where the cut began.
  cursor = i;
}

void eInputLine::CopySelection() {
  // A password never leaves the line.
  if (inputFlags & kPassword) return;
  int32_t from = 0;
  int32_t to = 0;
  // Without a selection the clipboard keeps its content.
  if (GetSelection(from, to)) {
    GUI::CopyToClipboard(GetCaption().substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  }
}

// Callers that pass false compare the text themselves when they are done, so replacing a selection
// counts as one change.
void eInputLine::DeleteSelection(bool notify) {
  int32_t from = 0;
  int32_t to = 0;
  if (!GetSelection(from, to)) {
    ClearSelection();
    return;
  }
  std::string text = GetCaption();
  text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  SetUserText(text);
  ClearSelection();
  MarkInvalid();
  cursor = from;
  ClampCursor();
  if (notify) OnUserTextChanged();
}

void eInputLine::Paste() {
  if (inputFlags & kReadOnly) return;
  // Nothing to read leaves the text, selection and all, as it was.
  const std::string pasted = GUI::PasteFromClipboard();
  if (pasted.empty()) return;
  const std::string old = GetCaption();
  DeleteSelection(false);
  std::string text = GetCaption();
  text.insert(static_cast<size_t>(cursor), pasted);
  SetUserText(text);
  // The cursor moves by the full pasted length although the validator may keep less: "cdef" pasted
  // after "ab" under a limit of 4 gives "abcd", with the cursor pulled back from 6 to 4.
  cursor += static_cast<int32_t>(pasted.size());
  // Whatever the clipboard held, the validator has the last word.
  Revalidate();
  ClampCursor();
  ScrollToCursor(false);
  // A paste that was filtered away entirely is no change and raises nothing.
  if (GetCaption() != old) OnUserTextChanged();
}

// --- Keys and the mouse ------------------------------------------------------------------------

int32_t eInputLine::CursorFromMouse() {
  const std::string shown = GetShownText();
  if (shown.empty()) return 0;
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  const int x = ToLocal(mouse).x;
  int sum = 0;
  // Returns the character whose cell holds the mouse, without rounding to the nearer side: at 10
  // pixels each, x = 27 gives firstVisible + 2. Left of the line gives firstVisible, right of the
  // text its end.
  for (auto i = static_cast<size_t>(std::max(firstVisible, 0)); i < shown.size(); ++i) {
    sum += GetCharWidth(shown[i]);
    if (sum > x) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(shown.size());
}

bool eInputLine::MousePress(const eInputEvent& message) {
  if (message.flags & eInputEvent::kDoublePress) {
    // Only a line that already has the focus selects everything; otherwise the double press
    // activates it and places the cursor.
    if (GUI::GetKeyboardFocus() == this) {
      cursor = static_cast<int32_t>(GetCaption().size());
      SelectAll();
    } else {
      Activate();
      cursor = CursorFromMouse();
    }
    MarkInvalid();
    return true;
  }
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  if (!eDialog::HitTest(ToLocal(mouse))) {
    // False is returned whatever Finish says, so the press outside is not used up by the line.
    Finish((inputFlags & kClickOutsideAccepts) ? 7 : 8);
    return false;
  }
  if (GUI::GetKeyboardFocus() != this) Activate();
  // Must follow Activate, which moves the cursor to the end as the focus arrives.
  cursor = CursorFromMouse();
  ClearSelection();
  inputFlags |= kMouseSelecting;
  GUI::SetMouseCapture(this);
  RestartBlink();
  return true;
}

void eInputLine::OnMouseMove(const eInputEvent& message) {
  eDialog::OnMouseMove(message);
  if ((inputFlags & kMouseSelecting) == 0) return;
  const int32_t old = cursor;
  cursor = CursorFromMouse();
  // At the first move the cursor still stands where the press put it, and that becomes the anchor.
  if (selectionAnchor < 0) selectionAnchor = old;
  selectionEnd = cursor;
  if (cursor != old) RestartBlink();
  ScrollToCursor(true);
  MarkInvalid();
}

void eInputLine::OnLeftRelease(const eInputEvent&) {
  if ((inputFlags & kMouseSelecting) == 0) return;
  // A modal line holds the capture until Finish.
  if ((inputFlags & kModalEdit) == 0) GUI::ReleaseMouseCapture(this);
  inputFlags &= static_cast<uint8_t>(~kMouseSelecting);
}

void eInputLine::OnNotify(eNotifyInfo& info) {
  eDialog::OnNotify(info);
  if (info.command == kCommandAcceptCompletion) Complete(1);
}

// Handles keys as well as mouse buttons, in stages: the switch edits or moves, then come the
// clipboard and list keys, then typed characters. The end compares text and cursor with their
// values on entry to decide about notify, selection and whether the message was used up.
bool eInputLine::OnMouseDown(const eInputEvent& message) {
  const std::string oldText = GetCaption();
  const int32_t oldCursor = cursor;
  if (inputFlags & kIdleNotify) {
    // Each press starts the three seconds again, so notify 9 comes only after a pause.
    KillTimer(kIdleTimer);
    SetTimer(kIdleTimer, kIdleMs);
  }
  // Other modifier bits are masked out because the clipboard keys below compare for equality.
  const uint32_t modifiers = message.modifiers & (Device::Input::kShift | Device::Input::kCtrl | Device::Input::kAlt);
  bool shift = (modifiers & Device::Input::kShift) != 0;
  const bool ctrl = (modifiers & Device::Input::kCtrl) != 0;
  const bool alt = (modifiers & Device::Input::kAlt) != 0;
  const bool readOnly = (inputFlags & kReadOnly) != 0;
  const auto length = static_cast<int32_t>(GetCaption().size());
  const int32_t key = message.key;
  switch (key) {
    case kLineEscape:
      return Finish(8);
    case kLineEnter:
    case kLineKeypadEnter:
      return Finish(7);
    case kLineBackspace:
      if (readOnly) break;
      if (int32_t from = 0, to = 0; GetSelection(from, to)) {
        DeleteSelection(false);
      } else if (ctrl) {
        DeleteWord(false);
      } else if (alt) {
        SetUserText("");
        cursor = 0;
      } else if (cursor > 0) {
        std::string text = GetCaption();
        text.erase(static_cast<size_t>(cursor - 1), 1);
        SetUserText(text);
        --cursor;
      }
      break;
    case kLineDelete:
      if (int32_t from = 0, to = 0; GetSelection(from, to)) {
        // With Shift this is a cut, so the copy comes first; a read-only line only copies.
        if (shift) CopySelection();
        if (!readOnly) DeleteSelection(false);
      } else if (!readOnly) {
        if (ctrl) {
          DeleteWord(true);
        } else if (cursor < length) {
          std::string text = GetCaption();
          text.erase(static_cast<size_t>(cursor), 1);
          SetUserText(text);
        }
      }
      break;
    case kLineTab:
      if (completer_) {
        // Tab is used up even when there is nothing to accept.
        Complete(1);
        return true;
      }
      break;
    case kLineHome:
    case kLineEnd:
      if (!ctrl && !alt) cursor = key == kLineHome ? 0 : length;
      break;
    case kLineLeft:
      cursor = ctrl ? FindWordBoundary(false) : std::max(cursor - 1, 0);
      break;
    case kLineRight:
      cursor = ctrl ? FindWordBoundary(true) : std::min(cursor + 1, length);
      break;
    case kLineLeftButton:
      return MousePress(message);
    case kLineRightButton: {
      tPoint2<int> mouse;
      GUI::GetMousePosition(mouse);
      // A right press inside is swallowed; one outside ends the edit with code 8.
      if (eDialog::HitTest(ToLocal(mouse))) return true;
      Finish(8);
      return false;
    }
    default:
      break;
  }

  // The clipboard and the completion list's keys.
  bool handled = false;
  if (modifiers == Device::Input::kShift && key == kLineInsert) {
    Paste();
    handled = true;
  } else if (modifiers == Device::Input::kCtrl) {
    if (key == kLineA) {
      SelectAll();
      handled = true;
    } else if (key == kLineC || key == kLineInsert) {
      CopySelection();
      handled = true;
    } else if (key == kLineV) {
      Paste();
      handled = true;
    }
  } else if (modifiers == 0 && IsCompletionListShown()) {
    uint32_t step = 0;
    if (key == kLineUp) step = 2;
    if (key == kLinePageUp) step = 18;
    if (key == kLineDown) step = 1;
    if (key == kLinePageDown) step = 17;
    // Other keys leave step at 0 and go on as typing while the list is open.
    if (step != 0) {
      eListbox* list = GetCompletionList();
      list->Select(list->NextSelectable(list->selection, step));
      return true;
    }
  }
  // Returns before the comparison with oldText, because Paste has already raised its own change.
  if (handled) {
    ScrollToCursor(true);
    MarkInvalid();
    return true;
  }

  // Home and End with Ctrl or Alt move nothing here and go on (the console
  // scrolls with them).
  const bool homeOrEnd = (key == kLineHome || key == kLineEnd) && !ctrl && !alt;
  // These keys are used up even when nothing moves, such as Left at position 0, and are not
  // offered to the validator as characters.
  const bool movement =
      !shift && (key == kLineBackspace || homeOrEnd || key == kLineLeft || key == kLineRight || key == kLineDelete);
  bool inserted = false;
  if (!movement && !readOnly) {
    char typed = 0;
    if (validator_->TranslateKey(static_cast<uint32_t>(key), message.modifiers, typed)) {
      // Shift belonged to the typed character, so it must not start a selection below.
      shift = false;
      DeleteSelection(false);
      std::string text = GetCaption();
      text.insert(static_cast<size_t>(std::clamp(cursor, 0, static_cast<int32_t>(text.size()))), 1, typed);
      SetUserText(text);
      ++cursor;
      // Inserting comes before cutting, so at the limit the last character falls off: "hello"
      // under a limit of 5 with x typed at the end stays "hello", and the cursor goes from 6 back
      // to 5. Text and cursor then equal their old values and the key goes on to the base class.
      ApplyMaxLength();
      inserted = true;
    }
  }
  bool consumed = false;
  const bool changed = GetCaption() != oldText;
  if (changed || movement || cursor != oldCursor) {
    if (changed) OnUserTextChanged();
    RestartBlink();
    consumed = true;
    if (shift) {
      // The anchor is set once and then kept, so repeated Shift+Right from 3 selects 3 to 4, then
      // 3 to 5.
      if (selectionAnchor < 0) selectionAnchor = oldCursor;
      selectionEnd = cursor;
    } else if (!inserted) {
      ClearSelection();
    }
  }
  ScrollToCursor(true);
  MarkInvalid();
  if (consumed) return true;
  return eDialog::OnMouseDown(message);
}

// --- Completion ----------------------------------------------------------------------------

eListbox* eInputLine::GetCompletionList() const { return static_cast<eListbox*>(completionList_.Get()); }

bool eInputLine::IsCompletionListShown() const {
  const eListbox* list = GetCompletionList();
  return list && (list->flags & kVisible);
}

void eInputLine::ShowCompletionList(bool show) {
  eListbox* list = GetCompletionList();
  if (!list) return;
  list->SetVisible(show);
  list->SetEnabled(show);
}

// Mode 0 rebuilds and shows the list for the present text; any other mode takes the chosen entry
// from it. Having no candidates hides the list in both cases.
void eInputLine::Complete(int32_t mode) {
  if (!completer_) return;
  std::vector<std::string> candidates;
  completer_->Complete(mode, GetCaption(), candidates);
  if (candidates.empty()) {
    ShowCompletionList(false);
    return;
  }
  if (mode != 0) {
    eListbox* list = GetCompletionList();
    eListboxItem* chosen = IsCompletionListShown() ? list->GetItem(-1) : nullptr;
    // A hidden list offers no choice, so Tab changes nothing then.
    if (!chosen) return;
    const std::string text = chosen->GetCaption() + " ";
    // Set as code sets it: the cursor at the end, no notify 3.
    if (text != GetCaption()) SetText(text);
    cursor = static_cast<int32_t>(GetCaption().size());
    ClearSelection();
    ClampCursor();
    ShowCompletionList(false);
    return;
  }
  eDialog* desktop = GUI::GetDesktop();
  if (!desktop) return;
  // The menus' look when the data has one.
  std::optional<GUI::eSkinSelector> menuSkin;
  // The selector lives to the end of the function, so it covers the making of the list and of its
  // items.
  if (GUI::HasSkin("main_menu_skin")) menuSkin.emplace("main_menu_skin");
  eListbox* list = GetCompletionList();
  // The list is made once and refilled later. Its notify 5 comes back to this line as the accept
  // command, which OnNotify turns into Complete(1).
  if (!list) {
    list = GUI::CreateMenuListbox(desktop, {kCompletionMinWidth, kMenuRowHeight}, {0, 0});
    list->SetFilled(true);
    list->SetName("input_completter");
    list->MapNotify(this, 5, kCommandAcceptCompletion);
    completionList_.Set(list);
  }
  // On top of everything.
  list->SetParent(nullptr);
  list->SetParent(desktop);
  const tPoint2<int> at = ToScreen({0, 0});
  // A line at screen position (100, 200) and 20 high puts the list at (100, 227).
  list->SetLocation({at.x, at.y + GetSize().y + kCompletionGap});
  list->Clear();
  int32_t width = kCompletionMinWidth;
  for (const std::string& candidate : candidates) {
    eListboxItem* item = GUI::AddListboxItem(list, candidate);
    tPoint2<int> size;
    GUI::MeasureText(size, candidate, item->GetSkinParameter(4)->text);
    width = std::max(width, size.x + 20);
  }
  // Four candidates make a list 108 pixels high; 25 stop at ten rows, 270 pixels, and the rest
  // scroll.
  const auto rows = std::min(static_cast<int32_t>(candidates.size()), kCompletionRows);
  list->Resize(width, kMenuRowHeight * rows);
  list->UpdateLayout();
  list->Select(0);
  ShowCompletionList(true);
}

// --- Drawing --------------------------------------------------------------------------------

std::string eInputLine::Styled(const std::string& text, int32_t colourIndex) {
  std::string tag = GetSkinParameter(2)->text;
  if (colourIndex >= 0) {
    tag += "c(";
    tag += eRGBAColor(static_cast<uint32_t>(GetSkinParameter(colourIndex)->value)).ToString();
    tag += ")";
  }
  return "<" + tag + ">" + text;
}

void eInputLine::ShowChild(eStaticText* child, bool show) {
  child->SetVisible(show);
  child->SetEnabled(show);
}

void eInputLine::DrawContent(GUI::eDrawContext& context) {
  if (!beforeText) return;
  const std::string shown = GetShownText();
  const auto length = static_cast<int32_t>(shown.size());
  const tPoint2<int>& size = GetSize();
  const int lineHeight = GUI::GetLineHeight(GetSkinParameter(2)->text);
  // The visible piece: characters from the first visible one while their
  // widths stay below the line's width.
  const int32_t first = std::clamp(firstVisible, 0, length);
  int32_t end = first;
  for (int sum = 0; end < length;) {
    const int w = GetCharWidth(shown[static_cast<size_t>(end)]);
    // A character that would exactly fill the line is left out: width 100 and 10 pixels each show
    // nine.
    if (sum + w >= size.x) break;
    sum += w;
    ++end;
  }
  auto piece = [&](int32_t from, int32_t to) {
    return shown.substr(static_cast<size_t>(from), static_cast<size_t>(std::max(to - from, 0)));
  };
  const bool enabled = (flags & kEnabled) != 0;
  const bool readOnly = (inputFlags & kDrawnReadOnly) != 0;
  int32_t from = 0;
  int32_t to = 0;
  if (!GetSelection(from, to) || !enabled) {
    // Without a selection one child carries the whole visible piece. The disabled colour takes
    // precedence over the read-only one, and a disabled line does not show its selection.
    beforeText->SetText(Styled(piece(first, end), !enabled ? 6 : readOnly ? 5 : -1));
    beforeText->SetLocation({0, 0});
    beforeText->Resize(size.x, size.y);
    ShowChild(selectedText, false);
    ShowChild(afterText, false);
  } else {
    // Only the visible part is drawn: a selection from 2 to 9 in a view from 6 to 15 becomes 6 to
    // 9, and one wholly outside becomes empty.
    from = std::clamp(from, first, end);
    to = std::clamp(to, first, end);
    const int xs = std::clamp(TextWidth(shown, first, from), 0, size.x);
    const int w = TextWidth(shown, from, to);
    beforeText->SetText(Styled(piece(first, from), readOnly ? 5 : -1));
    beforeText->SetLocation({0, 0});
    beforeText->Resize(xs, size.y);
    selectedText->SetText(Styled(piece(from, to), readOnly ? 12 : 10));
    selectedText->SetLocation({xs, 0});
    selectedText->Resize(std::max(w - 1, 0), lineHeight);
    afterText->SetText(Styled(piece(to, end), readOnly ? 5 : -1));
    afterText->SetLocation({xs + w, 0});
    afterText->Resize(std::max(size.x - xs - w, 0), size.y);
    // Ends one pixel short of the text after it, matching the width given to selectedText.
    context.FillRect(Rect(xs, 0, xs + w - 1, lineHeight),
                     static_cast<uint32_t>(GetSkinParameter(readOnly ? 11 : 9)->value));
    ShowChild(selectedText, true);
    ShowChild(afterText, true);
  }
  const std::string& cursorChar = GetSkinParameter(4)->text;
  if ((inputFlags & kCursorShown) && GUI::GetKeyboardFocus() == this && !cursorChar.empty()) {
    cursorText->SetText("<" + GetSkinParameter(2)->text + ">" + cursorChar.substr(0, 1));
    cursorText->SetSize(-1, -1);
    // Measured from the first visible character, like the text pieces, so the cursor lines up with
    // them in a scrolled line.
    cursorText->SetLocation({TextWidth(shown, first, cursor), 0});
    ShowChild(cursorText, true);
  } else {
    ShowChild(cursorText, false);
  }
}

namespace GUI {

eInputLine* CreateInputLine(eDialog* parent, int32_t width, const tPoint2<int>& location) {
  auto* line = new eInputLine();
  line->Create();
  // Needs Create first, since the automatic height is read from the skin.
  line->SetSize(width, -1);
  line->SetLocation(location);
  line->SetParent(parent);
  return line;
}

eListbox* CreateMenuListbox(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location) {
  eListbox* list = CreateListbox(parent, size, kMenuRowHeight, location);
  list->flags |= eDialog::kAlphaSurface;
  // Complete fills its list again after this; other callers get an unfilled one.
  list->SetFilled(false);
  list->options |= eListbox::kAutoScrollBar;
  list->UpdateScrollBarNeed();
  return list;
}

eListboxItem* AddListboxItem(eListbox* list, const std::string& text) { return list->AddItem(text, -1); }

}  // namespace GUI
