// The colour picker: an opaque colour chosen by its red, green and blue
// channels (a slider and a number each), by a click on a palette picture,
// or on a brightness strip that runs from black through the colour to
// white. Dragging from the palette out over the screen picks the colour of
// the screen pixel under the mouse (read from the last drawn frame) and
// moves the palette marker to the nearest palette pixel.
//
// The three ways stay in step through SetColor; while the browser updates
// its own controls (`busy`) their notifications are ignored, so one change
// raises notify 3 once. The boxes "color_browser" and
// "color_browser_with_update" carry the browser for the property editor's
// browse button; the second reports every change at once and gives the
// initial colour back on Cancel.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/rgba_color.h"
#include "gui/dialog.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/picture_dialog.h"
#include "platform/counted_ref.h"

class eColorView;
class eInputLine;
class eScrollBar;
class eSprite;

namespace SceneEditor {

// Marker colours and the brightness that chooses between them.
inline constexpr uint32_t kMarkerBlack = 0xFF000000u;
inline constexpr uint32_t kMarkerWhite = 0xFFFFFFFFu;
// (blue + 3 x green + red) / 3, in integers.
int32_t Brightness(uint32_t argb);
// The strip's colour for row n of h: black at the top, the base colour at
// h / 2, towards white at the bottom.
uint32_t GradientRow(uint32_t base, int32_t row, int32_t height);

// One colour channel: a slider and a number field.
class eColorControl : public eDialog {
 public:
  static constexpr int32_t kCommandSlider = 4;
  static constexpr int32_t kCommandTyped = 5;
  static constexpr int32_t kCommandEditEnded = 6;

  eColorControl(eDialog* parent, const std::string& channel, const tPoint2<int>& location);
  void OnNotify(eNotifyInfo& info) override;

  // --- Added operations, in this order ------------------------------------------------
  // Shows `value` in the field (not while the user types there: the field
  // keeps their text until the editing ends) and on the slider; raises 3.
  virtual void Update();

  eScrollBar* slider = nullptr;
  eInputLine* input = nullptr;
  int32_t value = 0;

 private:
  // Set while a typed text is taken: rewritten in decimal after each key,
  // a hexadecimal value typed key by key would lose its prefix ("0x8"
  // would turn "8", and the next key make it "80").
  bool typing_ = false;
};

// The brightness strip.
class eBrightControl : public eDialog {
 public:
  eBrightControl(eDialog* parent, const tPoint2<int>& location, const tPoint2<int>& size);
  ~eBrightControl() override;

  void OnMouseMove(const eInputEvent& message) override;
  void DrawContent(GUI::eDrawContext& context) override;
  void OnLeftPress(const eInputEvent& message) override;
  void OnLeftRelease(const eInputEvent& message) override;

  // --- Added operations, in this order ------------------------------------------------
  // The gradient of `colour`; the marker to the middle row.
  virtual void Redraw();

  // The gradient as drawn, one colour per row (the surface's column 0).
  const std::vector<uint32_t>& Rows() const { return rows; }

  eRGBAColor colour = eRGBAColor(kMarkerBlack);
  int32_t marker = 0;
  tRef<eSprite> sprite;

 private:
  void Track();
  std::vector<uint32_t> rows;
};

// The palette picture. Its pixels are read once when the picture is shown;
// SetPalette puts others in their place (a test's palette).
class eColorPicker : public ePictureDialog {
 public:
  eColorPicker(eDialog* parent, const std::string& picture, const tPoint2<int>& location);
  ~eColorPicker() override;

  void OnMouseMove(const eInputEvent& message) override;
  void DrawContent(GUI::eDrawContext& context) override;
  void OnLeftPress(const eInputEvent& message) override;
  void OnLeftRelease(const eInputEvent& message) override;
  bool UpdateCursor() override;

  // The marker to the palette pixel nearest to `colour` (sum of the channel
  // differences; ties go to the largest x, then the largest y).
  void FindNearest();

  void SetPalette(int32_t width, int32_t height, std::vector<uint32_t> pixels);
  // Where a drag outside the palette reads the screen (0x00BBGGRR, empty
  // when it cannot); null puts back the last drawn frame's reader.
  using eScreenReader = std::optional<uint32_t> (*)(int32_t x, int32_t y);
  static void SetScreenReaderForTests(eScreenReader reader);
  uint32_t PaletteAt(int32_t x, int32_t y) const;
  int32_t PaletteWidth() const { return width; }
  int32_t PaletteHeight() const { return height; }

  eRGBAColor colour = eRGBAColor(kMarkerBlack);
  tRef<eSprite> cursor;
  int32_t markerX = 0;
  int32_t markerY = 0;

 private:
  void Track();
  void ReadPalette();
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
};

class eColorBrowser : public eDialog {
 public:
  static constexpr int32_t kCommandChannel = 4;
  static constexpr int32_t kCommandPalette = 5;
  static constexpr int32_t kCommandBright = 6;

  eColorBrowser(eDialog* parent, const tPoint2<int>& location);

  void OnNotify(eNotifyInfo& info) override;

  eRGBAColor GetColor() const;
  // Makes the colour current everywhere and raises 3.
  void SetColor(eRGBAColor newColour, bool moveMarker);

  eColorPicker* picker = nullptr;
  eColorView* view = nullptr;
  eColorControl* red = nullptr;
  eColorControl* green = nullptr;
  eColorControl* blue = nullptr;
  eBrightControl* bright = nullptr;
  eDialog* owner = nullptr;
  uint8_t busy = 0;
  uint8_t updateBright = 1;
};

class eColorBrowserBox : public eDialogBox {
 public:
  static constexpr int32_t kCommandChanged = 9;

  eColorBrowserBox();
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void DDA_Handle() override;

  eRGBAColor initial = eRGBAColor(kMarkerWhite);
  eColorBrowser* browser = nullptr;
};

// Every change reaches the opener at once; Cancel gives `initial` back.
class eColorBrowserBoxWithUpdate : public eColorBrowserBox {
 public:
  void OnNotify(eNotifyInfo& info) override;
};

}  // namespace SceneEditor
