// The text functions in fonts of uneven widths: fitting against a reference
// that measures every candidate again, on random texts with markup of every
// kind (pen positions and offsets, negative spacing, fonts, "<<", tags cut
// short, tabs, line breaks and NUL) in every mode; a text from data shown as
// it stands; and a cut between the two '<' of "<<".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gui/text_functions.h"
#include "render/tests/text_fixture.h"
#include "render/text/font.h"

namespace TextFunctionsTests {

namespace {

// Glyphs 1 to 12 wide by the character, differently for each seed.
std::string UnevenGlyphs(int seed, int height) {
  std::string file(256, '\0');
  for (int c = 0; c < 256; ++c) file[static_cast<size_t>(c)] = static_cast<char>(1 + (c * seed) % 12);
  for (int c = 0; c < 256; ++c) RenderTests::PutLong(file, 0, 2);
  RenderTests::PutLong(file, 1, 2);
  for (int row = 0; row < height; ++row) RenderTests::PutLong(file, (1u << 12) - 1);
  return file;
}

class TextFunctions : public RenderTests::eTextTest {
 protected:
  void SetUp() override {
    eTextTest::SetUp();
    Put("/interface/font/uneven.bin", UnevenGlyphs(7, 10));
    Put("/interface/font/arial.font",
        "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/uneven.bin\"}}");
    Put("/interface/font/narrow.bin", UnevenGlyphs(5, 12));
    Put("/interface/font/narrow.font",
        "{font {name \"Narrow\"} {size 8} {height 12} {binary_data \"/interface/font/narrow.bin\"}}");
    Render::LoadFonts();
  }

  static int Width(const std::string& text, const std::string& style) {
    tPoint2<int> size;
    GUI::MeasureText(size, text, style);
    return size.x;
  }
};

// Fitting as it was first written: every candidate measured as it stands.
void ReferenceFit(std::string& text, int width, const std::string& style, int mode, const char* ellipsis) {
  auto measured = [&style](const std::string& candidate) {
    tPoint2<int> size;
    GUI::MeasureText(size, candidate, style);
    return size.x;
  };
  if (measured(text) <= width) return;
  const std::string dots = ellipsis ? ellipsis : "..";
  const int dotsWidth = measured(dots);
  while (!text.empty() && measured(text) > width - dotsWidth) {
    if (mode < 0) {
      text.erase(0, 1);
    } else if (mode > 0) {
      text.pop_back();
    } else {
      text.erase(text.size() / 2, 1);
    }
  }
  if (dots.empty() || text.empty()) return;
  if (mode < 0) {
    text.insert(0, dots);
  } else if (mode > 0) {
    text += dots;
  } else {
    text.insert((text.size() + 1) / 2, dots);
  }
}

std::string RandomText(std::mt19937& random) {
  static const std::vector<std::string> kPieces = {
      "a", "b", "W", "i", "m", " ", "xyz", "<<", "<x(40)>", "<x(+7)>", "<x(-9)>", "<x(0)>", "<x(32000)>",
      "<p(-3)>", "<p(4)>", "</p>", "<c(ff0000)>", "<f(narrow)>", "</f>", "<s(12)>", "<e(shadow)>", "<x+>",
      "\t", "\n", "\r", std::string(1, '\0'), "<", "<x(", ")", ">", "(", "<c(a>b)>", "<y(5)>", "<bi>"};
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 30)(random);
  for (int i = 0; i < pieces; ++i) {
    text += kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)];
  }
  return text;
}

TEST_F(TextFunctions, FittingKeepsWhatMeasuringEveryCandidateKept) {
  std::mt19937 random(20240611);
  const char* const styles[] = {"", "p(-2)", "x(5)", "f(narrow)", "p(0)"};
  const char* const ellipses[] = {nullptr, "~", ""};
  int cut = 0;
  int pairsKept = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomText(random);
    const std::string style = styles[std::uniform_int_distribution<size_t>(0, std::size(styles) - 1)(random)];
    const char* ellipsis = ellipses[std::uniform_int_distribution<size_t>(0, std::size(ellipses) - 1)(random)];
    const int width = std::uniform_int_distribution<int>(-5, 160)(random);
    for (int mode : {-1, 0, 1}) {
      std::string expected = text;
      ReferenceFit(expected, width, style, mode, ellipsis);
      std::string fitted = text;
      GUI::FitText(fitted, width, style, mode, ellipsis);
      cut += expected != text;
      if (fitted == expected) continue;
      // Mode 1 alone may differ, and only by leaving out the first '<' of a
      // "<<" the reference kept as its last character.
      const std::string dots = ellipsis ? ellipsis : "..";
      const std::string kept = expected.substr(0, expected.size() - dots.size());
      std::string without = kept.empty() ? kept : kept.substr(0, kept.size() - 1);
      const bool pairCut = mode == 1 && !kept.empty() && kept.back() == '<' && kept.size() < text.size() &&
                           text[kept.size()] == '<' && fitted == (without.empty() ? without : without + dots);
      pairsKept += pairCut;
      EXPECT_TRUE(pairCut) << "mode " << mode << ", width " << width << ", style \"" << style << "\", text \""
                           << text << "\": \"" << fitted << "\" != \"" << expected << "\"";
    }
  }
  EXPECT_GT(cut, 3000) << "most texts were cut";
  EXPECT_GT(pairsKept, 0) << "some cuts fell inside \"<<\"";
}

TEST_F(TextFunctions, ACutBetweenTheTwoLessThanSignsOfAPairKeepsNeither) {
  // "units " fits beside the ellipsis, "units <" (the '<' shown) does not:
  // the text before the pair is kept and the ellipsis shows after it.
  const std::string style;
  const std::string shown = GUI::ShownAsItStands("units < 3 and time > 60");
  ASSERT_EQ(shown, "units << 3 and time > 60");
  for (int mode1Width : {Width("units ..", style), Width("units ..", style) + Width("<<", style) - 1}) {
    std::string fitted = shown;
    GUI::FitText(fitted, mode1Width, style, 1, nullptr);
    EXPECT_EQ(fitted, "units ..") << mode1Width;
  }
  std::string wider = shown;
  GUI::FitText(wider, Width("units <<..", style), style, 1, nullptr);
  EXPECT_EQ(wider, "units <<..");
}

TEST_F(TextFunctions, ATextShownAsItStandsMeasuresAndStripsAsItsCharacters) {
  const struct {
    const char* data;
    const char* markup;
  } cases[] = {{"units < 3 and time > 60", "units << 3 and time > 60"},
               {"<c(ff0000)>red", "<<c(ff0000)>red"},
               {"<<", "<<<<"},
               {"a<", "a<<"},
               {"x<<y<z", "x<<<<y<<z"},
               {"", ""},
               {"plain", "plain"}};
  for (const auto& c : cases) {
    const std::string markup = GUI::ShownAsItStands(c.data);
    EXPECT_EQ(markup, c.markup) << c.data;
    std::string appended = "<x(2)>";
    GUI::AppendShownAsItStands(appended, c.data);
    EXPECT_EQ(appended, std::string("<x(2)>") + c.markup) << c.data;
    // Laid out in raw mode, the data's characters measure the same.
    Render::eRichText raw("");
    raw.SetRaw(true);
    tPoint2<int> rawSize;
    raw.Layout(c.data).Measure(rawSize, false);
    EXPECT_EQ(Width(markup, ""), rawSize.x) << c.data;
    // A leading '<' shown is no tag to strip.
    std::string stripped = markup;
    GUI::StripLeadingTag(stripped);
    EXPECT_EQ(stripped, markup) << c.data;
  }
}

}  // namespace

}  // namespace TextFunctionsTests
