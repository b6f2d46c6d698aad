// Makes a "font_hq" font of the program (a ".font" file and its glyph file)
// from any font FreeType reads, for the sample game folder. Character codes
// are Latin-1: code c is the Unicode character c. Each glyph cell is its
// advance wide and the font's line high; glyph pixels outside the cell are
// cut.
//
// Build and run (FreeType's development files are needed only here):
//   c++ -std=c++20 -O2 tools/make_font/make_font.cpp $(pkg-config --cflags --libs freetype2) -o make_font
//   ./make_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 11 dejavu 8 \
//       data/resource/interface/font/dejavu_8
// which writes dejavu_8.font and dejavu_8.bin.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void PutWord(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_font <font file> <pixel height> <family> <size> <output base>\n");
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
    std::fprintf(stderr, "make_font: cannot read %s\n", argv[1]);
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::atoi(argv[2])));
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  std::vector<uint8_t> widths(256, 0);
  std::vector<uint32_t> offsets(256, 0);
  std::string coverage;
  for (int c = 0; c < 256; ++c) {
    offsets[c] = static_cast<uint32_t>(coverage.size());
    if (c < 32 || (c >= 127 && c < 160)) continue;  // control codes draw nothing
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const int width = std::clamp(static_cast<int>(glyph->advance.x >> 6), 0, 255);
    widths[c] = static_cast<uint8_t>(width);
    std::vector<uint8_t> cell(static_cast<size_t>(width) * height, 0);
    const FT_Bitmap& bitmap = glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = ascender - glyph->bitmap_top + static_cast<int>(row);
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = glyph->bitmap_left + static_cast<int>(column);
        if (x < 0 || x >= width || y < 0 || y >= height) continue;
        cell[static_cast<size_t>(y) * width + x] = bitmap.buffer[row * bitmap.pitch + column];
      }
    }
    coverage.append(cell.begin(), cell.end());
  }
  std::string glyphs(widths.begin(), widths.end());
  for (uint32_t offset : offsets) PutWord(glyphs, offset, 4);
  PutWord(glyphs, static_cast<uint32_t>(coverage.size()), 4);
  glyphs += coverage;
  glyphs += '\0';  // no padding
  const std::string base = argv[5];
  // The glyph file is named by its resource name when the output lies in a
  // game folder's "/interface/".
  const size_t inside = base.find("/interface/");
  const std::string leaf = inside == std::string::npos ? base.substr(base.find_last_of('/') + 1) : base.substr(inside);
  std::ofstream(base + ".bin", std::ios::binary) << glyphs;
  std::ofstream(base + ".font") << "{font_hq\n  {name \"" << argv[3] << "\"}\n  {size " << argv[4] << "}\n  {height "
                                << height << "}\n  {binary_data \"" << leaf << ".bin\"}\n}\n";
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}
