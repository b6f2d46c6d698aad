#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "io/resource_name.h"
#include "render/tests/text_fixture.h"
#include "render/text/rich_text.h"

namespace {

using Render::eRichText;
using Render::eTextCommands;
using RenderTests::eTextTest;

// The commands of a layout as text: "F" font, "S" shadow font, "C<hex>",
// "E<n>", the character, "P<x>,<y>", "O<dx>,<dy>", "|" line end.
std::string Commands(const eTextCommands& list) {
  std::string out;
  for (const eTextCommands::eCommand& c : list.commands) {
    const int lo = static_cast<int16_t>(c.value & 0xFFFF);
    const int hi = static_cast<int16_t>(c.value >> 16);
    switch (c.kind) {
      case eTextCommands::Font:
        out += "F ";
        break;
      case eTextCommands::ShadowFont:
        out += "S ";
        break;
      case eTextCommands::Colour:
        out += "C" + RenderTests::Hex(c.value) + " ";
        break;
      case eTextCommands::Effect:
        out += "E" + std::to_string(c.value) + " ";
        break;
      case eTextCommands::Char:
        out += std::string(1, static_cast<char>(c.value)) + " ";
        break;
      case eTextCommands::Pen:
        out += "P" + std::to_string(lo) + "," + std::to_string(hi) + " ";
        break;
      case eTextCommands::Offset:
        out += "O" + std::to_string(lo) + "," + std::to_string(hi) + " ";
        break;
      case eTextCommands::LineEnd:
        out += "| ";
        break;
    }
  }
  return out;
}

TEST_F(eTextTest, MarkupBecomesCommands) {
  eRichText layout;
  struct eCase {
    const char* text;
    const char* commands;
  };
  const eCase cases[] = {
      {"<<A", "F P0,0 < P11,0 A P22,0 "},
      {"<x(100)>\tA", "F P160,0 A P171,0 "},
      {"A\nB", "F P0,0 A P11,0 | P0,10 B P11,10 "},
      {"<c(ff0000)>P</c>Q", "F C0xffff0000 P0,0 P C0xffffffff P11,0 Q P22,0 "},
      {"<y(+3)>3<x(-1)>4\n5", "F P0,0 O0,3 3 P11,0 O-1,0 4 P22,0 | P0,10 5 P11,10 "},
      {"<e(shadow)>A<e(nothing)>B", "F E1 P0,0 A E0 P11,0 B P22,0 "},
      {"<p(0)t(20)>A\tB", "F P0,0 A P20,0 B P30,0 "},
      // Unknown letters are skipped; an open tag ends the text, its changes emitted at the end.
      {"<q z>A<c(1 2 3", "F P0,0 A C0xff010203 P11,0 "},
  };
  for (const eCase& c : cases) EXPECT_EQ(Commands(layout.Layout(c.text)), c.commands) << c.text;
}

TEST_F(eTextTest, SizesStepAndCloseToTheBaseStyle) {
  eRichText layout("s(10)");
  layout.Layout("<s+(2)><s+(2)>A");
  EXPECT_EQ(layout.GetStyle().size, 14);
  layout.Layout("<s+(2)s+(2)s-(1)>A</s>");
  EXPECT_EQ(layout.GetStyle().size, 10);
  layout.Layout("<b>A");
  EXPECT_EQ(layout.GetStyle().bold, 1);
  layout.Layout("<b+b->A<i>");
  EXPECT_EQ(layout.GetStyle().bold, 0);
  EXPECT_EQ(layout.GetStyle().italic, 1);
  layout.Layout("<c(ff8040)c*(2)>A");
  EXPECT_EQ(layout.GetStyle().colour, 0xFFFFFF80u);
  // A family name longer than the name buffer is cut to 259 characters.
  layout.Layout("<f(" + std::string(300, 'q') + ")>A");
  EXPECT_EQ(layout.GetStyle().family.GetText().size(), 259u);
  EXPECT_EQ(layout.GetLineHeight(), 10);
  EXPECT_EQ(layout.GetAdvance('A'), 11);
}

TEST_F(eTextTest, WrappingBreaksJoinsAndJustifies) {
  EXPECT_EQ(Render::WrapRichText("AA AA AA", "p(0)", 60, 0, false), "AA AA\nAA");
  EXPECT_EQ(Render::WrapRichText("AA AA AA", "p(0)", 60, 0, true), "AA <x(+10)>AA\nAA");
  EXPECT_EQ(Render::WrapRichText("AA AA AA", "p(0)", 60, 2, false), "<x(10)>AA AA\n<x(40)>AA");
  EXPECT_EQ(Render::WrapRichText("AA AA AA", "p(0)", 60, 1, false), "<x(5)>AA AA\n<x(20)>AA");
  // A single line feed joins; an empty line or a leading blank keeps the break.
  EXPECT_EQ(Render::WrapRichText("A\nB\n\nC\n D", "p(0)", 500, 0, false), "A B\n\nC\n D");
  std::string rest;
  std::string line = "A <c(1 2 3)>B";
  EXPECT_TRUE(Render::CutLastWord(line, rest));
  EXPECT_EQ(line, "A");
  EXPECT_EQ(rest, " <c(1 2 3)>B");
  EXPECT_EQ(Render::FindWordGaps("A B  C <c(1 2)>D"), (std::vector<size_t>{2, 7}));
}

// --- Wrapping beside the way it was first written -------------------------------------

// The wrapping as first written, kept as the reference: each line is found by
// laying out and measuring the whole rest, dropping the last word, and again.
int32_t ReferenceWidth(eRichText& layout, const std::string& line) {
  tPoint2<int> size;
  layout.Layout(line).Measure(size, false);
  return size.x;
}

std::string ReferenceWrap(const std::string& text, const char* styleText, int32_t width, int32_t alignment,
                          bool justify) {
  const std::vector<std::string> lines = Render::JoinSoftBreaks(Render::SplitLines(text));
  eRichText layout(styleText);
  std::string result;
  bool first = true;
  auto followed = [](const std::string& next) { return !next.empty() && next[0] != ' ' && next[0] != '\t'; };
  for (size_t index = 0; index < lines.size(); ++index) {
    std::string remainder = lines[index];
    do {
      std::string line = remainder;
      remainder.clear();
      int32_t lineWidth = ReferenceWidth(layout, line);
      while (lineWidth > width && Render::CutLastWord(line, remainder)) lineWidth = ReferenceWidth(layout, line);
      if (!remainder.empty() && remainder[0] == ' ') remainder.erase(0, 1);
      const bool continues =
          followed(remainder) || (remainder.empty() && index + 1 < lines.size() && followed(lines[index + 1]));
      if (justify) {
        if (continues && lineWidth < width) {
          const std::vector<size_t> gaps = Render::FindWordGaps(line);
          float remaining = static_cast<float>(width - lineWidth);
          float sum = 0.0f;
          std::string widened;
          size_t from = 0;
          for (size_t i = 0; i < gaps.size(); ++i) {
            const float share = remaining / static_cast<float>(gaps.size() - i);
            remaining -= share;
            sum += share;
            widened += line.substr(from, gaps[i] - from);
            from = gaps[i];
            if (sum >= 1.0f) {
              const int whole = static_cast<int>(sum);
              char tag[32];
              std::snprintf(tag, sizeof tag, "<x(+%d)>", whole);
              widened += tag;
              sum -= static_cast<float>(whole);
            }
          }
          line = widened + line.substr(from);
          lineWidth = ReferenceWidth(layout, line);
        }
      } else if (lineWidth != width && alignment != 0) {
        const int32_t shift = alignment == 1 ? (width - lineWidth) / 2 : width - lineWidth;
        char tag[32];
        std::snprintf(tag, sizeof tag, "<x(%d)>", shift);
        line = tag + line;
      }
      if (!first) result += '\n';
      result += line;
      first = false;
    } while (!remainder.empty());
  }
  return result;
}

// A second font whose glyphs are 3 to 11 pixels wide by character, so that
// lines of the same length differ in width.
std::string VariedGlyphs() {
  std::string file;
  for (int c = 0; c < 256; ++c) file.push_back(static_cast<char>(3 + (c * 7) % 9));
  for (int c = 0; c < 256; ++c) RenderTests::PutLong(file, 0, 2);
  RenderTests::PutLong(file, 1, 2);
  for (int row = 0; row < 10; ++row) RenderTests::PutLong(file, 0x7FF);
  return file;
}

// Random texts of words, blanks, tabs, line feeds and tags, the awkward ones
// among them: pen positions and offsets (some past what a pen holds),
// spacing, sizes, "<<", blanks inside tags, a '>' inside a tag's
// parentheses, unknown letters and a tag left open.
std::string RandomTaggedText(std::mt19937& random) {
  static const char* const kPieces[] = {
      " ",          " ",           "  ",           "\t",       "\n",          "\n\n",       "\n ",     "<b>",
      "</b>",       "<c(ff0000)>", "<x(+5)>",      "<x(-30)>", "<x(40)>",     "<x(40000)>", "<y(+2)>", "<p(3)>",
      "</p>",       "<p(-2)>",     "<t(25)>",      "<s(12)>",  "<f(arial)>",  "</f>",       "<<",      "<q z>",
      "<c(1 2 3)>", "<c(>) x>",    "<x(+7) y(1)>", "<x+>",     "<e(shadow)>", "<c(",        "<x(-",    " <x(+3)> ",
  };
  std::uniform_int_distribution<int> count(0, 40);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(kPieces)) - 1);
  std::uniform_int_distribution<int> letters(1, 9);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text;
  for (int i = count(random); i > 0; --i) {
    if (kind(random) == 0) {
      text += kPieces[piece(random)];
    } else {
      for (int n = letters(random); n > 0; --n) text += static_cast<char>(letter(random));
      if (kind(random) != 0) text += ' ';
    }
  }
  return text;
}

class eWrapTest : public eTextTest {
 protected:
  void SetUp() override {
    eTextTest::SetUp();
    Put("/interface/font/varied.bin", VariedGlyphs());
    Put("/interface/font/varied.font",
        "{font {name \"Varied\"} {size 8} {height 10} {binary_data \"/interface/font/varied.bin\"}}");
    Render::LoadFont(eResourceName("/interface/font/varied.font"));
  }
};

TEST_F(eWrapTest, BreaksExactlyWhereMeasuringEveryShorterLineDid) {
  std::mt19937 random(20240611);
  const int32_t widths[] = {-5, 0, 9, 30, 64, 100, 157, 400};
  const char* const styles[] = {"p(0)", "f(varied)", "f(varied)p(2)", nullptr};
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = RandomTaggedText(random);
    const int32_t width = widths[pick(random) % std::size(widths)];
    const char* style = styles[pick(random) % std::size(styles)];
    const int32_t alignment = pick(random) % 3;
    const bool justify = pick(random) % 4 == 0;
    ASSERT_EQ(Render::WrapRichText(text, style, width, alignment, justify),
              ReferenceWrap(text, style, width, alignment, justify))
        << "text \"" << text << "\" width " << width << " style " << (style ? style : "none") << " alignment "
        << alignment << " justify " << justify;
  }
}

TEST_F(eWrapTest, LongParagraphsBreakLikeTheReference) {
  // Many lines from one paragraph: each line's walk starts where the last
  // one broke.
  std::string text;
  for (int i = 0; i < 120; ++i) text += (i % 7 == 0 ? "<c(ff00ff)>word</c> " : i % 11 == 0 ? "a  b " : "words ");
  for (const char* style : {"p(0)", "f(varied)"}) {
    for (const int32_t width : {1, 50, 333}) {
      EXPECT_EQ(Render::WrapRichText(text, style, width, 0, true), ReferenceWrap(text, style, width, 0, true))
          << style << " " << width;
    }
  }
}

TEST_F(eTextTest, MeasuringCountsPensAndFontHeights) {
  eRichText layout;
  tPoint2<int> size;
  layout.Layout("").Measure(size, false);
  EXPECT_EQ(size, tPoint2<int>(0, 10));
  layout.Layout("AB\nC<x(+5)>D").Measure(size, false);
  EXPECT_EQ(size, tPoint2<int>(27, 20));
  layout.Layout("AB\nC<x(+5)>D").Measure(size, true);
  EXPECT_EQ(size, tPoint2<int>(22, 20));
}

TEST_F(eWrapTest, MeasuringWithoutTheCommandListGivesTheLayoutsSize) {
  // Texts the short way takes (characters, "<<", pen x tags, high bytes,
  // pens past what a pen holds) and texts it must leave to the layout,
  // under styles that move the pen, space the letters, pick other fonts or
  // none, and leave an offset pending.
  std::mt19937 random(20261215);
  const char* const styles[] = {nullptr,          "p(0)",     "f(varied)", "f(varied)p(3)",
                                "f(varied)p(-4)", "x(7)y(3)", "y(-30)",    "y(40000)",
                                "f(none)",        "s(12)b",   "x(+5)",     "f(varied)x(40000)"};
  static const char* const kPieces[] = {
      "<x(0)>",  "<x(15)>", "<x(017)>", "<x(999999)>", "<x(33000)>", "<<", "\xe9\xff", "<x(1234567)>",
      "<x( 5)>", "<x(+5)>", "<x(5) >",  "<x(5)",       "<y(5)>",     "<",  "\t",       "<p(2)>"};
  std::uniform_int_distribution<int> count(0, 12);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(kPieces)) - 1);
  std::uniform_int_distribution<int> letter(' ' + 1, '~');
  int shortWay = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    if (i % 3 == 0) {
      text = RandomTaggedText(random);
    } else {
      for (int n = count(random); n > 0; --n) {
        if (kind(random) == 0) {
          text += kPieces[piece(random)];
        } else {
          text += static_cast<char>(letter(random));
        }
      }
    }
    const char* style = styles[static_cast<size_t>(i) % std::size(styles)];
    eRichText reference(style);
    tPoint2<int> expected;
    reference.Layout(text).Measure(expected, false);
    eRichText layout(style);
    tPoint2<int> size(-1, -1);
    if (layout.MeasurePlain(text, size)) ++shortWay;
    layout.Measure(text, size);
    ASSERT_EQ(size, expected) << "text \"" << text << "\" style " << (style ? style : "none");
  }
  EXPECT_GT(shortWay, 1000);
  // The list of the last layout is left alone.
  eRichText layout("f(varied)");
  layout.Layout("ab");
  const size_t commands = Render::GetTextCommands().commands.size();
  tPoint2<int> size;
  EXPECT_TRUE(layout.MeasurePlain("<x(20)>abc<<", size));
  EXPECT_EQ(Render::GetTextCommands().commands.size(), commands);
  EXPECT_FALSE(layout.MeasurePlain("a<b>c", size));
}

TEST_F(eTextTest, RightAlignmentStartsWhereTheTextEnds) {
  tRef<eSprite> target = Target(256, 16);
  DrawText("<x+p(0)>AAAAA", *target, Rect(0, 0, 200, 16));  // 50 pixels wide
  Render::eSurface& surface = *target->GetSurface();
  EXPECT_EQ(Texel(surface, 149, 0), 0u);
  EXPECT_EQ(Texel(surface, 150, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(surface, 199, 9), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(surface, 200, 0), 0u);
}

TEST_F(eTextTest, EffectsDrawTheirCopies) {
  tRef<eSprite> target = Target(32, 32);
  DrawText("<e(disabled)c(200 100 40)>A", *target, Rect(0, 0, 32, 32));
  Render::eSurface& surface = *target->GetSurface();
  EXPECT_EQ(Texel(surface, 0, 0), 0xFF643214u);    // dark: halved
  EXPECT_EQ(Texel(surface, 10, 10), 0xFFFFC850u);  // light: doubled, 255 from 128 on
  tRef<eSprite> shadowed = Target(32, 32);
  DrawText("<e(shadow)c(ff0000)>A", *shadowed, Rect(0, 0, 32, 32));
  EXPECT_EQ(Texel(*shadowed->GetSurface(), 10, 10), 0xFF000000u);
  EXPECT_EQ(Texel(*shadowed->GetSurface(), 9, 9), 0xFFFF0000u);
}

TEST_F(eTextTest, LayeredEffectsBlendTheLayersIntoTheTarget) {
  // Without a shadow font the outline layer stays clear: the face arrives
  // through the text layer, blended over the target.
  tRef<eSprite> target = Target(64, 16);
  DrawText("A<e(shadow_ex)c(00ff00)>B", *target, Rect(2, 2, 60, 8));
  Render::eSurface& surface = *target->GetSurface();
  EXPECT_EQ(Texel(surface, 2, 2), 0xFFFFFFFFu);   // drawn before the layers began
  EXPECT_EQ(Texel(surface, 13, 2), 0xFF00FF00u);  // through the text layer
  EXPECT_EQ(Texel(surface, 13, 7), 0xFF00FF00u);  // the last row inside the rectangle
  EXPECT_EQ(Texel(surface, 13, 8), 0u);           // cut to the rectangle
  EXPECT_EQ(Texel(surface, 12, 2), 0u);
  tRef<eSprite> glow = Target(64, 16);
  DrawText("<e(highlight)>B", *glow, Rect(0, 0, 60, 14));
  EXPECT_EQ(Texel(*glow->GetSurface(), 0, 0), 0xFFFFFFFFu);  // the face in white
}

}  // namespace
