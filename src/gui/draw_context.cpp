#include "gui/draw_context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "gui/coordinates.h"
#include "gui/device_state.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "render/clear_rect.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "view/shape_draw.h"

namespace GUI {
namespace {

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom));
}

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// What a screen text needs each frame besides its label: where its layout
// aligns it and how large it is. Kept by text, so that a text shown for
// many frames is laid out once.
struct eTextPlacement {
  int32_t horizontalAlign = 0;
  int32_t verticalAlign = 0;
  tPoint2<int> size;
};

// A style text has no byte 0: the two cannot run into each other.
std::string TextKey(const std::string& text, const std::string& style) {
  std::string key = style;
  key += '\0';
  key += text;
  return key;
}

// Texts laid out with the font list of the moment, by style and text: a list
// read again starts the cache afresh (its sizes and commands belong to the
// old fonts), and so does a runaway source of new texts (a counter shown
// every frame), instead of growing it; the texts of a session are few.
template <class T>
class eTextCache {
 public:
  // The entry of the text, made by make(layout of the text) when missing.
  template <class Make>
  const T& Get(const std::string& text, const std::string& style, Make make) {
    if (fonts_ != Render::GetFontsGeneration()) {
      entries_.clear();
      fonts_ = Render::GetFontsGeneration();
    }
    std::string key = TextKey(text, style);
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    if (entries_.size() >= 4096) entries_.clear();
    Render::eRichText layout(style.c_str());
    return entries_.emplace(std::move(key), make(layout.Layout(text))).first->second;
  }

 private:
  std::unordered_map<std::string, T> entries_;
  uint64_t fonts_ = 0;
};

const eTextPlacement& PlacementOf(const std::string& text, const std::string& style) {
  static eTextCache<eTextPlacement> cache;
  return cache.Get(text, style, [](const Render::eTextCommands& commands) {
    eTextPlacement placement;
    placement.horizontalAlign = commands.horizontalAlign;
    placement.verticalAlign = commands.verticalAlign;
    commands.Measure(placement.size, true);
    return placement;
  });
}

// The laid-out commands of a text drawn into a texture, kept as placements
// are: a buffer redrawn with the same texts (a list's rows) lays none of
// them out again.
const Render::eTextCommands& CommandsOf(const std::string& text, const std::string& style) {
  static eTextCache<Render::eTextCommands> cache;
  return cache.Get(text, style, [](const Render::eTextCommands& commands) { return commands; });
}

}  // namespace

eDrawContext eDrawContext::ForScreen(Render::eContext& context, int32_t layer) {
  eDrawContext drawing;
  drawing.renderContext_ = &context;
  drawing.layer_ = layer;
  const tPoint2<int> size = GetScreenSize();
  eClipFrame frame;
  frame.screen = frame.target = Rect(0, 0, size.x, size.y);
  drawing.frames_.push_back(frame);
  return drawing;
}

eDrawContext eDrawContext::ForSurface(eSprite& sprite) {
  eDrawContext drawing;
  eClipFrame frame;
  frame.screen = frame.target = sprite.GetFrame().rect;
  frame.sprite = &sprite;
  drawing.frames_.push_back(frame);
  return drawing;
}

void eDrawContext::PushClip(const Rect& rect, bool screenOnly) {
  eClipFrame frame = frames_.back();
  const Rect& screen = frames_.back().screen;
  // Nested frames add up the locations of the whole chain: saturated, so a
  // dialog far off the screen stays far off (and its width an int).
  const auto at = [](int32_t offset, int32_t origin) { return Saturated(int64_t{offset} + origin); };
  frame.screen = Rect(at(rect.left, screen.left), at(rect.top, screen.top), at(rect.right, screen.left),
                      at(rect.bottom, screen.top));
  ClipRect(frame.target, rect, kTargetOrigin);
  frame.screenOnly = screenOnly;
  frames_.push_back(frame);
}

void eDrawContext::PushSurface(eSprite& sprite) {
  eClipFrame frame;
  frame.screen = frames_.back().screen;
  frame.target = sprite.GetFrame().rect;
  frame.sprite = &sprite;
  frames_.push_back(frame);
}

void eDrawContext::Pop() {
  if (frames_.size() > 1) frames_.pop_back();
}

bool eDrawContext::IntoTexture() const { return frames_.back().sprite && !frames_.back().screenOnly; }

const Rect& eDrawContext::ActiveRect() const { return IntoTexture() ? frames_.back().target : frames_.back().screen; }

void eDrawContext::ClipRect(Rect& out, const Rect& rect, int origin) const {
  const Rect& active = ActiveRect();
  const int w = active.right - active.left;
  const int h = active.bottom - active.top;
  tPoint2<int> at(active.left, active.top);
  if (origin == kScreenOrigin) at = {frames_.back().screen.left, frames_.back().screen.top};
  if (origin == kTargetOrigin) at = {frames_.back().target.left, frames_.back().target.top};
  out = Rect(Clamp(rect.left, 0, w) + at.x, Clamp(rect.top, 0, h) + at.y, Clamp(rect.right, 0, w) + at.x,
             Clamp(rect.bottom, 0, h) + at.y);
}

void eDrawContext::Clear(uint32_t colour) {
  const Rect& active = ActiveRect();
  FillRect(Rect(0, 0, active.right - active.left, active.bottom - active.top), colour);
}

void eDrawContext::FillRect(const Rect& rect, uint32_t colour) {
  Rect c;
  ClipRect(c, rect, kActiveOrigin);
  const eClipFrame* drawn = nullptr;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    if (it->sprite && !it->screenOnly) {
      drawn = &*it;
      break;
    }
  }
  const tPoint2<int> screen = GetScreenSize();
  c = Intersect(c, drawn ? drawn->target : Rect(0, 0, screen.x, screen.y));
  if (IsEmpty(c)) return;
  if (drawn) {
    if (Render::eSurface* surface = drawn->sprite->GetSurface()) surface->Fill(c, colour);
    return;
  }
  if (!renderContext_) return;
  Render::eLayer* layer = renderContext_->FindLayer(layer_);
  if (!layer) return;
  auto clear = std::make_unique<Render::eClearRect>();
  clear->rect = c;
  clear->colour = colour;
  layer->Add(std::move(clear));
}

void eDrawContext::QueueLine(const tPoint2<int>& from, const tPoint2<int>& to, uint32_t colour) {
  if (!renderContext_) return;
  Render::DrawLine(*renderContext_, Vec3(static_cast<float>(from.x), static_cast<float>(from.y), 0.0f),
                   Vec3(static_cast<float>(to.x), static_cast<float>(to.y), 0.0f), colour, layer_, Mat34::Identity);
}

void eDrawContext::WriteRun(const tPoint2<int>& point, int count, int stepX, int stepY, uint32_t colour) {
  const eClipFrame& frame = frames_.back();
  Render::eSurface* surface = frame.sprite->GetSurface();
  if (!surface || count == 0 || surface->GetBytesPerPixel() != 4) return;
  // Every pixel stays inside the frame's part of the texture, whatever the
  // caller's arithmetic gave.
  const Rect bounds = Intersect(frame.target, Rect(0, 0, surface->GetSize().x, surface->GetSize().y));
  if (IsEmpty(bounds) || surface->Lock() < 0) return;
  uint8_t* pixels = surface->GetPixels();
  const int32_t pitch = surface->GetPitch();
  if (pixels) {
    int x = point.x;
    int y = point.y;
    for (int i = 0; i < std::abs(count); ++i, x += stepX, y += stepY) {
      if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) continue;
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * 4, &colour, 4);
    }
  }
  surface->Unlock();
}

void eDrawContext::DrawHLine(const tPoint2<int>& point, int count, uint32_t colour) {
  if (IntoTexture()) {
    WriteRun(point, count, count < 0 ? -1 : 1, 0, colour);
  } else {
    QueueLine(point, {point.x + count, point.y}, colour);
  }
}

void eDrawContext::DrawVLine(const tPoint2<int>& point, int count, uint32_t colour) {
  if (IntoTexture()) {
    WriteRun(point, count, 0, count < 0 ? -1 : 1, colour);
  } else {
    QueueLine(point, {point.x, point.y + count}, colour);
  }
}

void eDrawContext::DrawSegment(const Rect& ends, uint32_t colour) {
  Rect c;
  ClipRect(c, ends, kActiveOrigin);
  if (!IntoTexture()) {
    QueueLine({c.left, c.top}, {c.right, c.bottom}, colour);
  } else if (c.top == c.bottom) {
    DrawHLine({c.left, c.top}, c.right - c.left, colour);
  } else if (c.left == c.right) {
    DrawVLine({c.left, c.top}, c.bottom - c.top, colour);
  }
}

void eDrawContext::DrawLine(const tPoint2<int>& from, const tPoint2<int>& to, uint32_t colour) {
  DrawSegment(Rect(from.x, from.y, to.x, to.y), colour);
}

void eDrawContext::DrawEdges(const Rect& r, uint32_t colour, bool bottomRight) {
  if (!bottomRight) {
    DrawHLine({r.left, r.top}, r.right - r.left, colour);
    DrawVLine({r.left, r.top}, r.bottom - r.top, colour);
  } else {
    DrawHLine({r.right - 1, r.bottom - 1}, r.left - r.right, colour);
    DrawVLine({r.right - 1, r.bottom - 1}, r.top - r.bottom, colour);
  }
}

void eDrawContext::DrawFrame(const Rect& rect, uint32_t colour) {
  Rect c;
  ClipRect(c, rect, kActiveOrigin);
  if (!IntoTexture()) {
    if (!renderContext_) return;
    Render::DrawRect(*renderContext_, Vec2(static_cast<float>(c.left), static_cast<float>(c.top)),
                     Vec2(static_cast<float>(c.right - 1), static_cast<float>(c.bottom - 1)), colour, layer_,
                     Mat34::Identity);
    return;
  }
  Render::eSurface* surface = frames_.back().sprite->GetSurface();
  if (!surface || surface->Lock() < 0) return;
  DrawHLine({c.left, c.top}, c.right - c.left, colour);
  DrawVLine({c.left, c.top}, c.bottom - c.top, colour);
  DrawVLine({c.right - 1, c.bottom - 1}, c.top - c.bottom, colour);
  DrawHLine({c.right - 1, c.bottom - 1}, c.left - c.right, colour);
  surface->Unlock();
}

void eDrawContext::DrawBevel(const Rect& rect, uint32_t colour, uint32_t flags) {
  const uint32_t alpha = colour & 0xFF000000u;
  uint32_t dark = alpha;
  uint32_t light = alpha;
  for (int shift : {0, 8, 16}) {
    const uint32_t channel = (colour >> shift) & 0xFF;
    dark |= (channel / 2) << shift;
    light |= std::min<uint32_t>(channel * 2, 255) << shift;
  }
  Render::eSurface* locked = IntoTexture() ? frames_.back().sprite->GetSurface() : nullptr;
  if (locked && locked->Lock() < 0) locked = nullptr;
  if (flags & 0x2000) {
    DrawFrame(Rect(rect.left, rect.top, rect.right - 1, rect.bottom - 1), dark);
    DrawFrame(Rect(rect.left + 1, rect.top + 1, rect.right, rect.bottom), light);
  } else {
    Rect c;
    ClipRect(c, rect, kActiveOrigin);
    const bool sunken = (flags & 0x1000) != 0;
    DrawEdges(c, dark, !sunken);
    DrawEdges(c, light, sunken);
  }
  if (locked) locked->Unlock();
  if (flags & 0x4000) {
    const int n = static_cast<int>(flags & 0xFF) + 1;
    FillRect(Rect(rect.left + n, rect.top + n, rect.right - n, rect.bottom - n), colour);
  }
}

void eDrawContext::DrawSprite(eSprite& sprite, const tPoint2<int>& point) {
  const eClipFrame& frame = frames_.back();
  if (IntoTexture()) {
    // Blit places the point relative to the target's frame rectangle.
    const Rect& frameRect = frame.sprite->GetFrame().rect;
    sprite.Blit(*frame.sprite,
                {frame.target.left - frameRect.left + point.x, frame.target.top - frameRect.top + point.y});
    return;
  }
  if (!renderContext_) return;
  Mat34 matrix = Mat34::Identity;
  matrix.T =
      Vec3(static_cast<float>(frame.screen.left + point.x), static_cast<float>(frame.screen.top + point.y), 0.0f);
  sprite.Draw(*renderContext_, layer_, matrix, nullptr);
}

void eDrawContext::SetTextOwner(const void* owner) {
  textOwner_ = owner;
  textIndex_ = 0;
}

void eDrawContext::DrawText(const std::string& text, const std::string& style) {
  const Rect& active = ActiveRect();
  const int w = active.right - active.left;
  const int h = active.bottom - active.top;
  if (IntoTexture()) {
    Rect box;
    ClipRect(box, Rect(0, 0, w, h), kActiveOrigin);
    if (IsEmpty(box)) return;
    CommandsOf(text, style).Draw({frames_.back().sprite, box});
    return;
  }
  if (!renderContext_ || text.empty()) return;
  // On the screen a text is a label: drawn once into a shared page, then
  // shown each frame. The style is its base style, as it is for a text
  // drawn into a dialog's buffer, so that closing tags return to it.
  const eTextPlacement& placement = PlacementOf(text, style);
  tPoint2<int> at(0, 0);
  if (placement.horizontalAlign == 1) at.x = (w - placement.size.x) / 2;
  if (placement.horizontalAlign == 2) at.x = w - placement.size.x;
  if (placement.verticalAlign == 1) at.y = (h - placement.size.y) / 2;
  if (placement.verticalAlign == 2) at.y = h - placement.size.y;
  Render::SelectTextLabel(textOwner_, textIndex_++);
  Render::SetTextLabelText(text, style.c_str());
  // The part of the label inside the dialog's box and the screen.
  const tPoint2<int> screen = GetScreenSize();
  const Rect box =
      Intersect(Rect(0, 0, w, h), Rect(-active.left, -active.top, screen.x - active.left, screen.y - active.top));
  Render::DrawTextLabelAt(
      [this, &box](eSprite& page, const tPoint2<int>& point) {
        const Rect slot = page.GetVisible();
        const Rect shown = Intersect(slot, Rect(slot.left + box.left - point.x, slot.top + box.top - point.y,
                                                slot.left + box.right - point.x, slot.top + box.bottom - point.y));
        if (IsEmpty(shown)) return;
        if (!(shown == slot)) {
          page.SetVisible(shown);
          page.Invalidate();
        }
        DrawSprite(page, point);
      },
      at, 0);
}

}  // namespace GUI
