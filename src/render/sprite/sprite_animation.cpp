/*
 * Turns the text blocks of an FX animator into a colour and a matrix for a given moment. Loading
 * builds a list of channels and converts angles and colour levels to working units on the way in.
 * Evaluation runs from the shared animation time through a timer to a phase, from the phase
 * through each channel's functional to a value, and from those values to the packed colour and the
 * transform. The caller must set the animation time first. Spreads are drawn again at each
 * evaluation, so repeatable results need the same generator state and the same order of draws.
 */
#include "render/sprite/sprite_animation.h"

#include <cmath>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/service.h"
#include "core/thread_manager.h"
#include "io/keyword_list.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "platform/clock.h"
#include "startup/services.h"

namespace Sprite {
namespace {

// In milliseconds; eTimer::Evaluate measures elapsed time against this and not against GetTime. It
// is a plain global without a lock, so set and read it on one thread.
int32_t g_animationTime = 0;
// While set, GetTime returns game time even to callers that ask for real time.
bool g_followGameTime = false;

Core::eConsoleVariable g_dbgSprite("dbg_sprite", false);

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kEpsilon = 0.00001f;

// The position in this table is the channel number, and the order carries meaning: colours, then
// scales, then turns and shifts. Range tests and bit masks below rely on it, so names and channel
// constants must move together.
constexpr const char* kChannelNames[ChannelCount] = {
    "light",  "redlight", "greenlight", "bluelight", "visibility", "prescalex", "prescaley", "scale",  "scalex",
    "scaley", "preturn",  "turn",       "preshiftx", "preshifty",  "preshiftz", "shiftx",    "shifty", "shiftz"};

// {word value [spread]}: the reader just past the word.
void ReadSpreadValue(eSDLReader& reader, eSpreadValue& value) {
  value.value = reader.GetFloat();
  // A missing spread is stored as 0, so a repeated block replaces both numbers of the earlier one.
  value.spread = reader.Peek(eSDLToken::Number) ? reader.GetFloat() : 0.0f;
}

// The spread is in the same unit as the value, so a conversion has to apply to both.
void ScaleValue(eSpreadValue& value, float factor) {
  value.value *= factor;
  value.spread *= factor;
}

// The checks of dbg_sprite, on the values as the file wrote them.
void CheckFunctional(const eFunctional& functional) {
  const char* name = GetChannelName(functional.channel);
  const bool constSpread = functional.min.spread == 0.0f;
  switch (functional.kind) {
    case eFunctional::Const:
      // The neutral value is 0 from ChannelPreTurn on and 1 for the channels up to ChannelScaleY.
      // A constant with a spread is not reported, since its drawn value varies.
      if (!constSpread) break;
      if (functional.channel >= ChannelPreTurn && std::fabs(functional.min.value) <= kEpsilon) {
        ERROR_WARNING_FMT(eFormat("Sprite : invalid constant functional (%1%) with default value 0") << name);
      } else if (functional.channel <= ChannelScaleY && std::fabs(functional.min.value - 1.0f) <= kEpsilon) {
        ERROR_WARNING_FMT(eFormat("Sprite : invalid constant functional (%1%) with default value 1") << name);
      }
      return;
    case eFunctional::Power:
      ERROR_WARNING("Invalid functional power (use npower instead)");
      [[fallthrough]];
    case eFunctional::NPower:
      if (functional.pow.spread == 0.0f && std::fabs(functional.pow.value - 1.0f) <= kEpsilon) {
        ERROR_WARNING_FMT(eFormat("Sprite : invalid functional (%1%) with power 1, use linear instead") << name);
      }
      break;
    default:
      break;
  }
  if (functional.min.spread == 0.0f && functional.max.spread == 0.0f && functional.min.value == functional.max.value) {
    ERROR_WARNING_FMT(eFormat("Sprite : same ranges for min & max values (%1%), use constant instead") << name);
  }
}

const Core::tBinding g_followGameTimeBinding(Startup::Rendering().setSpriteClockFollowsGameTime, &FollowGameTime);

}  // namespace

// --- Clock -------------------------------------------------------------------

int32_t GetTime(bool realTime) {
  if (realTime && !g_followGameTime) {
    const int64_t ticks = Platform::QueryPerformanceCounter() - Core::GetStartTime();
    // Holds milliseconds despite its name: multiplying by 1000 before the integer division keeps
    // fractions of a millisecond, and 0.001 then removes that factor.
    const float seconds = static_cast<float>(static_cast<double>(ticks * 1000 / Core::GetTicksPerMs()) * 0.001);
    return static_cast<int32_t>(seconds);
  }
  return static_cast<int32_t>(Core::MsToSeconds(Core::GetTime()) * 1000.0f);
}

void FollowGameTime(bool on) { g_followGameTime = on; }

int32_t GetAnimationTime() { return g_animationTime; }
void SetAnimationTime(int32_t ms) { g_animationTime = ms; }

// --- Timers ------------------------------------------------------------------

void eTimerState::Control(uint8_t command, bool realTime) {
  // The bits are handled in the fixed order restart, pause, play, all with one reading of the
  // clock, so a command may combine them. Restart with play on a paused timer begins at zero
  // elapsed time; restart alone leaves the running flag as it was.
  const int32_t now = GetTime(realTime);
  if (command & Restart) start = stamp = now;
  if ((command & Pause) && IsRunning()) {
    stamp = now;
    flags &= ~Running;
  }
  if ((command & Play) && !IsRunning()) {
    // Moves the start forward by the length of the pause, so elapsed time carries on where it
    // stopped. With start 1000, paused at 1500 and played at 4000, start becomes 3500 and elapsed
    // is 500 again.
    start += now - stamp;
    flags |= Running;
  }
}

// Gives a phase from 0 to 1 and returns whether the timer is still active; a finished one reports
// phase 1 and false. The running flag is not consulted here, so holding a paused timer still
// depends on the animation time the caller sets.
bool eTimer::Evaluate(const eTimerState& state, float& phase) const {
  int64_t elapsed = static_cast<int64_t>(g_animationTime) - state.start;
  if (elapsed < 0) {
    ERROR_WARNING("Invalid sprite time");
    elapsed = 0;
  }
  int64_t d = duration;
  // A spread that draws a negative duration counts as 0: the timer is done.
  if (spread != 0) d = std::max<int64_t>(0, static_cast<int64_t>(eSpreadValue{float(duration), float(spread)}.Draw()));
  if (d <= 0) {
    phase = 1.0f;
    return false;
  }
  int64_t rem = 0;
  bool flip = false;
  if (mode & PingPong) {
    if (elapsed > 2 * d && !(mode & Loop)) {
      phase = 1.0f;
      return false;
    }
    // Odd passes run backwards: with a duration of 1000, elapsed 1250 leaves 250 in pass 1, giving
    // phase 0.75.
    rem = elapsed % d;
    flip = ((elapsed / d) & 1) != 0;
  } else {
    if (elapsed > d && !(mode & Loop)) {
      phase = 1.0f;
      return false;
    }
    // The extra 1 lets the phase reach its end value: with a duration of 1000, elapsed 1000 gives
    // 1.0 and a loop starts over at 1001. A plain modulo would already be back at 0 at 1000.
    rem = elapsed % (d + 1);
  }
  const bool reverse = (mode & Reverse) != 0;
  // Reverse and a backward pass cancel each other, so a reversed ping-pong timer begins by falling
  // and then rises.
  phase = reverse != flip ? static_cast<float>(d - rem) / static_cast<float>(d)
                          : static_cast<float>(rem) / static_cast<float>(d);
  return true;
}

void eTimer::Load(eSDLReader& reader) {
  // Mode words are added to the bits already set and nothing clears them here; "play" is accepted
  // but sets no bit.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "mode") {
      while (!reader.Peek(eSDLToken::BlockEnd)) {
        const std::string value = reader.GetIdent(true);
        if (value == "loop") {
          mode |= Loop;
        } else if (value == "pingpong") {
          mode |= PingPong;
        } else if (value == "reverse") {
          mode |= Reverse;
        } else if (value != "play") {
          ERROR_RAISE(eFormat("Unknown timer mode"));
        }
      }
    } else if (word == "duration") {
      // The file gives seconds; the timer keeps whole milliseconds.
      duration = Core::SecondsToMs(reader.GetFloat());
      if (reader.Peek(eSDLToken::Number)) spread = Core::SecondsToMs(reader.GetFloat());
    } else {
      ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
}

// --- Channels ----------------------------------------------------------------

const char* GetChannelName(int32_t channel) {
  return channel >= 0 && channel < ChannelCount ? kChannelNames[channel] : "";
}

int32_t FindChannelByName(const char* name) {
  for (int32_t i = 0; i < ChannelCount; ++i) {
    if (eSDLKeyword::SameName(name, kChannelNames[i])) return i;
  }
  return -1;
}

// Takes a random number only when there is a spread, so adding or removing one shifts every later
// draw from the same seed.
float eSpreadValue::Draw() const { return spread == 0.0f ? value : value + spread * Core::RandomSigned(); }

void eFunctional::Load(eSDLReader& reader) {
  // Takes either a bare number, which means a constant, or a block naming the kind followed by its
  // value blocks. The channel must be set before this call, because it decides the unit conversion
  // at the end.
  if (reader.Peek(eSDLToken::Number)) {
    kind = Const;
    ReadSpreadValue(reader, min);
  } else if (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "linear") {
      kind = Linear;
    } else if (name == "power") {
      kind = Power;
    } else if (name == "npower") {
      kind = NPower;
    } else if (name == "peak") {
      kind = Peak;
    } else if (name == "const") {
      kind = Const;
    } else {
      ERROR_RAISE(eFormat("Unknown functional - %1%") << name);
    }
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const std::string word = reader.GetIdent(true);
      if (word == "min" || word == "value") {
        ReadSpreadValue(reader, min);
      } else if (word == "max") {
        ReadSpreadValue(reader, max);
      } else if (word == "pow") {
        ReadSpreadValue(reader, pow);
      } else {
        ERROR_RAISE(eFormat("unexpected token"));
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
  // Must run before the conversion below, since the check compares with neutral values in the
  // file's units.
  if (g_dbgSprite.GetBool()) CheckFunctional(*this);
  // Turns become radians and the colour and visibility levels become 0 to 255: a redlight of 0.5
  // with spread 0.1 is stored as 127.5 and 25.5. ChannelLight stays as written because it is a
  // multiplier, and so does the exponent.
  if (channel == ChannelPreTurn || channel == ChannelTurn) {
    ScaleValue(min, kDegreesToRadians);
    ScaleValue(max, kDegreesToRadians);
  } else if (channel >= ChannelRedLight && channel <= ChannelVisibility) {
    ScaleValue(min, 255.0f);
    ScaleValue(max, 255.0f);
  }
}

float eFunctional::Evaluate(float t) const {
  if (kind == Const) return min.Draw();
  // Separate statements fix the order of the draws, max before min and the exponent last; swapping
  // them changes the result for a given seed.
  const float hi = max.Draw();
  const float lo = min.Draw();
  switch (kind) {
    case Linear:
      return lo + (hi - lo) * t;
    case Power: {
      const float level = lo + (hi - lo) * t;
      const float p = pow.Draw();
      // The sign is taken out first because std::pow of a negative base with a fractional exponent
      // is not a number.
      return level >= 0.0f ? std::pow(level, p) : -std::pow(-level, p);
    }
    case NPower: {
      const float p = pow.Draw();
      // Bends the time instead of the level: from 0 to 4 with exponent 2, phase 0.5 gives 1 here,
      // while Power gives 4.
      return lo + std::pow(t, p) * (hi - lo);
    }
    case Peak:
      // With max at or above min, rises to max at phase 0.5 and falls back: from 0 to 10, phases
      // 0.25 and 0.75 both give 5.
      return hi - std::fabs(lo + 2.0f * (hi - lo) * t - hi);
    default:
      return lo;
  }
}

// --- FX animator -------------------------------------------------------------

void eFXAnimator::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    const int32_t channel = FindChannelByName(word.c_str());
    if (channel >= 0) {
      eFunctional functional;
      functional.channel = channel;
      functional.Load(reader);
      AddChannel(functional, true);
    } else if (word == "highlight") {
      const auto colour = static_cast<uint32_t>(reader.GetInt());
      // Order in the file matters: a highlight after a red, green or blue channel is dropped with
      // a warning, while one before them stays as the base colour. Its number is read either way,
      // so parsing stays in step.
      if (FindChannel(ChannelRedLight) || FindChannel(ChannelGreenLight) || FindChannel(ChannelBlueLight)) {
        ERROR_WARNING("Color FX_channels already exists");
      } else {
        SetHighlight(colour);
      }
    } else if (word == "timer") {
      timer.Load(reader);
    } else {
      ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
}

void eFXAnimator::AddChannel(const eFunctional& functional, bool warn) {
  // The first functional for a channel wins; later ones are ignored.
  if (FindChannel(functional.channel)) {
    if (warn) ERROR_WARNING("FX_channel already exist");
    return;
  }
  // Only the kind counts here, so a constant with a spread still leaves the animator wholly
  // constant.
  if (functional.kind != eFunctional::Const) flags &= ~FlagAllConstant;
  if (functional.channel >= ChannelLight && functional.channel <= ChannelBlueLight) flags |= FlagColour;
  if (functional.channel >= ChannelPreScaleX && functional.channel <= ChannelScaleY) flags |= FlagScale;
  channels.push_back(functional);
}

const eFunctional* eFXAnimator::FindChannel(int32_t channel) const {
  for (const eFunctional& functional : channels) {
    if (functional.channel == channel) return &functional;
  }
  return nullptr;
}

void eFXAnimator::SetHighlight(uint32_t argb) {
  if (argb == baseColour) return;
  baseColour = argb;
  OnColorChanged();
}

void eFXAnimator::OnColorChanged() {
  // The highlight's own alpha is discarded: 0x00FF0000 is stored as 0xFFFF0000. Transparency comes
  // from the visibility channel.
  baseColour |= 0xFF000000u;
  flags |= FlagColour;
}

tRef<eFXAnimator> eFXAnimator::Clone() const {
  tRef<eFXAnimator> copy(new eFXAnimator(), kAdoptRef);
  copy->timer = timer;
  copy->flags = flags;
  copy->channels = channels;
  return copy;
}

uint32_t eFXAnimator::EvaluateChannels(float phase, eChannelValues& values) const {
  // The mask tells which entries were written. Absent channels keep the caller's initial value, so
  // a reader must test the bit first; a scale of 0 taken from an absent channel would flatten the
  // quad.
  uint32_t mask = 0;
  for (const eFunctional& functional : channels) {
    values[functional.channel] = functional.Evaluate(phase);
    mask |= 1u << functional.channel;
  }
  return mask;
}

bool eFXAnimator::Evaluate(std::optional<Mat34>& matrix, uint32_t& colour, const eTimerState& state,
                           const eTimer& timer) const {
  float phase = 0.0f;
  // Uses the timer passed in, which hides the animator's member of the same name.
  const bool result = timer.Evaluate(state, phase);
  eChannelValues values{};
  const uint32_t mask = EvaluateChannels(phase, values);
  auto has = [mask](int32_t channel) { return (mask & (1u << channel)) != 0; };
  // Bytes keep only their low 8 bits: a light of 2 on 200 gives 144.
  auto byte = [](float value) {
    // Values beyond any colour (or not numbers at all) from a data file
    // must not make the conversion undefined.
    if (!(std::fabs(value) < 9.0e18f)) return 0u;
    // Goes through a signed integer because converting a negative float directly to an unsigned
    // type is undefined; -1 becomes 255.
    return static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xFFu;
  };
  colour = baseColour;
  const int shifts[3] = {16, 8, 0};
  for (int i = 0; i < 3; ++i) {
    const int32_t channel = ChannelRedLight + i;
    const uint32_t base = (baseColour >> shifts[i]) & 0xFFu;
    uint32_t value = base;
    if (has(ChannelLight)) {
      // Light multiplies the channel's value if there is one, otherwise the highlight's component;
      // it leaves alpha alone.
      value = byte((has(channel) ? values[channel] : static_cast<float>(base)) * values[ChannelLight]);
    } else if (has(channel)) {
      value = byte(values[channel]);
    }
    colour = (colour & ~(0xFFu << shifts[i])) | (value << shifts[i]);
  }
  if (has(ChannelVisibility)) colour = (colour & 0x00FFFFFFu) | (byte(values[ChannelVisibility]) << 24);
  // Any bit left after the shift is a scale, turn or shift. Without one the matrix is left empty,
  // so the caller can tell that there is no transform.
  if (mask >> ChannelPreScaleX) {
    Mat34 transform;
    BuildMatrix(transform, values, mask);
    matrix = transform;
  } else {
    matrix.reset();
  }
  return result;
}

void eFXAnimator::EvaluateMatrix(Mat34& matrix, const eTimerState& state, const eTimer& timer) const {
  float phase = 0.0f;
  (void)timer.Evaluate(state, phase);
  eChannelValues values{};
  // Evaluates the colour channels too, which keeps the random draws in step with Evaluate: the
  // same seed gives the same transform. Without geometric channels the result is the identity.
  const uint32_t mask = EvaluateChannels(phase, values);
  BuildMatrix(matrix, values, mask);
}

void eFXAnimator::BuildMatrix(Mat34& m, const eChannelValues& values, uint32_t mask) {
  auto has = [mask](int32_t channel) { return (mask & (1u << channel)) != 0; };
  // Scaling the translation along with the rows applies the factor after everything already in the
  // matrix.
  auto scaleColumn = [&m](float Vec3::*column, float factor) {
    m.R0.*column *= factor;
    m.R1.*column *= factor;
    m.R2.*column *= factor;
    m.T.*column *= factor;
  };
  // Each step acts on the result of those before it, so the order is part of the data's meaning. A
  // preshiftx of 10, a scale of 2 and a shiftx of 3 give a translation of 23.
  m = Mat34::Identity;
  if (has(ChannelPreScaleX)) scaleColumn(&Vec3::x, values[ChannelPreScaleX]);
  if (has(ChannelPreScaleY)) scaleColumn(&Vec3::y, values[ChannelPreScaleY]);
  if (has(ChannelPreTurn)) RotateZ(m, values[ChannelPreTurn]);
  if (has(ChannelPreShiftX)) m.T.x += values[ChannelPreShiftX];
  if (has(ChannelPreShiftY)) m.T.y += values[ChannelPreShiftY];
  if (has(ChannelPreShiftZ)) m.T.z += values[ChannelPreShiftZ];
  // A uniform scale replaces scalex and scaley instead of combining with them; z is left alone.
  if (has(ChannelScale)) {
    scaleColumn(&Vec3::x, values[ChannelScale]);
    scaleColumn(&Vec3::y, values[ChannelScale]);
  } else {
    if (has(ChannelScaleX)) scaleColumn(&Vec3::x, values[ChannelScaleX]);
    if (has(ChannelScaleY)) scaleColumn(&Vec3::y, values[ChannelScaleY]);
  }
  if (has(ChannelTurn)) RotateZ(m, values[ChannelTurn]);
  if (has(ChannelShiftX)) m.T.x += values[ChannelShiftX];
  if (has(ChannelShiftY)) m.T.y += values[ChannelShiftY];
  if (has(ChannelShiftZ)) m.T.z += values[ChannelShiftZ];
}

void RotateZ(Mat34& m, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Rotates the translation row as well, so an earlier shift swings around the origin. A quarter
  // turn takes (1, 0) to (0, 1).
  for (Vec3* row : {&m.R0, &m.R1, &m.R2, &m.T}) {
    const float x = row->x;
    const float y = row->y;
    row->x = x * c - y * s;
    row->y = x * s + y * c;
  }
}

}  // namespace Sprite
