#include "gui/fx_viewer.h"

#include <algorithm>
#include <cstring>

#include "gui/dialog.h"
#include "gui/draw_context.h"
#include "gui/hit_mask.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/format_layout.h"
#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace GUI {
namespace {

constexpr uint32_t kViewerSpriteKind = 145;
constexpr uint32_t kViewerLoadFlags = 0x80;          // the sprite's timers run on real time
constexpr uint32_t kViewerHalfPixelFlag = 0x100000;  // positions shift half a pixel on the screen

// The frame list of the sprite's picture; null for a sprite without one.
eBitmap* PictureOf(const eSprite& sprite) {
  Render::eMaterial* material = sprite.GetMaterial();
  return material ? material->texture.GetBitmap() : nullptr;
}

size_t FrameCount(const eSprite& sprite) {
  const eBitmap* bitmap = PictureOf(sprite);
  return bitmap ? bitmap->GetFrames().size() : 0;
}

tPoint2<int> FrameSize(const eSprite& sprite) {
  const Rect& rect = sprite.GetFrame().rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Fills the sprite's cached quad afresh, so that scaling and tinting start
// from its plain frame.
void RebuildQuad(eSprite& sprite) {
  sprite.Invalidate();
  eSpriteVertex scratch[4];
  sprite.GetVertices(scratch, nullptr);
}

// Tiles drawn into a dialog's buffer are copies of the frame's pixels, so
// the tiled area is periodic: once one whole period (a frame's width and
// height, or less where the area is smaller) of its visible part is drawn,
// the rest is copies of what the buffer already holds. Drawn that way, a
// one-pixel picture tiled across a row costs one blit and a few row copies
// instead of a blit per pixel, and every pixel is the one the blit of its
// tile would have written. drawTile(i, j) blits column i's tile j as the
// tile-by-tile drawing does. False, with nothing drawn, where the pixels
// cannot be copied that way: on the screen, into a render target, from a
// frame that may change between two tiles (a running frame animation) or
// that is not wholly in its texture, into a block-compressed buffer.
template <class DrawTile>
bool TileInBuffer(const eDrawContext& context, eSprite& sprite, const Rect& area, DrawTile drawTile) {
  const eDrawContext::eClipFrame& frame = context.Top();
  if (!frame.sprite || frame.screenOnly) return false;
  eSprite& target = *frame.sprite;
  Render::eSurface* source = sprite.GetSurface();
  Render::eSurface* destination = target.GetSurface();
  if (!source || !destination || source == destination || !destination->GetSurface()) return false;
  if (destination->GetType() == Render::SURFACE_TARGET_TEXTURE ||
      destination->GetType() == Render::SURFACE_RENDER_TARGET) {
    return false;
  }
  const Sprite::eTimerState& frameTimer = sprite.GetFrameTimer();
  if (frameTimer.IsEnabled() && frameTimer.IsRunning()) return false;
  D3D9::eSurfaceDesc desc;
  destination->GetSurface()->GetDesc(desc);
  const D3D9::eFormatLayout layout = D3D9::GetFormatLayout(desc.format);
  if (layout.Compressed() || layout.depth || layout.bitsPerPixel == 0 || layout.bitsPerPixel % 8 != 0) return false;
  const size_t bytes = layout.bitsPerPixel / 8;
  const Rect frameRect = sprite.GetFrame().rect;
  if (frameRect.left < 0 || frameRect.top < 0 || frameRect.right > source->GetSize().x ||
      frameRect.bottom > source->GetSize().y) {
    return false;
  }
  const int fw = frameRect.right - frameRect.left;
  const int fh = frameRect.bottom - frameRect.top;
  // Where the area's top-left pixel lands in the buffer, as a blit places
  // a tile there, and the part of the area a blit does not cut away.
  const eSprite::eFrameRecord& into = target.GetFrame();
  const tPoint2<int> at(into.origin.x + frame.target.left + area.left - sprite.GetFrame().origin.x,
                        into.origin.y + frame.target.top + area.top - sprite.GetFrame().origin.y);
  const Rect cut(std::max({at.x, 0, into.rect.left}), std::max({at.y, 0, into.rect.top}),
                 std::min({at.x + area.right - area.left, into.rect.right, destination->GetSize().x,
                           static_cast<int>(desc.width)}),
                 std::min({at.y + area.bottom - area.top, into.rect.bottom, destination->GetSize().y,
                           static_cast<int>(desc.height)}));
  if (cut.right <= cut.left || cut.bottom <= cut.top) return true;
  const int cutWidth = cut.right - cut.left;
  const int cutHeight = cut.bottom - cut.top;
  // The first period of the visible part, from the tiles that cover it.
  const int periodWidth = std::min(fw, cutWidth);
  const int periodHeight = std::min(fh, cutHeight);
  for (int i = (cut.left - at.x) / fw; i <= (cut.left + periodWidth - 1 - at.x) / fw; ++i) {
    for (int j = (cut.top - at.y) / fh; j <= (cut.top + periodHeight - 1 - at.y) / fh; ++j) drawTile(i, j);
  }
  if (periodWidth == cutWidth && periodHeight == cutHeight) return true;
  if (destination->Lock() < 0) return false;
  uint8_t* const first = destination->GetPixels() + static_cast<ptrdiff_t>(cut.top) * destination->GetPitch() +
                         static_cast<ptrdiff_t>(cut.left) * static_cast<ptrdiff_t>(bytes);
  // Across: the drawn run doubles, each copy a whole number of periods
  // long, so that every copied pixel lands a multiple of the frame's width
  // from where it was drawn.
  for (int row = 0; row < periodHeight; ++row) {
    uint8_t* const line = first + static_cast<ptrdiff_t>(row) * destination->GetPitch();
    for (int done = periodWidth; done < cutWidth;) {
      const int copied = std::min(done, cutWidth - done);
      std::memcpy(line + static_cast<size_t>(done) * bytes, line, static_cast<size_t>(copied) * bytes);
      done += copied;
    }
  }
  // Down: each row is the row one frame's height above it.
  for (int row = periodHeight; row < cutHeight; ++row) {
    std::memcpy(first + static_cast<ptrdiff_t>(row) * destination->GetPitch(),
                first + static_cast<ptrdiff_t>(row - fh) * destination->GetPitch(),
                static_cast<size_t>(cutWidth) * bytes);
  }
  destination->Unlock();
  return true;
}

}  // namespace

// --- Slots ----------------------------------------------------------------------------

void eFXViewer::eSlot::Apply() {
  if (!sprite) return;
  sprite->SetAnimator(animator);
  if (sprite->GetCurrentFrame() != frame) sprite->SetCurrentFrame(static_cast<int16_t>(frame));
}

void eFXViewer::eSlot::BuildHitMask() {
  hitMask = nullptr;
  eBitmap* bitmap = sprite ? PictureOf(*sprite) : nullptr;
  if (!bitmap || frame < 0 || static_cast<size_t>(frame) >= bitmap->GetFrames().size()) return;
  // A texture animation keeps each frame in a texture of its own.
  Render::eSurface* surface = bitmap->GetFrameTexture(static_cast<size_t>(frame));
  std::string texture = bitmap->GetFolder() + bitmap->GetName();
  if (surface) {
    texture += "#" + std::to_string(frame);
  } else {
    surface = sprite->GetSurface();
  }
  if (!surface) return;
  const Rect& rect = bitmap->GetFrames()[static_cast<size_t>(frame)].rect;
  hitMask = GetHitMask(texture, rect);
  hitMask->Build(*surface, rect);
}

eFXViewer::eFXViewer() = default;

eFXViewer::~eFXViewer() {
  // The slots let go first (an owned sprite with them), then the cache.
  slots_.clear();
  cache_.clear();
}

void eFXViewer::BuildHitMasks() {
  if ((displayFlags & kHitMasks) == 0) return;
  for (eSlot& slot : slots_) slot.BuildHitMask();
  const eSlot* current = GetFX(current_);
  currentMask_ = current ? current->hitMask : nullptr;
}

eSprite* eFXViewer::GetCachedSprite(const std::string& name, bool halfPixel) {
  auto found = cache_.find(name);
  if (found != cache_.end()) return found->second.Get();
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->Load(name, kViewerSpriteKind, kViewerLoadFlags | (halfPixel ? kViewerHalfPixelFlag : 0));
  eSprite* loaded = sprite.Get();
  cache_.emplace(name, std::move(sprite));
  return loaded;
}

bool eFXViewer::SetFX(int32_t id, const std::string& name, uint32_t flagWord) {
  RemoveFX(id);
  if (name.empty()) return false;
  eSprite* sprite = GetCachedSprite(name, (flagWord & kPlainSprite) == 0);
  const int32_t frame = (flagWord & kSelectFrame) ? static_cast<int32_t>(flagWord & 0xFFFF) : 0;
  if (static_cast<size_t>(frame) >= FrameCount(*sprite)) return false;
  eSlot slot;
  slot.sprite = sprite;
  slot.id = id;
  slot.frame = frame;
  AddSlot(std::move(slot));
  return true;
}

void eFXViewer::SetFXFrames(const int32_t* ids, uint32_t count, const std::string& name) {
  eSprite* sprite = nullptr;
  for (uint32_t frame = 0; frame < count; ++frame) {
    RemoveFX(ids[frame]);
    if (name.empty()) continue;
    if (!sprite) sprite = GetCachedSprite(name, true);
    if (frame >= FrameCount(*sprite)) continue;
    eSlot slot;
    slot.sprite = sprite;
    slot.id = ids[frame];
    slot.frame = static_cast<int32_t>(frame);
    AddSlot(std::move(slot));
  }
}

void eFXViewer::SetSprite(int32_t id, eSprite* sprite) {
  RemoveFX(id);
  if (!sprite) return;
  eSlot slot;
  slot.sprite = sprite;
  slot.owned = tRef<eSprite>(sprite);
  slot.id = id;
  AddSlot(std::move(slot));
}

bool eFXViewer::SetFXAnimated(int32_t id, const std::string& name, const std::string& animatorFile) {
  RemoveFX(id);
  if (name.empty()) return false;
  eSprite* sprite = GetCachedSprite(name, false);
  tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
  {
    eSDLReader reader{eResourceName(animatorFile), "Animator"};
    animator->Load(reader);
    reader.Close();
  }
  eSlot slot;
  slot.sprite = sprite;
  slot.id = id;
  slot.animator = std::move(animator);
  AddSlot(std::move(slot));
  return true;
}

void eFXViewer::AddSlot(eSlot slot) {
  // Widgets keep several looks (a check box ten): room for them at once.
  if (slots_.capacity() == 0) slots_.reserve(10);
  slots_.push_back(std::move(slot));
  if (displayFlags & kHitMasks) slots_.back().BuildHitMask();
  if (current_ != -1) return;
  SetCurrent(0);
  if (owner_ && owner_->GetSize().x == 0 && owner_->GetSize().y == 0) owner_->SetSize(-1, -1);
}

void eFXViewer::RemoveFX(int32_t id) {
  auto it = std::find_if(slots_.begin(), slots_.end(), [id](const eSlot& slot) { return slot.id == id; });
  if (it == slots_.end()) return;
  if (id == current_) {
    current_ = -1;
    currentMask_ = nullptr;
  }
  slots_.erase(it);
}

eFXViewer::eSlot* eFXViewer::Find(int32_t id) {
  auto it = std::find_if(slots_.begin(), slots_.end(), [id](const eSlot& slot) { return slot.id == id; });
  return it == slots_.end() ? nullptr : &*it;
}

bool eFXViewer::HasFX(int32_t id) const { return GetFX(id) != nullptr; }

const eFXViewer::eSlot* eFXViewer::GetFX(int32_t id) const {
  auto it = std::find_if(slots_.begin(), slots_.end(), [id](const eSlot& slot) { return slot.id == id; });
  return it == slots_.end() ? nullptr : &*it;
}

void eFXViewer::SetCurrent(int32_t id) {
  if (id == current_) return;
  if (eSlot* slot = Find(id)) {
    current_ = id;
    currentMask_ = slot->hitMask;
    slot->Apply();
  } else {
    current_ = -1;
    currentMask_ = nullptr;
  }
  if (owner_ && (owner_->flags & eDialog::kValid)) owner_->MarkInvalid();
}

tPoint2<int> eFXViewer::GetPreferredSize() const {
  tPoint2<int> size(0, 0);
  if (current_ == -1) return size;
  for (const eSlot& slot : slots_) {
    if (!slot.sprite) continue;
    const tPoint2<int> frame = FrameSize(*slot.sprite);
    size.x = std::max(size.x, frame.x);
    size.y = std::max(size.y, frame.y);
  }
  return size;
}

bool eFXViewer::HitTest(const tPoint2<int>& point) const { return currentMask_ ? currentMask_->Test(point) : true; }

// --- Drawing ----------------------------------------------------------------------------

void eFXViewer::ApplySmoothing(eSprite& sprite) const {
  Render::eMaterial* material = sprite.GetMaterial();
  if (!material) return;
  if (displayFlags & kSmooth) {
    material->flags |= Render::eMaterial::FlagFiltered;
  } else {
    material->flags &= ~Render::eMaterial::FlagFiltered;
  }
}

void eFXViewer::Draw(eDrawContext& context) {
  const eSlot* slot = GetFX(current_);
  if (!slot || !slot->sprite) return;
  const Rect& frame = context.Top().screen;
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  if (displayFlags & kTile) {
    DrawTiled(context, 0, 0, w, h, current_);
  } else {
    DrawSprite(context, *slot->sprite, Rect(0, 0, w, h));
  }
}

void eFXViewer::DrawSprite(eDrawContext& context, eSprite& sprite, const Rect& rect) {
  tPoint2<int> position(rect.left, rect.top);
  if (displayFlags & kCentre) {
    sprite.UpdateFrame();
    sprite.CenterOrigin();
  }
  // Whatever an earlier draw left on the cached quad (a scale, a tint) goes.
  RebuildQuad(sprite);
  if (displayFlags & kStretch) {
    const tPoint2<int> frame = FrameSize(sprite);
    if (frame.x <= 0 || frame.y <= 0) return;
    sprite.ApplyBlockParam(8, static_cast<float>(rect.right - rect.left) / static_cast<float>(frame.x));
    sprite.ApplyBlockParam(9, static_cast<float>(rect.bottom - rect.top) / static_cast<float>(frame.y));
  }
  if (displayFlags & kCentre) {
    position.x += (rect.right - rect.left) / 2;
    position.y += (rect.bottom - rect.top) / 2;
  }
  if (Color != 0xFFFFFFFFu) sprite.SetColor(Color);
  ApplySmoothing(sprite);
  context.DrawSprite(sprite, position);
}

void eFXViewer::DrawTiled(eDrawContext& context, int x, int y, int width, int height, int32_t id) {
  const eSlot* slot = GetFX(id);
  if (!slot || !slot->sprite) return;
  eSprite& sprite = *slot->sprite;
  const Rect frameRect = sprite.GetFrame().rect;
  const int fw = frameRect.right - frameRect.left;
  const int fh = frameRect.bottom - frameRect.top;
  if (fw <= 0 || fh <= 0) return;
  const double nx = static_cast<double>(width) / fw;
  const double ny = static_cast<double>(height) / fh;
  if (nx <= 0.0) return;
  const auto drawTile = [&](int i, int j) {
    const double cw = std::min(nx - i, 1.0);
    const double ch = std::min(ny - j, 1.0);
    const int tw = static_cast<int>(fw * cw + 0.5);
    const int th = static_cast<int>(fh * ch + 0.5);
    // The tile shows the top-left part of the frame, wherever the frame
    // lies in its texture.
    const Rect shown(frameRect.left, frameRect.top, frameRect.left + tw, frameRect.top + th);
    if (!(sprite.GetVisible() == shown)) {
      sprite.SetVisible(shown);
      sprite.Invalidate();
    }
    const int px = static_cast<int>(fw * i + x);
    const int py = static_cast<int>(fh * j + y);
    DrawSprite(context, sprite, Rect(px, py, px + tw, py + th));
  };
  // A centred picture moves each cut tile by half its own size: only the
  // tile-by-tile drawing places those.
  const bool copied = (displayFlags & kCentre) == 0 && ny > 0.0 &&
                      TileInBuffer(context, sprite, Rect(x, y, x + width, y + height), drawTile);
  if (!copied) {
    for (int i = 0; i < nx; ++i) {
      for (int j = 0; j < ny; ++j) drawTile(i, j);
    }
  }
  // The sprite shows its whole frame again wherever it is drawn next.
  sprite.SetVisible(frameRect);
  sprite.Invalidate();
}

void eFXViewer::DrawSlot(eDrawContext& context, int x, int y, int width, int height, int32_t id) {
  DrawSlotTinted(context, x, y, width, height, id, Color);
}

void eFXViewer::DrawSlotTinted(eDrawContext& context, int x, int y, int width, int height, int32_t id,
                               uint32_t colour) {
  const eSlot* slot = GetFX(id);
  if (!slot || !slot->sprite) return;
  eSprite& sprite = *slot->sprite;
  RebuildQuad(sprite);
  const tPoint2<int> frame = FrameSize(sprite);
  if ((width > 0 && frame.x <= 0) || (height > 0 && frame.y <= 0)) return;
  if (width > 0) sprite.ApplyBlockParam(8, static_cast<float>(width) / static_cast<float>(frame.x));
  if (height > 0) sprite.ApplyBlockParam(9, static_cast<float>(height) / static_cast<float>(frame.y));
  ApplySmoothing(sprite);
  sprite.SetColor(colour);
  context.DrawSprite(sprite, {x, y});
}

}  // namespace GUI
