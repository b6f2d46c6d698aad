#include "viewer/sprite_dialog.h"

namespace ERV {

void eSpriteDialog::Create(eDialog* parent) {
  SetParent(parent);
  eDialog::Create();
  flags2 &= static_cast<uint16_t>(~kHitTestable);
}

eSprite* eSpriteDialog::GetSprite() const {
  const eSlot* slot = GetFX(0);
  return slot ? slot->sprite : nullptr;
}

}  // namespace ERV
