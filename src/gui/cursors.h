// The mouse cursor: four slots of sprites (0 default, 1 busy, 2 hold while
// dragging, 3 filled by nobody here), a current cursor and an override that
// long operations set. Every frame the cursor is chosen again: the override
// wins; else a running drag or the dialog under the mouse may choose one;
// else the default shows. The chosen sprite's current frame becomes the
// window layer's colour pointer, its pivot the hot spot, so the pointer
// moves at the system's rate rather than with the frames; shapes are made
// once per sprite and frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_ref.h"

class eSprite;

namespace GUI {

class eDrawContext;

// Slot 0 from "/interface/cursor/default", 2 from ".../hold", 1 from
// ".../busy", then slot 0 shown.
void InitCursors();
void ReleaseCursors();
// A slot outside 0..3 is the fatal "Invalid _id of cursor". The slot's
// previous sprite is released.
void SetCursorSlot(int index, const std::string& name);
// A sprite loaded for the GUI: interface kind, load flags 0x90, sampled
// without filtering.
tRef<eSprite> CreateSprite(const std::string& name);
void SetCurrentCursor(eSprite* sprite);
// Slot 0 for a negative id, slot 3 above 3.
void SelectCursor(int id);
void SetCursorOverride(int id);
void ResetCursorOverride();
// With select, the override's slot (or slot 0) becomes current; then, while
// the main window is active, the current cursor is shown (or hidden when
// there is none).
void ApplyCursor(bool select);
// Once per frame, after the desktop was painted.
void RefreshCursor(eDrawContext& context);
void RestartCursorAnimations();

eSprite* GetCurrentCursor();
eSprite* GetCursorSlot(int index);
int GetCursorOverride();

// The busy cursor (slot 1) as the override for as long as it lives, for a
// long operation; the override before it comes back after.
class eBusyCursor {
 public:
  eBusyCursor() : saved_(GetCursorOverride()) { SetCursorOverride(1); }
  ~eBusyCursor() {
    if (saved_ < 0) {
      ResetCursorOverride();
    } else {
      SetCursorOverride(saved_);
    }
  }
  eBusyCursor(const eBusyCursor&) = delete;
  eBusyCursor& operator=(const eBusyCursor&) = delete;

 private:
  int saved_;
};

}  // namespace GUI
