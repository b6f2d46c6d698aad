// Lowers the largest file the process may write while it lives, so that
// writes fail the way they do on a full disk (the signal such a write sends
// is ignored meanwhile).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace TestSupport {

class eFileSizeLimit {
 public:
  explicit eFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~eFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  eFileSizeLimit(const eFileSizeLimit&) = delete;
  eFileSizeLimit& operator=(const eFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

}  // namespace TestSupport
