// The mission timer: a countdown with a title that the mission starts and
// hides (the command `timer`) and the in-game interface shows as the time
// left until its end. It keeps the end as an absolute game time, so a saved
// game restores it exactly; 0 means no timer.
//
// Program-wide; cleared at each world set-up. Main thread.
#pragma once

#include <cstdint>
#include <string>

class eSDLReader;
class eSDLWriter;

namespace Scene::MissionTimer {

// Sent, with parameter 0, whenever the timer is set.
inline constexpr int kEventTimerChanged = 1057;

// Ends `duration` game milliseconds from now, with the title; event 1057.
void Set(int32_t duration, const std::string& title);
// When the timer runs: no end time and no title (no event).
void Clear();
// Clears the timer once the game time has reached its end; the scene calls
// it every quant.
void Expire();

bool IsRunning();
// The absolute game time of the end, 0 for none.
int32_t GetEndTime();
const std::string& GetTitle();

// The body of a `Timer` block: the end time as an integer, then the title.
void Load(eSDLReader& reader);
// Only while the timer runs: the end time, then the title as a string.
void Save(eSDLWriter& writer);

}  // namespace Scene::MissionTimer
