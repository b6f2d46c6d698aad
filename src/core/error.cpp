#include "core/error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/core_services.h"
#include "core/debug_stack.h"
#include "core/format.h"
#include "core/log_message.h"
#include "platform/char_table.h"
#include "platform/message_box.h"
#include "platform/result_code_names.h"

namespace Error {
namespace {

// Registered for the diagnostics settings; nothing reads its value.
Core::eConsoleVariable dbg_exceptions("dbg_exceptions", 0);

std::atomic<bool> g_reported{false};
thread_local int g_quiet = 0;  // eQuietScope objects alive on this thread

// "message (file.cpp, 12)\n": the source path is normalised as a resource
// name (lower case, '/' separators) and only its last component is kept.
std::string MessageLine(const char* file, int line, const char* message) {
  std::string path = file ? file : "";
  Platform::ToLowerInPlace(path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(0, slash + 1);
  std::string result = message ? message : "";
  result += " (";
  result += path;
  result += ", ";
  result += std::to_string(line);
  result += ")\n";
  return result;
}

}  // namespace

// Set by the fault handler (fault_handler.cpp) too.
std::atomic<bool> g_structured{false};

void Report(const char* file, int line, const char* message) {
  g_reported.store(true);
  if (g_quiet > 0) {
    eCustom quiet;
    quiet.message = message ? message : "";
    quiet.location = eDebugStack::Current()->Location();
    throw quiet;
  }
  std::string report = MessageLine(file, line, message);
  report.append(66, '-');
  report += '\n';
  report += eDebugStack::Current()->Describe();
  report += '\n';

  // Logged before the box, so the block is in the file even if nobody ever
  // answers the box.
  Core::eLogMessage(Core::eLogMessage::Exception) << "\n***************** Exception *****************\n";
  Core::eLogMessage(Core::eLogMessage::Exception) << report;

  // The main window pauses while the box is up; until it exists nothing is
  // paused.
  Core::eDeviceCalls& devices = Core::DeviceCalls();
  devices.setMainWindowActive(false);
  Platform::eMessageBoxRequest box;
  box.caption = "Exception";
  box.text = report;
  box.buttons = Platform::eButtons::Ok;
  box.topMost = true;
  Platform::MessageBox(box);
  devices.setMainWindowActive(true);
  throw eFatal();
}

void Raise(const char* file, int line, const eFormat& format) { Report(file, line, format.GetText().c_str()); }

std::string DescribeResult(int32_t result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  const Platform::eResultCode* known = Platform::FindResultCode(result);
  if (!known) return std::string("result ") + code;
  return std::string(known->name) + " (" + code + "): " + known->text;
}

void RaiseHResult(const char* file, int line, int32_t result) { Report(file, line, DescribeResult(result).c_str()); }

void Warning(const char* file, int line, const char* message) {
  const std::string location = eDebugStack::Current()->Location();
  std::string text;
  if (location.empty()) {
    text = MessageLine(file, line, message);
  } else {
    text = message ? message : "";
    text += " (";
    text += location;
    text += ")\n";
  }
  Core::eLogMessage(Core::eLogMessage::Warning) << text;
}

void WarningFmt(const char* file, int line, const eFormat& format) { Warning(file, line, format.GetText().c_str()); }

void ReportLeak(const char* file, int line, const eFormat& format) {
  const std::string text = MessageLine(file, line, format.GetText().c_str());
  Core::eLogMessage(Core::eLogMessage::Error) << text;
  const char* strict = std::getenv("KESTRAND_STRICT");
  if (!strict || !*strict || *strict == '0') return;
  std::fprintf(stderr, "Leak: %s", text.c_str());
  Terminate();
}

eQuietScope::eQuietScope() { ++g_quiet; }
eQuietScope::~eQuietScope() { --g_quiet; }

bool Clear() {
  g_reported.store(false);
  g_structured.store(false);
  return false;
}

bool IsReported() { return g_reported.load(); }

bool InStructuredException() { return g_structured.load(); }

void Terminate() {
  RemoveTranslator();
  // The devices bind this (screen, media, sound, keyboard, mouse, input);
  // until they exist there is nothing to release.
  Core::DeviceCalls().shutdown();
  std::fflush(nullptr);
  // Log lines are already on disk; static destructors are skipped, since
  // other threads may still be running.
  std::_Exit(1);
}

}  // namespace Error
