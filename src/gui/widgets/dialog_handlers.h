// Dialog handlers: small child dialogs that turn a left-button drag into an
// action on another dialog, their target (the parent unless one is set).
// The mover moves the target live (title bars derive from it); the resizer
// is the 15 x 15 grip in the target's bottom-right corner and resizes the
// target only when the button is released, drawing the size being dragged
// as an outline meanwhile; the splitter is the 5-pixel bar between two panes
// whose split position changes on release.
//
// Every handler raises 3 on the left press, 4 on each mouse move it gets and
// 5 on the release (after the drag's work is done, so an owner reacting to 5
// reads the new state). A modal dialog appearing mid-drag (event 105) ends
// the drag as cancelled: the splitter keeps its old position, the resizer
// still applies the size dragged so far.
//
// Targets carrying the snap bit (flags2 kSnap) snap to the edges of the other
// shown snapping dialogs, the desktop among them, that come closer than 10
// pixels: a move shifts the whole rectangle, a resize only the right and
// bottom edges.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "core/soft_link.h"
#include "gui/dialog.h"
#include "gui/fx_dialog.h"
#include "platform/counted_ref.h"

class eSprite;

namespace GUI {

class eDialogHandler : public eDialog {
 public:
  void HandleEvent(eEvent& event) override;
  void Create() override;
  void OnMouseMove(const eInputEvent& message) override;
  void OnLeftRelease(const eInputEvent& message) override;
  void OnLeftPress(const eInputEvent& message) override;
  // Hidden or disabled while tracking, the handler let go of the mouse: the
  // tracking ends as when a modal dialog opens.
  void OnVisibilityChanged() override;
  void OnEnableChanged() override;

  virtual void BeginTracking();
  virtual void Track();
  // Derived classes do their work first and call this last.
  virtual void EndTracking(bool cancelled);

  // The target, or the parent when none is set.
  eDialog* GetTarget() const;
  void SetTarget(eDialog* target) { target_.Set(target); }
  bool IsTracking() const { return tracking_; }

 protected:
  tPoint2<int> startMouse_;

 private:
  // Weak: a target destroyed before its handler is no longer acted on.
  SoftLink<eDialog> target_;
  bool tracking_ = false;
};

class eDialogMover : public eDialogHandler {
 public:
  void BeginTracking() override;
  void Track() override;

 private:
  tPoint2<int> startLocation_;
};

class eDialogResizer : public eDialogHandler {
 public:
  static constexpr int32_t kWorkingColor = 4;

  eDialogResizer();
  void Create() override;
  void DrawContent(eDrawContext& context) override;
  bool UpdateCursor() override;
  void Detach() override;
  eSkinner* GetDefaultSkinner() override;
  void BeginTracking() override;
  void Track() override;
  void EndTracking(bool cancelled) override;
  virtual void OnMinSizeChanged();
  virtual void OnMaxSizeChanged();

  static void LoadSkinParameters(eStaticSkinner& skinner);

  // Keeps the grip in the corner and on top; owners call it after every
  // size change.
  void PlaceInCorner();
  void SetMinSize(int32_t width, int32_t height);
  void SetMaxSize(int32_t width, int32_t height);
  const tPoint2<int>& GetMinSize() const { return minSize_; }
  const tPoint2<int>& GetMaxSize() const { return maxSize_; }
  // The size being dragged; (0, 0) when idle.
  const tPoint2<int>& GetTrackedSize() const { return trackedSize_; }

 private:
  void ClampSize();

  tPoint2<int> startSize_;
  tPoint2<int> minSize_{50, 50};
  tPoint2<int> maxSize_{2048, 2048};
  tPoint2<int> trackedSize_;
  tRef<eSprite> cursor_;
};

class eDialogSplitter : public eFXDialog<eDialogHandler> {
 public:
  static constexpr int32_t kFolderParameter = 4;
  static constexpr int32_t kWorkingColor = 5;

  // Kind 1 is a vertical bar moving along x; any other a horizontal bar
  // moving along y.
  explicit eDialogSplitter(int32_t kind);
  void Create() override;
  void DrawContent(eDrawContext& context) override;
  bool UpdateCursor() override;
  void Detach() override;
  eSkinner* GetDefaultSkinner() override;
  void Track() override;
  void EndTracking(bool cancelled) override;

  static void LoadSkinParameters(eStaticSkinner& skinner);

  // Centres the bar on p in the parent's coordinates.
  void SetPosition(int32_t position);
  int32_t GetPosition() const { return position_; }
  // The split being dragged to; the position when idle.
  int32_t GetTrackedPosition() const { return position_ + offset_; }
  bool IsVertical() const { return kind_ == 1; }

  int32_t nearMargin = 5;
  int32_t farMargin = 5;

 private:
  int32_t AlongAxis(const tPoint2<int>& point) const { return IsVertical() ? point.x : point.y; }

  int32_t position_ = -1;
  int32_t offset_ = 0;
  int32_t kind_;
  tRef<eSprite> cursor_;
};

// The dialogs a snapping dialog may snap to: every shown dialog with the
// snap bit, depth first from the desktop, leaving out the moving dialog's
// own subtree.
class eSnapCandidates {
 public:
  explicit eSnapCandidates(eDialog* moving);
  // The offset that brings the rectangle (in the moving dialog's parent's
  // coordinates) onto the nearest edges closer than 10 pixels; (0, 0) when
  // none is. Resizing compares only the right and bottom edges.
  tPoint2<int> Offset(const Rect& proposed, bool resizing) const;
  const std::vector<eDialog*>& GetCandidates() const { return candidates_; }

 private:
  void Collect(eDialog* dialog);

  eDialog* moving_;
  std::vector<eDialog*> candidates_;
};

// The proposed location, or size, corrected by the snap offset.
tPoint2<int> SnapLocation(const Rect& proposed, eDialog* dialog);
tPoint2<int> SnapSize(const Rect& proposed, eDialog* dialog);

}  // namespace GUI
