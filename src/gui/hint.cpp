/*
 * Keeps the one hint window in step with the hovered dialog. A restart hides it and arms the show
 * timer; when that fires, Show fills and places the window and the hide timer is armed. Paint then
 * works out the opacity from the time since Show and hands it to the face, the text and the frame.
 * The free functions reach the window through g_hint, which holds it from the end of Create until
 * Detach or destruction.
 */
#include "gui/hint.h"

#include "core/console.h"
#include "core/thread_manager.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/widgets/frame_view.h"
#include "platform/clock.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"

namespace GUI {

namespace {

// Both delays are read when a timer is armed, so a changed value counts from the next arming.
Core::eConsoleVariable s_uiHintShowDelay("ui_hintShowDelay", 500);
Core::eConsoleVariable s_uiHintHideDelay("ui_hintHideDelay", 4000);

eHint* g_hint = nullptr;

// The hint's bottom edge sits this far above the cursor.
constexpr int kAboveCursor = 5;

// The colour's own alpha is thrown away: 0x80112233 with alpha 0x40 gives 0x40112233.
uint32_t WithAlpha(uint32_t colour, uint8_t alpha) { return (colour & 0x00FFFFFFu) | (uint32_t{alpha} << 24); }

const eDialogRegistrar g_hintClass("hint", [] {
  eDialog* hint = new eHint();
  hint->SetName("hint");
  return hint;
});

}  // namespace

// --- eHint ------------------------------------------------------------------------

eHint::eHint() = default;

eHint::~eHint() {
  if (g_hint == this) g_hint = nullptr;
}

void eHint::Create() {
  eDialog::Create();
  // The hint and its frame stay out of hit testing, or the hint could become the hovered dialog in
  // place of its source. Near the top edge it can lie under the cursor: at y 10 a box 20 high is
  // placed at 0.
  flags2 &= static_cast<uint16_t>(~kHitTestable);
  flags &= ~(kVisible | kEnabled);

  shadow_ = CreateFrameView(this, eFrameView::kShadow, "");
  shadow_->flags2 &= static_cast<uint16_t>(~kHitTestable);
  shadow_->client->flags2 &= static_cast<uint16_t>(~kHitTestable);
  shadow_->SetLocation({1, 1});

  // Without a render device there is no face, and Paint leaves out the fill.
  if (Render::GetDevice()) face_ = eSprite::CreateBlank();

  text_ = new eHintText();
  text_->Create();
  text_->SetParent(this);
  text_->SetSkinner(this);

  // Set last, because the hint functions may call Show at once, which uses text_ and shadow_
  // unchecked.
  g_hint = this;
}

void eHint::Detach() {
  face_.Reset();
  if (g_hint == this) g_hint = nullptr;
  eDialog::Detach();
}

void eHint::OnVisibilityChanged() {}

void eHint::OnTimer(int key) {
  if (key == kShowTimer) {
    if (eDialog* hovered = GetHover()) {
      Show(hovered, false);
      // Armed even if the hovered dialog had no text and Show has hidden the hint; the later
      // firing then hides it once more, which changes nothing.
      SetTimer(kHideTimer, s_uiHintHideDelay.GetInt());
    }
  } else if (key == kHideTimer) {
    Show(nullptr, false);
  }
}

// The order matters: the text takes its own size first, the box is built around the text, and the
// frame and the position follow from the box.
void eHint::Show(eDialog* source, bool fadedIn) {
  source_.Set(nullptr);
  std::string text;
  if (source) source->GetHint(text);
  if (text.empty()) {
    Hide();
    return;
  }
  source_.Set(source);
  text_->SetText(text);
  text_->SetSize(-1, -1);

  const int32_t offset = GetSkinParameter(4)->value;
  const tPoint2<int>& inner = text_->GetSize();
  // The offset goes on both sides but only once in height: a text of 100 x 16 with offset 4 gives
  // a box of 108 x 20, so centring leaves 4 pixels left and right and 2 above and below.
  SetSize(inner.x + 2 * offset, inner.y + offset);
  text_->SetLocation({kCentre, kCentre});
  // The frame takes the box's size too: its pieces are drawn unclipped, and
  // a frame left at the size of its first piece drew them all over the
  // box's top-left corner. One pixel down and right, its outer edge is the
  // box's shadow.
  shadow_->SetSize(GetSize().x, GetSize().y);

  tPoint2<int> cursor;
  GetMousePosition(cursor);
  // With no desktop the width is chosen so that the clamp below has no effect. On a desktop 800
  // wide, a box of 108 x 20 with the cursor at (750, 300) lands at (692, 275).
  const int32_t desktopWidth = GetDesktop() ? GetDesktop()->GetSize().x : cursor.x + GetSize().x;
  SetLocation({std::min(cursor.x, desktopWidth - GetSize().x), std::max(cursor.y - kAboveCursor - GetSize().y, 0)});

  shownAt_ = Platform::QueryPerformanceCounter();
  fadedIn_ = fadedIn;
  SetVisible(true);
  SetEnabled(true);
}

// Leaves the timers alone; RestartHint and CancelHint stop them themselves.
void eHint::Hide() {
  source_.Set(nullptr);
  SetVisible(false);
  SetEnabled(false);
}

void eHint::Paint(eDrawContext& context, int pass) {
  if ((flags & kVisible) == 0) return;
  uint8_t alpha = 255;
  if (!fadedIn_) {
    // One step of opacity per millisecond since the show.
    const int64_t elapsed = (Platform::QueryPerformanceCounter() - shownAt_) * 10000 / Core::GetTicksPerMs();
    const double ms = static_cast<double>(elapsed) * 0.0001;
    if (ms > 254.0) {
      // Past 254 ms alpha stays at 255, and the clock is not read again until the next Show that
      // fades.
      fadedIn_ = true;
    } else {
      alpha = static_cast<uint8_t>(ms < 0.0 ? 0.0 : ms);
    }
  }
  opacity_ = alpha;

  const tPoint2<int>& size = GetSize();
  if (face_) {
    face_->Invalidate();
    eSpriteVertex scratch[4];
    face_->GetVertices(scratch, nullptr);
    face_->ApplyBlockParam(8, static_cast<float>(size.x));
    face_->ApplyBlockParam(9, static_cast<float>(size.y));
    face_->SetColor(static_cast<uint32_t>(GetSkinParameter(0)->value));
    face_->SetAlpha(alpha);
    context.DrawSprite(*face_, {0, 0});
  }
  // Text and shadow get this paint's alpha before eDialog::Paint runs; the outline is drawn after
  // it, on top.
  text_->SetOpacity(alpha);
  shadow_->Color = WithAlpha(shadow_->Color, alpha);

  eDialog::Paint(context, pass);
  context.DrawFrame(Rect(0, 0, size.x, size.y), WithAlpha(static_cast<uint32_t>(GetSkinParameter(1)->value), alpha));
}

GUI::eSkinner* eHint::GetDefaultSkinner() {
  static eStaticSkinner skinner(&eHint::LoadSkinParameters);
  return &skinner;
}

const eSkinParameter* eHint::GetParameter(const eDialog*, int32_t index) { return GetSkinParameter(index); }

void eHint::LoadSkinParameters(eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  // Show reads index 4 and Paint reads 0 and 1 by number, so a change here must be made there too.
  skinner.AddColor(1, "hint/frame_color");
  skinner.AddColor(0, "hint/face_color");
  skinner.AddTextStyle(2, "hint/text_style");
  skinner.AddInteger(4, "hint/offset");
}

// --- eHintText ------------------------------------------------------------------

void eHintText::Create() {
  eStaticText::Create();
  if ((flags & kAlphaSurface) == 0) {
    flags |= kAlphaSurface;
    ReleaseSurface();
  }
  ApplyOpacity();
}

void eHintText::OnSize() {
  eStaticText::OnSize();
  ApplyOpacity();
}

void eHintText::Paint(eDrawContext& context, int pass) {
  // A buffer made afresh (the pool's, or after a resize) starts opaque.
  ApplyOpacity();
  eStaticText::Paint(context, pass);
}

void eHintText::OnOpacityChanged() { ApplyOpacity(); }

void eHintText::SetOpacity(uint8_t alpha) {
  // Once the hint is opaque, the call from each of its paints ends here.
  if (alpha == alpha_) return;
  alpha_ = alpha;
  OnOpacityChanged();
}

void eHintText::ApplyOpacity() {
  eSprite* surface = EnsureSurface();
  // Without a buffer the value stays in alpha_ and is applied by a later Paint.
  if (!surface) return;
  surface->Invalidate();
  eSpriteVertex scratch[4];
  surface->GetVertices(scratch, nullptr);
  surface->SetAlpha(alpha_);
}

// --- The hint functions ---------------------------------------------------------------

eHint* GetHintWindow() { return g_hint; }

void ShowHintNow() {
  eHint* hint = g_hint;
  eDialog* hovered = GetHover();
  if (!hint || !hovered) return;
  hint->Show(hovered, true);
  hint->SetTimer(eHint::kHideTimer, s_uiHintHideDelay.GetInt());
}

void RestartHint() {
  eHint* hint = g_hint;
  if (!hint) return;
  // The old hide countdown must stop, or it could cut the next hint short.
  hint->KillTimer(eHint::kHideTimer);
  hint->SetTimer(eHint::kShowTimer, s_uiHintShowDelay.GetInt());
  hint->Hide();
}

void CancelHint() {
  eHint* hint = g_hint;
  if (!hint) return;
  hint->KillTimer(eHint::kShowTimer);
  hint->KillTimer(eHint::kHideTimer);
  hint->Hide();
}

void RefreshHint(eDialog& dialog) {
  // Goes through ShowHintNow, so the new text appears opaque instead of fading in again, and the
  // hide delay starts over. If the text has become empty, Show hides the hint.
  if (g_hint && g_hint->GetSource() == &dialog) ShowHintNow();
}

eDialog* GetHintSource() { return g_hint ? g_hint->GetSource() : nullptr; }

}  // namespace GUI
