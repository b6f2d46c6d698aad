// A drawing context: the small set of desktop drawing calls the engine's own
// windows use (the splash paints with them; screenshots and the gamma ramp
// take a window's context): fill a rectangle, write text with a transparent
// or opaque background, copy a picture at its size or stretched. A context
// draws into one bitmap: a window's client area (from BeginPaint or GetDC)
// or a picture of its own (a memory context, CreateCompatibleDC). Every
// drawing call is clipped to the context's clip rectangle: the update region
// during a paint, the whole bitmap otherwise.
//
// Text uses the layer's one built-in face, cells of kCharWidth x kCharHeight
// pixels with the text position at the cell's top-left corner. It carries
// glyphs for what the engine writes through it (the period); any other
// visible character is drawn as an empty box so that nothing is silently
// dropped.
#pragma once

#include <memory>
#include <string_view>

#include "platform/window/bitmap.h"

namespace Platform::Window {

enum class eBackgroundMode { Transparent = 1, Opaque = 2 };
enum class eStretchMode { ColorOnColor = 3, Halftone = 4 };

class eDC {
 public:
  static constexpr int kCharWidth = 8;
  static constexpr int kCharHeight = 16;

  // A context on a bitmap shared with its owner (the window keeps drawing on
  // it after the context is gone).
  explicit eDC(std::shared_ptr<eBitmap> target);
  eDC(std::shared_ptr<eBitmap> target, const eRect& clip);

  // A memory context: a 1 x 1 black picture until one is selected.
  static std::unique_ptr<eDC> CreateCompatibleDC();

  // Puts a picture into the context; it stays alive while selected.
  void SelectBitmap(std::shared_ptr<eBitmap> bitmap);
  const eBitmap& Bitmap() const { return *target_; }
  eRect Clip() const { return clip_; }

  void FillRect(const eRect& rect, eColor color);

  void SetBkMode(eBackgroundMode mode) { backgroundMode_ = mode; }
  void SetBkColor(eColor color) { backgroundColor_ = color; }
  void SetTextColor(eColor color) { textColor_ = color; }
  void TextOut(int x, int y, std::string_view text);

  void SetStretchBltMode(eStretchMode mode) { stretchMode_ = mode; }
  eStretchMode GetStretchBltMode() const { return stretchMode_; }
  // Copies width x height pixels from (sx, sy) of the source to (x, y).
  void BitBlt(int x, int y, int width, int height, const eDC& source, int sx, int sy);
  // Scales the source rectangle onto the target rectangle: nearest pixels in
  // the colour-on-colour mode, a smooth filter (bilinear when enlarging, the
  // average of the covered pixels when reducing) in the halftone mode.
  void StretchBlt(int x, int y, int width, int height, const eDC& source, int sx, int sy, int sourceWidth,
                  int sourceHeight);

 private:
  void Put(int x, int y, uint32_t pixel);

  std::shared_ptr<eBitmap> target_;
  eRect clip_;
  eBackgroundMode backgroundMode_ = eBackgroundMode::Opaque;
  eColor backgroundColor_ = 0xFFFFFF;
  eColor textColor_ = 0x000000;
  eStretchMode stretchMode_ = eStretchMode::ColorOnColor;
};

}  // namespace Platform::Window
