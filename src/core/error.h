// Fatal errors and warnings. A fatal error writes an exception block to the
// log, shows the report in the "Exception" box and throws Error::eFatal, which
// only the start-up's catch-all handles. A warning is one log line with the
// data-file position or the source file and line. Hardware faults on Linux are
// not resumable: they write the block to the log and end the process.
#pragma once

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
void Warning(const char* file, int line, const char* message);
void WarningFmt(const char* file, int line, const eFormat& format);

bool Clear();  // clears the reported and structured flags; returns false
bool IsReported();
bool InStructuredException();

void InstallTranslator();
void RemoveTranslator();
[[noreturn]] void Terminate();

}  // namespace Error

// The usual ways to raise: ERROR_RAISE(eFormat("Can't open %1%") << name);
#define ERROR_REPORT(message) ::Error::Report(__FILE__, __LINE__, (message))
#define ERROR_RAISE(format) ::Error::Raise(__FILE__, __LINE__, (format))
#define ERROR_WARNING(message) ::Error::Warning(__FILE__, __LINE__, (message))
#define ERROR_WARNING_FMT(format) ::Error::WarningFmt(__FILE__, __LINE__, (format))
