// Sprite animation: the clock of every animated picture, the timers that
// turn that clock into a phase between 0 and 1, and the FX animator that
// maps the phase through one functional per channel to colour, light,
// visibility, scale, rotation and offset. Sprites (sprite.h), animated
// textures of materials and light views use it.
//
// A timer description (eTimer) is read once with its owner and never
// changes; every user keeps its own timer state (eTimerState), so one
// description serves many sprites. The animation time is one program-wide
// value that each user sets from the clock right before it evaluates.
//
// Randomness: a value with a spread draws from the program's current random
// generator. A sprite points that generator at a scratch one seeded by its
// random phase before every evaluation, so its random values repeat from
// frame to frame and differ between sprites. Evaluation allocates nothing.
//
// Everything here belongs to the thread that builds the frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/referenced.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"

class eSDLReader;

namespace Sprite {

// --- Clock -------------------------------------------------------------------

// The clock in ms: real time since start-up for a real-time user (unless
// the clock follows game time), else game time.
int32_t GetTime(bool realTime);
// While on (a movie is being recorded), real-time users read game time too.
void FollowGameTime(bool on);

// The animation time that timers evaluate against.
int32_t GetAnimationTime();
void SetAnimationTime(int32_t ms);

// --- Timers ------------------------------------------------------------------

struct eTimerState {
  static constexpr uint8_t Running = 0x1;
  static constexpr uint8_t Enabled = 0x2;

  // Commands, applied in this order when combined.
  static constexpr uint8_t Restart = 0x40;
  static constexpr uint8_t Pause = 0x20;  // only when running
  static constexpr uint8_t Play = 0x10;   // only when not running; resumes the phase

  int32_t start = 0;  // animation time of phase 0
  int32_t stamp = 0;  // animation time of the last pause or restart
  uint8_t flags = 0;

  void Control(uint8_t command, bool realTime);
  bool IsRunning() const { return (flags & Running) != 0; }
  bool IsEnabled() const { return (flags & Enabled) != 0; }
  void SetEnabled(bool on) { flags = on ? (flags | Enabled) : (flags & ~Enabled); }
};

struct eTimer {
  static constexpr uint8_t Reverse = 0x1;
  static constexpr uint8_t Loop = 0x2;
  static constexpr uint8_t PingPong = 0x4;

  int32_t duration = 0;  // ms
  int32_t spread = 0;    // ms, random spread of the duration
  uint8_t mode = 0;

  // The phase at the animation time; false when a timer that does not loop
  // has run out (the phase is then 1).
  bool Evaluate(const eTimerState& state, float& phase) const;
  // Blocks {mode words...} and {duration seconds [spread]}.
  void Load(eSDLReader& reader);
};

// --- Channels ----------------------------------------------------------------

enum eChannel : int32_t {
  ChannelLight = 0,
  ChannelRedLight,
  ChannelGreenLight,
  ChannelBlueLight,
  ChannelVisibility,
  ChannelPreScaleX,
  ChannelPreScaleY,
  ChannelScale,
  ChannelScaleX,
  ChannelScaleY,
  ChannelPreTurn,
  ChannelTurn,
  ChannelPreShiftX,
  ChannelPreShiftY,
  ChannelPreShiftZ,
  ChannelShiftX,
  ChannelShiftY,
  ChannelShiftZ,
  ChannelCount
};

// The data-file name of a channel, and the channel of a name (any case);
// -1 for a name that is none.
const char* GetChannelName(int32_t channel);
int32_t FindChannelByName(const char* name);

// A value with a random spread: value + spread x a signed unit draw; the
// draw is made only when the spread is not 0.
struct eSpreadValue {
  float value = 0.0f;
  float spread = 0.0f;
  float Draw() const;
};

struct eFunctional {
  enum eKind : int32_t { Const = 0, Linear = 1, Power = 2, NPower = 3, Peak = 4 };

  eSpreadValue min;
  eSpreadValue max;
  eSpreadValue pow;
  int32_t channel = 0;
  int32_t kind = Const;

  // Reads what follows the channel's name: one or two numbers (a constant),
  // or a block {kind {min v [s]} {max v [s]} {pow v [s]} {value v [s]}}.
  void Load(eSDLReader& reader);
  // The value at phase t, drawing its random values.
  float Evaluate(float t) const;
};

using eChannelValues = std::array<float, ChannelCount>;

class eFXAnimator : public eReferenced {
 public:
  static constexpr uint8_t FlagAllConstant = 0x1;
  static constexpr uint8_t FlagColour = 0x2;
  static constexpr uint8_t FlagScale = 0x4;
  static constexpr uint32_t DefaultColour = 0xFFFFFFFF;

  eFXAnimator() = default;

  // Blocks of channels, "highlight" and "timer".
  void Load(eSDLReader& reader);
  // Appends the functional unless its channel has one already (that one
  // stays; with warn, "FX_channel already exist").
  void AddChannel(const eFunctional& functional, bool warn);
  const eFunctional* FindChannel(int32_t channel) const;
  // A different colour becomes the base colour, its alpha forced to 255.
  void SetHighlight(uint32_t argb);
  // The timer, flags and channels; the default base colour.
  tRef<eFXAnimator> Clone() const;

  // Writes every channel's value at the phase; the mask of channels written.
  uint32_t EvaluateChannels(float phase, eChannelValues& values) const;
  // The colour and, when a transform channel is set, the transform, at the
  // timer's phase; the timer's result.
  bool Evaluate(std::optional<Mat34>& matrix, uint32_t& colour, const eTimerState& state, const eTimer& timer) const;
  // Only the transform (identity without transform channels).
  void EvaluateMatrix(Mat34& matrix, const eTimerState& state, const eTimer& timer) const;

  bool IsAllConstant() const { return (flags & FlagAllConstant) != 0; }
  bool HasColour() const { return (flags & FlagColour) != 0; }

  eTimer timer;
  uint8_t flags = FlagAllConstant;
  std::vector<eFunctional> channels;
  uint32_t baseColour = DefaultColour;

 private:
  // Alpha of the base colour 255; the colour flag set.
  void OnColorChanged();
  static void BuildMatrix(Mat34& matrix, const eChannelValues& values, uint32_t mask);
};

// Turns the x and y components of all four rows (translation included)
// about z by the angle in radians.
void RotateZ(Mat34& matrix, float angle);

}  // namespace Sprite
