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
// The lines are checked against a plain greedy wrap written here from the
// font's own glyph widths and the layout's spacing of a pixel after each
// glyph (a tag adds nothing but its offset): each line is
// the longest run of words from where the last one broke that fits the
// width, else a single word. A justified line must be the plain one with
// offset tags put into it, filling the width (to the pixel its rounding may
// lose) when another line of its paragraph follows. Any difference fails
// the benchmark and the run.
//
//   taskset -c 2 build/bench/text_wrap_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// --- The reference -------------------------------------------------------------------------------

// The pixels the layout puts after every glyph unless a style says other.
constexpr int32_t kSpacing = 1;

// The width of a piece of the paragraph in the bench font: the glyphs'
// widths and spacing plus the offsets of "<x(+N)>" tags; other tags add
// nothing.
int32_t Measure(const std::string& text) {
  int32_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (text.compare(i, 4, "<x(+") == 0) width += std::atoi(text.c_str() + i + 4);
      i = close;
      continue;
    }
    width += 3 + (static_cast<unsigned char>(text[i]) * 7) % 9 + kSpacing;
  }
  return width;
}

// The paragraph (one line of text, single blanks between words) wrapped to
// the width by the greedy rule.
std::vector<std::string> ReferenceLines(const std::string& paragraph, int32_t width) {
  std::vector<size_t> blanks;
  bool inTag = false;
  for (size_t i = 0; i < paragraph.size(); ++i) {
    if (paragraph[i] == '<') inTag = true;
    if (paragraph[i] == '>') inTag = false;
    if (paragraph[i] == ' ' && !inTag) blanks.push_back(i);
  }
  blanks.push_back(paragraph.size());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < paragraph.size()) {
    // The shortest line, then each longer one while it fits.
    size_t end = std::string::npos;
    for (auto blank = std::upper_bound(blanks.begin(), blanks.end(), start); blank != blanks.end(); ++blank) {
      const bool fits = Measure(paragraph.substr(start, *blank - start)) <= width;
      if (end == std::string::npos || fits) end = *blank;
      if (!fits) break;
    }
    lines.push_back(paragraph.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The justified line with the offset tags the justification put in taken
// out again, given the plain line it must come from; empty when it does not
// come from it.
std::string Unjustified(const std::string& justified, const std::string& plain) {
  std::string out;
  size_t p = 0;
  for (size_t j = 0; j < justified.size();) {
    if (justified.compare(j, 4, "<x(+") == 0) {
      const size_t close = justified.find('>', j);
      const std::string tag = justified.substr(j, close + 1 - j);
      j = close + 1;
      // The source's own tag where the plain line has it, else one put in.
      if (plain.compare(p, tag.size(), tag) == 0) {
        out += tag;
        p += tag.size();
      }
      continue;
    }
    if (p >= plain.size() || justified[j] != plain[p]) return {};
    out += justified[j++];
    ++p;
  }
  return p == plain.size() ? out : std::string();
}

// What differs first between the wrap and the reference; empty when they
// agree.
std::string CheckWrap(const std::string& text, const std::string& wrapped, bool justify) {
  const std::vector<std::string> expected = ReferenceLines(text, kWidth);
  const std::vector<std::string> lines = Split(wrapped);
  if (lines.size() != expected.size()) {
    return std::to_string(lines.size()) + " lines where the reference makes " + std::to_string(expected.size());
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = justify ? Unjustified(lines[i], expected[i]) : lines[i];
    if (line != expected[i]) return "line " + std::to_string(i) + " is '" + lines[i] + "', not '" + expected[i] + "'";
    const bool full = i + 1 < lines.size() && expected[i].find(' ') != std::string::npos;
    // The justification splits the free pixels in floats: a line may end a
    // pixel short where the last share's sum falls just under a whole.
    if (justify && full && (Measure(lines[i]) > kWidth || Measure(lines[i]) < kWidth - 1)) {
      return "justified line " + std::to_string(i) + " is " + std::to_string(Measure(lines[i])) + " pixels wide: '" +
             lines[i] + "'";
    }
  }
  return {};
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
  const std::string difference = CheckWrap(text, wrapped, justify);
  if (!difference.empty()) state.SkipWithError(difference.c_str());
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
