/*
 * Plays, seeks and reverses the picture in slot 0 by changing its timers, not by keeping a
 * position of its own. The getters walk from slot to sprite to material to bitmap and give null or
 * 0 where a link is absent, which lets Play, SetFrame and Retime leave early. SetFrame and Retime
 * turn frame durations into shifts of the timer's start.
 */
#include "viewer/sprite_dialog.h"

#include <algorithm>

#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"

namespace ERV {

namespace {

using Sprite::eTimerState;

}  // namespace

void eSpriteDialog::Create(eDialog* parent) {
  SetParent(parent);
  eDialog::Create();
  flags2 &= static_cast<uint16_t>(~kHitTestable);
  // Zoom resizes the dialog; the picture fills it.
  displayFlags |= kStretch;
}

eSprite* eSpriteDialog::GetSprite() const {
  const eSlot* slot = GetFX(0);
  return slot ? slot->sprite : nullptr;
}

eBitmap* eSpriteDialog::GetBitmap() const {
  const eSprite* sprite = GetSprite();
  Render::eMaterial* material = sprite ? sprite->GetMaterial() : nullptr;
  return material ? material->texture.GetBitmap() : nullptr;
}

bool eSpriteDialog::IsAnimated() const {
  const eSprite* sprite = GetSprite();
  return sprite && sprite->GetFrameTimer().IsEnabled();
}

int32_t eSpriteDialog::GetFrameCount() const {
  const eBitmap* bitmap = GetBitmap();
  return bitmap ? static_cast<int32_t>(bitmap->GetFrames().size()) : 0;
}

int32_t eSpriteDialog::GetShownFrame() const {
  const eSprite* sprite = GetSprite();
  return sprite ? std::max<int32_t>(0, sprite->GetCurrentFrame()) : 0;
}

// Clamps both ends to the existing frames; an empty or backward range gives 0. Durations 100, 50
// and 80 give 150 for the range 0 to 2.
int32_t eSpriteDialog::Durations(int32_t from, int32_t to) const {
  const eBitmap* bitmap = GetBitmap();
  if (!bitmap) return 0;
  const auto& frames = bitmap->GetFrames();
  int32_t sum = 0;
  for (int32_t i = std::max(0, from); i < to && i < static_cast<int32_t>(frames.size()); ++i) {
    sum += frames[static_cast<size_t>(i)].duration;
  }
  return sum;
}

void eSpriteDialog::Play(bool loop, bool resume) {
  eSprite* sprite = GetSprite();
  if (!sprite || !sprite->GetMaterial()) return;
  Sprite::eTimer& run = sprite->GetMaterial()->texture.Animation();
  run.mode = static_cast<uint8_t>((run.mode & ~(Sprite::eTimer::Loop | Sprite::eTimer::Reverse)) |
                                  (loop ? Sprite::eTimer::Loop : 0) | (reverse ? Sprite::eTimer::Reverse : 0));
  if (resume) {
    sprite->ControlTimers(eTimerState::Play);
    return;
  }
  const int32_t shown = GetShownFrame();
  const int32_t last = GetFrameCount() - 1;
  // A run that stands at its end starts over.
  const bool atEnd = reverse ? shown == 0 : shown == last;
  sprite->ControlTimers(atEnd ? static_cast<uint8_t>(eTimerState::Restart | eTimerState::Play) : eTimerState::Play);
}

void eSpriteDialog::SetFrame(int32_t n) {
  eSprite* sprite = GetSprite();
  const int32_t count = GetFrameCount();
  if (!sprite || count == 0) return;
  n = std::clamp(n, 0, count - 1);
  // Read before SetCurrentFrame, as the shift needs the old frame. With frames of 100 each, going
  // from 1 to 3 moves the start by -200, or by +200 in reverse.
  const int32_t shown = GetShownFrame();
  if (n == shown) return;
  sprite->SetCurrentFrame(static_cast<int16_t>(n));
  // Frames forward are time already played: the start moves back by them.
  int32_t shift = n > shown ? -Durations(shown, n) : Durations(n, shown);
  if (reverse) shift = -shift;
  sprite->GetFrameTimer().start += shift;
}

void eSpriteDialog::Retime() {
  eSprite* sprite = GetSprite();
  const int32_t count = GetFrameCount();
  if (!sprite || count == 0) return;
  const int32_t shown = GetShownFrame();
  // Compares the time up to the end of the shown frame in both directions. Durations 100, 50, 80
  // with frame 1 shown give 130 - 150 = -20, so a switch to reverse moves the start by +20.
  const int32_t shift = Durations(shown, count) - Durations(0, shown + 1);
  sprite->GetFrameTimer().start += reverse ? -shift : shift;
}

}  // namespace ERV
