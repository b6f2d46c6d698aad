// The bar an entity shows over itself for a while (an actor's timed action,
// a building's repair): a frame and a filled part in a colour that tells how
// far it is. Every game entity holds a bar; all bars draw with one shared
// sprite, made when a bar first draws and let go with the last bar.
#pragma once

#include <cstdint>

class eEntity;

namespace Render {
class eContext;
}

class eEntityBar {
 public:
  // The width's bounds in screen units, the bar's height, and the fraction
  // below which a started fill shows at the least width.
  static constexpr float kMinWidth = 40.0f;
  static constexpr float kMaxWidth = 200.0f;
  static constexpr float kHeight = 5.0f;
  static constexpr float kLeastShown = 0.005f;
  static constexpr float kLeastFill = 0.07f;
  // The colours (ARGB) of the frame and of the filled part: at least 0.6,
  // at least 0.3, below.
  static constexpr uint32_t kFrameColour = 0xFF000000u;
  static constexpr uint32_t kHighColour = 0xFF00FF00u;
  static constexpr uint32_t kMiddleColour = 0xFFFFFF00u;
  static constexpr uint32_t kLowColour = 0xFFFF0000u;

  eEntityBar();
  ~eEntityBar();
  eEntityBar(const eEntityBar&) = delete;
  eEntityBar& operator=(const eEntityBar&) = delete;

  // Shows the bar from now for that many milliseconds.
  void Start(int32_t duration);
  // Draws the bar under the entity's screen position, as wide as the
  // entity's size (GetRadius) within 40..200, filled by the fraction;
  // whether its time is still ahead.
  bool Draw(const eEntity& entity, float fraction, Render::eContext& context) const;

  // The fraction as the filled part shows it: within 0..1, and a started
  // fill (from 0.005) at least 0.07.
  static float ShownFraction(float fraction);
  // The width for an entity size.
  static float Width(float size);
  // The filled part's colour for a fraction.
  static uint32_t FillColour(float fraction);
  // Lets the shared sprite go; the next bar drawn makes it again (after a
  // device change).
  static void ReleaseSprite();

  int32_t GetEndTime() const { return endTime_; }

 private:
  int32_t endTime_ = 0;
};
