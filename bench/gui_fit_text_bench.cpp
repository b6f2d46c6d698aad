// Fitting a long text to a width (GUI::FitText, mode 1, as static texts and
// the property editor's rows fit theirs) beside the plain loop that cuts a
// character at a time and measures what is left each time, on the same
// text: a value from data of 2,000 and 64,000 characters (a condition
// repeated, its '<' shown as it stands) fitted to 300 pixels, in a font of
// our own whose glyphs are 3 to 11 pixels wide by character. Both must keep
// the same characters (checked before timing; a difference fails the run).
// The fit should cost little more than one measure of the text: at most a
// twentieth of the plain loop at 2,000 characters, and 64,000 characters at
// most 64 times 2,000 (the plain loop grows with the square). Each benchmark
// reports the characters it kept.
//
//   taskset -c 2 build/bench/gui_fit_text_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <string>

#include "gui/text_functions.h"
#include "render/text/font.h"
#include "side_by_side.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr int kWidth = 300;
const std::string kStyle;

void PutLong(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// The font, once: "arial" of size 8, 10 pixels high.
void LoadBenchFont() {
  static const bool loaded = [] {
    std::string glyphs;
    for (int c = 0; c < 256; ++c) glyphs.push_back(static_cast<char>(3 + (c * 7) % 9));
    for (int c = 0; c < 256; ++c) PutLong(glyphs, 0, 2);
    PutLong(glyphs, 1, 2);
    for (int row = 0; row < 10; ++row) PutLong(glyphs, 0x7FF, 4);
    IoTests::PutMemoryFile("resource/interface/font/bench.bin", glyphs);
    IoTests::PutMemoryFile("resource/interface/font/arial.font",
                           "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/bench.bin\"}}");
    Render::LoadFonts();
    return true;
  }();
  (void)loaded;
}

std::string Value(int characters) {
  std::string value;
  while (static_cast<int>(value.size()) < characters) value += "units < 3 and time > 60; ";
  value.resize(static_cast<size_t>(characters));
  return GUI::ShownAsItStands(value);
}

int Width(const std::string& text) {
  tPoint2<int> size;
  GUI::MeasureText(size, text, kStyle);
  return size.x;
}

// Every candidate measured as it stands.
void FitEveryCandidate(std::string& text) {
  if (Width(text) <= kWidth) return;
  const int limit = kWidth - Width("..");
  while (!text.empty() && Width(text) > limit) text.pop_back();
  if (!text.empty()) text += "..";
}

void BM_FitText(benchmark::State& state) {
  LoadBenchFont();
  const std::string value = Value(static_cast<int>(state.range(0)));
  std::string fitted;
  for (auto _ : state) {
    fitted = value;
    GUI::FitText(fitted, kWidth, kStyle, 1, nullptr);
    benchmark::DoNotOptimize(fitted);
  }
  if (state.range(0) <= 2000) {
    std::string plain = value;
    FitEveryCandidate(plain);
    if (plain != fitted) state.SkipWithError("the fitted text differs from the plain loop's");
  }
  state.counters["kept"] = static_cast<double>(fitted.size());
}
BENCHMARK(BM_FitText)->Arg(2000)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_FitTextEveryCandidate(benchmark::State& state) {
  LoadBenchFont();
  const std::string value = Value(static_cast<int>(state.range(0)));
  std::string fitted;
  for (auto _ : state) {
    fitted = value;
    FitEveryCandidate(fitted);
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["kept"] = static_cast<double>(fitted.size());
}
BENCHMARK(BM_FitTextEveryCandidate)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv,
                              {{"fit / plain loop, 2,000 characters", "BM_FitText/2000",
                                "BM_FitTextEveryCandidate/2000", 0.05},
                               {"fit 64,000 / fit 2,000 characters", "BM_FitText/64000", "BM_FitText/2000", 64}});
}
