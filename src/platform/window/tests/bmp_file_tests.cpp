/*
 * Checks the BMP reader on files built in memory and on fixture files from the disk. Build turns
 * an eBmpFields into the bytes of a file, and its defaults describe a 2 x 2 picture of 24 bits, so
 * a case names only what differs. Decode hands those bytes to DecodeBmp. One table holds files
 * that must give exact pixels, another holds files that must be refused without touching the
 * target; the last two tests go through LoadImage instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/bmp_file.h"
#include "testsupport/temp_folder.h"
#include "testsupport/window/bmp_writer.h"

namespace {

using Platform::Window::eBitmap;

// A .bmp file put together field by field, so each case can get one thing
// wrong.
struct eBmpFields {
  // 12 selects the short core header, with 16-bit sizes and palette entries of three bytes. Other
  // values take the 40-byte layout, cut or padded with zeros to this length.
  uint32_t headerSize = 40;
  int32_t width = 2;
  int32_t height = 2;
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  // Written as given and not derived from the palette, so the two may differ: the 4-bit case
  // stores two entries under a count of 0.
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> masks = {};    // right behind a 40-byte header
  std::vector<uint32_t> palette = {};  // 0x00RRGGBB, written B, G, R, 0
  std::string rows = {};               // the pixel data as stored
  const char* signature = "BM";
};

// Appends the low `bytes` bytes of the value, lowest first, as BMP stores numbers: 0x1234 in 2
// bytes becomes 34 12.
void Put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Lays the parts out in file order: 14 bytes of file header, the picture header, masks, palette,
// rows. Nothing is checked, so contradictory fields go into the file as they are.
std::string Build(const eBmpFields& fields) {
  std::string header;
  if (fields.headerSize == 12) {
    Put(header, 12, 4);
    Put(header, static_cast<uint32_t>(fields.width), 2);
    Put(header, static_cast<uint32_t>(fields.height), 2);
    Put(header, fields.planes, 2);
    Put(header, fields.bits, 2);
  } else {
    Put(header, fields.headerSize, 4);
    Put(header, static_cast<uint32_t>(fields.width), 4);
    // A negative height keeps its bit pattern, so -2 is stored as FE FF FF FF, the mark of a
    // top-down picture.
    Put(header, static_cast<uint32_t>(fields.height), 4);
    Put(header, fields.planes, 2);
    Put(header, fields.bits, 2);
    Put(header, fields.compression, 4);
    Put(header, static_cast<uint32_t>(fields.rows.size()), 4);
    Put(header, 2835, 4);
    Put(header, 2835, 4);
    Put(header, fields.colorsUsed, 4);
    Put(header, 0, 4);
    // Shortens as well as pads: a headerSize of 20 keeps the first 20 of the 40 bytes written
    // above, which the refusal of such a header relies on.
    header.resize(fields.headerSize, '\0');
  }
  for (uint32_t mask : fields.masks) Put(header, mask, 4);
  for (uint32_t color : fields.palette) {
    Put(header, color & 0xFF, 1);
    Put(header, (color >> 8) & 0xFF, 1);
    Put(header, (color >> 16) & 0xFF, 1);
    if (fields.headerSize != 12) Put(header, 0, 1);
  }
  std::string file = fields.signature;
  // The signature takes 2 bytes and the three numbers below 4 each, 14 together. With a 40-byte
  // header and no masks or palette the rows start at 54, and 16 bytes of rows make a file of 70.
  const uint32_t offset = 14 + static_cast<uint32_t>(header.size());
  Put(file, offset + static_cast<uint32_t>(fields.rows.size()), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  return file + header + fields.rows;
}

// Takes ints so that -1 can stand for the byte 0xFF, and keeps zero bytes, which a string literal
// would end at.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

bool Decode(const std::string& file, eBitmap& bitmap) {
  return Platform::Window::DecodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), bitmap);
}

// Pixels as the bitmap holds them, 0xAARRGGBB, all opaque.
constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

struct eDecodeCase {
  const char* name;
  eBmpFields fields;
  std::vector<uint32_t> pixels;  // top row first
};

// The 24-bit rows hold 6 bytes of colour and 2 of padding. The first stored row reads B, G, R as 0
// 0 FF and 0 FF 0, red and green; the second is blue and white. Stored bottom-up that gives B, W,
// R, G from the top, and with height -2 it gives R, G, B, W. In the 4-bit case the byte 0x01 holds
// index 0 in its high half and 1 in its low half, so red comes before blue.
TEST(BmpFile, DecodesEveryUncompressedKind) {
  // Rows are stored bottom-up unless the height is negative.
  const eDecodeCase cases[] = {
      {"24 bits", {.rows = Bytes({0, 0, -1, 0, -1, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, 0})}, {B, W, R, G}},
      {"24 bits top-down",
       {.height = -2, .rows = Bytes({0, 0, -1, 0, -1, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, 0})},
       {R, G, B, W}},
      {"core header",
       {.headerSize = 12, .rows = Bytes({0, 0, -1, 0, -1, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, 0})},
       {B, W, R, G}},
      {"32 bits", {.bits = 32, .rows = Bytes({0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, -1, -1, -1, 0})}, {B, W, R, G}},
      {"32 bits with masks",
       {.bits = 32,
        .compression = 3,
        .masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
        .rows = Bytes({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0})},
       {B, K, R, G}},
      {"16 bits 5-5-5", {.bits = 16, .rows = Bytes({0, 0x7C, 0xE0, 0x03, 0x1F, 0, 0xFF, 0x7F})}, {B, W, R, G}},
      {"16 bits 5-6-5 masks",
       {.bits = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .rows = Bytes({0, 0xF8, 0xE0, 0x07, 0x1F, 0, 0, 0})},
       {B, K, R, G}},
      {"8 bits, index past a short palette is black",
       {.bits = 8, .colorsUsed = 2, .palette = {0xFF0000, 0x00FF00}, .rows = Bytes({0, 1, 0, 0, 1, 7, 0, 0})},
       {G, K, R, G}},
      {"4 bits",
       {.bits = 4, .palette = {0xFF0000, 0x0000FF}, .rows = Bytes({0x01, 0, 0, 0, 0x10, 0, 0, 0})},
       {B, R, R, B}},
      {"1 bit",
       {.bits = 1, .palette = {0x000000, 0xFFFFFF}, .rows = Bytes({0x80, 0, 0, 0, 0x40, 0, 0, 0})},
       {K, W, W, K}},
  };
  for (const eDecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    eBitmap bitmap;
    // A failed assertion ends the whole test, so later cases do not run; the trace above names the
    // case that failed.
    ASSERT_TRUE(Decode(Build(c.fields), bitmap));
    ASSERT_EQ(bitmap.Width(), 2);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Pixels(), c.pixels);
  }
}

// Apart from the bare signature, each case starts from the same rows and spoils one property. The
// scattered mask has two separate runs of ones, and 100000 x 100000 pixels is a count that no
// longer fits in 32 bits.
TEST(BmpFile, RefusesWhatItCannotReadWholly) {
  const std::string rows24 = Bytes({0, 0, -1, 0, -1, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, 0});
  struct eRefusal {
    const char* name;
    std::string file;
  };
  std::string truncated = Build({.rows = rows24});
  // The byte dropped is only padding of the last stored row, yet the file must still be refused.
  truncated.pop_back();
  const eRefusal cases[] = {
      {"signature", Build({.rows = rows24, .signature = "MB"})},
      {"rows cut short", truncated},
      {"run-length compressed", Build({.bits = 8, .compression = 1, .palette = {0}, .rows = rows24})},
      {"no width", Build({.width = 0, .rows = rows24})},
      {"no height", Build({.height = 0, .rows = rows24})},
      {"two planes", Build({.planes = 2, .rows = rows24})},
      {"scattered mask",
       Build({.bits = 32, .compression = 3, .masks = {0x00FF00FF, 0x0000FF00, 0xFF000000}, .rows = rows24})},
      {"masks on 24 bits", Build({.compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000}, .rows = rows24})},
      {"2 bits", Build({.bits = 2, .rows = rows24})},
      {"header of 20 bytes", Build({.headerSize = 20, .rows = rows24})},
      {"too many pixels", Build({.width = 100000, .height = 100000, .rows = rows24})},
      {"header only", std::string("BM")},
  };
  for (const eRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    // 3 x 3 differs from the size stated in each of the files, so a header written into the bitmap
    // before the refusal would show.
    eBitmap bitmap(3, 3);
    EXPECT_FALSE(Decode(c.file, bitmap));
    EXPECT_EQ(bitmap.Width(), 3) << "a refused file leaves the bitmap alone";
  }
}

// Checks only that each fixture loads with a width; the exact colours are the business of the
// table above.
TEST(BmpFile, TheFixtureFilesOfEveryKindLoad) {
  // They also seed the reader's fuzzing.
  for (const char* name :
       {"rgb24", "rgb24_topdown", "core12", "xrgb32_masks", "rgb565", "pal8", "pal4", "mono1", "v5_alpha"}) {
    SCOPED_TRACE(name);
    const auto bitmap = Platform::Window::LoadImage(std::string(KESTRAND_TEST_DATA) + "/bmp/" + name + ".bmp");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_GT(bitmap->Width(), 0);
  }
}

TEST(BmpFile, LoadImageReadsFromTheDiskAndGivesNullForMissingFiles) {
  TestSupport::eTempFolder folder;
  // Three pixels of 24 bits take 9 bytes and need 3 of padding, and the sides differ, so mistakes
  // in row padding or swapped sizes would show in the comparison.
  eBitmap picture(3, 2);
  // The alpha must be FF: a 24-bit file has no room for it, so another value could not come back
  // equal.
  picture.At(2, 1) = 0xFF123456;
  const std::string path = folder.Write("p.bmp", TestSupport::EncodeBmp24(picture));
  const auto loaded = Platform::Window::LoadImage(path);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Pixels(), picture.Pixels());
  EXPECT_EQ(Platform::Window::LoadImage(folder / "missing.bmp"), nullptr);
  // The signature is right, so the refusal has to come from what follows it.
  folder.Write("broken.bmp", "BM not a picture");
  EXPECT_EQ(Platform::Window::LoadImage(folder / "broken.bmp"), nullptr);
}

}  // namespace
