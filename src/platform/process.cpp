#include "platform/process.h"

#include <malloc.h>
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

bool EnableLowFragmentationHeap() {
  // A level's largest arrays (the map mesh's vertices and grid cells: tens of
  // megabytes each on a 1024 x 1024 map) are freed at every unload and asked
  // for again, at the same sizes, by the next load. Left to itself the C
  // library maps every block past 32 MiB afresh and gives freed memory at the
  // top of the heap back to the system, so each load faulted all those pages
  // in again: loading the 1024 map cost 5 to 14 times the 512 map's, for 4
  // times the work. Blocks up to 1 GiB come from the heap, and what is freed
  // stays there for the next load.
  constexpr int kKeptBlockBytes = 1 << 30;
  (void)mallopt(M_MMAP_THRESHOLD, kKeptBlockBytes);
  (void)mallopt(M_TRIM_THRESHOLD, kKeptBlockBytes);
  return true;
}

}  // namespace Platform
