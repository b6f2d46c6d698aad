// The fade: a dialog that darkens the whole desktop behind what is drawn
// after it, the backdrop of a modal menu box. Its alpha is (1 - value) x
// 255, truncated toward zero, for the value it was made with (0.6 gives 101):
// 0 is opaque black, 1 draws nothing to see. It takes no mouse of its own.
#pragma once

#include <cstdint>

#include "gui/dialog.h"
#include "platform/counted_ref.h"

class eSprite;

class eFadeDialog : public eDialog {
 public:
  explicit eFadeDialog(float value);
  ~eFadeDialog() override;

  void Create() override;
  // The blank sprite over the whole desktop, black at the fade's alpha.
  void DrawContent(GUI::eDrawContext& context) override;
  void Detach() override;

  static uint8_t AlphaOf(float value);
  uint8_t GetAlpha() const { return alpha_; }

 private:
  tRef<eSprite> sprite_;
  uint8_t alpha_;
};
