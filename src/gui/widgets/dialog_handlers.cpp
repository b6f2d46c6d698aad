/*
 * Turns a captured mouse drag into a new place, size or split for a dialog. A press records the
 * mouse position and takes the capture; each later move computes its result from the values
 * recorded at the press, and the end of tracking lets the capture go. The tracking flag joins
 * these steps: the derived classes test it before they act, and the base clears it last. The mover
 * and the resizer pass their proposals through the snapping code at the bottom, which walks the
 * dialog tree from the desktop and returns the smallest correction on each axis.
 */
#include "gui/widgets/dialog_handlers.h"

#include <cstdlib>
#include <string>

#include "gui/cursors.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "render/sprite/sprite.h"
#include "view/shape_draw.h"

namespace GUI {

namespace {

// Windows closer than this snap together.
constexpr int kSnapDistance = 10;
// A moved window keeps this much inside the right and bottom screen edges.
constexpr int kKeepInside = 15;
constexpr int kGripSize = 15;
constexpr int kBarThickness = 5;
constexpr int32_t kOverlayLayer = 20;

tPoint2<int> MouseNow() {
  tPoint2<int> mouse;
  GetMousePosition(mouse);
  return mouse;
}

// The screen position of the dialog's parent (the origin of its location).
tPoint2<int> ParentOrigin(const eDialog& dialog) {
  // Locations are relative to the parent, so the sum starts at the parent and leaves out the
  // dialog's own location.
  tPoint2<int> origin(0, 0);
  for (const eDialog* p = dialog.GetParent(); p; p = p->GetParent()) {
    origin.x += p->GetLocation().x;
    origin.y += p->GetLocation().y;
  }
  return origin;
}

// Takes screen coordinates, which lets a handler draw outside its own small rectangle; without a
// render context nothing is drawn.
void OverlayLine(eDrawContext& context, int x0, int y0, int x1, int y1, uint32_t colour, float depth) {
  Render::eContext* render = context.GetRenderContext();
  if (!render) return;
  Render::DrawLine(*render, Vec3(static_cast<float>(x0), static_cast<float>(y0), depth),
                   Vec3(static_cast<float>(x1), static_cast<float>(y1), depth), colour, kOverlayLayer, Mat34::Identity);
}

// Compares distances but keeps the sign, which gives the direction to shift. From 10, an offset of
// -4 is taken; a later 4 is no closer, so the first one stays.
void Replace(int& best, int d) {
  if (std::abs(d) < std::abs(best)) best = d;
}

}  // namespace

// --- eDialogHandler ---------------------------------------------------------------------

void eDialogHandler::Create() {
  eDialog::Create();
  Subscribe(kEventModalChanged);
}

void eDialogHandler::HandleEvent(eEvent& event) {
  eDialog::HandleEvent(event);
  // An idle handler ignores this, because each EndTracking here tests the tracking flag before
  // doing anything.
  if (event.id == kEventModalChanged) EndTracking(true);
}

void eDialogHandler::OnVisibilityChanged() {
  eDialog::OnVisibilityChanged();
  // The drag ends here only if the capture is gone; a change that leaves the capture with this
  // handler lets it go on.
  if (tracking_ && GetMouseCapture() != this) EndTracking(true);
}

void eDialogHandler::OnEnableChanged() {
  eDialog::OnEnableChanged();
  if (tracking_ && GetMouseCapture() != this) EndTracking(true);
}

void eDialogHandler::OnLeftPress(const eInputEvent&) {
  // Raised before the start values are read, so a target set or moved by the owner in answer to 3
  // already counts for this drag.
  RaiseNotify(3);
  BeginTracking();
}

void eDialogHandler::OnMouseMove(const eInputEvent& message) {
  eDialog::OnMouseMove(message);
  // Comes before Track, so an owner that reads the tracked size or position on 4 gets the result
  // of the previous move. It is raised without a drag too, which is why the Track overrides test
  // the flag.
  RaiseNotify(4);
  Track();
}

void eDialogHandler::OnLeftRelease(const eInputEvent&) {
  EndTracking(false);
  RaiseNotify(5);
}

// Overrides call this first and then record the start values of their target.
void eDialogHandler::BeginTracking() {
  startMouse_ = MouseNow();
  tracking_ = true;
  SetMouseCapture(this);
}

void eDialogHandler::Track() {}

void eDialogHandler::EndTracking(bool) {
  // Makes a second call harmless to the capture: once a drag has ended, a late release or modal
  // event does not let go of the mouse again.
  if (!tracking_) return;
  ReleaseMouseCapture(this);
  tracking_ = false;
}

eDialog* eDialogHandler::GetTarget() const {
  // A target that is unset or already destroyed gives the parent, so the result is null only when
  // there is no parent either.
  eDialog* target = target_.Get();
  return target ? target : GetParent();
}

// --- eDialogMover -----------------------------------------------------------------------

void eDialogMover::BeginTracking() {
  eDialogHandler::BeginTracking();
  if (eDialog* target = GetTarget()) startLocation_ = target->GetLocation();
}

void eDialogMover::Track() {
  eDialog* target = GetTarget();
  if (!IsTracking() || !target) return;
  const tPoint2<int> mouse = MouseNow();
  // Start location plus the whole mouse travel: from (100, 80), a mouse going from (300, 200) to
  // (312, 195) gives (112, 75). Since the last snapped place is not the base, a snap does not add
  // up over moves and the window comes free once the mouse has gone far enough.
  tPoint2<int> proposed(startLocation_.x + mouse.x - startMouse_.x, startLocation_.y + mouse.y - startMouse_.y);
  if (target->flags2 & kSnap) {
    const tPoint2<int>& size = target->GetSize();
    proposed = SnapLocation(Rect(proposed.x, proposed.y, proposed.x + size.x, proposed.y + size.y), target);
  }
  // No lower limit: a window may leave past the left and top edges, but a
  // grip of it always stays inside the right and bottom ones.
  if (const eDialog* desktop = GetDesktop()) {
    // Applied after snapping, so the limit wins over a snap: on a desktop 1280 wide, x is at most
    // 1265.
    proposed.x = std::min(proposed.x, desktop->GetSize().x - kKeepInside);
    proposed.y = std::min(proposed.y, desktop->GetSize().y - kKeepInside);
  }
  target->SetLocation(proposed);
}

// --- eDialogResizer ---------------------------------------------------------------------

eDialogResizer::eDialogResizer() = default;

void eDialogResizer::Create() {
  eDialogHandler::Create();
  Resize(kGripSize, kGripSize);
  PlaceInCorner();
}

void eDialogResizer::PlaceInCorner() {
  if (eDialog* parent = GetParent()) parent->BringChildToFront(this);
  // Set again on each call because the corner moves whenever the parent's size changes.
  SetLocation({kFarEdge, kFarEdge});
}

void eDialogResizer::SetMinSize(int32_t width, int32_t height) {
  // An unchanged pair stops here, so the change hook runs only for new limits.
  if (minSize_ == tPoint2<int>(width, height)) return;
  minSize_ = {width, height};
  OnMinSizeChanged();
}

void eDialogResizer::SetMaxSize(int32_t width, int32_t height) {
  if (maxSize_ == tPoint2<int>(width, height)) return;
  maxSize_ = {width, height};
  OnMaxSizeChanged();
}

void eDialogResizer::OnMinSizeChanged() { ClampSize(); }
void eDialogResizer::OnMaxSizeChanged() { ClampSize(); }

// Limits the dragged size, not the target, which keeps its size until the drag ends. With the
// default limits a width of 30 becomes 50, 2100 becomes 2048 and 400 stays.
void eDialogResizer::ClampSize() {
  if (trackedSize_.x < minSize_.x) {
    trackedSize_.x = minSize_.x;
  } else if (trackedSize_.x > maxSize_.x) {
    trackedSize_.x = maxSize_.x;
  }
  if (trackedSize_.y < minSize_.y) {
    trackedSize_.y = minSize_.y;
  } else if (trackedSize_.y > maxSize_.y) {
    trackedSize_.y = maxSize_.y;
  }
}

void eDialogResizer::BeginTracking() {
  eDialogHandler::BeginTracking();
  // The dragged size starts at the target's own, so a release without any move resizes the target
  // to the size it already has.
  if (eDialog* target = GetTarget()) startSize_ = trackedSize_ = target->GetSize();
}

void eDialogResizer::Track() {
  eDialog* target = GetTarget();
  if (!IsTracking() || !target) return;
  // Only the outline changes during the drag, so it is the grip that asks to be redrawn; the
  // target is left alone until EndTracking.
  if (flags & kValid) MarkInvalid();
  const tPoint2<int> mouse = MouseNow();
  trackedSize_ = {startSize_.x + mouse.x - startMouse_.x, startSize_.y + mouse.y - startMouse_.y};
  if (target->flags2 & kSnap) {
    const tPoint2<int>& at = target->GetLocation();
    trackedSize_ = SnapSize(Rect(at.x, at.y, at.x + trackedSize_.x, at.y + trackedSize_.y), target);
  }
  // Last, so that neither the mouse nor a snap can carry the size past the limits.
  ClampSize();
}

void eDialogResizer::EndTracking(bool cancelled) {
  if (IsTracking()) {
    // The cancelled flag is not looked at: the size reached so far is applied either way.
    if (eDialog* target = GetTarget()) target->Resize(trackedSize_.x, trackedSize_.y);
    PlaceInCorner();
    trackedSize_ = {0, 0};
  }
  // The base clears the tracking flag, so calling it earlier would make the test above fail and
  // lose the resize.
  eDialogHandler::EndTracking(cancelled);
}

void eDialogResizer::DrawContent(eDrawContext& context) {
  const uint32_t grip = GetSkinParameter(1)->value;
  const tPoint2<int>& size = GetSize();
  // Four parallel diagonals: in the 15 x 15 grip they run from (0, 14) to (14, 0), then from (3,
  // 14) to (14, 3), and so on up to 9.
  for (int d = 0; d <= 9; d += 3) context.DrawLine({d, size.y - 1}, {size.x - 1, d}, grip);
  if (!IsTracking() || !GetParent()) return;
  // The size being dragged, as a 3-pixel frame growing inwards over
  // whatever lies there.
  const uint32_t working = GetSkinParameter(kWorkingColor)->value;
  // The outline starts at the parent's top-left corner, which is the target's own corner when no
  // other target is set.
  const tPoint2<int> at = ParentOrigin(*this);
  for (int inset = 0; inset < 3; ++inset) {
    const int l = at.x + inset;
    const int t = at.y + inset;
    // Each pass pulls all four sides in by one pixel: a 200 x 100 size at (10, 20) spans x 10 to
    // 210 first and 12 to 208 last.
    const int r = at.x + trackedSize_.x - inset;
    const int b = at.y + trackedSize_.y - inset;
    OverlayLine(context, l, t, r, t, working, 0.0f);
    OverlayLine(context, r, t, r, b, working, 0.0f);
    OverlayLine(context, r, b, l, b, working, 0.0f);
    OverlayLine(context, l, b, l, t, working, 0.0f);
  }
}

bool eDialogResizer::UpdateCursor() {
  // Loaded when first shown: most grips (every frame view has one) stay
  // hidden for good.
  if (!cursor_) cursor_ = CreateSprite("/interface/cursor/resizer");
  SetCurrentCursor(cursor_.Get());
  return true;
}

void eDialogResizer::Detach() {
  eDialog::Detach();
  // Lets the sprite go; UpdateCursor loads it again if the grip is shown later.
  cursor_ = tRef<eSprite>();
}

eSkinner* eDialogResizer::GetDefaultSkinner() {
  // One skinner serves all grips; it is built on the first call.
  static eStaticSkinner skinner(&eDialogResizer::LoadSkinParameters);
  return &skinner;
}

void eDialogResizer::LoadSkinParameters(eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddColor(kWorkingColor, "resizer/color_working");
}

// --- eDialogSplitter --------------------------------------------------------------------

eDialogSplitter::eDialogSplitter(int32_t kind) : kind_(kind) {}

void eDialogSplitter::Create() {
  eDialogHandler::Create();
  // Only the thickness is set here; the length stays 0 until the owner sizes the bar.
  if (IsVertical()) {
    Resize(kBarThickness, 0);
  } else {
    Resize(0, kBarThickness);
  }
  (void)SetFX(
      0, GetSkinParameter(kFolderParameter)->text + (IsVertical() ? "splitter_vertical" : "splitter_horizontal"), 0);
  // No slot is current; DrawContent names slot 0 itself when it tiles the line.
  SetCurrent(-1);
  cursor_ = CreateSprite("/interface/cursor/splitter");
}

void eDialogSplitter::SetPosition(int32_t position) {
  // The position starts at -1, so a first call with 0 still places the bar.
  if (position == position_) return;
  position_ = position;
  tPoint2<int> at = GetLocation();
  (IsVertical() ? at.x : at.y) = position - 2;
  // The bar is 5 pixels thick, so starting 2 before the position puts its middle pixel there:
  // position 200 covers 198 to 202. The margins are not applied here, only in Track.
  SetLocation(at);
}

void eDialogSplitter::Track() {
  if (!IsTracking()) return;
  if (flags & kValid) MarkInvalid();
  offset_ = AlongAxis(MouseNow()) - AlongAxis(startMouse_);
  const eDialog* parent = GetParent();
  const int32_t extent = parent ? AlongAxis(parent->GetSize()) : 0;
  // The limits are turned into offsets from the present position. In a parent 300 wide with
  // margins of 5 and the split at 100, the offset runs from -95 to 195, which keeps the split
  // between 5 and 295.
  const int32_t lower = nearMargin - position_;
  const int32_t upper = extent - farMargin - position_;
  if (offset_ < lower) {
    offset_ = lower;
  } else if (offset_ > upper) {
    offset_ = upper;
  }
}

void eDialogSplitter::EndTracking(bool cancelled) {
  if (IsTracking()) {
    if (!cancelled) SetPosition(position_ + offset_);
    // Cleared in both cases: after SetPosition has taken the offset in, GetTrackedPosition would
    // otherwise count it twice.
    offset_ = 0;
  }
  eDialogHandler::EndTracking(cancelled);
}

void eDialogSplitter::DrawContent(eDrawContext& context) {
  eFXViewer::Draw(context);
  const tPoint2<int>& size = GetSize();
  if (IsVertical()) {
    DrawTiled(context, 2, 0, 1, size.y, 0);
  } else {
    DrawTiled(context, 0, 2, size.x, 1, 0);
  }
  if (!IsTracking() || !GetParent()) return;
  const uint32_t working = GetSkinParameter(kWorkingColor)->value;
  const tPoint2<int> origin = ParentOrigin(*this);
  // The split is in the parent's coordinates and the overlay in screen ones: a parent at x 40 with
  // the split dragged to 150 gives lines at 189, 190 and 191.
  const int q = AlongAxis(origin) + GetTrackedPosition();
  for (int line = q - 1; line <= q + 1; ++line) {
    if (IsVertical()) {
      const int top = origin.y + GetLocation().y;
      OverlayLine(context, line, top, line, top + size.y, working, 0.5f);
    } else {
      const int left = origin.x + GetLocation().x;
      OverlayLine(context, left, line, left + size.x, line, working, 0.5f);
    }
  }
}

bool eDialogSplitter::UpdateCursor() {
  SetCurrentCursor(cursor_.Get());
  return true;
}

void eDialogSplitter::Detach() {
  eDialog::Detach();
  cursor_ = tRef<eSprite>();
}

eSkinner* eDialogSplitter::GetDefaultSkinner() {
  static eStaticSkinner skinner(&eDialogSplitter::LoadSkinParameters);
  return &skinner;
}

void eDialogSplitter::LoadSkinParameters(eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(kFolderParameter, "splitter/folder");
  skinner.AddColor(kWorkingColor, "splitter/color_working");
}

// --- Snapping ---------------------------------------------------------------------------

eSnapCandidates::eSnapCandidates(eDialog* moving) : moving_(moving) {
  if (eDialog* desktop = GetDesktop()) Collect(desktop);
}

void eSnapCandidates::Collect(eDialog* dialog) {
  // Returning before the children are visited leaves out the whole moving subtree, whose edges
  // travel along and would hold the dialog to itself.
  if (dialog == moving_) return;
  if ((dialog->flags2 & eDialog::kSnap) && dialog->IsVisibleInChain()) candidates_.push_back(dialog);
  // Children are visited even when the dialog itself does not snap, so a snapping window inside a
  // plain panel is found.
  for (eDialog* child : dialog->GetChildren()) Collect(child);
}

// Works in screen coordinates, since candidates may have other parents. A dialog spanning x 100 to
// 300 beside a left edge at 306 gets +6; a right edge at 97 then gives -3, which is closer and
// wins.
tPoint2<int> eSnapCandidates::Offset(const Rect& proposed, bool resizing) const {
  const tPoint2<int> origin = moving_ ? ParentOrigin(*moving_) : tPoint2<int>(0, 0);
  const int sx = proposed.left + origin.x;
  const int sy = proposed.top + origin.y;
  const int sr = sx + (proposed.right - proposed.left);
  const int sb = sy + (proposed.bottom - proposed.top);
  int bestX = kSnapDistance;
  int bestY = kSnapDistance;
  for (const eDialog* c : candidates_) {
    const tPoint2<int> at = c->ToScreen({0, 0});
    const int cx = at.x;
    const int cy = at.y;
    const int cr = cx + c->GetSize().x;
    const int cb = cy + c->GetSize().y;
    // Both axes must be within reach, so a window far above or below does not pull on x merely
    // because its sides line up.
    if (!(sr >= cx - kSnapDistance && cr + kSnapDistance >= sx && sb >= cy - kSnapDistance &&
          cb + kSnapDistance >= sy)) {
      continue;
    }
    if (!resizing) {
      Replace(bestX, cx - sx);
      Replace(bestX, cr - sx);
      Replace(bestY, cy - sy);
      Replace(bestY, cb - sy);
    }
    Replace(bestX, cx - sr);
    Replace(bestX, cr - sr);
    Replace(bestY, cy - sb);
    Replace(bestY, cb - sb);
  }
  // A value still at the snap distance means no edge was found, as Replace accepts only smaller
  // distances.
  if (bestX == kSnapDistance) bestX = 0;
  if (bestY == kSnapDistance) bestY = 0;
  return {bestX, bestY};
}

tPoint2<int> SnapLocation(const Rect& proposed, eDialog* dialog) {
  // The candidates are gathered anew on each call, so windows shown or moved since the last mouse
  // move are taken into account.
  const tPoint2<int> offset = eSnapCandidates(dialog).Offset(proposed, false);
  return {proposed.left + offset.x, proposed.top + offset.y};
}

tPoint2<int> SnapSize(const Rect& proposed, eDialog* dialog) {
  const tPoint2<int> offset = eSnapCandidates(dialog).Offset(proposed, true);
  // The offset goes into the size, so the left and top edges stay where they are.
  return {proposed.right - proposed.left + offset.x, proposed.bottom - proposed.top + offset.y};
}

}  // namespace GUI
