// The viewer's picture: a dialog with an effect viewer whose slot 0 holds
// the viewed bitmap or texture page. It does not take the mouse, so the
// page under it turns and moves as everywhere else.
//
// An animated bitmap is played here on the sprite's own frame timer: the
// panel's play, pause, step and seek commands move that timer's start time,
// so the frame shown is always the one the timer names and a run goes on
// from wherever the designer left it.
#pragma once

#include <cstdint>

#include "gui/dialog.h"
#include "gui/fx_dialog.h"

class eBitmap;

namespace ERV {

class eSpriteDialog : public eFXDialog<eDialog> {
 public:
  // Created as a child of the parent, without input.
  using eDialog::Create;
  void Create(eDialog* parent);
  // The sprite of slot 0, or null.
  eSprite* GetSprite() const;

  // Whether the sprite runs a frame animation (its frame timer is enabled).
  bool IsAnimated() const;
  // Frames of the sprite's bitmap (0 without one) and the one shown.
  int32_t GetFrameCount() const;
  int32_t GetShownFrame() const;
  // Sets the texture's loop flag and its direction from `reverse`, then
  // resumes the frame timer; a fresh play (not resume) at the end of the
  // run in its direction restarts it from now.
  void Play(bool loop, bool resume);
  // Shows frame n (clamped) and moves the frame timer's start so that
  // playing goes on from it.
  void SetFrame(int32_t n);
  // After `reverse` changed: moves the timer's start so that the shown
  // frame stays shown in the new direction.
  void Retime();

  bool reverse = false;

 private:
  eBitmap* GetBitmap() const;
  // The sum of the frames' durations from `from` up to, not including, `to`.
  int32_t Durations(int32_t from, int32_t to) const;
};

}  // namespace ERV
