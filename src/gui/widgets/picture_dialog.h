// The picture dialog: a dialog whose content is one picture or animated
// effect of its viewer (slot 0), and the progress bar built on it.
#pragma once

#include <cstdint>
#include <string>

#include "gui/fx_dialog.h"

class ePictureDialog : public eFXDialog<eDialog> {};

// A bar filled from one end to value / maximum of its length: from the left
// when horizontal, from the bottom when vertical, with a picture scaled over
// the filled part and tinted with the bar's colour (a plain white square
// when it has no picture).
class eProgressBar : public ePictureDialog {
 public:
  void DrawContent(GUI::eDrawContext& context) override;

  // Creates, attaches, sizes and places the bar; slot 0 gets the picture
  // (frame 0, its own sprite) or, for an empty name, a blank square. No slot
  // is current: the bar draws the filled part itself.
  void Init(eDialog* parent, bool vertical, const tPoint2<int>& size, const tPoint2<int>& location,
            const std::string& picture);
  // Both clamp the value to the maximum.
  void SetValue(float value);
  void SetMaximum(float maximum);
  void SetVertical(bool vertical);
  void SetColor(uint32_t colour);
  // The filled part's length in pixels, truncated; 0 for an empty bar.
  int GetFilledExtent() const;

  uint8_t vertical = 0;
  float maximum = 1.0f;
  float value = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

namespace GUI {

// Attached, not hit-testable, slot 0 the named effect (sized to it), placed.
ePictureDialog* CreatePicture(eDialog* parent, const std::string& effect, const tPoint2<int>& location);
eProgressBar* CreateProgressBar(eDialog* parent, bool vertical, uint32_t colour, const tPoint2<int>& size,
                                const tPoint2<int>& location);
eProgressBar* CreateProgressBarPicture(eDialog* parent, bool vertical, const std::string& picture,
                                       const tPoint2<int>& size, const tPoint2<int>& location);

}  // namespace GUI
