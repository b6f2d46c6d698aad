#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

namespace Platform {

void eAutoResetEvent::Set() {
  {
    std::lock_guard guard(lock_);
    set_ = true;
  }
  signal_.notify_one();
}

void eAutoResetEvent::Wait() {
  std::unique_lock guard(lock_);
  signal_.wait(guard, [this] { return set_; });
  set_ = false;
}

bool eAutoResetEvent::WaitFor(int milliseconds) {
  std::unique_lock guard(lock_);
  if (!signal_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return set_; })) return false;
  set_ = false;
  return true;
}

eSystemThread::~eSystemThread() { Join(); }

bool eSystemThread::Start(std::function<void()> procedure) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread(std::move(procedure));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void eSystemThread::Join() {
  if (!thread_.joinable()) return;
  // A thread cannot wait for itself: it lets go of its handle instead.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

bool SetCurrentThreadPriority(eThreadPriority priority) {
  // Linux keeps a nice value per thread: PRIO_PROCESS with the thread id
  // changes the calling thread alone.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  const int nice = priority == eThreadPriority::BelowNormal ? 5 : 0;
  return setpriority(PRIO_PROCESS, tid, nice) == 0;
}

void Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace Platform
