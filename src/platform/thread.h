// Operating-system threads, auto-reset events, thread priority and sleeping.
// The engine runs its logical threads on the main thread; the only other
// threads are the splash window's and the optional render worker, which
// waits on an auto-reset event.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Platform {

// An event that releases one waiter per Set and then resets itself. A Set
// with nobody waiting is kept until the next Wait.
class eAutoResetEvent {
 public:
  eAutoResetEvent() = default;
  eAutoResetEvent(const eAutoResetEvent&) = delete;
  eAutoResetEvent& operator=(const eAutoResetEvent&) = delete;

  void Set();
  // Blocks until the event is set, then resets it.
  void Wait();
  // As Wait, but gives up after the time-out; true when the event was set.
  [[nodiscard]] bool WaitFor(int milliseconds);

 private:
  std::mutex lock_;
  std::condition_variable signal_;
  bool set_ = false;
};

// One operating-system thread running a procedure. The owner joins it before
// the object dies (the destructor joins a thread that is still joinable).
class eSystemThread {
 public:
  eSystemThread() = default;
  ~eSystemThread();
  eSystemThread(const eSystemThread&) = delete;
  eSystemThread& operator=(const eSystemThread&) = delete;

  // Starts the procedure on a new thread; false when the system refuses.
  [[nodiscard]] bool Start(std::function<void()> procedure);
  // Waits for the procedure to return; nothing when no thread runs.
  void Join();
  [[nodiscard]] bool IsRunning() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

enum class eThreadPriority { BelowNormal, Normal };

// Changes the calling thread's scheduling priority; false when the system
// refuses (lowering is always allowed, raising may need privileges).
[[nodiscard]] bool SetCurrentThreadPriority(eThreadPriority priority);

void Sleep(int milliseconds);

}  // namespace Platform
