// Fatal errors and warnings. A fatal error writes an exception block to the
// log, shows the report in the "Exception" box and throws Error::eFatal, which
// only the start-up's catch-all handles. A warning is one log line with the
// data-file position or the source file and line. Hardware faults on Linux are
// not resumable: they write the block to the log and end the process.
//
// The reported and structured flags are atomic: any thread may report.
#pragma once

#include <cstdint>
#include <string>

class eFormat;

namespace Error {

struct eError {};
struct eFatal : eError {};
struct eCustom : eError {
  std::string message;
  std::string location;  // the data-file position when the error was made, or empty
};

[[noreturn]] void Report(const char* file, int line, const char* message);
[[noreturn]] void Raise(const char* file, int line, const eFormat& format);
// A failed call of a platform service (the Direct3D layer, the input layer):
// the message names the result code and says what it means, from the table
// the service registered ("D3D9::ERR_DEVICELOST (0x88760868): the device is
// lost and cannot be reset yet"); a code nobody registered is shown in
// hexadecimal alone.
[[noreturn]] void RaiseHResult(const char* file, int line, int32_t result);
// Raises so when the result is a failure (a negative code, as every
// platform service's are).
inline void CheckHResult(const char* file, int line, int32_t result) {
  if (result < 0) RaiseHResult(file, line, result);
}
// The text of that message.
std::string DescribeResult(int32_t result);
void Warning(const char* file, int line, const char* message);
void WarningFmt(const char* file, int line, const eFormat& format);

// An owner destroyed while still holding objects it owns by raw pointer (a
// list class that never cleared itself). Destructors cannot raise, so the
// objects leak and the program goes on after an error line in the log. Where
// the environment sets KESTRAND_STRICT (every test binary does) the line also
// goes to standard error and the process ends with Terminate, so the first
// test that leaks fails.
void ReportLeak(const char* file, int line, const eFormat& format);

// While one lives on a thread, a fatal error raised on that thread is
// neither shown in the box nor written as an exception block: it throws
// eCustom with the message and the data-file position ("<path>, <line>").
// For a caller that skips what failed and says so in one line (a damaged
// mod among many). Scopes nest.
class eQuietScope {
 public:
  eQuietScope();
  ~eQuietScope();
  eQuietScope(const eQuietScope&) = delete;
  eQuietScope& operator=(const eQuietScope&) = delete;
};

bool Clear();  // clears the reported and structured flags; returns false
bool IsReported();
bool InStructuredException();

// Installs the hardware-fault handler (access violations, bus errors,
// arithmetic faults): it writes the exception block and the fault's message
// to the open log file and ends the process with exit code 1. Faults cannot
// be resumed safely here, so they never become Error::eCustom; eCustom stays
// the program's own recoverable error. The start-up calls it on the main
// thread before initialisation.
void InstallTranslator();
void RemoveTranslator();
// Removes the fault handler, releases the devices (Core::DeviceCalls) and
// ends the process with exit code 1.
[[noreturn]] void Terminate();

}  // namespace Error

// The usual ways to raise: ERROR_RAISE(eFormat("Can't open %1%") << name);
#define ERROR_REPORT(message) ::Error::Report(__FILE__, __LINE__, (message))
#define ERROR_RAISE(format) ::Error::Raise(__FILE__, __LINE__, (format))
#define ERROR_RAISE_HRESULT(result) ::Error::RaiseHResult(__FILE__, __LINE__, (result))
#define ERROR_CHECK_HRESULT(call) ::Error::CheckHResult(__FILE__, __LINE__, (call))
#define ERROR_WARNING(message) ::Error::Warning(__FILE__, __LINE__, (message))
#define ERROR_WARNING_FMT(format) ::Error::WarningFmt(__FILE__, __LINE__, (format))
#define ERROR_LEAK(format) ::Error::ReportLeak(__FILE__, __LINE__, (format))
