// The child layout of resizable dialogs: lists grow and buttons keep to the
// bottom-right corner without per-dialog code. The owner registers each
// child once, as the dialog is at its reference size: stretching (with the
// axes it may grow along) or anchored to the right and bottom edges. Along
// each axis the stretching children form chains from the near edge to the
// far one, linked by the gaps between them; on a resize they grow in
// proportion to their reference extent so that the longest stretching
// chain takes the whole change, and every chain keeps its gaps. Anchored
// children keep their distance to the right and bottom edges.
//
// A child that touches or overlaps one already managed, or whose right or
// bottom edge lies outside the reference size, is not managed: the layout
// never moves it. Every Apply starts again from the reference layout, so
// the same size always gives the same rectangles.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/rect.h"
#include "core/soft_link.h"
#include "gui/dialog.h"

namespace GUI {

struct eLayoutItem;

// One link along an axis: the next item (null: the far edge) and the gap.
using eLayoutLink = std::pair<eLayoutItem*, int32_t>;
using eLayoutChain = std::vector<eLayoutLink>;

// A stretching child. Its current rectangle lives in the solver, beside
// the others, so that a layout run walks one array.
struct eLayoutItem {
  int32_t id = 0;
  int32_t index = 0;  // in the solver's stretching items
  Rect reference;
  std::vector<eLayoutLink> links[2];
  bool linkedTo[2] = {false, false};
  bool stretches[2] = {false, false};
};

class eLayoutSolver {
 public:
  void SetReferenceSize(const tPoint2<int>& size) { reference_ = current_ = size; }
  const tPoint2<int>& GetReferenceSize() const { return reference_; }

  // Mode: 0 never stretches, 1 along y, 2 along x, 3 both. False when the
  // rectangle may not be placed.
  bool AddStretching(const Rect& rect, int32_t id, int mode);
  // Mode 1 moves with the right and bottom edges; others store nothing.
  bool AddAnchored(const Rect& rect, int32_t id, int mode);
  bool CanPlace(const Rect& rect, int32_t id) const;

  void Layout(const tPoint2<int>& size);
  // The computed rectangle of the item, or null for an unmanaged id.
  const Rect* GetRect(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= byId_.size()) return FindRect(id);
    const int32_t slot = byId_[static_cast<size_t>(id)];
    if (slot >= 0) return &current_rects_[static_cast<size_t>(slot)];
    return slot <= -2 ? &anchored_current_[static_cast<size_t>(-2 - slot)] : nullptr;
  }
  void ResetItems();
  float GetScale(int axis) const { return scale_[axis]; }

 private:
  enum eDirection { kForward, kBackward };

  void LinkItem(eLayoutItem& item, int axis);
  void LinkNeighbours(const Rect& strip, eLayoutItem& item, int axis, eDirection direction);
  void Relink(eLayoutItem& item, int axis);
  Rect Strip(const eLayoutItem& item, int axis, eDirection direction) const;
  eLayoutItem* FindNearest(const Rect& band, int axis, eDirection direction) const;
  static void SplitBand(std::vector<Rect>& work, const Rect& band, const eLayoutItem& found, int axis);
  int32_t Gap(const Rect& a, const Rect& b, int axis) const;
  int32_t FarDistance(const Rect& rect, int axis) const;

  void RecomputeAxis(int axis);
  void CollectChains(int axis, eLayoutChain& path);
  int32_t MaxStretch(int axis) const;
  void PlanChains(int axis);
  void MoveAnchored();
  void Index(int32_t id, int32_t slot);
  const Rect* FindRect(int32_t id) const;

  // One step of a layout run along an axis. The chains are walked once when
  // they are built; which items grow and which are placed by which chain
  // (the first chain that reaches an item grows and places it, the others
  // only read its far edge) depends on the chains alone, so a run replays
  // the steps. An item grows and is placed by the same chain, and growing
  // changes only its own far edge, so both happen in one step.
  struct eStep {
    static constexpr uint8_t kFirst = 0x1;    // a chain starts: p = 0
    static constexpr uint8_t kRead = 0x2;     // placed by an earlier chain: p = its far edge
    static constexpr uint8_t kStretch = 0x4;  // grows before it is placed
    int32_t item;
    int32_t gap;
    uint8_t flags;
  };

  tPoint2<int> reference_;
  tPoint2<int> current_;
  std::vector<eLayoutChain> chains_[2];
  std::vector<eStep> plan_[2];
  int32_t maxStretch_[2] = {0, 0};
  float scale_[2] = {0.0f, 0.0f};
  std::vector<std::unique_ptr<eLayoutItem>> stretching_;
  std::vector<Rect> current_rects_;  // of the stretching items, by index
  std::vector<Rect> reference_rects_;
  std::vector<Rect> anchored_reference_;
  std::vector<Rect> anchored_current_;
  std::vector<int32_t> anchored_ids_;
  // Per id: the stretching index, or -2 - the anchored index, or -1 for an
  // id not managed. Ids are small and dense, so placing every child stays
  // linear in their number.
  std::vector<int32_t> byId_;
};

class eChildLayout {
 public:
  // Accepted only when both sides are above 0.
  void SetInitialSize(const tPoint2<int>& size);
  // The child's present rectangle is its reference rectangle.
  void AddStretching(eDialog* child, int mode);
  void AddAnchored(eDialog* child, int mode);
  // Places and sizes the managed children for the dialog's new size.
  void Apply(const tPoint2<int>& size);

 private:
  struct eChild {
    SoftLink<eDialog> dialog;  // a child destroyed first is skipped
    int32_t id = 0;
  };
  static Rect RectOf(const eDialog& child);

  eLayoutSolver solver_;
  int32_t nextId_ = 0;
  std::vector<eChild> children_;
};

}  // namespace GUI
