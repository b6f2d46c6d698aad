// Game time: a signed 32-bit count of milliseconds since the scene started,
// advanced only by quanta (see eQuantControl). Data files store times as
// float seconds; deadlines are absolute game times, 0 meaning none.
#pragma once

#include <array>
#include <cstdint>

class eSDLReader;
class eSDLWriter;

namespace Core {

inline constexpr int32_t TimeZero = 0;  // the initial value of time fields
inline constexpr int32_t TimeUnit = 1;
inline constexpr int32_t TimeInfinity = 2147483647;  // never

// The current game time in milliseconds.
int32_t GetTime();

// ms / 1000 as the nearest float. Below 16,384 seconds (about 4.5 hours),
// where a float step is under half a millisecond, SecondsToMs gives back the
// same ms; beyond, it gives a time whose seconds are the same float, so a
// value written, read and written again keeps its bytes.
float MsToSeconds(int32_t ms);

// 1000 x seconds, truncated toward zero (0.0015 gives 1, -0.0015 gives -1).
// A product that lies within one float step (of the seconds) of a whole
// millisecond counts as that millisecond, so a time written as seconds reads back as the
// same milliseconds. Out-of-range values saturate; NaN gives 0.
int32_t SecondsToMs(float seconds);

// now + ms on the 32-bit circle; a sum of 0, which would read as no
// deadline, becomes -1 (due at once when now is 0).
int32_t DeadlineAfter(int32_t ms);

// deadline = DeadlineAfter(SecondsToMs(seconds)).
void SetDeadline(int32_t* deadline, float seconds);

// True, and the deadline is cleared, when it is set (not 0) and the game time
// has reached it; false otherwise. The comparison is made on the difference,
// so it holds across the wrap of the 32-bit game time.
bool DeadlinePassed(int32_t* deadline);

// A periodic test for owners that act every so often and keep their own due
// time in game time, called every quant. The first call (due time 0) fires at
// once and puts the next firing at a random phase within one period, drawn
// from the current random generator; after that it fires when now has reached
// the due time and moves the due time on by one period, so a late owner fires
// on consecutive calls until it has caught up.
bool CheckPeriod(int32_t* nextDue, int32_t period);

// Times in data files. Defined beside the text data reader
// (io/game_time_sdl.cpp): a binary that calls them links the io library.
//
// One integer, as it is.
void LoadInt(eSDLReader& reader, int32_t* value);
void SaveInt(eSDLWriter& writer, const int32_t* value);
// A duration: float seconds in the file, SecondsToMs of them in memory.
void LoadSeconds(eSDLReader& reader, int32_t* ms);
void SaveSeconds(eSDLWriter& writer, const int32_t* ms);
// A deadline as the seconds left from now: reading 0 or more gives
// DeadlineAfter(SecondsToMs(seconds)), a negative number no deadline (0). Writing gives -1
// for no deadline; a deadline already reached is written as 0 seconds, so it
// is due at once after loading instead of being lost.
void LoadDeadline(int32_t* deadline, eSDLReader& reader);
void SaveDeadline(const int32_t* deadline, eSDLWriter& writer);
// A CheckPeriod due time that is set, as the whole milliseconds from now to
// it: negative when its owner has fallen behind (one not called every quant),
// so that a loaded owner fires when, and as often, as the one that was saved,
// and draws no new phase.
void LoadPeriodDue(int32_t* nextDue, eSDLReader& reader);
void SavePeriodDue(const int32_t* nextDue, eSDLWriter& writer);

// The game-speed levels the player chooses from: a factor on the quant
// period, above 1 slower, below 1 faster.
struct eGameSpeedLevel {
  int level;
  float factor;
};

inline constexpr std::array<eGameSpeedLevel, 5> GameSpeedLevels = {
    {{0, 3.6f}, {1, 1.8f}, {2, 1.0f}, {3, 0.5f}, {4, 0.3f}}};

// The level's record, or null for a level outside the table.
const eGameSpeedLevel* FindGameSpeedLevel(int level);

}  // namespace Core

// The game-speed levels by name, as missions and the player choose them; the
// values are the levels of Core::GameSpeedLevels.
struct eQuantSpeedInfo {
  enum eId : int { VerySlow = 0, Slow = 1, Normal = 2, Fast = 3, VeryFast = 4 };
};
