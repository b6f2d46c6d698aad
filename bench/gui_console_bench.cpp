// 10,000 log lines of 100 characters (every tenth opening with a colour
// tag) written to the console through GUI::WriteConsole, as the log writes
// them, in the sample game folder's "default_skin" and font, beside a plain
// loop that only sums Render::eRichText::GetAdvance over the same
// characters in the console's text style: the floor any measuring append
// must pay. No console window exists, so the figure is the buffer's
// (measuring against the 800-pixel width, keeping 500 lines). The counters
// give the lines written, the lines the buffer holds and how many of them
// open with a colour of their own, and the summed advance, which must not
// change between runs; the goal is at most three times the floor per line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "gui/console.h"
#include "gui/skins.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/render_device.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "sample_data.h"
#include "startup/core_init.h"

namespace {

constexpr int kLines = 10000;
constexpr int kLineLength = 100;

// Log-like lines: words and numbers, a colour tag on every tenth.
std::vector<std::string> MakeLines() {
  static const char* const kWords[] = {"loading", "mission", "entity", "warning:", "path", "found", "map01", "squad"};
  std::vector<std::string> lines;
  lines.reserve(kLines);
  for (int i = 0; i < kLines; ++i) {
    std::string line = i % 10 == 0 ? "<c(ff0000)>" : "";
    for (int w = i; static_cast<int>(line.size()) < kLineLength; ++w) {
      line += kWords[w % 8];
      line += ' ';
      line += std::to_string(w);
      line += ' ';
    }
    line.resize(kLineLength - 1);
    line += '\n';
    lines.push_back(std::move(line));
  }
  return lines;
}

class eConsoleBench {
 public:
  eConsoleBench() {
    std::filesystem::current_path(Bench::SampleDataFolder());
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 1024;
    parameters.backBufferHeight = 768;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    (void)direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_);
    Render::CreateDevice(device_.Get());
    Render::LoadFonts();
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    style = GUI::GetSkinString("console/text_style");
    lines = MakeLines();
  }
  ~eConsoleBench() {
    GUI::ResetConsoleBuffer();
    Render::ShutdownText();
    Render::DeleteDevice();
    IO::Repository::Clear();
  }
  eConsoleBench(const eConsoleBench&) = delete;
  eConsoleBench& operator=(const eConsoleBench&) = delete;

  std::string style;
  std::vector<std::string> lines;

 private:
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

eConsoleBench& Bench() {
  static eConsoleBench bench;
  return bench;
}

void BM_WriteConsole(benchmark::State& state) {
  eConsoleBench& bench = Bench();
  size_t held = 0;
  size_t coloured = 0;
  for (auto _ : state) {
    GUI::ResetConsoleBuffer();
    for (const std::string& line : bench.lines) GUI::WriteConsole(0, line);
    state.PauseTiming();
    const std::vector<GUI::eConsoleLine> kept = GUI::ConsoleLines();
    held = kept.size();
    coloured = 0;
    for (const GUI::eConsoleLine& line : kept) coloured += line.text.find("<c(ffffff)><c(") == 0;
    state.ResumeTiming();
  }
  state.counters["lines"] = kLines;
  state.counters["held"] = static_cast<double>(held);
  state.counters["coloured"] = static_cast<double>(coloured);
  state.counters["us_per_line"] = benchmark::Counter(
      static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteConsole)->Unit(benchmark::kMillisecond);

// The floor: each character's advance in the style, summed.
void BM_AdvanceLoop(benchmark::State& state) {
  eConsoleBench& bench = Bench();
  int64_t width = 0;
  for (auto _ : state) {
    width = 0;
    const Render::eRichText advances(bench.style.c_str());
    for (const std::string& line : bench.lines) {
      for (char c : line) width += advances.GetAdvance(static_cast<uint8_t>(c));
    }
    benchmark::DoNotOptimize(width);
  }
  state.counters["lines"] = kLines;
  state.counters["advance"] = static_cast<double>(width);
  state.counters["us_per_line"] = benchmark::Counter(
      static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdvanceLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
