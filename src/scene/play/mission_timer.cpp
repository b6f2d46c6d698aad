/*
 * Holds one program-wide end time and title, where an end time of 0 means that nothing runs. Set
 * starts the countdown and sends the event, and Expire compares the end with the game time and
 * calls Clear.
 */
#include "scene/play/mission_timer.h"

#include "core/eventable.h"
#include "core/game_time.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Scene::MissionTimer {
namespace {

struct eTimerState {
  int32_t endTime = 0;
  std::string title;
};

eTimerState& TimerState() {
  static eTimerState state;
  return state;
}

}  // namespace

void Set(int32_t duration, const std::string& title) {
  eTimerState& state = TimerState();
  // A sum of 0 would read as no timer: DeadlineAfter moves it to -1.
  state.endTime = Core::DeadlineAfter(duration);
  // Both fields are stored before the event, so its handlers read the new timer.
  state.title = title;
  eEvent event;
  event.id = kEventTimerChanged;
  eEvent::Send(event);
}

void Clear() {
  eTimerState& state = TimerState();
  if (state.endTime == 0) return;
  state.endTime = 0;
  state.title.clear();
}

// Near the wrap, an end of -2147483640 and a time of 2147483640 differ by -16, so the timer keeps
// running; a plain comparison would end it at once.
void Expire() {
  eTimerState& state = TimerState();
  if (state.endTime == 0) return;
  // On the difference, so the test holds across the wrap of game time.
  if (static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(state.endTime)) >= 0) Clear();
}

bool IsRunning() { return TimerState().endTime != 0; }

int32_t GetEndTime() { return TimerState().endTime; }

const std::string& GetTitle() { return TimerState().title; }

// Sends no event, unlike Set.
void Load(eSDLReader& reader) {
  eTimerState& state = TimerState();
  state.endTime = reader.GetInt();
  state.title = reader.GetString();
}

void Save(eSDLWriter& writer) {
  const eTimerState& state = TimerState();
  if (state.endTime == 0) return;
  writer.Stream().WriteInt(state.endTime);
  writer.WriteString(state.title);
}

}  // namespace Scene::MissionTimer
