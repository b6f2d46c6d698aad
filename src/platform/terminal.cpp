/*
 * Turns standard input into lines and two signals into a flag that the program polls. Input
 * collects in one shared buffer behind a mutex, from which ReadTypedLine hands out one line per
 * call; ReadConsoleLine then converts it from UTF-8. The signal handler just sets the flag and
 * restores the default action, and TakeCloseRequest clears the flag from normal code.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/text_encoding.h"

namespace Platform {
namespace {

struct eConsoleState {
  std::mutex lock;
  std::string pending;
  bool closed = false;
};

eConsoleState& ConsoleState() {
  static eConsoleState state;
  return state;
}

bool TakeLine(eConsoleState& state, std::string& line) {
  const size_t end = state.pending.find('\n');
  if (end == std::string::npos) return false;
  line.assign(state.pending, 0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  state.pending.erase(0, end + 1);
  return true;
}

volatile sig_atomic_t g_closeRequested = 0;

void OnCloseSignal(int signal) {
  g_closeRequested = 1;
  // The next one of the same kind takes its usual course.
  ::signal(signal, SIG_DFL);
}

// A line as the terminal sent it (UTF-8).
eConsoleRead ReadTypedLine(std::string& line, int timeoutMs) {
  eConsoleState& state = ConsoleState();
  // Held through the wait below, so a second caller may have to sit out the first one's timeout
  // before its own begins.
  std::lock_guard guard(state.lock);
  // One read can bring several lines. Those left over must be served before polling, which knows
  // nothing of bytes already taken from the input.
  if (TakeLine(state, line)) return eConsoleRead::Line;
  if (state.closed) {
    if (state.pending.empty()) return eConsoleRead::Closed;
    line.swap(state.pending);
    // After the swap the buffer holds the caller's old text, which must not turn up later as
    // input.
    state.pending.clear();
    return eConsoleRead::Line;
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&input, 1, timeoutMs < 0 ? 0 : timeoutMs);
  // A signal that cuts the wait short counts as no line, so the caller gets a chance to look at
  // TakeCloseRequest. Other errors close the input for good.
  if (ready < 0) return errno == EINTR ? eConsoleRead::None : (state.closed = true, eConsoleRead::Closed);
  if (ready == 0) return eConsoleRead::None;
  char buffer[4096];
  const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (count > 0) {
    state.pending.append(buffer, static_cast<size_t>(count));
    return TakeLine(state, line) ? eConsoleRead::Line : eConsoleRead::None;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return eConsoleRead::None;
  state.closed = true;
  if (state.pending.empty()) return eConsoleRead::Closed;
  line.swap(state.pending);
  state.pending.clear();
  return eConsoleRead::Line;
}

}  // namespace

eConsoleRead ReadConsoleLine(std::string& line, int timeoutMs) {
  const eConsoleRead result = ReadTypedLine(line, timeoutMs);
  // Converted once the line is whole, since a single read may end in the middle of a UTF-8
  // sequence.
  if (result == eConsoleRead::Line) line = Utf8ToCodePage(line);
  return result;
}

bool IsInputFed() {
  if (::isatty(STDIN_FILENO) == 1) return true;
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode) || S_ISSOCK(info.st_mode);
}

void WriteTerminal(std::string_view text) {
  const std::string bytes = CodePageToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void InstallCloseRequestHandler() {
  struct sigaction action {};
  action.sa_handler = &OnCloseSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool TakeCloseRequest() {
  if (!g_closeRequested) return false;
  g_closeRequested = 0;
  return true;
}

}  // namespace Platform
