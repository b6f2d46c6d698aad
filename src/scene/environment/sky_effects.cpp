/*
 * Advances the clouds' scroll offset on an event and draws the two full-screen overlays from one
 * shared routine. The blind stores only a colour and an end time; its brightness is worked out
 * from the game time whenever it is asked for, so no step per frame is needed to fade it. Flash
 * merges a new colour into what is left of the old one, and Draw closes the flash when its time
 * has passed.
 */
#include "scene/environment/sky_effects.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "math/mat34.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"

namespace Scene::Environment {
namespace {

constexpr int kCloudsQuantEvent = 1023;
// The blend of the overlays' sprites: the eclipse covers, the blind adds.
constexpr uint32_t kEclipseBlendFlags = 0x30000;
constexpr uint32_t kBlindBlendFlags = 0x10000;

// One byte of a colour word scaled by f, at most 255.
uint32_t ScaledByte(uint32_t colour, int shift, float f) {
  // The fraction is cut off: byte 0x80 at f = 0.5 gives 64, returned in its own place. f must not
  // be negative, since the result is cast to unsigned.
  const float value = f * static_cast<float>((colour >> shift) & 0xFF);
  return std::min<uint32_t>(255u, static_cast<uint32_t>(value)) << shift;
}

}  // namespace

// --- Clouds on water ---------------------------------------------------------------------

eCloudsOnWater::eCloudsOnWater() { Subscribe(kCloudsQuantEvent); }

void eCloudsOnWater::Apply(bool enable, const std::string& texture, const Vec2& windSpeed, const Vec2& size,
                           const Vec2& scrollSpeed) {
  // Only the sprite is dropped; rate, sizes and offset survive, so a later picture carries on from
  // the current offset.
  sprite_.Reset();
  if (!enable) return;
  if (!texture.empty() && IO::Repository::ImageExists(eResourceName(texture))) {
    sprite_ = tRef<eSprite>(new eSprite(), kAdoptRef);
    sprite_->Load(texture, 1, 0);
    scrollRate_ = windSpeed;
    size_ = size;
    scrollSpeed_ = scrollSpeed;
  } else if (!texture.empty()) {
    ERROR_WARNING_FMT(eFormat("Specified texture file \"%1%\" not exists") << texture);
  }
}

void eCloudsOnWater::HandleEvent(eEvent& event) {
  if (event.id != kCloudsQuantEvent) return;
  offset_.x += scrollRate_.x;
  offset_.y += scrollRate_.y;
  for (float* component : {&offset_.x, &offset_.y}) {
    // One correction per quant is enough while a rate stays within -1 to 1: 0.98 + 0.05 = 1.03
    // becomes 0.03. Exactly 1 is left alone.
    if (*component > 1.0f) *component -= 1.0f;
    if (*component < 0.0f) *component += 1.0f;
  }
}

// --- Full-screen overlays ----------------------------------------------------------------

eFullScreenSprite::eFullScreenSprite() : sprite_(eSprite::CreateBlank()) {}

eFullScreenSprite::~eFullScreenSprite() = default;

void eFullScreenSprite::DrawCovering(::Render::eContext& context, uint32_t argb) {
  const Rect& viewport = context.GetViewport();
  eSpriteVertex corners[4];
  sprite_->GetVertices(corners, nullptr);  // a fresh quad first, so that the colour stays on it
  sprite_->SetColor(argb);
  Mat34 size = Mat34::Identity;
  // The viewport is read on each draw, so a resize is followed: 1280 by 720 puts 1280 in R0.x and
  // 720 in R1.y.
  size.R0.x = static_cast<float>(viewport.right - viewport.left);
  size.R1.y = static_cast<float>(viewport.bottom - viewport.top);
  sprite_->Draw(context, ::Render::LAYER_INFO, Mat34::Identity, &size);
}

// The base constructor has already made the sprite, so its material can be set up here once.
eEclipse::eEclipse() { sprite_->GetMaterial()->SetBlend(::Render::GetBlendMode(kEclipseBlendFlags)); }

void eEclipse::Draw(::Render::eContext& context) {
  if (active_) DrawCovering(context, 0xFF000000);
}

eBlind::eBlind() { sprite_->GetMaterial()->SetBlend(::Render::GetBlendMode(kBlindBlendFlags)); }

uint32_t eBlind::GetFadedColor(int32_t now) const {
  float f = 0.0f;
  // With 250 ms left, f = 0.25 / 0.5 = 0.5, and FFFF8000 becomes 7F7F4000.
  if (IsActive() && now - endTime_ < 0) f = Core::MsToSeconds(endTime_ - now) / FadeSeconds;
  return ScaledByte(colour_, 24, f) | ScaledByte(colour_, 16, f) | ScaledByte(colour_, 8, f) |
         ScaledByte(colour_, 0, f);
}

void eBlind::Flash(uint32_t argb) {
  const int32_t now = Core::GetTime();
  // Must be taken before colour_ and endTime_ change, as it is computed from both.
  const uint32_t faded = GetFadedColor(now);
  uint32_t colour = colour_ & 0xFF000000;
  // The bytes are compared in place: faded 400000 and flash 201000 give 401000. Taking the larger
  // keeps repeated flashes from adding up.
  for (const int shift : {16, 8, 0}) colour |= std::max(faded & (0xFFu << shift), argb & (0xFFu << shift));
  colour_ = colour;
  // Even a weaker flash restarts the full half second, from the merged colour.
  endTime_ = now + Core::SecondsToMs(FadeSeconds);
}

void eBlind::Draw(::Render::eContext& context) {
  const int32_t now = Core::GetTime();
  if (!IsActive()) return;
  if (now - endTime_ >= 0) {
    // Zero is the mark for inactive that IsActive tests.
    endTime_ = 0;
    return;
  }
  DrawCovering(context, GetFadedColor(now));
}

}  // namespace Scene::Environment
