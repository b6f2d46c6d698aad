#include "startup/headless_pump.h"

#include <memory>
#include <string>

#include "core/core_services.h"
#include "core/eventable.h"
#include "core/log_message.h"
#include "core/version.h"
#include "io/active_template.h"
#include "platform/terminal.h"
#include "platform/thread.h"
#include "startup/core_init.h"

namespace Startup {
namespace {

bool g_terminalIsConsole = false;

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

}  // namespace

void HeadlessPump() {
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
    Platform::Sleep(1);
    return;
  }
  std::string line;
  switch (Platform::ReadConsoleLine(line, 1)) {
    case Platform::eConsoleRead::Line:
      state.context->error.clear();
      ActiveTemplate::Execute(*state.context, line);
      if (!state.context->error.empty()) {
        Core::eLogMessage(Core::eLogMessage::Error) << state.context->error << " ('" << line << "')\n";
      }
      break;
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
  Core::tService<void(const std::string&)>& print = Core::GuiCalls().printToConsole;
  if (print.IsBound()) return;
  print.Bind(&PrintToTerminal);
  g_terminalIsConsole = true;
}

void PrintToTerminal(const std::string& line) {
  std::string text = Core::StripMarkup(line);
  std::erase(text, '\r');
  Platform::WriteTerminal(text);
}

void AnnounceOnTerminal() {
  if (!g_terminalIsConsole) return;
  std::string line = Core::GetAppTitle();
  line += ' ';
  line += Core::GetVersionText();
  line += " - log: ";
  line += Core::LogFilePath();
  line += " - type q to quit\n";
  Platform::WriteTerminal(line);
}

void ResetHeadlessPump() { State() = ePumpState(); }

}  // namespace Startup
