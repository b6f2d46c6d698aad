// The logical threads and the thread manager.
//
// The simulation, the clock and the drawing do not run on operating-system
// threads: three logical threads, "clock", "quant" and "render", each a
// periodic task with its own period, are stepped one after the other on the
// main thread by one thread manager, "single", once per turn of the main
// loop. The quant thread advances the simulation by one quant; its period is
// also the length of a quant in game time, and the manager adapts it to the
// load of the machine between 10 and 100 milliseconds, one millisecond per
// frame. The render thread draws a frame after each quant.
//
// Timing uses only the performance counter: durations are integer ticks and
// floating point serves only the millisecond comparisons. The threads reach
// the window, input, screen, renderer, GUI, animation and scene view through
// the core's service groups (core_services.h); unbound, the loop runs
// headless.
//
// Main thread only, except where a declaration says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace Core {

// --- Program clock -----------------------------------------------------------

// Stores the performance-counter frequency / 1000. Start-up calls it before
// the threads are created; a clock read before that takes it on first use.
void InitTicksPerMs();
int64_t GetTicksPerMs();
// A duration in ticks as milliseconds, to a tenth of a microsecond:
// (ticks x 10000 / ticks per millisecond) x 0.0001.
double TicksToMs(int64_t ticks);

// The start of the program's real time (the performance counter when
// start-up began); real-time animations measure from it.
void MarkStartTime();
int64_t GetStartTime();

// --- Logical threads -----------------------------------------------------------

class eThread {
 public:
  explicit eThread(const char* name);

  // Called after every change of the period.
  virtual void OnPeriodChanged() {}
  virtual ~eThread() = default;
  // True when no due time is set yet or the counter has reached it.
  virtual bool IsDue() const;
  // The thread's work.
  virtual void Run() {}

  eThread(const eThread&) = delete;
  eThread& operator=(const eThread&) = delete;

  // Runs the thread now and schedules its next run. A thread late by at
  // least the threshold (3 ms with a resync limit of 0, else one period
  // times the speed factor) counts a late run; it restarts its schedule from
  // now when the late runs in a row reach the resync limit (at once with a
  // limit of 0), otherwise it keeps its phase and catches up back to back.
  void Execute();

  const std::string& GetName() const { return name_; }
  int32_t GetPeriod() const { return period_; }
  // Sets the period and calls OnPeriodChanged when it changes.
  void SetPeriod(int32_t ms);
  int32_t GetLateCount() const { return lateCount_; }
  int32_t GetResyncLimit() const { return resyncLimit_; }
  void SetResyncLimit(int32_t limit) { resyncLimit_ = limit; }
  float GetSpeedFactor() const { return speedFactor_; }
  void SetSpeedFactor(float factor) { speedFactor_ = factor; }
  int64_t GetDueTime() const { return dueTime_; }  // 0: none yet
  int64_t GetLastStart() const { return lastStart_; }

 protected:
  friend class eSingleThreadManager;

  std::string name_;
  int32_t period_ = 100;  // milliseconds
  int32_t lateCount_ = 0;
  int32_t resyncLimit_ = 0;
  float speedFactor_ = 1.0f;  // multiplies the period
  int64_t dueTime_ = 0;       // ticks
  int64_t lastStart_ = 0;     // ticks
};

// The three threads, null outside CreateThreads .. DestroyThreads.
eThread* GetQuantThread();
eThread* GetClockThread();
eThread* GetRenderThread();

// --- Thread managers -----------------------------------------------------------

// Managers form a list whose head is the active one; a new manager becomes
// the head. The program makes one, "single".
class eThreadManager {
 public:
  explicit eThreadManager(const char* name);
  virtual ~eThreadManager();
  virtual void Start() {}
  // Passes the tick on to the next manager, when there is one.
  virtual void Tick();

  eThreadManager(const eThreadManager&) = delete;
  eThreadManager& operator=(const eThreadManager&) = delete;

  const char* GetName() const { return name_; }
  bool IsTicking() const { return ticking_; }

  static eThreadManager* GetHead();
  // Takes the manager out of the list and deletes it; a manager that is
  // ticking is only marked, and TickThreads deletes it when its tick ends.
  static void Destroy(eThreadManager* manager);

 private:
  friend void TickThreads();
  void Unlink();

  const char* name_;
  bool deleteRequested_ = false;
  bool ticking_ = false;
  bool linked_ = false;
  eThreadManager* next_ = nullptr;
};

class eSingleThreadManager : public eThreadManager {
 public:
  eSingleThreadManager();
  ~eSingleThreadManager() override;
  // The quant thread's resync limit and period become 20.
  void Start() override;
  // One turn: while the quant thread is due and the main window is active,
  // clock, frame (or movie shot), clock, quant; otherwise only the clock
  // when it is due. An inactive window therefore stops the simulation and
  // the drawing while timers keep firing.
  void Tick() override;
  // Moves the quant period by one millisecond toward the machine's load,
  // measured before each frame: late quanta raise it, a waiting GPU raises
  // it by the time waited, an idle machine lowers it (10 to 100 ms).
  void AdaptQuantPeriod();

  // Makes the manager and starts it.
  static eSingleThreadManager* Create();
};

// --- Life cycle and the main loop's step ------------------------------------------

// Creates the quant, clock and render threads (and the render worker when
// r_useThreading is set), then the manager "single".
void CreateThreads();
// Destroys every manager, then the quant, clock and render threads. Called
// during a tick, the threads live until the tick ends; CreateThreads later in
// the same tick makes new ones at once, and the old ones still go when the
// tick ends.
void DestroyThreads();
// One step of the head manager; nothing when there is none.
void TickThreads();
// How long the main loop may wait for input before its next step has work:
// the whole milliseconds (rounded up) until the clock thread is due, or the
// quant thread while the main window is active (the frame runs with the
// quant), at most `most`; 0 when one is due now or not yet scheduled, `most`
// when there are no threads.
int32_t GetMillisecondsUntilDue(int32_t most);

// --- Program-wide controls -------------------------------------------------------

// True while a fixed-rate guard holds the quant period.
bool IsQuantAdaptationSuspended();

// Holds the quant period at a fixed rate while it lives: adaptation is
// suspended, the period becomes 1000 / rate (truncated, at least 1 ms), and
// on release adaptation resumes and the period saved at creation comes back.
// Each change of the period reaches the quant step. Guards nest: adaptation
// resumes when the last one goes. A rate that is not a positive number is
// refused with a warning and leaves the period as it is. Threads created
// while guards live take their rates, and a guard made before the threads
// saves the period they started with.
class eFixedRateGuard {
 public:
  explicit eFixedRateGuard(float rate);
  ~eFixedRateGuard();
  eFixedRateGuard(const eFixedRateGuard&) = delete;
  eFixedRateGuard& operator=(const eFixedRateGuard&) = delete;

  void SetRate(float rate);
  float GetRate() const { return rate_; }
  int32_t GetSavedPeriod() const { return savedPeriod_; }

 private:
  friend void CreateThreads();

  float rate_ = 0;
  int32_t savedPeriod_ = 0;  // 0: there was no quant thread
};

// With a divisor above 1 only every divisor-th render step draws; the others
// update the animation states alone (a modal waiting dialog sets 10 while it
// is shown). Values below 1 count as 1.
void SetFrameDivisor(int32_t divisor);
int32_t GetFrameDivisor();

// The number of the next movie screenshot.
int32_t GetMovieFrameCounter();

}  // namespace Core
