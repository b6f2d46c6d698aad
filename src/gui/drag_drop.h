// Drag and drop: dialogs drag things to other dialogs through one
// program-wide drag at a time. A drag knows its source, the dialog under the
// mouse (its target), whether that target accepts the drop and the mouse
// button that started it. The desktop feeds it the mouse: each move sets its
// target, the release of its button ends it, Escape ends it refused. Every
// dialog concerned learns what happens through eDialog::OnDrag (phase):
//
//   0 the new target, when the mouse entered it      (after the drag's OnPhase)
//   1 the target, on every move over it              (after the drag's OnPhase)
//   2 the old target, when the mouse left it         (after the drag's OnPhase)
//   3 the target, every frame while it accepts       (after the drag's OnPhase)
//   4 the source, every frame while none accepts     (after the drag's OnPhase)
//   5 the target, when the drag ended over it (drop, Escape or cancel)
//   6 the source, when the drag ended
//   7 the source, when the dragged amount of an item drag changed
//
// The base eDialog::OnDrag clears the accept word on phases 0 and 5, so a
// dialog that does nothing refuses; a target that takes the drop sets the
// word to 1 in phase 0 or 1 and reads it in phase 5. The source marks itself
// 0x200 and the target 0x400 in the dialogs' flag word while the drag runs.
//
// Ownership: Begin hands the drag to the program (a drag running meanwhile
// is finished first); Finish tells the target and the source and deletes
// the drag. The source or the target leaving the tree, and any dialog
// becoming modal, cancel the running drag.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/rect.h"
#include "core/soft_link.h"
#include "device/input_event.h"
#include "gui/dialog.h"
#include "gui/item_location.h"

class eSprite;

namespace GUI {

class eDrawContext;

namespace DragNDrop {

class eGenericInfo {
 public:
  // The next kind id of the program-wide counter.
  eGenericInfo();
  virtual ~eGenericInfo();
  eGenericInfo(const eGenericInfo&) = delete;
  eGenericInfo& operator=(const eGenericInfo&) = delete;

  // --- Virtual operations, in this order -------------------------------------
  // Once per drawn frame: phase 3 to an accepting target, else 4 to the
  // source. True: the drag chose the cursor.
  virtual bool UpdateCursor(eDrawContext& context);
  // Finishes a running drag, marks the source, has no target, becomes the
  // running drag (which owns it) and ends the hint.
  virtual void Begin();
  // Phase 5 to the target, 6 to the source, without OnPhase; then deletes
  // the drag. A second call while it runs does nothing.
  virtual void Finish();
  // The drag's own view of a phase, before the dialog's; false here.
  virtual bool OnPhase(int phase);

  // OnPhase, then the dialog's OnDrag when there is a dialog.
  void Notify(int phase, eDialog* dialog);
  // A new target gets 0 (the old one 2), then the target gets 1; without
  // one, the drop is refused.
  void SetTarget(eDialog* dialog);

  eDialog* GetSource() const { return source.Get(); }
  eDialog* GetTarget() const { return target.Get(); }

  int32_t kindId;
  int32_t accepted = 0;  // 1 while the target accepts; targets write it
  SoftLink<eDialog> source;
  SoftLink<eDialog> target;
  int32_t button = 0x100;  // the mouse button that started the drag

 protected:
  explicit eGenericInfo(int32_t kind);

  // Expires with the drag: a caller that may have ended it holds a weak
  // copy.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

 private:
  bool finishing_ = false;
};

// The drag of inventory items between inventory views: the item's icon with
// its amount and description follows the mouse, pulsing, and the modifier
// keys choose how many items go (Ctrl a block, Shift one, none all).
class eStuffInfo : public eGenericInfo, public eEventable {
 public:
  static constexpr int kKeysTimer = 1;
  static constexpr int kKeysPeriodMs = 50;
  // The picture the drag draws into and shows.
  static constexpr int kPictureWidth = 256;
  static constexpr int kPictureHeight = 128;

  // Copies the location, drags the item's whole amount, places the picture
  // centred on the mouse; the keys are read 1 ms later and then every 50 ms.
  eStuffInfo(eDialog* source, const eItemLocation& location);
  ~eStuffInfo() override;

  // Renders the picture when its amount changed, sets the cursor (the
  // target's, or the hold cursor while accepted; the refusing one of the
  // interface action "disable" else), pulses the picture's alpha and draws
  // it at the mouse.
  bool UpdateCursor(eDrawContext& context) override;
  // Leaving a target (2) takes the wanted amount back and drops the
  // target's cursor.
  bool OnPhase(int phase) override;
  // The keys: a change of the modifiers sets the wanted amount.
  void OnTimer(int key) override;

  // Clamped to 0 and the item's amount; a change tells the source (7) and
  // marks the picture for rendering.
  void SetAmount(int32_t amount);
  // What the modifiers last seen ask for: Ctrl the smaller of the kind's
  // Block and the amount, else Shift 1, else (or before any were seen) the
  // whole amount; 0 without an item.
  int32_t GetWantedAmount() const;
  int32_t GetAmount() const;
  // A location of the dragged amount: a copy of this one when it has no
  // owner and holds an item; else the item's box cell, when it lies in a box
  // and not in a holder; else the item itself, when it sits in a holder;
  // else nowhere.
  eItemLocation GetLocation() const;
  // The dragged item (the inventory's), or null.
  const void* GetItem() const;

  // The texts drawn on the picture and where: the amount when above 1 at
  // the top right, the description at the bottom left of the item's cells.
  struct eLabel {
    std::string text;
    tPoint2<int> at;
  };
  std::vector<eLabel> PictureLabels() const;
  // The item's cells in pixels.
  tPoint2<int> CellArea() const;

  // The class's kind id, drawn once.
  static int32_t KindId();

  std::array<uint8_t, 2> grabCell{};
  tPoint2<int> pictureOffset;  // added to the mouse to place the picture
  eSprite* cursor = nullptr;   // a target's own cursor while it accepts
  // The modifiers of the last tick; kNoModifiersSeen before the first.
  static constexpr uint32_t kNoModifiersSeen = 0xFFFFFFFFu;
  uint32_t lastModifiers = kNoModifiersSeen;
  bool dirty = true;

 private:
  void RenderPicture();

  eItemLocation location_;
};

// The alpha of the dragged picture at a time in milliseconds: a triangle
// wave of 1024 ms between 20 and 255.
uint8_t PulseAlpha(int64_t ms);
// The running drag, or null.
eGenericInfo* GetCurrent();

}  // namespace DragNDrop

// What the dialogs, the desktop and the cursors ask of the running drag.
bool IsDragRunning();
// Whether the running drag has the dialog as its source or target.
bool DragInvolves(const eDialog* dialog);
// Refuses the drop and finishes the running drag.
void CancelRunningDrag();
// Refuses the drop the running drag offers (the accept word).
void RefuseDrop();
// The release of the drag's button drops; a move sets the drag's target.
void DropDrag(const Device::Input::eInputEvent& message);
void SetDragTarget(eDialog* dialog);
// The running drag chooses the cursor; true when it did.
bool UpdateDragCursor(eDrawContext& context);

}  // namespace GUI
