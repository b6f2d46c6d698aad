/*
 * Paints a translucent black quad as large as the desktop, whatever the dialog's own size. The
 * value becomes an alpha byte once, at construction; Create makes the blank sprite, each draw
 * sizes and colours it anew, and Detach lets it go.
 */
#include "gui/menu/fade_dialog.h"

#include "gui/desktop.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"

eFadeDialog::eFadeDialog(float value) : alpha_(AlphaOf(value)) {}

eFadeDialog::~eFadeDialog() = default;

uint8_t eFadeDialog::AlphaOf(float value) {
  // In single precision, as the value was given: (1 - 0.6f) * 255 is 101.99...
  const float alpha = (1.0f - value) * 255.0f;
  // Written as a negation so that NaN also ends here and never reaches the cast, whose result
  // would be undefined.
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 255.0f) return 255;
  return static_cast<uint8_t>(alpha);
}

void eFadeDialog::Create() {
  eDialog::Create();
  flags2 = static_cast<uint16_t>(flags2 & ~kHitTestable);
  if (Render::GetDevice()) sprite_ = eSprite::CreateBlank();
}

void eFadeDialog::DrawContent(GUI::eDrawContext& context) {
  const GUI::eDesktop* desktop = GUI::GetDesktop();
  if (!sprite_ || !desktop || alpha_ == 0) return;
  const tPoint2<int>& room = desktop->GetSize();
  if (room.x <= 0 || room.y <= 0) return;
  // Whatever the last frame left on the cached quad goes first.
  sprite_->Invalidate();
  eSpriteVertex scratch[4];
  sprite_->GetVertices(scratch, nullptr);
  sprite_->ApplyBlockParam(8, static_cast<float>(room.x));
  sprite_->ApplyBlockParam(9, static_cast<float>(room.y));
  // Only the top byte is filled, which leaves the colour black: alpha 101 gives 0x65000000.
  sprite_->SetColor(static_cast<uint32_t>(alpha_) << 24);
  context.DrawSprite(*sprite_, ToLocal({0, 0}));
}

void eFadeDialog::Detach() {
  sprite_.Reset();
  eDialog::Detach();
}
