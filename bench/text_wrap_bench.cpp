// Wrapping rich text into lines of a width (Render::WrapRichText) beside one
// layout pass of the same text (eRichText::Layout), from 100 to 20,000
// glyphs: the wrap's time per glyph should not grow with the text, and it
// should stay within a few layout passes.
//
// The text is one paragraph of words of 1 to 9 letters, a colour tag around
// every eighth word and an offset tag before every thirteenth, in a font of
// our own whose glyphs are 3 to 11 pixels wide by character, wrapped to 300
// pixels (about 40 glyphs a line), left aligned, and justified (which lays
// out each widened line once more). Beside the time per glyph
// (`per_glyph`) each benchmark reports the glyphs and, for the wrap, the lines
// it made.
//
//   taskset -c 2 build/bench/text_wrap_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "io/repository.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "side_by_side.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr int32_t kWidth = 300;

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

// A paragraph of about `glyphs` visible characters, blanks included.
std::string Paragraph(int glyphs) {
  std::mt19937 random(static_cast<uint32_t>(glyphs));
  std::uniform_int_distribution<int> length(1, 9);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text;
  int made = 0;
  for (int word = 0; made < glyphs; ++word) {
    if (word > 0) {
      text += ' ';
      ++made;
    }
    if (word % 13 == 5) text += "<x(+2)>";
    if (word % 8 == 3) text += "<c(ff8000)>";
    for (int n = std::min(length(random), glyphs - made); n > 0; --n, ++made) {
      text += static_cast<char>(letter(random));
    }
    if (word % 8 == 3) text += "</c>";
  }
  return text;
}

void PerGlyph(benchmark::State& state, int glyphs) {
  state.counters["glyphs"] = glyphs;
  state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(state.iterations()) * glyphs,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunWrap(benchmark::State& state, bool justify) {
  LoadBenchFont();
  const int glyphs = static_cast<int>(state.range(0));
  const std::string text = Paragraph(glyphs);
  std::string wrapped;
  for (auto _ : state) {
    wrapped = Render::WrapRichText(text, nullptr, kWidth, 0, justify);
    benchmark::DoNotOptimize(wrapped.data());
  }
  PerGlyph(state, glyphs);
  state.counters["lines"] = static_cast<double>(std::count(wrapped.begin(), wrapped.end(), '\n') + 1);
}

void Wrap(benchmark::State& state) { RunWrap(state, false); }
void WrapJustified(benchmark::State& state) { RunWrap(state, true); }

void Layout(benchmark::State& state) {
  LoadBenchFont();
  const int glyphs = static_cast<int>(state.range(0));
  const std::string text = Paragraph(glyphs);
  Render::eRichText layout;
  for (auto _ : state) {
    Render::eTextCommands& commands = layout.Layout(text);
    benchmark::DoNotOptimize(commands.commands.data());
  }
  PerGlyph(state, glyphs);
}

BENCHMARK(Wrap)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000);
BENCHMARK(WrapJustified)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000);
BENCHMARK(Layout)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv,
                              {{"wrap 1,000 / wrap 100 glyphs", "Wrap/1000", "Wrap/100", 1.5},
                               {"wrap 5,000 / wrap 100 glyphs", "Wrap/5000", "Wrap/100", 1.5},
                               {"wrap 20,000 / wrap 100 glyphs", "Wrap/20000", "Wrap/100", 1.5},
                               {"wrap / layout, 100 glyphs", "Wrap/100", "Layout/100", 3.0},
                               {"wrap / layout, 1,000 glyphs", "Wrap/1000", "Layout/1000", 3.0},
                               {"wrap / layout, 5,000 glyphs", "Wrap/5000", "Layout/5000", 3.0},
                               {"wrap / layout, 20,000 glyphs", "Wrap/20000", "Layout/20000", 3.0},
                               {"justified 20,000 / justified 100", "WrapJustified/20000", "WrapJustified/100", 1.5},
                               {"justified / layout, 100 glyphs", "WrapJustified/100", "Layout/100", 3.0},
                               {"justified / layout, 20,000 glyphs", "WrapJustified/20000", "Layout/20000", 3.0}},
                              "per_glyph");
}
