// The hardware-fault handler. A fault (SIGSEGV, SIGBUS, SIGFPE) cannot be
// resumed safely on Linux, so instead of turning it into a catchable error
// the handler writes the exception block, the fault's message and the
// faulting thread's work contexts to the log file that is already open (and
// to standard error) and ends the process with exit code 1.
//
// Everything here runs inside a signal handler: only async-signal-safe calls
// (write, pwrite, _exit), no allocation, no locks. Floating-point traps stay
// masked, so SIGFPE comes from integer division or code that unmasks them.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "core/debug_stack.h"
#include "core/error.h"
#include "core/log_message.h"
#include "core/thread_storage.h"

namespace Error {

extern std::atomic<bool> g_structured;  // error.cpp

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
constexpr size_t kAltStackSize = 64 * 1024;

struct sigaction g_previous[std::size(kSignals)];
bool g_installed = false;
char* g_altStack = nullptr;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (put == 0) return;
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void Emit(const char* data, size_t size) {
  Core::WriteLogForFault(data, size);
  WriteAll(STDERR_FILENO, data, size);
}

void Emit(const char* text) { Emit(text, std::strlen(text)); }

// "Structured exception with code 0x%x"; the signal number stands for the
// exception code.
void FormatCode(char* buffer, size_t size, unsigned code) {
  static constexpr char kPrefix[] = "Structured exception with code 0x";
  char digits[16];
  size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[code & 0xF];
    code >>= 4;
  } while (code != 0 && count < sizeof(digits));
  size_t at = 0;
  for (size_t i = 0; kPrefix[i] && at + 1 < size; ++i) buffer[at++] = kPrefix[i];
  while (count > 0 && at + 1 < size) buffer[at++] = digits[--count];
  buffer[at] = '\0';
}

const char* FaultMessage(int signal, const siginfo_t* info, char* buffer, size_t size) {
  if (signal == SIGSEGV || signal == SIGBUS) return "Access violation";
  if (signal == SIGFPE && info) {
    if (info->si_code == FPE_FLTDIV) return "Floating point divide by zero";
    if (info->si_code == FPE_FLTINV) return "Floating point invalid operation";
  }
  FormatCode(buffer, size, static_cast<unsigned>(signal));
  return buffer;
}

// The faulting thread's work contexts, as the report lists them, without the
// reader's excerpt (building it would allocate).
void EmitWorkContexts() {
  const eDebugStack* stack = eThreadStorage<eDebugStack>::Peek();
  if (!stack) return;
  const auto& entries = stack->Entries();
  size_t left = entries.size();
  for (const eDebugStack::eEntry& entry : entries) {
    for (size_t i = 0; i < left; ++i) Emit(">", 1);
    Emit(" ", 1);
    if (entry.kind == eDebugStack::Reader && entry.reader) {
      const std::string& name = entry.reader->ContextName();
      Emit("file \"");
      Emit(name.data(), name.size());
      Emit("\"", 1);
    } else {
      Emit(entry.text.data(), entry.text.size());
    }
    Emit("\r\n", 2);
    --left;
  }
}

void OnFault(int signal, siginfo_t* info, void*) {
  g_structured.store(true);
  char buffer[256];
  const char* message = FaultMessage(signal, info, buffer, sizeof(buffer));
  Emit("\r\n***************** Exception *****************\r\n");
  Emit(message);
  Emit("\r\n");
  char dashes[66];
  std::memset(dashes, '-', sizeof(dashes));
  Emit(dashes, sizeof(dashes));
  Emit("\r\n");
  // Last, since a corrupt stack could fault again; the handler is reset to
  // the default by then, so a second fault just ends the process.
  EmitWorkContexts();
  Emit("\r\n");
  ::_exit(1);
}

}  // namespace

void InstallTranslator() {
  if (g_installed) return;
  // An alternate stack for the calling thread, so that a stack overflow can
  // still be reported.
  if (!g_altStack) g_altStack = new char[kAltStackSize];
  stack_t altStack{};
  altStack.ss_sp = g_altStack;
  altStack.ss_size = kAltStackSize;
  ::sigaltstack(&altStack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

void RemoveTranslator() {
  if (!g_installed) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  stack_t altStack{};
  altStack.ss_flags = SS_DISABLE;
  ::sigaltstack(&altStack, nullptr);  // the memory is kept for a later install
  g_installed = false;
}

}  // namespace Error
