#include <gtest/gtest.h>

#include <string>
#include <vector>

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
