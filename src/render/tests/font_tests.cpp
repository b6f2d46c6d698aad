/*
 * Checks how fonts are loaded, chosen and drawn, using small glyph files built in memory. The
 * helpers produce the binary glyph data and the text that refers to it, and the tests put both
 * into the repository before LoadFonts turns them into the shared font list. GetFonts and FindFont
 * read that list, and DrawGlyph writes into a sprite whose texels are compared with exact values.
 * The list outlives a single test, so the fixture releases it before and after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tag.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "render/text/font.h"
#include "testsupport/core/raised_errors.h"

namespace {

using RenderTests::PutLong;

// A mono glyph file: 'A' is 3 pixels wide, rows 101 and 010.
std::string MonoGlyphs() {
  // The layout is 256 width bytes, 256 two-byte offsets, a two-byte stride and then four-byte row
  // words, 778 bytes in total. The height is not stored here; the font text supplies it.
  std::string file(256, '\0');
  file[65] = 3;
  for (int c = 0; c < 256; ++c) PutLong(file, 0, 2);
  PutLong(file, 1, 2);  // stride: one word
  PutLong(file, 0b101);
  PutLong(file, 0b010);
  return file;
}

// An HQ glyph file: 'B' is 2 x 2 of coverage 255, 0, 128, 255.
std::string HqGlyphs(uint32_t offsetOfB = 0) {
  // The layout is 256 width bytes, 256 four-byte offsets, the four-byte length of the coverage and
  // then one coverage byte per pixel, row by row. A nonzero offsetOfB moves where 'B' starts
  // without adding coverage.
  std::string file(256, '\0');
  file[66] = 2;
  for (int c = 0; c < 256; ++c) PutLong(file, c == 66 ? offsetOfB : 0);
  PutLong(file, 4);
  // The explicit length is needed because the second byte is zero, where a plain literal would
  // end.
  file += std::string("\xFF\x00\x80\xFF", 4);
  file += '\0';  // padding
  return file;
}

// Height comes before binary_data on purpose: the glyphs are checked against the height known when
// they are read, and a different height afterwards is refused.
std::string FontText(const char* kind, int size, const char* name, int style, const char* glyphs) {
  return std::string("{") + kind + " {name \"" + name + "\"} {size " + std::to_string(size) + "} {style " +
         std::to_string(style) + "} {height 2} {binary_data \"" + glyphs + "\"}}";
}

class eFontTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    eImageTest::SetUp();
    // The font list is shared by the whole program, so fonts loaded earlier would change the
    // counts and positions the tests rely on.
    Render::ReleaseFonts();
    Put("/interface/font/mono.bin", MonoGlyphs());
    Put("/interface/font/hq.bin", HqGlyphs());
  }
  void TearDown() override {
    Render::ReleaseFonts();
    eImageTest::TearDown();
  }
  // A 4 x 4 sprite of 32-bit texels, filled with one value so that texels left alone can be told
  // from drawn ones.
  static tRef<eSprite> Target(uint32_t fill) {
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->CreateTexture({4, 4}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
    sprite->Fill(fill);
    return sprite;
  }
};

// Files a, c and d share size 8 and b has size 12, so a request first settles on a size class and
// only then looks at style and family.
TEST_F(eFontTest, FindFontPrefersSizeThenStyleThenFamily) {
  Put("/interface/font/a.font", FontText("font", 8, "Arial", 1, "mono.bin"));
  Put("/interface/font/b.font", FontText("font", 12, "arial", 0, "mono.bin"));
  Put("/interface/font/c.font", FontText("font", 8, "Times", 0, "mono.bin"));
  Put("/interface/font/d.font", FontText("font_hq", 8, "courier", 0, "hq.bin"));
  Render::LoadFonts();
  const std::vector<tRef<eFont>>& fonts = Render::GetFonts();
  ASSERT_EQ(fonts.size(), 4u);
  std::vector<std::string> order;
  for (const tRef<eFont>& font : fonts) order.push_back(font->GetFileName());
  // Sizes ascend, and within size 8 the order is that of the file names, not of the families:
  // courier comes after Times.
  EXPECT_EQ(order, (std::vector<std::string>{"/interface/font/a.font", "/interface/font/c.font",
                                             "/interface/font/d.font", "/interface/font/b.font"}));
  // Size 10 has no exact match and falls back to 8, the largest size not above it. No font has
  // style 2, so neither style nor family decides.
  EXPECT_EQ(Render::FindFont(10, eTag::Empty(), 2), fonts[2].Get());  // the last of size 8
  EXPECT_EQ(Render::FindFont(10, eTag::Empty(), 1), fonts[0].Get());  // style
  EXPECT_EQ(Render::FindFont(10, eTag("times"), 2), fonts[1].Get());  // family
  // No font is as small as 6. The result has style 1 although style 0 was asked for and exists in
  // size 8, so the style is not consulted here.
  EXPECT_EQ(Render::FindFont(6, eTag::Empty(), 0), fonts[0].Get());   // the first size class, position 0
  EXPECT_EQ(Render::FindFont(0, eTag::Empty(), 0), fonts[2].Get());   // the default size
  // Size 40 selects the class of 12, whose only font is Arial; the Times font of size 8 is not
  // considered.
  EXPECT_EQ(Render::FindFont(40, eTag("times"), 0), fonts[3].Get());  // size wins over family
  EXPECT_EQ(fonts[0]->GetFamily(), eTag("arial"));
}

TEST_F(eFontTest, BadFontFilesAreRefusedWithTheirName) {
  // SetUp has stored glyph files only, and those alone do not count as fonts.
  EXPECT_EQ(CoreTests::FatalMessage([] { Render::LoadFonts(); }), "No fonts found in /interface/font");
  struct eCase {
    std::string text;
    std::string glyphs;
  };
  // Each row pairs a font text with the bytes stored as bad.bin. In the row with HqGlyphs(3), 'B'
  // needs 2 x 2 = 4 bytes from offset 3 and would end at 7, while the coverage holds 4.
  const eCase cases[] = {
      {"{bitmap_font {size 8}}", ""},
      {"{font {binary_data \"/interface/font/mono.bin\"} {height 2}}", ""},
      {FontText("font_hq", 8, "x", 0, "bad.bin"), HqGlyphs(3)},  // 'B' runs past the coverage
      {FontText("font", 8, "x", 0, "bad.bin"),
       [] {
         // The offsets start after the 256 widths and take two bytes each, so this is the low byte
         // of the offset of 'A'.
         std::string file = MonoGlyphs();
         file[256 + 65 * 2] = 1;  // 'A' in a second word of a one-word row
         return file;
       }()},
      // A height that changes once the glyphs are read would draw past them.
      {"{font {height 2} {binary_data \"/interface/font/bad.bin\"} {height 12}}", MonoGlyphs()},
      {"{font_hq {height 2} {binary_data \"/interface/font/bad.bin\"} {height 200}}", HqGlyphs()},
      // Sizes and heights are bytes: values outside are refused, not cut.
      {FontText("font", -7, "x", 0, "bad.bin"), MonoGlyphs()},
      {FontText("font", 256, "x", 0, "bad.bin"), MonoGlyphs()},
      {"{font {height 300} {binary_data \"/interface/font/bad.bin\"}}", MonoGlyphs()},
      {"{font {height -1}}", ""},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Removes the previous row's files, so that the message can come only from this row's font.
    IO::Repository::Clear();
    Put("/interface/font/bad.bin", c.glyphs);
    Put("/interface/font/bad.font", c.text);
    const std::string text = CoreTests::RaisedMessage([] { Render::LoadFonts(); });
    EXPECT_NE(text.find("Can't create font from \"/interface/font/bad.font\""), std::string::npos) << text;
    EXPECT_NE(text.find("bad.font"), std::string::npos) << text;
  }
  // The same height again after the glyphs changes nothing.
  IO::Repository::Clear();
  Put("/interface/font/mono.bin", MonoGlyphs());
  Put("/interface/font/again.font", "{font {height 2} {binary_data \"/interface/font/mono.bin\"} {height 2}}");
  Render::LoadFonts();
  // A count of one also shows that none of the refused fonts is in the list.
  ASSERT_EQ(Render::GetFonts().size(), 1u);
  EXPECT_EQ(Render::GetFonts()[0]->GetHeight(), 2);
  Render::ReleaseFonts();
  IO::Repository::Clear();
  Put("/interface/font/bad.font", FontText("font", 8, "x", 0, "short.bin"));
  // The offset table ends at byte 256 + 512 = 768, so a file of 700 bytes breaks off inside it.
  Put("/interface/font/short.bin", MonoGlyphs().substr(0, 700));
  // RaisedMessage returns this text when no error occurs; the wording of the error itself is left
  // open.
  EXPECT_NE(CoreTests::RaisedMessage([] { Render::LoadFonts(); }), "<nothing raised>");
}

TEST_F(eFontTest, MonoGlyphsSetTheirPixelsAndAreClipped) {
  Put("/interface/font/a.font", FontText("font", 8, "x", 0, "mono.bin"));
  Render::LoadFonts();
  tRef<eSprite> target = Target(0);
  const eFont& font = *Render::GetFonts()[0];
  // Row 101 starts at x = 1 and would set x = 1 and x = 3. The rectangle's right edge, 3, is
  // exclusive, so only x = 1 remains; row 010 sets x = 2 one line below.
  font.DrawGlyph({1, 1}, 'A', 0xFFABCDEF, *target, Rect(0, 0, 3, 4));  // the third column is clipped
  Render::eSurface& surface = *target->GetSurface();
  EXPECT_EQ(Texels(surface, 4, 4), (std::vector<uint32_t>{0, 0, 0, 0,           //
                                                          0, 0xFFABCDEF, 0, 0,  //
                                                          0, 0, 0xFFABCDEF, 0,  //
                                                          0, 0, 0, 0}));
  font.DrawGlyph({-5, 0}, 'A', 0xFF000000, *target, Rect(0, 0, 4, 4));   // wholly outside
  // The clip rectangle is larger than the 4 x 4 surface, so the surface's own bounds have to limit
  // the drawing. Of the three set pixels only the one at (3, 3) lies inside.
  font.DrawGlyph({3, 3}, 'A', 0xFF000000, *target, Rect(0, 0, 40, 40));  // off the surface
  EXPECT_EQ(Texel(surface, 3, 3), 0xFF000000u);
}

TEST_F(eFontTest, HqGlyphsBlendCoverageIntoAlpha) {
  Put("/interface/font/a.font", FontText("font_hq", 8, "x", 0, "hq.bin"));
  Render::LoadFonts();
  const eFont& font = *Render::GetFonts()[0];
  tRef<eSprite> opaque = Target(0xFF204060);
  font.DrawGlyph({0, 0}, 'B', 0xFF102030, *opaque, Rect(0, 0, 4, 4));
  Render::eSurface& surface = *opaque->GetSurface();
  EXPECT_EQ(Texel(surface, 0, 0), 0xFF102030u);  // coverage 255: exactly the colour
  EXPECT_EQ(Texel(surface, 1, 0), 0xFF204060u);  // coverage 0: unchanged
  tRef<eSprite> clear = Target(0);
  // Over a texel of 0 the colour is stored unscaled and only alpha carries the coverage: 128 gives
  // 0x80 with 0x102030 intact, and coverage 0 still writes the colour. The alpha of the colour
  // passed in plays no part.
  font.DrawGlyph({0, 0}, 'B', 0x00102030, *clear, Rect(0, 0, 4, 4));
  EXPECT_EQ(Texel(*clear->GetSurface(), 0, 1), 0x80102030u);  // alpha is the coverage
  EXPECT_EQ(Texel(*clear->GetSurface(), 1, 0), 0x00102030u);
}

TEST_F(eFontTest, HqGlyphsBlendEveryCoverageOverDrawnPixelsChannelByChannel) {
  // 'C' is one row of 255 pixels of coverage 1 to 255.
  std::string glyphs(256, '\0');
  // 255 is the largest width a width byte can hold, which lets one row carry each nonzero coverage
  // once.
  glyphs[67] = static_cast<char>(255);
  for (int c = 0; c < 256; ++c) PutLong(glyphs, 0);
  PutLong(glyphs, 255);
  for (int k = 1; k <= 255; ++k) glyphs += static_cast<char>(k);
  glyphs += '\0';  // padding
  Put("/interface/font/ramp.bin", glyphs);
  Put("/interface/font/ramp.font",
      "{font_hq {name \"x\"} {size 8} {height 1} {binary_data \"/interface/font/ramp.bin\"}}");
  Render::LoadFonts();
  const eFont& font = *Render::GetFonts()[0];
  // Each channel: the drawn byte times 1 - k / 255 plus the colour's times
  // k / 255, each cut to a whole byte, at most 255; alpha adds k.
  auto blend = [](uint32_t drawn, uint32_t colour, uint32_t k) {
    // Works in single precision with a factor for 1 / 255, because a product close to a whole
    // number can be cut to either side. For 0x20 under 0x10 at k = 128, a is about 0.502, so 15 is
    // kept, 8 is added and the channel becomes 23.
    const float a = static_cast<float>(k) * 0.003921569f;
    uint32_t out = std::min(255u, (drawn >> 24) + k) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
      const auto kept = static_cast<uint32_t>(static_cast<float>((drawn >> shift) & 0xFFu) * (1.0f - a));
      const auto added = static_cast<uint32_t>(static_cast<float>((colour >> shift) & 0xFFu) * a);
      out |= std::min(255u, kept + added) << shift;
    }
    return out;
  };
  // The drawn values all have nonzero alpha, down to 1, unlike the empty texels of the previous
  // test. The differing alphas of the colours must not affect the result.
  const struct {
    uint32_t drawn, colour;
  } cases[] = {
      {0xFF204060u, 0xFF102030u}, {0xFFFFFFFFu, 0x80FFFFFFu}, {0x01FF00FFu, 0xFF00FF00u},
      {0xC07F8081u, 0x00FEFDFCu}, {0xFF000000u, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawn);
    tRef<eSprite> target(new eSprite(), kAdoptRef);
    target->CreateTexture({256, 1}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
    target->Fill(c.drawn);
    font.DrawGlyph({0, 0}, 'C', c.colour, *target, Rect(0, 0, 256, 1));
    int wrong = 0;
    for (uint32_t k = 1; k <= 255; ++k) {
      // Coverage k sits in column k - 1, since the row starts with coverage 1.
      const uint32_t shown = Texel(*target->GetSurface(), static_cast<int>(k) - 1, 0);
      // The count rises only on a mismatch. The first three are reported in detail, and the check
      // after the loop still fails on the total.
      if (shown != blend(c.drawn, c.colour, k) && ++wrong <= 3) {
        ADD_FAILURE() << "coverage " << k << ": " << std::hex << shown << " != " << blend(c.drawn, c.colour, k);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
