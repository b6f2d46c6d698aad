#include "core/log_message.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/core_services.h"
#include "core/format.h"
#include "core/rgba_color.h"
#include "platform/clock.h"
#include "platform/posix_files.h"
#include "platform/user_folder.h"

namespace Core {
namespace {

// The switches. Each lives as long as the process (the log may still write
// from a late static destructor) and is registered during static
// initialisation, or earlier if a line is written before that.
eConsoleVariable& ConFile() {
  static eConsoleVariable& variable = *new eConsoleVariable("con_file", 1);
  return variable;
}
eConsoleVariable& ConMessages() {
  static eConsoleVariable& variable = *new eConsoleVariable("con_messages", 1);
  return variable;
}
eConsoleVariable& ConDebugs() {
  static eConsoleVariable& variable = *new eConsoleVariable("con_debugs", 0);
  return variable;
}
eConsoleVariable& ConWarnings() {
  static eConsoleVariable& variable = *new eConsoleVariable("con_warnings", 0);
  return variable;
}
eConsoleVariable& ConErrors() {
  static eConsoleVariable& variable = *new eConsoleVariable("con_errors", 0);
  return variable;
}

[[maybe_unused]] const bool kSwitchesRegistered =
    (ConFile(), ConMessages(), ConDebugs(), ConWarnings(), ConErrors(), true);

// The console switch of channels 0-3; channel 4 (and anything else) is never
// shown on the console.
eConsoleVariable* ConsoleSwitch(int channel) {
  switch (channel) {
    case eLogMessage::Message:
      return &ConMessages();
    case eLogMessage::Debug:
      return &ConDebugs();
    case eLogMessage::Warning:
      return &ConWarnings();
    case eLogMessage::Error:
      return &ConErrors();
    default:
      return nullptr;
  }
}

// The log file. It is written directly, one positioned write per line at the
// end, with no buffer and no temporary file, so that every line written is on
// disk even if the process crashes right after. The state is never destroyed,
// so lines written during static destruction still land.
struct eLogFile {
  std::mutex lock;
  bool tried = false;  // the first line of the run has tried to create it
  Platform::eFile file;
  std::string path;  // once open
};

thread_local int t_consoleEcho = 0;

// Nobody would learn otherwise that this run keeps no log: the lines meant
// for it are gone, and standard error is all that is left to say so.
void ReportLogUnwritable(const std::string& path, int error) {
  std::fprintf(stderr, "The log %s cannot be written (%s): this run keeps no log\n", path.c_str(),
               std::strerror(error));
  std::fflush(stderr);
}

eLogFile& LogFile() {
  static eLogFile* state = new eLogFile;
  return *state;
}

// Lock-free copies for the fault handler, which must not take the lock.
std::atomic<Platform::eFile*> g_openFile{nullptr};
std::atomic<int64_t> g_end{0};

void WriteToFile(const std::string& line) {
  eLogFile& log = LogFile();
  std::lock_guard guard(log.lock);
  if (!log.tried) {
    log.tried = true;
    const std::string path = LogFilePath();
    // Truncated: each run starts a new log. A folder or file that cannot be
    // created leaves the lines of this run unwritten.
    if (Platform::MakeDirectories(path.substr(0, path.rfind('/') + 1)) &&
        log.file.Open(path, Platform::eFile::Write | Platform::eFile::Create | Platform::eFile::Truncate)) {
      const int64_t length = log.file.Length();
      g_end.store(length > 0 ? length : 0);
      g_openFile.store(&log.file);
      log.path = path;
    } else {
      ReportLogUnwritable(path, errno);
    }
  }
  if (!log.file.IsOpen()) return;
  const std::string bytes = StripMarkup(line);
  if (bytes.empty()) return;
  const auto size = static_cast<int64_t>(bytes.size());
  const int64_t at = g_end.fetch_add(size);
  if (!log.file.WriteAt(at, bytes.data(), size)) {
    // Nothing is reported; keep the end where the file really ends so that a
    // later line leaves no gap.
    const int64_t length = log.file.Length();
    if (length >= 0) g_end.store(length);
  }
}

}  // namespace

eLogMessage::eLogMessage(int channel) : channel_(channel) {
  if (channel == Warning) {
    AppendColour(Colors::Magenta);
    AppendTime();
    text_ += ' ';
  } else if (channel == Error) {
    AppendColour(Colors::Red);
  }
}

eLogMessage::~eLogMessage() {
  try {
    if (ConFile().IsOn()) WriteToFile(text_);
    if (const eConsoleVariable* console = ConsoleSwitch(channel_); console && (console->IsOn() || t_consoleEcho > 0)) {
      // Unbound, the line goes to the file alone; only a line that reaches a
      // console is journalled.
      tService<void(int, const std::string&)>& print = GuiCalls().printToConsole;
      if (print.IsBound()) print(channel_, text_);
    }
  } catch (...) {
    // Out of memory while converting: the line is lost, nothing is raised.
  }
}

eLogMessage& eLogMessage::Append(std::string_view text) {
  for (char c : text) {
    if (c == '<') text_ += '<';
    text_ += c;
  }
  return *this;
}

eLogMessage& eLogMessage::AppendColour(const eRGBAColor& colour) {
  const char* name = colour.ToString();
  text_ += "<c(";
  text_ += name ? name : "";
  text_ += ")>";
  return *this;
}

eLogMessage& eLogMessage::AppendTime() {
  const int64_t t = Platform::ProcessMilliseconds();
  char stamp[64];
  std::snprintf(stamp, sizeof(stamp), "[%02" PRId64 ":%02" PRId64 ":%02" PRId64 "]", t / 3600000, (t / 60000) % 60,
                (t / 1000) % 60);
  text_ += stamp;
  return *this;
}

eLogMessage& eLogMessage::EndLine() {
  text_ += '\n';
  return *this;
}

eLogMessage& eLogMessage::operator<<(int32_t value) { return Append((eFormat("%1%") << value).GetText()); }
eLogMessage& eLogMessage::operator<<(uint32_t value) { return Append((eFormat("%1%") << value).GetText()); }
eLogMessage& eLogMessage::operator<<(float value) { return Append((eFormat("%1%") << value).GetText()); }
// The formatter takes 32-bit numbers; wider ones are converted here.
eLogMessage& eLogMessage::operator<<(int64_t value) { return Append(std::to_string(value)); }
eLogMessage& eLogMessage::operator<<(uint64_t value) { return Append(std::to_string(value)); }

std::string StripMarkup(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 8);
  bool inTag = false;
  bool tagJustOpened = false;
  for (char c : line) {
    if (!inTag) {
      if (c == '<') {
        inTag = true;
        tagJustOpened = true;
      } else if (c == '\n') {
        out += "\r\n";
      } else {
        out += c;
      }
      continue;
    }
    if (c == '<' && tagJustOpened) {
      out += '<';  // "<<" is one literal '<'
      inTag = false;
    } else if (c == '>') {
      inTag = false;
    }
    tagJustOpened = false;
  }
  return out;
}

eConsoleEcho::eConsoleEcho() { ++t_consoleEcho; }
eConsoleEcho::~eConsoleEcho() { --t_consoleEcho; }

std::string LogFilePath() {
  const std::string userFolder = Platform::GetUserFolder();
  return userFolder + "log/kestrand.log";
}

std::string OpenLogFilePath() {
  eLogFile& log = LogFile();
  std::lock_guard guard(log.lock);
  return log.file.IsOpen() ? log.path : std::string();
}

bool WriteLogForFault(const char* data, size_t size) {
  Platform::eFile* file = g_openFile.load();
  if (!file || size == 0) return file != nullptr;
  const auto length = static_cast<int64_t>(size);
  return file->WriteAt(g_end.fetch_add(length), data, length);
}

void ResetLogForTests() {
  eLogFile& log = LogFile();
  std::lock_guard guard(log.lock);
  g_openFile.store(nullptr);
  log.file.Close();
  log.path.clear();
  log.tried = false;
  g_end.store(0);
}

}  // namespace Core
