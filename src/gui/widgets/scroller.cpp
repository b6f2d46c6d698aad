/*
 * Turns keys, track clicks and thumb drags into a value between minimum and maximum, and the value
 * back into a place for the thumb. Input works out a wanted value and hands it to SetValue, which
 * clamps it, stores it and raises code 3. A drag starts with the thumb's notify code, runs through
 * OnMouseMove under the mouse capture and ends with the left release, or when the capture turns
 * out to be lost. The scroll bar adds two step buttons, the slider a filler and end pictures;
 * GetEndSize tells the shared code how much room these take. The orientation has to be set before
 * Create, which picks the pictures by it.
 */
#include "gui/widgets/scroller.h"

#include <cmath>

#include "gui/device_state.h"
#include "gui/input_root.h"
#include "render/sprite/sprite.h"

namespace {

constexpr int32_t kScrollerLeftButton = 0x100;
constexpr int32_t kScrollerHome = 199;
constexpr int32_t kScrollerEnd = 207;
constexpr int32_t kScrollerUp = 200;
constexpr int32_t kScrollerLeft = 203;
constexpr int32_t kScrollerDown = 208;
constexpr int32_t kScrollerRight = 205;
constexpr int32_t kScrollerPageUp = 201;
constexpr int32_t kScrollerPageDown = 209;
constexpr int32_t kTrackSlot = 0;

// The frame size of a slot's picture, (0, 0) without one.
tPoint2<int> ScrollerPictureSize(const GUI::eFXViewer& viewer, int32_t id) {
  const GUI::eFXViewer::eSlot* slot = viewer.GetFX(id);
  if (!slot || !slot->sprite) return {0, 0};
  const Rect& rect = slot->sprite->GetFrame().rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Steps in 64 bits: a page from a bound of a wide range must not wrap.
int32_t ScrollerStep(int32_t value, int64_t step) {
  const int64_t stepped = static_cast<int64_t>(value) + step;
  // Stops at the 32-bit limits; SetValue then cuts the result to the range.
  if (stepped < INT32_MIN) return INT32_MIN;
  if (stepped > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(stepped);
}

}  // namespace

// --- eScroller ----------------------------------------------------------------------

void eScroller::Create() {
  eDialog::Create();
  flags2 |= kFocusable | kTakesRepeats;
  displayFlags &= static_cast<uint8_t>(~kSmooth);
  thumb = GUI::CreatePictureStateButton(this, PictureName("h_point", "v_point"), {0, 0});
  // The thumb's code 3 arrives in OnNotify as kCommandThumb and starts the drag.
  thumb->MapNotify(this, 3, kCommandThumb);
  (void)SetFX(kTrackSlot, PictureName("h_background", "v_background"), 0);
  // With no slot current, the track is left to DrawContent, which tiles it between the ends.
  SetCurrent(-1);
}

std::string eScroller::PictureName(const char* horizontal, const char* vertical) {
  // The two texts are joined as they are, so any separator has to stand at the end of the folder's
  // text.
  return GetSkinParameter(kFolderParameter)->text + (IsVertical() ? vertical : horizontal);
}

int32_t eScroller::MouseAlongAxis() const {
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  return AlongAxis(ToLocal(mouse));
}

void eScroller::OnNotify(eNotifyInfo& info) {
  eDialog::OnNotify(info);
  if (info.command != kCommandThumb || !thumb) return;
  // Where the mouse holds the thumb, so that it does not jump when moved: mouse at 57, thumb at 50
  // gives 7, which OnMouseMove takes off again.
  grabOffset = MouseAlongAxis() - AlongAxis(thumb->GetLocation());
  if (!dragging) {
    dragging = true;
    OnDragStateChanged();
  }
}

void eScroller::OnDragStateChanged() {
  if (thumb) {
    // Showing the drag is not a click of the thumb.
    const uint32_t saved = thumb->flags & kNotifyOff;
    thumb->flags |= kNotifyOff;
    if (thumb->checked != dragging) {
      thumb->checked = dragging;
      thumb->OnStateChanged();
    }
    // The bit goes back to what it was rather than being cleared, so a thumb silenced beforehand
    // stays silenced.
    thumb->flags = (thumb->flags & ~kNotifyOff) | saved;
    if (dragging) {
      // While dragged, the thumb must not take the mouse messages that the scroller needs to
      // follow the drag.
      thumb->flags2 &= static_cast<uint16_t>(~kHitTestable);
    } else {
      thumb->flags2 |= kHitTestable;
    }
  }
  GUI::SetMouseCaptureState(this, dragging);
  MarkInvalid();
}

void eScroller::OnMouseMove(const eInputEvent& message) {
  eDialog::OnMouseMove(message);
  if (!dragging) return;
  const int32_t track = GetTrackLength();
  // The thumb's distance from the start of its track. Mouse at 67, grab offset 7 and ends of 10
  // give 50; on a track of 100 that is the fraction 0.5, and over 0..3 the value 2.
  const int32_t along = MouseAlongAxis() - grabOffset - GetEndSize();
  // In double: a point exactly half way between two values (5/6 of the
  // track over 0..3) must round up, which a float fraction misses.
  double fraction = 0.0;
  // Without room to move, the fraction stays 0 and the drag gives the minimum.
  if (track > 0) fraction = static_cast<double>(along) / static_cast<double>(track);
  if (!(fraction >= 0.0)) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  // Half up, also below zero: a negative range rounds like a positive one.
  const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
  // floor, not a bare cast, which cuts towards zero: over -3..0 at 0.2 the sum is -1.9, to become
  // -2 and not -1.
  const auto newValue = static_cast<int32_t>(std::floor(static_cast<double>(minimum) + span * fraction + 0.5));
  if (newValue != value) SetValue(newValue);
  // The unrounded fraction lets the thumb follow the mouse between two values.
  PlaceThumb(static_cast<float>(fraction));
}

bool eScroller::OnMouseDown(const eInputEvent& message) {
  int32_t wanted = value;
  switch (message.key) {
    case kScrollerHome:
      wanted = minimum;
      break;
    case kScrollerEnd:
      wanted = maximum;
      break;
    case kScrollerUp:
    case kScrollerLeft:
      wanted = ScrollerStep(value, -1);
      break;
    case kScrollerDown:
    case kScrollerRight:
      wanted = ScrollerStep(value, 1);
      break;
    case kScrollerPageUp:
      // Widened before the minus, since the lowest 32-bit number has no positive counterpart in 32
      // bits.
      wanted = ScrollerStep(value, -static_cast<int64_t>(page));
      break;
    case kScrollerPageDown:
      wanted = ScrollerStep(value, page);
      break;
    case kScrollerLeftButton: {
      // Clicks on the thumb itself reach the thumb.
      tPoint2<int> mouse;
      GUI::GetMousePosition(mouse);
      const int32_t at = AlongAxis(ToLocal(mouse));
      const int32_t thumbEnd = thumb ? AlongAxis(thumb->GetLocation()) + AlongAxis(thumb->GetSize()) : 0;
      // A click beyond the thumb pages forward, one before it back: with the thumb over 40..60,
      // value 50 and page 10, a click at 80 gives 60, a click at 20 gives 40.
      const int64_t step = at > thumbEnd ? page : -static_cast<int64_t>(page);
      const int32_t stepped = ScrollerStep(value, step);
      if (stepped != value) SetValue(stepped);
      return eDialog::OnMouseDown(message);
    }
    default:
      return eDialog::OnMouseDown(message);
  }
  // A scroll key counts as handled even at the bound, where it changes nothing; the left button
  // goes on to eDialog instead.
  if (wanted != value) SetValue(wanted);
  return true;
}

bool eScroller::OnMouseUp(const eInputEvent& message) {
  if (message.key == kScrollerLeftButton) {
    if (dragging) {
      // Cleared before the calls below, because OnDragStateChanged reads it to release the thumb
      // and the capture.
      dragging = false;
      OnDragStateChanged();
    }
    UpdateThumb();
    // Raised after a click on the track too, not just after a drag.
    RaiseNotify(4);
  }
  return eDialog::OnMouseUp(message);
}

void eScroller::DrawContent(GUI::eDrawContext& context) {
  GUI::eFXViewer::Draw(context);
  if (!HasFX(kTrackSlot)) return;
  const int32_t end = GetEndSize();
  const tPoint2<int>& size = GetSize();
  if (IsVertical()) {
    // The track leaves out an end on both sides: a length of 200 with ends of 16 tiles 168 pixels
    // from 16 on.
    DrawTiled(context, 0, end, size.x, size.y - 2 * end, kTrackSlot);
  } else {
    DrawTiled(context, end, 0, size.x - 2 * end, size.y, kTrackSlot);
  }
}

void eScroller::OnFocusChanged() { MarkInvalid(); }

void eScroller::OnVisibilityChanged() {
  ePictureDialog::OnVisibilityChanged();
  EndDragWithoutCapture();
}

void eScroller::OnEnableChanged() {
  ePictureDialog::OnEnableChanged();
  EndDragWithoutCapture();
}

void eScroller::EndDragWithoutCapture() {
  // Without the capture, the release that would end the drag may never reach the scroller, so the
  // drag ends here, with no code 4. While the capture is still held, the drag goes on.
  if (!dragging || GUI::GetMouseCapture() == this) return;
  dragging = false;
  OnDragStateChanged();
  UpdateThumb();
}

void eScroller::UpdateSize() {
  const tPoint2<int> background = ScrollerPictureSize(*this, kTrackSlot);
  if (IsVertical()) {
    // The length runs along the axis; the other side comes from the track picture and is 0 without
    // one.
    Resize(background.x, length);
  } else {
    Resize(length, background.y);
  }
}

void eScroller::SetValue(int32_t newValue) {
  if (newValue < minimum) {
    newValue = minimum;
  } else if (newValue > maximum) {
    newValue = maximum;
  }
  // Compared after clamping, so pushing past a bound already reached raises nothing: 15 in a range
  // up to 10 is no change at 10.
  if (newValue == value) return;
  // Stored before code 3 goes out, so the owner reads the new value in its handler.
  value = newValue;
  // A disabled scroller still takes the value, but silently.
  if (flags & kEnabled) RaiseNotify(3);
  // During a drag OnMouseMove places the thumb itself, right after this call.
  if (!dragging) UpdateThumb();
  if (flags & kValid) MarkInvalid();
}

void eScroller::Revalidate() {
  // A narrower range can change the value and so raise 3: 80 in 0..100 becomes 50 when the range
  // turns 0..50.
  if (value < minimum || value > maximum) SetValue(value < minimum ? minimum : maximum);
  // Needed even when the value stayed, since the same value lies at another fraction of a new
  // range.
  UpdateThumb();
}

void eScroller::SetLength(int32_t newLength) {
  if (newLength == length) return;
  length = newLength;
  UpdateSize();
}

void eScroller::SetRange(int32_t newMinimum, int32_t newMaximum) {
  if (newMinimum == minimum && newMaximum == maximum) return;
  minimum = newMinimum;
  maximum = newMaximum;
  Revalidate();
}

int32_t eScroller::GetTrackLength() {
  const int32_t thumbSize = thumb ? AlongAxis(thumb->GetSize()) : 0;
  // The pixels the thumb can travel, not the whole track: 200 long, ends of 16 and a thumb of 20
  // leave 148. A short scroller can get 0 or less.
  return length - 2 * GetEndSize() - thumbSize;
}

float eScroller::GetFraction() const {
  // An empty or reversed range puts the thumb at the start and avoids a division by zero.
  if (maximum <= minimum) return 0.0f;
  // Subtracted in double, as the span of a wide range does not fit 32 bits.
  const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
  return static_cast<float>((static_cast<double>(value) - static_cast<double>(minimum)) / span);
}

void eScroller::PlaceThumb(float fraction) {
  if (!thumb) return;
  // With ends of 16, 148 pixels of travel and a fraction of 0.5, the thumb goes to 90.
  const auto pos =
      static_cast<int32_t>(static_cast<float>(GetEndSize()) + static_cast<float>(GetTrackLength()) * fraction);
  const tPoint2<int> location = IsVertical() ? tPoint2<int>(0, pos) : tPoint2<int>(pos, 0);
  thumb->SetLocation(location);
}

// --- eScrollBar ---------------------------------------------------------------------

void eScrollBar::Create() {
  eScroller::Create();
  previous = GUI::CreatePictureAutoButton(this, PictureName("h_prev", "v_prev"), {0, 0});
  previous->MapNotify(this, 3, kCommandPrevious);
  next = GUI::CreatePictureAutoButton(this, PictureName("h_next", "v_next"), {0, 0});
  next->MapNotify(this, 3, kCommandNext);
  // The ends had no size until the previous button existed, so the thumb has to be placed again.
  UpdateThumb();
}

void eScrollBar::OnSize() {
  eDialog::OnSize();
  // The buttons are checked for null because a resize can come before Create has made them.
  if (previous) previous->SetLocation({0, 0});
  if (next) {
    // Worked out just to see whether the button is already in the corner; the move itself asks for
    // the far edge on both axes.
    const tPoint2<int> corner(GetSize().x - next->GetSize().x, GetSize().y - next->GetSize().y);
    if (next->GetLocation() != corner) next->SetLocation({kFarEdge, kFarEdge});
  }
}

void eScrollBar::OnNotify(eNotifyInfo& info) {
  // The base reacts to the thumb's command alone, so the two step commands pass through it without
  // effect.
  eScroller::OnNotify(info);
  if (info.command == kCommandPrevious) {
    SetValue(ScrollerStep(value, -1));
  } else if (info.command == kCommandNext) {
    SetValue(ScrollerStep(value, 1));
  }
}

int32_t eScrollBar::GetEndSize() {
  if (!previous) return 0;
  // The previous button's size stands for both ends, so the next button's picture should be as
  // long.
  return IsVertical() ? previous->GetSize().y : previous->GetSize().x;
}

GUI::eSkinner* eScrollBar::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eScrollBar::LoadSkinParameters);
  return &skinner;
}

void eScrollBar::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(kFolderParameter, "scrollbar/folder");
}

// --- eSlider ------------------------------------------------------------------------

void eSlider::Create() {
  eScroller::Create();
  (void)SetFX(kFillerSlot, PictureName("h_filler", "v_filler"), 0);
  (void)SetFX(kFirstEndSlot, PictureName("h_side1", "v_side1"), 0);
  (void)SetFX(kSecondEndSlot, PictureName("h_side2", "v_side2"), 0);
  SetCurrent(-1);
  // GetEndSize reads the first end picture, so the thumb can be placed properly only once that
  // slot is filled.
  UpdateThumb();
}

void eSlider::OnEnableChanged() {
  eScroller::OnEnableChanged();
  const bool enabled = (flags & kEnabled) != 0;
  if (thumb) {
    // A disabled slider shows no thumb and takes neither focus nor hits; enabling it brings all of
    // this back.
    thumb->SetVisible(enabled);
    thumb->SetEnabled(enabled);
  }
  if (enabled) {
    flags2 |= kFocusable | kHitTestable;
  } else {
    flags2 &= static_cast<uint16_t>(~(kFocusable | kHitTestable));
  }
}

void eSlider::OnMouseMove(const eInputEvent& message) {
  if (flags & kEnabled) eScroller::OnMouseMove(message);
}

bool eSlider::OnMouseDown(const eInputEvent& message) {
  // Not handled, so a disabled slider's value cannot be changed by keys or clicks.
  if ((flags & kEnabled) == 0) return false;
  return eScroller::OnMouseDown(message);
}

void eSlider::DrawContent(GUI::eDrawContext& context) {
  eScroller::DrawContent(context);
  const int32_t end = GetEndSize();
  const tPoint2<int>& size = GetSize();
  // Nothing filled at the minimum.
  const float fraction = GetFraction();
  if (fraction > 0.0f && HasFX(kFillerSlot)) {
    if (IsVertical()) {
      // Fills from the top end down, truncated to whole pixels: a height of 200, ends of 10 and a
      // fraction of 0.25 give 45 pixels from y 10.
      DrawTiled(context, 0, end, size.x, static_cast<int>(fraction * static_cast<float>(size.y - 2 * end)),
                kFillerSlot);
    } else {
      DrawTiled(context, end, 0, static_cast<int>(fraction * static_cast<float>(size.x - 2 * end)), size.y,
                kFillerSlot);
    }
  }
  const bool first = HasFX(kFirstEndSlot);
  const bool second = HasFX(kSecondEndSlot);
  if (IsVertical()) {
    if (first) DrawTiled(context, 0, 0, size.x, end, kFirstEndSlot);
    // The second end is drawn with the first end's size, so the two pictures should match in
    // length.
    if (second) DrawTiled(context, 0, size.y - end, size.x, end, kSecondEndSlot);
  } else {
    if (first) DrawTiled(context, 0, 0, end, size.y, kFirstEndSlot);
    if (second) DrawTiled(context, size.x - end, 0, end, size.y, kSecondEndSlot);
  }
}

int32_t eSlider::GetEndSize() {
  const tPoint2<int> side = ScrollerPictureSize(*this, kFirstEndSlot);
  return IsVertical() ? side.y : side.x;
}

GUI::eSkinner* eSlider::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eSlider::LoadSkinParameters);
  return &skinner;
}

void eSlider::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(kFolderParameter, "slider/folder");
}

namespace GUI {

namespace {

template <class S>
S* CreateScrollerOf(eDialog* parent, uint8_t orientation) {
  auto* control = new S();
  // Set before Create, which chooses the horizontal or vertical pictures once and does not look
  // again.
  control->orientation = orientation;
  control->SetParent(parent);
  control->Create();
  return control;
}

}  // namespace

eScrollBar* CreateScrollBar(eDialog* parent, uint8_t orientation) {
  return CreateScrollerOf<eScrollBar>(parent, orientation);
}

eSlider* CreateSlider(eDialog* parent, uint8_t orientation) { return CreateScrollerOf<eSlider>(parent, orientation); }

}  // namespace GUI
