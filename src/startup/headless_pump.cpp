#include "startup/headless_pump.h"

#include <memory>
#include <string>

#include "core/console.h"
#include "core/core_services.h"
#include "core/eventable.h"
#include "core/log_message.h"
#include "core/thread_manager.h"
#include "core/version.h"
#include "io/active_template.h"
#include "platform/terminal.h"
#include "platform/thread.h"
#include "startup/core_init.h"
#include "startup/services.h"

namespace Startup {
namespace {

bool g_terminalIsConsole = false;

// The longest a headless step waits: a close request interrupts the wait
// anyway, but a quiet terminal must not hold the loop for long.
constexpr int32_t kLongestWaitMs = 100;

struct ePumpState {
  bool started = false;
  bool inputClosed = false;
  // Variables defined on the terminal live as long as the run, as the
  // console window keeps its own context.
  std::unique_ptr<ActiveTemplate::eContext> context;
};

ePumpState& State() {
  static ePumpState state;
  return state;
}

// The line is the command q alone, whatever space surrounds it.
bool IsQuitLine(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r\n");
  const size_t last = line.find_last_not_of(" \t\r\n");
  return first != std::string::npos && first == last && line[first] == 'q';
}

}  // namespace

void HeadlessPump() { ServeTerminal(Core::GetMillisecondsUntilDue(kLongestWaitMs)); }

void ServeTerminal(int waitMs) {
  ePumpState& state = State();
  if (!state.started) {
    state.started = true;
    state.context = std::make_unique<ActiveTemplate::eContext>();
    Platform::InstallCloseRequestHandler();
  }
  if (Platform::TakeCloseRequest()) {
    eEvent event;
    event.id = Core::kEventExitRequest;
    eEvent::Send(event);
    return;
  }
  if (state.inputClosed) {
    Platform::Sleep(waitMs);
    return;
  }
  std::string line;
  switch (Platform::ReadConsoleLine(line, waitMs)) {
    case Platform::eConsoleRead::Line: {
      // q typed here is the user quitting, as Alt+X is: whoever holds
      // changed documents asks first. (The command q itself is the exit
      // request that ends the quit when nobody objects.)
      if (IsQuitLine(line)) {
        Menus().requestQuit();
        break;
      }
      // What the command writes answers it, whichever channel it uses.
      const Core::eConsoleEcho echo;
      state.context->error.clear();
      ActiveTemplate::Execute(*state.context, line);
      if (!state.context->error.empty()) {
        Core::eLogMessage(Core::eLogMessage::Error) << state.context->error << " ('" << line << "')\n";
      }
      break;
    }
    case Platform::eConsoleRead::None:
      break;
    case Platform::eConsoleRead::Closed: {
      state.inputClosed = true;
      if (!Platform::IsInputFed()) break;  // /dev/null: nobody was going to type
      eEvent event;
      event.id = Core::kEventExitRequest;
      eEvent::Send(event);
      break;
    }
  }
}

void UseTerminalAsConsole() {
  // A console window keeps its binding and hands every line on here too.
  Core::tService<void(int, const std::string&)>& print = Core::GuiCalls().printToConsole;
  if (!print.IsBound()) print.Bind(&PrintToTerminal);
  g_terminalIsConsole = true;
  for (const char* name : {"con_warnings", "con_errors"}) {
    if (Core::eConsoleVariable* variable = Core::FindVariable(name)) variable->SetInt(1);
  }
}

bool IsTerminalConsole() { return g_terminalIsConsole; }

void PrintToTerminal(int channel, const std::string& line) {
  std::string text = Core::StripMarkup(line);
  std::erase(text, '\r');
  if (channel == Core::eLogMessage::Warning) {
    text.insert(0, "warning: ");
  } else if (channel == Core::eLogMessage::Error) {
    text.insert(0, "error: ");
  }
  Platform::WriteTerminal(text);
}

void AnnounceOnTerminal() {
  if (!g_terminalIsConsole) return;
  std::string line = Core::GetAppTitle();
  line += ' ';
  line += Core::GetVersionText();
  const std::string log = Core::OpenLogFilePath();
  line += log.empty() ? " - no log" : " - log: " + log;
  line += " - type q to quit\n";
  Platform::WriteTerminal(line);
}

void ResetHeadlessPump() { State() = ePumpState(); }

}  // namespace Startup
