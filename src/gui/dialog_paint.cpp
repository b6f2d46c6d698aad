// Painting a dialog and its subtree, and the buffer surface of a buffered
// dialog. Pass 0 is the live pass, pass 1 fills a buffer surface.
#include <algorithm>

#include "core/console.h"
#include "gui/dialog.h"
#include "gui/draw_context.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/text/text_labels.h"

namespace {

Core::eConsoleVariable s_vDialogs("v_dialogs", 0);
Core::eConsoleVariable s_dbgDialogBuffered("dbg_dialogBuffered", 0);

// A dialog of 3000 by 500 gets a buffer of 2048 by 500, as EnsureSurface clamps each side on its
// own.
constexpr int kMaxSurfaceSide = 2048;
constexpr int kPoolBelow = 128;
constexpr uint32_t kSurfaceKind = 145;  // a 32-bit managed texture
constexpr uint32_t kPlainSurfaceFlags = 0x100000;
constexpr uint32_t kAlphaSurfaceFlags = 0x130040;

}  // namespace

void eDialog::Paint(GUI::eDrawContext& context, int pass) {
  if ((flags & kVisible) == 0) return;
  if (flags & kBuffered) {
    // A dialog without area has no surface, so neither it nor its children are drawn.
    if (eSprite* surface = EnsureSurface()) {
      if (!IsContentValid()) {
        // One mapping of the buffer for the whole redraw: every fill, glyph
        // and copy below writes through it instead of mapping it anew.
        const tRef<Render::eSurface> pixels(surface->GetSurface());
        // A failed lock does not stop the redraw; it only means there is no mapping to undo at the
        // end.
        const bool mapped = pixels && D3D9::Succeeded(pixels->Lock());
        context.PushSurface(*surface);
        // Without a fill of its own the dialog would be drawn over the pixels of the previous
        // redraw.
        if ((flags & kFill) == 0) context.Clear(0);
        DrawSelf(context, 1);
        DrawChildren(context, 1);
        context.Pop();
        if (mapped) pixels->Unlock();
      }
      ShowBuffer(context, *surface);
      // The buffer holds only what draws in pass 1. Descendants without kCached draw here, on top
      // of it, in every live pass.
      if (pass == 0) DrawChildren(context, 0);
    }
  } else {
    DrawSelf(context, pass);
    DrawChildren(context, pass);
  }
  if (s_vDialogs.GetInt() != 0) {
    uint32_t colour = 0xFFFFFFFFu;
    if (flags & kDragTarget) {
      colour = 0xFFFF0000u;
    } else if (flags2 & kDragStart) {
      colour = 0xFFFFFF00u;
    } else if (flags2 & kHitTestable) {
      colour = 0xFF00FF00u;
    }
    // Drawn whatever the pass, so a dialog painted in pass 1 gets this frame in the buffer too.
    context.DrawFrame(Rect(0, 0, size_.x, size_.y), colour);
  }
  if ((flags & kValid) == 0) {
    flags |= kValid;
    Invalidate();
  }
}

void eDialog::ShowBuffer(GUI::eDrawContext& context, eSprite& buffer) { context.DrawSprite(buffer, {0, 0}); }

void eDialog::DrawSelf(GUI::eDrawContext& context, int pass) {
  // Each dialog draws itself in just one of the passes: with kCached in pass 1, without it in pass
  // 0. Both passes still walk the whole visible tree to find their dialogs.
  if (pass != ((flags2 & kCached) ? 1 : 0)) return;
  // Restarts the label count at 0, so the n-th text of this dialog selects the same label each
  // frame.
  context.SetTextOwner(this);
  const Rect box(0, 0, size_.x, size_.y);
  if (flags & kFill) context.FillRect(box, static_cast<uint32_t>(GetSkinParameter(0)->value));
  DrawContent(context);
  // Comes after the content, so that the content cannot cover the border.
  if (flags & kFrame) context.DrawFrame(box, static_cast<uint32_t>(GetSkinParameter(1)->value));
  if (s_dbgDialogBuffered.GetInt() != 0) {
    if (flags & kBuffered) {
      context.DrawFrame(box, 0xFFFFFF00u);
    } else if (flags2 & kCached) {
      context.DrawFrame(box, 0xFF00FFFFu);
    }
  }
}

void eDialog::DrawChildren(GUI::eDrawContext& context, int pass) {
  for (size_t i = 0; i < children_.size(); ++i) {
    eDialog* child = children_[i];
    const tPoint2<int>& at = child->location_;
    // In pass 0 the clip is screen-only, which keeps live children out of any texture. A child at
    // (10, 20) of size 30 by 40 gets the rectangle (10, 20, 40, 60).
    context.PushClip(Rect(at.x, at.y, at.x + child->size_.x, at.y + child->size_.y), pass == 0);
    child->Paint(context, pass);
    context.Pop();
  }
}

eSprite* eDialog::EnsureSurface() {
  // The present size is not compared with the surface's; a new size takes effect only once the old
  // surface is freed.
  if (surface_) return surface_.Get();
  if (size_.x <= 0 || size_.y <= 0) return nullptr;
  CreateSurface({std::min(size_.x, kMaxSurfaceSide), std::min(size_.y, kMaxSurfaceSide)},
                (flags & kAlphaSurface) ? kAlphaSurfaceFlags : kPlainSurfaceFlags);
  return surface_.Get();
}

void eDialog::CreateSurface(const tPoint2<int>& size, uint32_t creationFlags) {
  // Both sides must be below the limit: 127 by 127 is pooled, 128 by 20 gets its own texture.
  if ((flags2 & kMayPool) && size.x < kPoolBelow && size.y < kPoolBelow) {
    surface_ = Render::CreateDialogBuffer(this, Rect(0, 0, size.x, size.y), creationFlags);
    flags |= kPooledSurface;
    return;
  }
  flags &= ~kPooledSurface;
  surface_ = tRef<eSprite>(new eSprite(), kAdoptRef);
  surface_->CreateTexture(size, kSurfaceKind, creationFlags);
}

// The pixels go with the surface, so the content is marked invalid first. The dialog drops its own
// reference before it gives a pooled buffer back.
void eDialog::FreeSurface() {
  if (flags & kValid) MarkInvalid();
  surface_.Reset();
  if (flags & kPooledSurface) {
    Render::ReleaseDialogBuffer(this);
    flags &= ~kPooledSurface;
  }
}

// Children are asked for the effect of their OnValidate; their answers are dropped. The flag is
// read again at the end because it may have been cleared meanwhile.
bool eDialog::IsContentValid() {
  if (flags & kValid) {
    OnValidate();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->IsContentValid();
  }
  return (flags & kValid) != 0;
}
