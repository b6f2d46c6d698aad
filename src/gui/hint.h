// The hint: the tooltip shown above the mouse cursor when it rests on a
// dialog with a hint text. There is one hint window, the desktop's child
// "hint": a framed box with the text centred in it that fades in over about
// a quarter of a second and hides again after a while.
//
// The desktop restarts the hint whenever the hovered dialog changes: the
// show timer (ui_hintShowDelay milliseconds) then shows the hovered dialog's
// hint, fading in, and arms the hide timer (ui_hintHideDelay). ShowHintNow
// shows it at once and opaque. The hint sits with its bottom edge 5 pixels
// above the cursor, kept inside the desktop's right and top edges.
//
// The functions below do nothing while there is no hint window.
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "gui/widgets/static_text.h"
#include "platform/counted_ref.h"

class eFrameView;
class eSprite;

namespace GUI {

class eHintText;

class eHint : public eDialog {
 public:
  static constexpr int kShowTimer = 1;
  static constexpr int kHideTimer = 2;

  eHint();
  ~eHint() override;

  // 1 shows the hovered dialog's hint, fading in, and arms the hide timer;
  // 2 hides.
  void OnTimer(int key) override;
  // Showing or hiding the hint must not restart the hint's timers.
  void OnVisibilityChanged() override;
  void Create() override;
  void Paint(eDrawContext& context, int pass) override;
  void Detach() override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The text child asks the hint for its look.
  const eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // Shows the source's hint text (faded in at once, or fading in from now),
  // sized to the text and placed above the cursor; hides the hint when there
  // is no source or its text is empty.
  void Show(eDialog* source, bool fadedIn);
  void Hide();

  eDialog* GetSource() const { return source_.Get(); }
  eHintText* GetTextChild() const { return text_; }
  bool IsFadedIn() const { return fadedIn_; }
  // The opacity of the last paint.
  uint8_t GetOpacity() const { return opacity_; }

  // The dialog keys, then 1 "hint/frame_color", 0 "hint/face_color",
  // 2 "hint/text_style" and 4 "hint/offset".
  static void LoadSkinParameters(eStaticSkinner& skinner);

 private:
  bool fadedIn_ = false;
  SoftLink<eDialog> source_;
  int64_t shownAt_ = 0;
  eHintText* text_ = nullptr;
  eFrameView* shadow_ = nullptr;
  tRef<eSprite> face_;
  uint8_t opacity_ = 0;
};

// The hint's text: a static text drawn from a see-through buffer whose
// opacity follows the hint's.
class eHintText : public eStaticText {
 public:
  void OnSize() override;
  void Create() override;
  void Paint(eDrawContext& context, int pass) override;

  // --- Added operation ----------------------------------------------------------
  virtual void OnOpacityChanged();

  void SetOpacity(uint8_t alpha);
  uint8_t GetOpacity() const { return alpha_; }

 private:
  void ApplyOpacity();

  uint8_t alpha_ = 255;
};

// The hint window, or null.
eHint* GetHintWindow();
// Shows the hovered dialog's hint at once, opaque, and arms the hide timer.
void ShowHintNow();
// Hides the hint and arms the show timer afresh.
void RestartHint();
// Hides the hint and stops both timers.
void CancelHint();
// Shows the hint again when it shows that dialog (its text changed).
void RefreshHint(eDialog& dialog);
// The dialog whose hint is shown, or null.
eDialog* GetHintSource();

}  // namespace GUI
