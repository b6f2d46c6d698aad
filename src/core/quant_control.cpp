/*
 * Runs the simulation clock one quant at a time and keeps what steers it. The state stack selects
 * the random generator, the pause set holds the speed ramp still, and the last speed request gives
 * the ramp its target. NextQuant does not test for pauses itself, so its caller decides whether a
 * quant runs. Events go out synchronously from the middle of these calls, after the change they
 * report has been made.
 */
#include "core/quant_control.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "core/eventable.h"
#include "core/player_commands.h"

namespace {

constexpr float kSpeedTolerance = 0.00001f;

// The floating-point environment the simulation runs under.
std::fenv_t g_SimulationEnvironment;
// The comma expression calls fegetenv for its effect and yields true, which makes the capture part
// of static initialisation.
[[maybe_unused]] const bool kEnvironmentSaved = (std::fegetenv(&g_SimulationEnvironment), true);

void Broadcast(int id, intptr_t data = 0) {
  eEvent event{.id = id, .data = data};
  eEvent::Send(event);
}

}  // namespace

// Reset values.

eQuantControl::eResetValue::eResetValue(const char* name, int32_t initial)
    : name_(name), value_(initial), initial_(initial) {
  // Walking the links rather than the nodes appends to an empty list and to a filled one in the
  // same way. s_first is constant-initialised, so counters built during static initialisation find
  // a valid list.
  eResetValue** link = &s_first;
  while (*link) link = &(*link)->next_;
  *link = this;
}

eQuantControl::eResetValue::~eResetValue() {
  for (eResetValue** link = &s_first; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void eQuantControl::eResetValue::ResetAll() {
  for (eResetValue* value = s_first; value; value = value->next_) value->value_ = value->initial_;
}

// Quanta and time.

void eQuantControl::NextQuant() {
  // Commands run before the clock moves, so they see the time of the previous quant, and a speed
  // request they make already affects this quant's ramp step.
  Core::FlushPlayerCommands();
  UpdateSpeedRamp();
  AdvanceTime();
  Broadcast(kEventAfterQuant);
}

void eQuantControl::SingleStep() {
  PushState(1);
  // The guard pops the state even if an exception leaves this function, and it outlives both
  // events, so their receivers run under state 1.
  struct ePopGuard {
    eQuantControl& control;
    ~ePopGuard() { control.PopState(); }
  } guard{*this};
  NextQuant();
  Broadcast(kEventSingleStep);
}

void eQuantControl::AdvanceTime() {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 becomes
  // -2147483648.
  time_ = static_cast<int32_t>(static_cast<uint32_t>(time_) + static_cast<uint32_t>(quantStep_));
}

void eQuantControl::ResetTime() {
  time_ = 0;
  eResetValue::ResetAll();
}

// Execution states.

void eQuantControl::PushState(uint8_t state) {
  const uint8_t before = GetState();
  states_.push_back(state);
  // Pushing the value already on top switches nothing but still needs its own pop.
  if (state != before) ApplyState();
}

void eQuantControl::PopState() {
  if (states_.empty()) return;
  const uint8_t before = GetState();
  states_.pop_back();
  if (GetState() != before) ApplyState();
}

void eQuantControl::ApplyState() {
  if (GetState() != 0) {
    Core::g_CurrentRandom = &Core::g_GameRandom;
    std::fesetenv(&g_SimulationEnvironment);
  } else {
    // State 0 swaps only the generator; the floating-point environment stays as it is.
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
  }
}

void eQuantControl::SaveFloatingPointControl() { std::fegetenv(&g_SimulationEnvironment); }

// Pauses.

void eQuantControl::BeginPause(eId id) {
  const bool wasRunning = pauses_.empty();
  // Pauses do not nest per id: two begins with the same id are undone by one end.
  if (!pauses_.insert(id).second) return;
  if (wasRunning) Broadcast(kEventPauseChanged, 1);
}

void eQuantControl::EndPause(eId id) {
  if (pauses_.erase(id) == 0) return;
  if (pauses_.empty()) Broadcast(kEventPauseChanged, 0);
}

void eQuantControl::ResetPauses() {
  if (pauses_.empty()) return;
  pauses_.clear();
  Broadcast(kEventPauseChanged, 0);
}

// Game speed.

const eQuantControl::eRequest* eQuantControl::FindRequest(eId owner) const {
  auto found =
      std::find_if(requests_.begin(), requests_.end(), [owner](const eRequest& r) { return r.owner == owner; });
  return found == requests_.end() ? nullptr : &*found;
}

void eQuantControl::SetRequest(eId owner, float target, float duration) {
  auto found =
      std::find_if(requests_.begin(), requests_.end(), [owner](const eRequest& r) { return r.owner == owner; });
  if (found == requests_.end()) {
    requests_.push_back(eRequest{0, 0, 0, owner});
    found = requests_.end() - 1;
  }
  found->target = target;
  found->duration = duration;
  // An updated request keeps its place in the order. If A asked before B, a change by A takes
  // effect only once B's request is removed.
  if (found == requests_.end() - 1) ApplyRequest();
}

void eQuantControl::RemoveRequest(eId owner) {
  auto found =
      std::find_if(requests_.begin(), requests_.end(), [owner](const eRequest& r) { return r.owner == owner; });
  if (found == requests_.end()) return;
  const bool wasActive = found == requests_.end() - 1;
  requests_.erase(found);
  if (wasActive) ApplyRequest();
}

void eQuantControl::ApplyRequest() {
  if (!requests_.empty()) {
    eRequest& active = requests_.back();
    // A ramp needs at least one quant; a duration of 0 would make the step
    // infinite or NaN and corrupt the speed.
    const float duration = active.duration > 0 ? active.duration : 1.0f;
    // The step starts from the current speed: going from 1.0 to 2.0 over 20 quanta gives 0.05. A
    // request that becomes active again gets a new step over its full duration.
    active.step = (active.target - GetSpeed()) / duration;
  }
  // The event is sent even when no request is left; the speed then stays where it is.
  Broadcast(kEventSpeedRequest);
}

void eQuantControl::UpdateSpeedRamp() {
  if (IsPaused() || requests_.empty()) return;
  const eRequest& active = requests_.back();
  const float speed = GetSpeed();
  if (std::fabs(speed - active.target) <= kSpeedTolerance) return;
  float next = speed + active.step;
  // Clamping prevents overshoot: 1.98 plus 0.05 with target 2.0 gives 2.0. A rising step within
  // the tolerance takes the max branch and lands on the target at once.
  next = active.step > kSpeedTolerance ? std::min(next, active.target) : std::max(next, active.target);
  SetSpeed(next);
  if (std::fabs(next - active.target) <= kSpeedTolerance) Broadcast(kEventSpeedRequest);
}

// Speed steps.

float eQuantControl::GetSpeedFactor(eQuantSpeedInfo::eId level) {
  const Core::eGameSpeedLevel* step = GetSpeedStep(level);
  return step ? step->factor : 1.0f;
}

const Core::eGameSpeedLevel* eQuantControl::GetSpeedStep(int level) { return Core::FindGameSpeedLevel(level); }

const Core::eGameSpeedLevel* eQuantControl::FindSpeedStep(float factor) {
  for (const Core::eGameSpeedLevel& step : Core::GameSpeedLevels) {
    if (step.factor == factor) return &step;
  }
  return nullptr;
}

eQuantControl::eSpeedBracket eQuantControl::BracketSpeed(float factor) {
  const auto& steps = Core::GameSpeedLevels;
  if (const Core::eGameSpeedLevel* exact = FindSpeedStep(factor)) return {exact, exact};
  // The table runs from the slowest (largest factor) to the fastest.
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    // Both comparisons can be strict because exact factors have returned above.
    if (steps[i].factor > factor && factor > steps[i + 1].factor) return {&steps[i], &steps[i + 1]};
  }
  // Factors beyond either end arrive here, so even one faster than the last step yields the first
  // entry.
  return {&steps[0], nullptr};
}

namespace Core {

eQuantControl& GetQuantControl() {
  // Never destroyed: receivers and owners may still use it during static
  // destruction.
  static eQuantControl* control = new eQuantControl;
  return *control;
}

}  // namespace Core
