/*
 * Checks the image readers and writers by exact bytes and texels. On the reading side a file built
 * in memory is put into the repository, opened by name, loaded into a 32-bit surface and compared
 * with ARGB values worked out by hand; damaged files must end in a fatal message naming the
 * resource. The writer tests go the other way: a surface with known texels is saved to the
 * temporary folder, its size or header bytes are checked on the disk, and the same readers decode
 * it again. The repository and the working folder are shared state that the fixture sets up anew
 * for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/resource_name.h"
#include "platform/d3d9/enumerations.h"
#include "platform/window/device_context.h"
#include "render/image/image.h"
#include "render/image/image_dds.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/file_size_limit.h"

namespace {

using Bitmap::eImage;
using RenderTests::MakeBmp;
using RenderTests::MakeDds;
using RenderTests::MakeTga;

// Adds the reading path to the shared fixture. Decode runs from the name to the texels, and
// Refusal runs that same path where it must fail, so a reader may refuse a file on opening or
// while loading and the test sees the message either way.
class eImageFileTest : public RenderTests::eImageTest {
 protected:
  // Opens the file, decodes it into a surface of its size and returns the
  // texels, top row first.
  std::vector<uint32_t> Decode(const std::string& name, bool* hasAlpha = nullptr) {
    std::unique_ptr<eImage> image = Bitmap::OpenImage(name, false);
    // The opened image knows its size before pixels are loaded, so the surface can be made to fit
    // the picture exactly.
    const tPoint2<int> size = image->GetSize();
    tRef<Render::eSurface> surface = Surface(size.x, size.y);
    image->Load(*surface, Rect(0, 0, size.x, size.y));
    // Asked after Load because for a 32-bit BMP the answer depends on the alpha bytes of the
    // pixels, not on the bit count alone.
    if (hasAlpha) *hasAlpha = image->HasAlpha();
    return Texels(*surface, size.x, size.y);
  }
  std::string Refusal(const std::string& name) {
    return CoreTests::FatalMessage([&] { (void)Decode(name); });
  }
};

TEST_F(eImageFileTest, ImageKindsAreChosenByExtensionInAnyCase) {
  // Create ends in a fatal message for an extension without a reader, and the message quotes it
  // with its dot. The mixed case in the loop below shows that the lookup ignores case.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)eImage::Create(".png"); }), "Unknown image type - .png");
  for (const char* extension : {".bmp", ".DDS", ".Jpg", ".TGA"}) EXPECT_NE(eImage::TryCreate(extension), nullptr);
}

// Pixel bytes run blue, green, red, so 07 08 09 becomes 0xFF090807. The second file row is the top
// one and so comes first in the expected texels. Rows of 6 bytes are padded to 8 in the file, and
// the reader must step over those 2 bytes to find the next row.
TEST_F(eImageFileTest, BmpReaderTakesSixteenTwentyFourAndThirtyTwoBitsBottomUp) {
  // 24 bits: opaque, has-alpha clear; the first file row is the bottom one.
  Put("/texture/rgb.bmp", MakeBmp(2, 2, 24, {"\x01\x02\x03\x04\x05\x06", "\x07\x08\x09\x0A\x0B\x0C"}));
  // Starts true so that the check for false below sees a value Decode has written.
  bool alpha = true;
  EXPECT_EQ(Decode("/texture/rgb.bmp", &alpha),
            (std::vector<uint32_t>{0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}));
  EXPECT_FALSE(alpha);

  // 32 bits with alpha bytes all 0 leaves has-alpha clear; one non-zero sets it.
  Put("/texture/clear.bmp", MakeBmp(1, 1, 32, {std::string("\x10\x20\x30\x00", 4)}));
  // The stored alpha of 0 is kept in the texel and not raised to FF as for 24 bits; HasAlpha is
  // what tells the caller that the channel carries nothing.
  EXPECT_EQ(Decode("/texture/clear.bmp", &alpha), std::vector<uint32_t>{0x00302010});
  EXPECT_FALSE(alpha);
  Put("/texture/alpha.bmp", MakeBmp(1, 1, 32, {"\x10\x20\x30\x80"}));
  EXPECT_EQ(Decode("/texture/alpha.bmp", &alpha), std::vector<uint32_t>{0x80302010});
  EXPECT_TRUE(alpha);

  // 16 bits through the file's masks (R5G6B5 here); white stays white.
  Put("/texture/565.bmp", MakeBmp(2, 1, 16, {std::string("\xFF\xFF\x00\xF8", 4)}, {0xF800, 0x07E0, 0x001F, 0}));
  // Masked channels are shifted up to 8 bits with zeros below, not stretched: 0xFFFF gives red 31
  // << 3 = 0xF8, green 63 << 2 = 0xFC and blue 0xF8. The zero alpha mask leaves alpha at 0.
  EXPECT_EQ(Decode("/texture/565.bmp"), (std::vector<uint32_t>{0x00F8FCF8, 0x00F80000}));
  // Without bit fields (compression 0) 16 bits are the format's 5-5-5, even
  // where bytes lie between the header and the pixels.
  const std::string red555Green555("\x00\x7C\xE0\x03", 4);
  Put("/texture/555.bmp", MakeBmp(2, 1, 16, {red555Green555}));
  EXPECT_EQ(Decode("/texture/555.bmp"), (std::vector<uint32_t>{0x00F80000, 0x0000F800}));
  std::string gap = MakeBmp(2, 1, 16, {red555Green555}, {0xF800, 0x07E0, 0x001F, 0});
  // The field lies at 14 + 16 in the file. The masks stay where MakeBmp wrote them and the pixel
  // offset stays 14 + 40 + 16 = 70, so the pixels must be found by that offset and not right
  // behind the info header. Were the 5-6-5 masks still applied, 0x7C00 would not come out as pure
  // red.
  gap[30] = 0;  // compression
  Put("/texture/gap.bmp", gap);
  EXPECT_EQ(Decode("/texture/gap.bmp"), (std::vector<uint32_t>{0x00F80000, 0x0000F800}));
  // A channel wider than 8 bits keeps its top 8.
  Put("/texture/wide.bmp", MakeBmp(1, 1, 16, {std::string("\xFF\xFF", 2)}, {0x03FF, 0xFC00, 0, 0}));
  // Red has 10 bits, 1023 >> 2 = 0xFF; green has 6 bits, 63 << 2 = 0xFC; blue has an empty mask
  // and stays 0.
  EXPECT_EQ(Decode("/texture/wide.bmp"), std::vector<uint32_t>{0x00FFFC00});
}

TEST_F(eImageFileTest, BmpReaderRefusesWhatItCannotReadNamingTheFile) {
  Put("/texture/p8.bmp", MakeBmp(1, 1, 8, {"\x01"}));
  Put("/texture/text.bmp", "hello world, not a picture");
  // A 4 x 4 picture of 24 bits needs 4 rows of 12 bytes, 48 in all, but one row of 3 bytes padded
  // to 4 is there. The header itself is in order, so this counts as truncated and not as a foreign
  // file.
  Put("/texture/short.bmp", MakeBmp(4, 4, 24, {"\x01\x02\x03"}));
  // The signature is right but no header follows, which is reported as no BMP rather than as
  // truncated.
  Put("/texture/tiny.bmp", "BM");
  EXPECT_EQ(Refusal("/texture/p8.bmp"), "Unsupported BMP image format - /texture/p8.bmp");
  EXPECT_EQ(Refusal("/texture/text.bmp"), "Resource '/texture/text.bmp' is not a BMP image");
  EXPECT_EQ(Refusal("/texture/short.bmp"), "Image file is truncated - /texture/short.bmp");
  EXPECT_EQ(Refusal("/texture/tiny.bmp"), "Resource '/texture/tiny.bmp' is not a BMP image");
}

// The 2 x 2 picture every TGA case below encodes: top row red, green;
// bottom row blue, white.
const std::vector<uint32_t> kTgaPicture{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

TEST_F(eImageFileTest, TgaReaderDecodesEveryAcceptedType) {
  // Blue, white, then red, green: the bottom row comes first and the bytes of a pixel run blue,
  // green, red. The length is passed because the zero bytes would otherwise end the string.
  const std::string bottomUp24(
      "\xFF\x00\x00"
      "\xFF\xFF\xFF"
      "\x00\x00\xFF"
      "\x00\xFF\x00",
      12);
  // The mapped cases give a first index of 5, so these entries are numbers 5 to 8: pixel byte 05
  // is red, 06 green, 07 blue and 08 white.
  const std::string colourMap = std::string(
      "\x00\x00\xFF"
      "\x00\xFF\x00"
      "\xFF\x00\x00"
      "\xFF\xFF\xFF",
      12);
  struct eCase {
    const char* name;
    std::string file;
    std::vector<uint32_t> expected;
  };
  // In the descriptor 0x20 means top row first, and the low four bits count the alpha or attribute
  // bits. A packet's high bit marks a run and its low seven bits hold the count less one: 0x81 is
  // a run of 2, 0x01 two raw pixels. The 16-bit case stretches 5 bits to the full range, 0x001F
  // giving 0xFF0000FF where the BMP reader gives 0xF8, and alpha comes out as FF though the
  // attribute bit is clear in both pixels.
  const std::vector<eCase> cases = {
      {"type 2, 24 bits, bottom-up", MakeTga(2, 2, 2, 24, 0, bottomUp24), kTgaPicture},
      {"type 2, top-to-bottom bit",
       MakeTga(2, 2, 2, 24, 0x20,
               std::string("\x00\x00\xFF"
                           "\x00\xFF\x00"
                           "\xFF\x00\x00"
                           "\xFF\xFF\xFF",
                           12)),
       kTgaPicture},
      {"type 2, 32 bits",
       MakeTga(2, 2, 1, 32, 0x28,
               std::string("\x01\x02\x03\x40"
                           "\x04\x05\x06\x00",
                           8)),
       {0x40030201, 0x00060504}},
      {"type 2, 16 bits with an attribute bit",
       MakeTga(2, 2, 1, 16, 0x21, std::string("\x1F\x00\xE0\x7F", 4)),
       {0xFF0000FF, 0xFFFFFF00}},
      {"type 3, grey", MakeTga(3, 2, 1, 8, 0x20, std::string("\x00\x80", 2)), {0xFF000000, 0xFF808080}},
      {"type 1, mapped, top-to-bottom",
       MakeTga(1, 2, 2, 8, 0x20, colourMap + std::string("\x05\x06\x07\x08", 4), 1, 5, 4, 24), kTgaPicture},
      {"type 10, a run and a raw packet",
       MakeTga(10, 2, 2, 24, 0x20,
               std::string("\x81\x00\x00\xFF"
                           "\x01\xFF\x00\x00\xFF\xFF\xFF",
                           11)),
       {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF}},
      {"type 9, a run repeats its mapped colour",
       MakeTga(9, 2, 2, 8, 0x20, colourMap + std::string("\x81\x05\x81\x07", 4), 1, 5, 4, 24),
       {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}},
      {"type 11, grey runs", MakeTga(11, 2, 1, 8, 0x20, std::string("\x81\x40", 2)), {0xFF404040, 0xFF404040}},
  };
  for (const eCase& c : cases) {
    Put("/texture/case.tga", c.file);
    EXPECT_EQ(Decode("/texture/case.tga"), c.expected) << c.name;
  }
}

// Rows are copied or widened a row at a time: each lands in its place in a
// rectangle inside a larger surface, and a surface of another layout gets
// every pixel converted.
TEST_F(eImageFileTest, RowsLandInTheirRectangleOfAnySurface) {
  std::string bytes;
  // Because 0x11 is odd, the 24 bytes stay distinct and non-zero after the cut to 8 bits: 0x11,
  // 0x22, up to 0xFF, then 0x10 and on. A swapped pixel or channel therefore shows.
  for (int i = 0; i < 3 * 2 * 4; ++i) bytes.push_back(static_cast<char>(0x11 * (i + 1)));
  struct eCase {
    const char* name;
    std::string file;
  };
  // The pictures are 3 x 2, cut from the same bytes: 24 of them at 32 bits, 18 at 24, 12 at 16 and
  // 6 at 8. Some files are bottom-up and others top-down, and the BMP rows of 9 and 6 bytes get
  // padding, so row order and row step both matter.
  const std::vector<eCase> cases = {
      {"/texture/t32.tga", MakeTga(2, 3, 2, 32, 0x28, bytes)},
      {"/texture/t24.tga", MakeTga(2, 3, 2, 24, 0, bytes.substr(0, 18))},
      {"/texture/t16.tga", MakeTga(2, 3, 2, 16, 0x20, bytes.substr(0, 12))},
      {"/texture/t8.tga", MakeTga(3, 3, 2, 8, 0, bytes.substr(0, 6))},
      {"/texture/b24.bmp", MakeBmp(3, 2, 24, {bytes.substr(0, 9), bytes.substr(9, 9)})},
      {"/texture/b32.bmp", MakeBmp(3, 2, 32, {bytes.substr(0, 12), bytes.substr(12, 12)})},
      {"/texture/b16.bmp", MakeBmp(3, 2, 16, {bytes.substr(0, 6), bytes.substr(6, 6)})},
  };
  // Red, green, blue and alpha masks of the 32-bit texels, the source layout for ConvertPixel
  // below.
  const Bitmap::eChannelLayout argb({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.name, c.file);
    // Decoding at the picture's own size gives the reference for both placements below.
    const std::vector<uint32_t> picture = Decode(c.name);
    ASSERT_EQ(picture.size(), 6u);
    // Into (3, 2)-(6, 4) of an 8 x 6 surface; the rest stays.
    tRef<Render::eSurface> wide = Surface(8, 6);
    wide->Fill(Rect(0, 0, 8, 6), 0x12345678);
    Bitmap::OpenImage(c.name, false)->Load(*wide, Rect(3, 2, 6, 4));
    const std::vector<uint32_t> texels = Texels(*wide, 8, 6);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
        // For texel (4, 3) the index is (3 - 2) * 3 + (4 - 3) = 4, the middle pixel of the lower
        // row. Texels outside must keep the fill value, which catches a row that runs past the
        // right edge or starts on the wrong line.
        EXPECT_EQ(texels[y * 8 + x], inside ? picture[(y - 2) * 3 + (x - 3)] : 0x12345678u) << x << "," << y;
      }
    }
    // Into a 16-bit surface, each pixel through the surface's masks.
    tRef<Render::eSurface> small(
        new Render::eSurface({4, 4}, Render::SURFACE_MANAGED | Render::SURFACE_KIND_FORCE_16, 2), kAdoptRef);
    // The reads below step 2 bytes per pixel, so a surface of another depth must stop the test
    // here.
    ASSERT_EQ(small->GetBytesPerPixel(), 2u);
    Bitmap::OpenImage(c.name, false)->Load(*small, Rect(1, 1, 4, 3));
    const Bitmap::eChannelLayout layout(small->GetMasks());
    ASSERT_EQ(small->Lock(), D3D9::OK);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        uint16_t raw = 0;
        std::memcpy(&raw, small->GetPixels() + (y + 1) * small->GetPitch() + (x + 1) * 2, 2);
        // The expected value uses the surface's own masks, so the test holds whichever 16-bit
        // layout the surface got.
        EXPECT_EQ(raw, Bitmap::ConvertPixel(picture[y * 3 + x], argb, layout)) << x << "," << y;
      }
    }
    small->Unlock();
  }
}

TEST_F(eImageFileTest, TgaReaderRefusesDamagedFilesNamingThem) {
  // Three 24-bit entries. With a first index of 5 they are numbers 5 to 7, so the pixel byte 9
  // falls outside.
  const std::string map3 = std::string(9, '\x10');
  struct eCase {
    const char* name;
    std::string file;
    std::string message;
  };
  // The messages also fix the order of the checks: the map of 16,383 entries comes with an empty
  // body, yet its count must be refused before the missing data is noticed. In the run case 0x82
  // asks for 3 pixels in a picture of 2 and must be refused rather than written past the end.
  const std::vector<eCase> cases = {
      {"an unknown type", MakeTga(4, 1, 1, 8, 0, "\x01"), "Unknown Targa image type"},
      {"a colour map of 16,383 entries", MakeTga(1, 1, 1, 8, 0, "", 1, 0, 16383, 24), "Too many colors in colormap"},
      {"an index outside the loaded entries", MakeTga(1, 1, 1, 8, 0, map3 + "\x09", 1, 5, 3, 24),
       "Colormap index 9 outside the colormap"},
      {"a run past the picture", MakeTga(10, 2, 1, 24, 0, "\x82\x01\x02\x03"), "Targa packet runs past the image"},
      {"pixels missing", MakeTga(2, 2, 2, 24, 0, "\x01\x02\x03"), "Image file is truncated"},
      {"a mapped image without a map", MakeTga(1, 1, 1, 8, 0, "\x00"), "Mapped image with bad color map type"},
      {"a depth of 12 bits", MakeTga(2, 1, 1, 12, 0, "\x00\x00"), "Unknown pixel size"},
  };
  for (const eCase& c : cases) {
    Put("/texture/bad.tga", c.file);
    EXPECT_EQ(Refusal("/texture/bad.tga"), c.message + " - /texture/bad.tga") << c.name;
  }
}

TEST_F(eImageFileTest, DdsTexturesDropTheLargestLevelsTheQualityAsks) {
  // Nine levels go from 256 down to 1. A skip of 2 leaves 64, 32, 16, 8, 4, 2 and 1, seven levels;
  // a skip of 9 is cut to 6 and leaves 4, 2 and 1.
  Put("/texture/big.dds", MakeDds(256, 256, 9, D3D9::FMT_DXT1));
  struct eCase {
    int skip;
    uint32_t side;
    uint32_t levels;
  };
  // A skip of 9 stops at the first level below 8 pixels on a side (4 x 4).
  for (const eCase& c : {eCase{2, 64, 7}, eCase{9, 4, 3}, eCase{0, 256, 9}}) {
    std::unique_ptr<eImage> image = Bitmap::OpenImage("/texture/big.dds", false);
    // CreateTextureSkipping is called through the DDS class; the cast to a reference throws if
    // another reader was picked for the name.
    auto& dds = dynamic_cast<Bitmap::eImageDDS&>(*image);
    tRef<Render::eSurface> surface = dds.CreateTextureSkipping(false, c.skip);
    auto* texture = static_cast<D3D9::eTexture9*>(surface->GetTexture());
    D3D9::eSurfaceDesc desc;
    texture->GetLevelDesc(0, desc);
    EXPECT_EQ(desc.width, c.side) << c.skip;
    EXPECT_EQ(desc.format, D3D9::FMT_DXT1);
    EXPECT_EQ(texture->GetLevelCount(), c.levels) << c.skip;
    // The surface goes on reporting the size in the file although its texture is smaller, so sizes
    // taken from it do not change with the skip.
    EXPECT_EQ(surface->GetSize(), tPoint2<int>(256, 256));
    EXPECT_TRUE(image->HasAlpha());
  }
}

TEST_F(eImageFileTest, DdsPixelsReachTheirLevelsAndDamagedHeadersAreRefused) {
  Put("/texture/plain.dds", MakeDds(4, 2, 1, 0));
  // Stands before OpenImage so that warnings from opening and from making the texture are both
  // counted.
  const CoreTests::eWarnings warnings;
  std::unique_ptr<eImage> image = Bitmap::OpenImage("/texture/plain.dds", false);
  tRef<Render::eSurface> surface = image->CreateTexture(true, false);
  EXPECT_EQ(warnings.Count("/texture/plain.dds: No MIP levels!"), 1u);
  // The last pixel of the 4 x 2 level. MakeDds fills level 0 with bytes of 1, hence 0x01010101.
  EXPECT_EQ(Texel(*surface, 3, 1), 0x01010101u);

  std::string truncated = MakeDds(16, 16, 1, D3D9::FMT_DXT5);
  // DXT5 takes 16 bytes a block, so 16 x 16 pixels are 4 rows of 64 bytes. Of these 256 bytes 156
  // remain: two whole rows and part of the third.
  truncated.resize(truncated.size() - 100);  // more than the last row of blocks
  Put("/texture/cut.dds", truncated);
  EXPECT_EQ(
      CoreTests::FatalMessage([] { (void)Bitmap::OpenImage("/texture/cut.dds", false)->CreateTexture(false, false); }),
      "Image file is truncated - /texture/cut.dds");
  // A damaged level count gets the levels the chain has.
  std::string manyLevels = MakeDds(4, 4, 3, 0);
  // The level count lies 24 bytes into the header, behind the 4-byte signature, low byte first;
  // setting its top byte makes it 0x80000003. A 4 x 4 picture has the levels 4, 2 and 1, so the
  // count must be capped at 3.
  manyLevels[4 + 24 + 3] = '\x80';
  Put("/texture/many.dds", manyLevels);
  tRef<Render::eSurface> chain = Bitmap::OpenImage("/texture/many.dds", false)->CreateTexture(false, false);
  EXPECT_EQ(chain->GetTexture()->GetLevelCount(), 3u);
  std::string wrongSize = MakeDds(4, 4, 1, 0);
  // Changes the header's own size field from 124 to 100. OpenImage alone must refuse this, before
  // a texture is asked for.
  wrongSize[4] = 100;
  Put("/texture/size.dds", wrongSize);
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Bitmap::OpenImage("/texture/size.dds", false); }),
            "Resource '/texture/size.dds' is not a valid DDS image");
}

// --- Writers ------------------------------------------------------------------------------------------

class eImageWriterTest : public eImageFileTest {
 protected:
  // A w x h A8R8G8B8 surface of distinct texels with varied alpha.
  tRef<Render::eSurface> Picture(int width, int height) {
    tRef<Render::eSurface> surface = Surface(width, height);
    EXPECT_EQ(surface->Lock(), D3D9::OK);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Texel (1, 1) is 0x70112211: alpha 0x40 + 0x30, red 0x11, green 0x22, blue 16 + 1. In
        // larger pictures the terms run over into neighbouring channels, so tests compare with
        // what Texels reads back and not with this formula.
        const uint32_t texel = (0x40u + 0x30u * x) << 24 | (0x11u * y) << 16 | 0x2200u | (x * 16 + y);
        std::memcpy(surface->GetPixels() + y * surface->GetPitch() + x * 4, &texel, 4);
      }
    }
    surface->Unlock();
    return surface;
  }
  // Reads the stored bytes from the disk without going through the repository or a reader.
  std::string FileBytes(const std::string& name) { return folder_.Read("resource" + name); }
};

TEST_F(eImageWriterTest, SavedSurfacesHaveTheirSizesAndReadBackEqual) {
  tRef<Render::eSurface> picture = Picture(3, 2);
  const std::vector<uint32_t> texels = Texels(*picture, 3, 2);
  ASSERT_TRUE(picture->Save("/shots/a.bmp", nullptr));
  ASSERT_TRUE(picture->Save("/shots/a.tga", nullptr));
  // The BMP header takes 14 + 40 bytes plus 16 of masks, 70 in all; the TGA header takes 18. With
  // 24 bytes of pixels the files are 94 and 42 bytes long.
  EXPECT_EQ(FileBytes("/shots/a.bmp").size(), 70u + 4u * 3u * 2u);
  EXPECT_EQ(FileBytes("/shots/a.tga").size(), 18u + 4u * 3u * 2u);
  EXPECT_EQ(Decode("/shots/a.bmp"), texels);
  EXPECT_EQ(Decode("/shots/a.tga"), texels);
  ASSERT_TRUE(picture->Save("/shots/a.jpg", nullptr));
  // JPEG is lossy, so the size is compared and not the texels.
  EXPECT_EQ(Bitmap::OpenImage("/shots/a.jpg", false)->GetSize(), tPoint2<int>(3, 2));

  // A picture on the disk larger than the readers' chunks of rows and the
  // stream's window reads back the same.
  tRef<Render::eSurface> large = Picture(300, 240);
  const std::vector<uint32_t> largeTexels = Texels(*large, 300, 240);
  for (const char* name : {"/shots/large.bmp", "/shots/large.tga"}) {
    ASSERT_TRUE(large->Save(name, nullptr)) << name;
    EXPECT_EQ(Decode(name), largeTexels) << name;
  }

  // A converter to R5G6B5 writes 16-bit rows, padded for the BMP.
  Bitmap::ePixelConverter to565;
  to565.layout.SetMasks({0xF800, 0x07E0, 0x001F, 0});
  to565.surface = picture.Get();
  to565.flags = Bitmap::ePixelConverter::ConvertEach | Bitmap::ePixelConverter::Remap;
  ASSERT_TRUE(picture->Save("/shots/b.bmp", &to565));
  // Three pixels of 2 bytes make 6, padded to 8 a row: 70 + 16 = 86 bytes.
  EXPECT_EQ(FileBytes("/shots/b.bmp").size(), 70u + 8u * 2u);
}

TEST_F(eImageWriterTest, BlockCompressedTexturesAreSavedThroughADecodedCopy) {
  // A wrapped DXT texture has no format kind of its own to copy into.
  Put("/texture/blocks.dds", MakeDds(8, 8, 1, D3D9::FMT_DXT5));
  tRef<Render::eSurface> blocks = Bitmap::OpenImage("/texture/blocks.dds", false)->CreateTexture(false, false);
  // Saving goes through a copy, and the flags are compared afterwards to show that the source
  // surface was left as it was.
  const uint32_t flags = blocks->GetFlags();
  ASSERT_TRUE(blocks->Save("/shots/blocks.tga", nullptr));
  EXPECT_EQ(blocks->GetFlags(), flags);
  EXPECT_EQ(FileBytes("/shots/blocks.tga").size(), 18u + 4u * 8u * 8u);
}

TEST_F(eImageWriterTest, RawTgaDumpsAreTopDownGreyOrColour) {
  const uint8_t grey[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Bitmap::WriteRawTGA("/dump/grey.tga", 3, 2, 1, grey));
  const std::string bytes = FileBytes("/dump/grey.tga");
  ASSERT_EQ(bytes.size(), 18u + 6u);
  // Byte 2 is the image type, 3 for grey; byte 16 is the depth; 0x20 in byte 17 puts the top row
  // first, so the data can be written in the order given.
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[16], 8);
  EXPECT_EQ(static_cast<uint8_t>(bytes[17]), 0x20);
  EXPECT_EQ(Decode("/dump/grey.tga"),
            (std::vector<uint32_t>{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF050505, 0xFF060606}));
  const uint8_t colour[3] = {0x10, 0x20, 0x30};
  ASSERT_TRUE(Bitmap::WriteRawTGA("/dump/colour.tga", 1, 1, 3, colour));
  EXPECT_EQ(FileBytes("/dump/colour.tga")[2], 2);
}

// A full disk is not the end of the program: the picture is not stored,
// the old file stays, and the warning names the file.
TEST_F(eImageWriterTest, SavesThatCannotBeWrittenReturnFalseNamingTheFile) {
  tRef<Render::eSurface> small = Picture(2, 2);
  // At 70 + 16 = 86 bytes this file fits below the limit set later, while the 64 x 64 pictures
  // need over 16,384 bytes and must fail partway.
  ASSERT_TRUE(small->Save("/shots/keep.bmp", nullptr));
  const std::string kept = FileBytes("/shots/keep.bmp");
  tRef<Render::eSurface> large = Picture(64, 64);
  std::vector<uint8_t> raw(64 * 64 * 4, 0x5A);
  const CoreTests::eWarnings warnings;
  {
    // The block ends the limit's lifetime before the disk is looked at again.
    const TestSupport::eFileSizeLimit full(1024);
    for (const char* name : {"/shots/keep.bmp", "/shots/keep.tga"}) {
      EXPECT_FALSE(large->Save(name, nullptr)) << name;
      EXPECT_EQ(warnings.Count(name), 1u) << name;
    }
    EXPECT_FALSE(Bitmap::WriteRawTGA("/dump/raw.tga", 64, 64, 4, raw.data()));
    EXPECT_EQ(warnings.Count("/dump/raw.tga"), 1u);
  }
  EXPECT_EQ(FileBytes("/shots/keep.bmp"), kept);
  // No file of this name existed before, so a failed save must not leave a part of one behind.
  EXPECT_FALSE(IO::Repository::Exists("/shots/keep.tga"));
}

TEST_F(eImageWriterTest, ScreenshotsWriteTheContextOrSayWhyNot) {
  auto picture = std::make_shared<Platform::Window::eBitmap>(2, 2);
  picture->At(0, 0) = 0xFF112233;
  picture->At(1, 0) = 0xFF445566;
  picture->At(0, 1) = 0xFF778899;
  picture->At(1, 1) = 0xFFAABBCC;
  Platform::Window::eDC dc(picture);
  // Puts the resource folder on the disk first, because the screenshots below are stored by disk
  // path and not by resource name.
  folder_.Write("resource/readme.txt", "");
  const std::vector<uint32_t> expected{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
  ASSERT_TRUE(Bitmap::StoreScreenshot(folder_ / "resource/shot.bmp", dc, 2, 2));
  ASSERT_TRUE(Bitmap::StoreScreenshot(folder_ / "resource/shot.tga", dc, 2, 2));
  // The screenshots were written past the repository, so the folder is mounted anew before Decode
  // looks them up by resource name.
  IO::Repository::Clear();
  IO::Repository::MountFolder("resource/", "resource/");
  EXPECT_EQ(Decode("/shot.bmp"), expected);
  EXPECT_EQ(Decode("/shot.tga"), expected);

  const CoreTests::eWarnings warnings;
  EXPECT_FALSE(Bitmap::StoreScreenshot(folder_ / "resource/shot.png", dc, 2, 2));
  EXPECT_FALSE(Bitmap::StoreScreenshot(folder_ / "resource/shot.dds", dc, 2, 2));
  // Three different reasons give the same warning: an unknown extension, a format that cannot be
  // stored, and a path where no file can be created. The DDS case adds a warning of its own.
  EXPECT_FALSE(Bitmap::StoreScreenshot("/proc/kestrand-shot.bmp", dc, 2, 2));
  EXPECT_EQ(warnings.Count("Screenshot not written"), 3u);
  EXPECT_EQ(warnings.Count("Store is not implemented for DDS image format"), 1u);
}

}  // namespace
