/*
 * Draws a progress bar as two rectangles: a full-width frame, then a coloured part over its left
 * end. The constructor and destructor count the living bars, so the last one to go releases the
 * sprite they share, and Draw makes it again when it is missing. Start only stores an end time;
 * Draw paints whether or not that time has passed and returns whether it is still ahead, leaving
 * it to the caller to stop.
 */
#include "entity/drawing/entity_bar.h"

#include <algorithm>
#include <cmath>

#include "core/game_time.h"
#include "entity/entity.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"

namespace {

// The bars alive, and the sprite they share while one has drawn.
int g_bars = 0;
tRef<eSprite>& BarSprite() {
  // The holder is never freed, so a bar destroyed late in the program's exit can still reset the
  // reference in it.
  static auto* sprite = new tRef<eSprite>;
  return *sprite;
}

// One rectangle of the bar in screen units, in the colour.
void DrawRect(eSprite& sprite, Render::eContext& context, float left, float top, float width, float height,
              uint32_t colour) {
  eSpriteVertex corners[4];
  sprite.GetVertices(corners, nullptr);  // a fresh quad first, so the colour stays on it
  sprite.SetColor(colour);
  Mat34 place = Mat34::Identity;
  place.T = Vec3(left, top, 0.0f);
  Mat34 size = Mat34::Identity;
  size.R0.x = width;
  size.R1.y = height;
  sprite.Draw(context, Render::LAYER_INFO, place, &size);
}

}  // namespace

eEntityBar::eEntityBar() { ++g_bars; }

eEntityBar::~eEntityBar() {
  if (--g_bars == 0) ReleaseSprite();
}

void eEntityBar::ReleaseSprite() { BarSprite().Reset(); }

void eEntityBar::Start(int32_t duration) { endTime_ = Core::GetTime() + duration; }

float eEntityBar::ShownFraction(float fraction) {
  // NaN is replaced first because clamp would let it through. A fraction of 0.01 is raised to
  // 0.07, while 0.004 stays as it is.
  fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  if (fraction >= kLeastShown && fraction < kLeastFill) fraction = kLeastFill;
  return fraction;
}

float eEntityBar::Width(float size) { return std::clamp(std::isnan(size) ? 0.0f : size, kMinWidth, kMaxWidth); }

uint32_t eEntityBar::FillColour(float fraction) {
  if (fraction >= 0.6f) return kHighColour;
  if (fraction >= 0.3f) return kMiddleColour;
  return kLowColour;
}

bool eEntityBar::Draw(const eEntity& entity, float fraction, Render::eContext& context) const {
  const bool running = endTime_ - Core::GetTime() > 0;
  const eCamera& camera = eCamera::Perspective();
  Vec3 clip;
  ProjectPoint(clip, entity.GetPosition(), camera.GetViewProjection());
  const Vec2 viewport = camera.GetViewport();
  // Maps -1..1 to the viewport with y turned downwards: clip (0, 0.5) in an 800 by 600 viewport
  // gives x 400, y 150.
  const float x = (clip.x + 1.0f) * 0.5f * viewport.x;
  const float y = (1.0f - clip.y) * 0.5f * viewport.y;
  const float width = Width(entity.GetRadius());
  const float left = x - width * 0.5f;
  // The drop below the projected point grows with the bar: at (400, 150) a width of 100 spans x
  // 350 to 450 with its top at 200.
  const float top = y + width * 0.5f;
  tRef<eSprite>& sprite = BarSprite();
  if (!sprite) sprite = eSprite::CreateBlank();
  const float shown = ShownFraction(fraction);
  DrawRect(*sprite, context, left, top, width, kHeight, kFrameColour);
  // Drawn second so that it covers the frame; a fraction of zero leaves the frame alone.
  if (shown > 0.0f) DrawRect(*sprite, context, left, top, width * shown, kHeight, FillColour(shown));
  return running;
}
