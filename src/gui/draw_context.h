// The drawing context: every pixel the GUI draws goes through one, built for
// one drawing pass (a frame of GUI::Draw, or one redraw of a picture drawn
// into a sprite). It keeps a stack of clip frames; a frame says where the
// origin of the dialog being drawn lies on the screen and, when the dialog
// draws into a texture (a buffered dialog's cache), where it lies in that
// texture. Drawing calls take coordinates relative to the top frame; the
// context clips them to the frame and either queues render operations on the
// render context at its layer (clear rectangles, lines, outlines, sprites,
// text labels) or writes the texture's pixels at once.
//
// Clipping follows one rule: a rectangle is clamped into the box of the
// current frame's active rectangle (the target rectangle when the frame
// draws into a texture, else the screen rectangle), so drawing on the screen
// is clipped to the dialog's own box and to the screen, and drawing into a
// texture to the part of the dialog that lies in the texture. Sprites drawn
// on the screen are not clipped; texts are.
//
// Rectangles are (left, top, right, bottom), right and bottom exclusive;
// colours are ARGB. A context belongs to the thread that draws the GUI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"

class eSprite;

namespace Render {
class eContext;
}

namespace GUI {

class eDrawContext {
 public:
  struct eClipFrame {
    Rect screen;                // the dialog on the screen; not clipped
    Rect target;                // in the target's pixels (texture or screen); clipped to the enclosing frame
    eSprite* sprite = nullptr;  // the texture drawn into, or null for the screen
    bool screenOnly = false;    // draw on the screen through `screen` even with a sprite
  };

  // Origin choices of ClipRect.
  enum eOrigin { kActiveOrigin = 0, kScreenOrigin = 1, kTargetOrigin = 2 };

  // The whole screen (its size from the devices), queuing on the render
  // context at the layer.
  static eDrawContext ForScreen(Render::eContext& context, int32_t layer);
  // Straight into the sprite's rectangle of its texture; no render context.
  static eDrawContext ForSurface(eSprite& sprite);

  void PushClip(const Rect& rect, bool screenOnly);
  void PushSurface(eSprite& sprite);
  void Pop();

  // The rectangle clamped into the active rectangle's box, plus an origin.
  void ClipRect(Rect& out, const Rect& rect, int origin) const;

  void Clear(uint32_t colour);
  void FillRect(const Rect& rect, uint32_t colour);
  void DrawFrame(const Rect& rect, uint32_t colour);
  // Two shades of the colour: flag 0x2000 etched, 0x1000 sunken (else
  // raised); 0x4000 fills the inside, inset by the low byte + 1.
  void DrawBevel(const Rect& rect, uint32_t colour, uint32_t flags);
  void DrawLine(const tPoint2<int>& from, const tPoint2<int>& to, uint32_t colour);
  // The segment from (left, top) to (right, bottom). Into a texture only
  // level or upright segments are drawn.
  void DrawSegment(const Rect& ends, uint32_t colour);
  // |count| pixels from the point (in target coordinates) rightwards (or
  // leftwards for a negative count), respectively downwards (upwards).
  void DrawHLine(const tPoint2<int>& point, int count, uint32_t colour);
  void DrawVLine(const tPoint2<int>& point, int count, uint32_t colour);
  // The top and left edges, or the bottom and right ones, of a rectangle in
  // target coordinates.
  void DrawEdges(const Rect& rect, uint32_t colour, bool bottomRight);
  void DrawSprite(eSprite& sprite, const tPoint2<int>& point);
  // The text with its markup laid out in the style, in the frame's clipped
  // box. On the screen it is shown through a text label of the text owner.
  void DrawText(const std::string& text, const std::string& style);

  // The texts drawn on the screen after this call belong to the owner (the
  // dialog being drawn), numbered from 0: each keeps its label from frame to
  // frame while the owner draws the same texts in the same order.
  void SetTextOwner(const void* owner);

  const eClipFrame& Top() const { return frames_.back(); }
  size_t Depth() const { return frames_.size(); }
  Render::eContext* GetRenderContext() const { return renderContext_; }
  int32_t GetLayer() const { return layer_; }

 private:
  eDrawContext() = default;

  // Whether the top frame draws into its sprite's texture.
  bool IntoTexture() const;
  const Rect& ActiveRect() const;
  void QueueLine(const tPoint2<int>& from, const tPoint2<int>& to, uint32_t colour);
  // Writes a run of pixels into the top frame's texture, within the frame.
  void WriteRun(const tPoint2<int>& point, int count, int stepX, int stepY, uint32_t colour);

  std::vector<eClipFrame> frames_;
  Render::eContext* renderContext_ = nullptr;
  int32_t layer_ = -1;
  const void* textOwner_ = nullptr;
  int32_t textIndex_ = 0;
};

}  // namespace GUI
