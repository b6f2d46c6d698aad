// The sky's smaller effects. The clouds on water: a picture that scrolls
// across the water by the wind, its offset advanced every quant and kept
// within [0, 1] on both axes (nothing draws it yet; the water may). The
// full-screen overlays, drawn over the whole viewport on the info layer
// (19): the blind, a flash that adds its colour to the frame and fades out
// over half a second (the particle effects raise it through FlashBlind),
// and the eclipse, a black cover while it is active.
#pragma once

#include <cstdint>
#include <string>

#include "core/eventable.h"
#include "math/vec2.h"
#include "platform/counted_ref.h"

class eSprite;

namespace Render {
class eContext;
}

namespace Scene::Environment {

class eCloudsOnWater : public eEventable {
 public:
  // Subscribed to the quant (event 1023).
  eCloudsOnWater();

  // The clouds-on-water set: the sprite let go; when enabled and the picture
  // exists, a new sprite of it with the set's wind speed (the scroll rate),
  // size and scroll speed. A name without a picture warns "Specified texture
  // file \"%1%\" not exists".
  void Apply(bool enable, const std::string& texture, const Vec2& windSpeed, const Vec2& size, const Vec2& scrollSpeed);
  // One quant: the offset moves by the scroll rate and wraps into [0, 1].
  void HandleEvent(eEvent& event) override;

  eSprite* GetSprite() const { return sprite_.Get(); }
  const Vec2& GetScrollRate() const { return scrollRate_; }
  const Vec2& GetSize() const { return size_; }
  const Vec2& GetScrollSpeed() const { return scrollSpeed_; }
  const Vec2& GetOffset() const { return offset_; }

 private:
  tRef<eSprite> sprite_;
  Vec2 scrollRate_{0.0f, 0.0f};
  Vec2 size_{1.0f, 1.0f};
  Vec2 scrollSpeed_{0.0f, 0.0f};
  Vec2 offset_{0.0f, 0.0f};
};

// One blank sprite stretched over the viewport.
class eFullScreenSprite {
 public:
  eFullScreenSprite();
  virtual ~eFullScreenSprite();
  eFullScreenSprite(const eFullScreenSprite&) = delete;
  eFullScreenSprite& operator=(const eFullScreenSprite&) = delete;

  virtual void Draw(::Render::eContext& context) = 0;

 protected:
  // The sprite over the context's viewport in the colour, on the info layer.
  void DrawCovering(::Render::eContext& context, uint32_t argb);

  tRef<eSprite> sprite_;
};

// A black cover, blended, drawn while active. Nothing activates it yet.
class eEclipse final : public eFullScreenSprite {
 public:
  eEclipse();
  void Draw(::Render::eContext& context) override;
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }

 private:
  bool active_ = false;
};

// The blinding flash: its colour added to the frame, fading linearly to
// nothing over the 0.5 s after the last flash.
class eBlind final : public eFullScreenSprite {
 public:
  static constexpr float FadeSeconds = 0.5f;

  eBlind();
  // The colour at game time `now`: each of the four bytes scaled by the
  // part of the half second left (none once it is over or while inactive).
  uint32_t GetFadedColor(int32_t now) const;
  // The red, green and blue bytes become the larger of the faded colour's
  // and the flash's (the alpha byte stays); the flash lasts 0.5 s from now.
  void Flash(uint32_t argb);
  // Ends the flash once its time is over; otherwise draws the faded colour.
  void Draw(::Render::eContext& context) override;

  bool IsActive() const { return endTime_ != 0; }
  int32_t GetEndTime() const { return endTime_; }
  uint32_t GetColor() const { return colour_; }

 private:
  int32_t endTime_ = 0;
  uint32_t colour_ = 0xFF000000;
};

// The sky's objects, or null while they do not exist.
eCloudsOnWater* GetCloudsOnWater();
eBlind* GetBlind();
eEclipse* GetEclipse();

// Starts or strengthens the blinding flash with an ARGB colour; nothing
// without a blind. Bound for the views as "Scene::Environment::FlashBlind".
void FlashBlind(uint32_t argb);

}  // namespace Scene::Environment
