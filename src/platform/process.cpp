#include "platform/process.h"

#include <unistd.h>

#include <mutex>
#include <vector>

namespace Platform {
namespace {

struct eCommandLineState {
  std::mutex lock;
  std::string line;
};

eCommandLineState& CommandLineState() {
  static eCommandLineState state;
  return state;
}

}  // namespace

std::string GetModulePath() {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i] ? argv[i] : "";
    if (i == 0) {
      line = argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
    } else {
      line += ' ';
      line += argument;
    }
  }
  return line;
}

void SetCommandLine(const std::string& line) {
  eCommandLineState& state = CommandLineState();
  std::lock_guard guard(state.lock);
  state.line = line;
}

std::string GetCommandLine() {
  eCommandLineState& state = CommandLineState();
  std::lock_guard guard(state.lock);
  return state.line;
}

bool EnableLowFragmentationHeap() { return true; }

}  // namespace Platform
