/*
 * Draws progress bars and builds ready-made pictures and bars. A bar's setters store the new state
 * and mark the bar invalid; the filled length is worked out when the bar is drawn, from the value,
 * maximum and size of that moment. Init sets up slot 0, which the drawing then scales over the
 * filled part and tints.
 */
#include "gui/widgets/picture_dialog.h"

#include "render/sprite/sprite.h"

void eProgressBar::DrawContent(GUI::eDrawContext& context) {
  const int extent = GetFilledExtent();
  if (extent <= 0) return;
  const tPoint2<int>& size = GetSize();
  if (vertical) {
    // y grows downwards, so a bar that rises from the bottom starts at the height less the extent:
    // 30 of 100 pixels are drawn from y 70.
    DrawSlotTinted(context, 0, size.y - extent, size.x, extent, 0, colour);
  } else {
    DrawSlotTinted(context, 0, 0, extent, size.y, 0, colour);
  }
}

void eProgressBar::Init(eDialog* parent, bool isVertical, const tPoint2<int>& size, const tPoint2<int>& location,
                        const std::string& picture) {
  Create();
  SetParent(parent);
  Resize(size.x, size.y);
  SetLocation(location);
  SetVertical(isVertical);
  if (picture.empty()) {
    SetSprite(0, eSprite::CreateBlank().Get());
  } else {
    (void)SetFX(0, picture, kSelectFrame | kPlainSprite);
  }
  SetCurrent(-1);
}

int eProgressBar::GetFilledExtent() const {
  // A bar without a positive maximum (or a value that is not a number)
  // shows nothing rather than a division's nonsense.
  if (!(maximum > 0.0f) || !(value > 0.0f)) return 0;
  // A value of 0.5 with a maximum of 2 fills a quarter: 50 of 200 pixels.
  const float fraction = value / maximum;
  const int length = vertical ? GetSize().y : GetSize().x;
  return static_cast<int>(fraction * static_cast<float>(length));
}

void eProgressBar::SetValue(float newValue) {
  // Nothing is clamped from below: a negative value is kept, and GetFilledExtent shows it as an
  // empty bar.
  value = newValue > maximum ? maximum : newValue;
  MarkInvalid();
}

void eProgressBar::SetMaximum(float newMaximum) {
  maximum = newMaximum;
  // A value cut here does not come back: 8 of 10 becomes 5 when the maximum drops to 5, and stays
  // 5 when it is 10 again.
  if (value > maximum) value = maximum;
  MarkInvalid();
}

void eProgressBar::SetVertical(bool isVertical) {
  vertical = isVertical ? 1 : 0;
  MarkInvalid();
}

void eProgressBar::SetColor(uint32_t newColour) {
  colour = newColour;
  MarkInvalid();
}

namespace GUI {

ePictureDialog* CreatePicture(eDialog* parent, const std::string& effect, const tPoint2<int>& location) {
  auto* picture = new ePictureDialog();
  picture->Create();
  picture->SetParent(parent);
  picture->flags2 &= static_cast<uint16_t>(~eDialog::kHitTestable);
  if (!effect.empty()) (void)picture->SetFX(0, effect, 0);
  picture->SetLocation(location);
  return picture;
}

eProgressBar* CreateProgressBar(eDialog* parent, bool vertical, uint32_t colour, const tPoint2<int>& size,
                                const tPoint2<int>& location) {
  auto* bar = new eProgressBar();
  bar->Init(parent, vertical, size, location, "");
  bar->SetColor(colour);
  return bar;
}

eProgressBar* CreateProgressBarPicture(eDialog* parent, bool vertical, const std::string& picture,
                                       const tPoint2<int>& size, const tPoint2<int>& location) {
  auto* bar = new eProgressBar();
  bar->Init(parent, vertical, size, location, picture);
  return bar;
}

}  // namespace GUI
