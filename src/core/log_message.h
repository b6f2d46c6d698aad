// The log: every diagnostic line of the program is a Core::eLogMessage, built
// on the stack and written out when it goes out of scope, to the log file
// "kestrand.log" in "log/" under the user folder and to the console window
// (Core::GuiCalls().printToConsole, bound by the console window; unbound, the
// file gets every line and the console none).
//
//   Core::eLogMessage(Core::eLogMessage::Message) << "Loading " << name << "\n";
//
// Lines may carry console markup: "<c(colour)>" switches the colour and "<<"
// stands for one '<'. Text appended with Append / << has its '<' doubled, so
// message text can never open a tag. The file gets the lines without markup
// and with CR LF line ends.
//
// The console variables con_file (the file) and con_messages, con_debugs,
// con_warnings, con_errors (the console, one per channel) are read at every
// line; while a console echo (eConsoleEcho) lives on the writing thread, the
// console gets the line whatever its channel's switch says. Logging never
// raises an error: the error reporter itself logs.
//
// A log file that cannot be made is said once on standard error, with the
// system's reason; the run goes on without a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class eRGBAColor;

namespace Core {

class eLogMessage {
 public:
  enum eChannel { Message = 0, Debug = 1, Warning = 2, Error = 3, Exception = 4 };

  // Warning lines start magenta with a time stamp and a blank; error lines
  // start red; the others start empty.
  explicit eLogMessage(int channel);
  ~eLogMessage();
  eLogMessage(const eLogMessage&) = delete;
  eLogMessage& operator=(const eLogMessage&) = delete;

  eLogMessage& Append(std::string_view text);
  eLogMessage& AppendColour(const eRGBAColor& colour);
  // "[hh:mm:ss]" of the time since the process started; hours do not wrap.
  eLogMessage& AppendTime();
  eLogMessage& EndLine();

  eLogMessage& operator<<(std::string_view text) { return Append(text); }
  eLogMessage& operator<<(const std::string& text) { return Append(text); }
  eLogMessage& operator<<(const char* text) { return Append(text ? std::string_view(text) : std::string_view()); }
  eLogMessage& operator<<(char c) { return Append(std::string_view(&c, 1)); }
  eLogMessage& operator<<(int32_t value);
  eLogMessage& operator<<(uint32_t value);
  eLogMessage& operator<<(int64_t value);
  eLogMessage& operator<<(uint64_t value);
  eLogMessage& operator<<(float value);
  eLogMessage& operator<<(double value) { return *this << static_cast<float>(value); }

  int Channel() const { return channel_; }
  const std::string& Text() const { return text_; }  // with markup

 private:
  int channel_;
  std::string text_;
};

// The file form of a line: tags dropped, "<<" as '<', "\n" as "\r\n".
std::string StripMarkup(std::string_view line);

// While one lives on a thread, every line that thread writes on the first
// four channels reaches the console: a command typed into the console
// answers there, on whichever channel it writes (s_select and s_mods write
// on the debug channel). Scopes nest.
class eConsoleEcho {
 public:
  eConsoleEcho();
  ~eConsoleEcho();
  eConsoleEcho(const eConsoleEcho&) = delete;
  eConsoleEcho& operator=(const eConsoleEcho&) = delete;
};

// Where the log file goes: the user folder (or the working folder when there
// is none) followed by "log/kestrand.log".
std::string LogFilePath();
// The log file's path once a line of this run has opened it; empty before
// and when it could not be made.
std::string OpenLogFilePath();

// Writes bytes at the end of the log file when it is open this run; false
// otherwise. Async-signal-safe: the hardware-fault handler uses it.
bool WriteLogForFault(const char* data, size_t size);

// For tests: closes the log file, so that the next line creates it anew,
// truncated, as the first line of a run does.
void ResetLogForTests();

}  // namespace Core
