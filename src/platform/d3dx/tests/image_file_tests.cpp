// DDS and JPEG files: information, loads into rectangles, whole textures,
// JPEG saving, and malformed files refused with their reason.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "d3dx_fixture.h"

namespace ImageFileTests {

namespace {

using namespace D3DXTest;

using eD3DXFile = eD3DXTest;

// Red is x * 4 and green y * 8, so the pixel at (1, 1) is 0xFF040880. The ramps fit 64 x 32 at
// most: x = 63 gives 252 and y = 31 gives 248, while y = 32 would carry into red. Neighbours
// differ little, which keeps the JPEG loss small enough for the tolerance in the round trip.
std::vector<uint32_t> Gradient(uint32_t width, uint32_t height) {
  std::vector<uint32_t> words;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) words.push_back(0xFF000000u | (x * 4) << 16 | (y * 8) << 8 | 0x80);
  }
  return words;
}

// An 8 x 8 JPEG of four components in the colour space (CMYK or YCCK), as
// print software writes them.
std::vector<uint8_t> FourComponentJpeg(J_COLOR_SPACE space) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager must be in place before jpeg_create_compress, which reports its own failures
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself and leaves it to the caller, hence the free
  // at the end. The pointer and size are final only after jpeg_finish_compress, so they are not
  // read before it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  // This must follow jpeg_set_defaults, which chooses a colour space from the input and would
  // overwrite the choice. For YCCK the library then converts the CMYK rows itself.
  jpeg_set_colorspace(&info, space);
  jpeg_start_compress(&info, TRUE);
  // One row of 8 pixels with 4 bytes each, written for every line, as only the header's colour
  // space matters to the tests.
  std::vector<uint8_t> row(8 * 4, 0x40);
  // jpeg_write_scanlines advances next_scanline, so the loop ends after 8 rows.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The bytes are copied out before the library's buffer is freed.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST_F(eD3DXFile, AJpegRoundTripsIntoARectangleOfALargerSurfaceLeavingTheRestUntouched) {
  tRef<eSurface9> picture = Plain(64, 32, FMT_A8R8G8B8);
  const std::vector<uint32_t> gradient = Gradient(64, 32);
  Fill(picture.Get(), gradient);
  tRef<D3DX::eBuffer> file;
  ASSERT_EQ(D3DX::SaveSurfaceToFileInMemory(file, D3DX::IFF_JPG, picture.Get(), nullptr, nullptr), OK);
  ASSERT_TRUE(file);

  D3DX::eImageInfo info;
  ASSERT_EQ(D3DX::GetImageInfoFromFileInMemory(file->GetBufferPointer(), file->GetBufferSize(), info), OK);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 32u);
  EXPECT_EQ(info.imageFileFormat, D3DX::IFF_JPG);
  // A JPEG carries no alpha, so the format reported is the one with an unused top byte.
  EXPECT_EQ(info.format, FMT_X8R8G8B8);

  tRef<eSurface9> canvas = Plain(100, 80, FMT_A8R8G8B8);
  Fill(canvas.Get(), std::vector<uint32_t>(100 * 80, 0x12345678u));
  // Right and bottom are exclusive: 74 - 10 = 64 and 52 - 20 = 32, exactly the size of the
  // picture. FILTER_NONE therefore has nothing to scale, and pixels can be compared one to one.
  const eRect rect{10, 20, 74, 52};
  ASSERT_EQ(D3DX::LoadSurfaceFromFileInMemory(canvas.Get(), nullptr, &rect, file->GetBufferPointer(),
                                              file->GetBufferSize(), nullptr, D3DX::FILTER_NONE, 0, nullptr),
            OK);
  const std::vector<uint32_t> result = Words(canvas.Get());
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint32_t word = result[y * 100 + x];
      // Outside the rectangle the filler must be intact to the bit. The bounds repeat the
      // rectangle above and have to change with it.
      if (x < 10 || x >= 74 || y < 20 || y >= 52) {
        ASSERT_EQ(word, 0x12345678u) << x << "," << y;
        continue;
      }
      // Canvas pixel (10, 20) is gradient word 0, and (73, 51) is the last one, 31 * 64 + 63 =
      // 2047.
      const uint32_t expected = gradient[(y - 20) * 64 + (x - 10)];
      ASSERT_EQ(word >> 24, 0xFFu);
      for (int shift = 0; shift < 24; shift += 8) {
        // JPEG is lossy, so each colour channel may be off by up to 6. Alpha is not stored in the
        // file and is checked exactly above.
        ASSERT_LE(std::abs(int((word >> shift) & 0xFF) - int((expected >> shift) & 0xFF)), 6) << x << "," << y;
      }
    }
  }
}

TEST_F(eD3DXFile, ASixFaceCubeDdsBuildsACubeTextureWithTheFilesFaces) {
  std::vector<uint32_t> faces;
  for (uint32_t face = 0; face < 6; ++face) {
    // The face number sits in bits 20 to 23. The texel part is at most 15 * 0x0F0F = 0xE1E1 and
    // never reaches them, so the top 12 bits name the face: 0xFF5 for face 5.
    for (uint32_t i = 0; i < 16; ++i) faces.push_back(0xFF000000u | face << 20 | i * 0x0F0F);
  }
  eDdsSpec spec;
  // 0x200 marks a cube and 0xFC00 is the six face bits together. The test of malformed files shows
  // that a cube with fewer faces is refused.
  spec.caps2 = 0x200 | 0xFC00;
  const std::vector<uint8_t> dds = MakeDds(spec, Bytes(faces));
  tRef<eCubeTexture9> cube;
  ASSERT_EQ(D3DX::CreateCubeTextureFromFileInMemory(device_.Get(), dds.data(), uint32_t(dds.size()), cube), OK);
  EXPECT_EQ(cube->GetLevelCount(), 3u);  // a full chain from one level
  for (uint32_t face : {0u, 5u}) {
    tRef<eSurface9> surface;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<eCubeFace>(face), 0, surface), OK);
    // Faces follow one another in the file, 16 texels each, so face 5 starts at word 80. Checking
    // the first and the last catches a wrong stride between them.
    EXPECT_EQ(Words(surface.Get()), std::vector<uint32_t>(faces.begin() + face * 16, faces.begin() + face * 16 + 16));
  }
  tRef<eSurface9> smallest;
  ASSERT_EQ(cube->GetCubeMapSurface(CUBEMAP_FACE_NEGATIVE_Z, 2, smallest), OK);
  // Level 2 of a 4 x 4 face is a single texel, averaged from the whole face. All of face 5 has red
  // 0x50, so averaging keeps it, while blending in another face would change it.
  EXPECT_EQ(Words(smallest.Get())[0] & 0xFFF00000u, 0xFF500000u);

  D3DX::eImageInfo info;
  ASSERT_EQ(D3DX::GetImageInfoFromFileInMemory(dds.data(), uint32_t(dds.size()), info), OK);
  EXPECT_EQ(info.resourceType, RTYPE_CUBETEXTURE);
  EXPECT_EQ(info.imageFileFormat, D3DX::IFF_DDS);
  tRef<eVolumeTexture9> volume;
  // The same valid file is refused when a volume is asked for: the kind of the file must match the
  // call.
  EXPECT_EQ(D3DX::CreateVolumeTextureFromFileInMemory(device_.Get(), dds.data(), uint32_t(dds.size()), volume),
            D3DX::ERR_INVALIDDATA);
}

TEST_F(eD3DXFile, ACompressedDdsWithMipsKeepsItsBlocksBitForBit) {
  eDdsSpec spec;
  spec.width = spec.height = 8;
  spec.mipLevels = 4;
  spec.fourCC = FMT_DXT1;
  std::vector<uint8_t> blocks;
  // DXT1 stores each 4 x 4 block in 8 bytes. The 8 x 8 level has 4 blocks and the levels of 4, 2
  // and 1 still take one each, so there are 7 blocks or 56 bytes. No byte value repeats within
  // them, so a misplaced block shows up.
  for (int i = 0; i < (4 + 1 + 1 + 1) * 8; ++i) blocks.push_back(uint8_t(i * 13 + 1));
  const std::vector<uint8_t> dds = MakeDds(spec, blocks);
  tRef<eTexture9> texture;
  ASSERT_EQ(D3DX::CreateTextureFromFileInMemory(device_.Get(), dds.data(), uint32_t(dds.size()), texture), OK);
  ASSERT_EQ(texture->GetLevelCount(), 4u);
  size_t offset = 0;
  for (uint32_t level = 0; level < 4; ++level) {
    eLockedRect locked;
    ASSERT_EQ(texture->LockRect(level, locked, nullptr, LOCK_READONLY), OK);
    // The bytes the level takes in the file, used to step to the next one. Level 0 is two rows of
    // two blocks, 16 bytes a row.
    const size_t bytes = level == 0 ? 32 : 8;
    EXPECT_EQ(std::memcmp(locked.bits, blocks.data() + offset, level == 0 ? 16 : 8), 0) << level;
    if (level == 0) {
      // The second row of blocks is found through the pitch, as locked rows may lie further apart
      // than their 16 bytes.
      EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.bits) + locked.pitch, blocks.data() + 16, 16), 0);
    }
    texture->UnlockRect(level);
    offset += bytes;
  }
}

TEST_F(eD3DXFile, MaskFormatsLoadAsTheirColours) {
  // Pixels are written as the file stores them, low byte first: {0x21, 0x43} is 0x4321, and each
  // 4-bit channel widens by repeating its digit, giving 0x44332211. With no alpha mask the result
  // is opaque. The luminance cases have only a red mask, and its value goes to all three colours.
  struct eCase {
    const char* name;
    uint32_t bits, red, green, blue, alpha;
    std::vector<uint8_t> pixel;
    uint32_t expected;
  } const cases[] = {
      {"R8G8B8", 24, 0xFF0000, 0xFF00, 0xFF, 0, {0x30, 0x20, 0x10}, 0xFF102030u},
      {"X8B8G8R8", 32, 0xFF, 0xFF00, 0xFF0000, 0, {0x10, 0x20, 0x30, 0x00}, 0xFF102030u},
      {"A1R5G5B5", 16, 0x7C00, 0x3E0, 0x1F, 0x8000, {0x1F, 0x80}, 0xFF0000FFu},
      {"A4R4G4B4", 16, 0xF00, 0xF0, 0xF, 0xF000, {0x21, 0x43}, 0x44332211u},
      {"L8", 8, 0xFF, 0, 0, 0, {0x5A}, 0xFF5A5A5Au},
      {"A8L8", 16, 0xFF, 0, 0, 0xFF00, {0x5A, 0x80}, 0x805A5A5Au},
  };
  for (const eCase& c : cases) {
    eDdsSpec spec;
    spec.width = spec.height = 1;
    spec.bits = c.bits;
    spec.red = c.red;
    spec.green = c.green;
    spec.blue = c.blue;
    spec.alpha = c.alpha;
    const std::vector<uint8_t> dds = MakeDds(spec, c.pixel);
    tRef<eSurface9> target = Plain(1, 1, FMT_A8R8G8B8);
    ASSERT_EQ(D3DX::LoadSurfaceFromFileInMemory(target.Get(), nullptr, nullptr, dds.data(), uint32_t(dds.size()),
                                                nullptr, D3DX::FILTER_NONE, 0, nullptr),
              OK)
        << c.name << ": " << D3DX::LastError();
    EXPECT_EQ(Words(target.Get())[0], c.expected) << c.name;
  }
  // A 24-bit file makes a 32-bit texture.
  eDdsSpec spec;
  spec.width = spec.height = 1;
  spec.bits = 24;
  // With no alpha mask there is no alpha to keep, so the texture is expected as X8R8G8B8 and not
  // A8R8G8B8.
  spec.alpha = 0;
  const std::vector<uint8_t> dds = MakeDds(spec, {0x30, 0x20, 0x10});
  tRef<eTexture9> texture;
  ASSERT_EQ(D3DX::CreateTextureFromFileInMemory(device_.Get(), dds.data(), uint32_t(dds.size()), texture), OK);
  eSurfaceDesc desc;
  texture->GetLevelDesc(0, desc);
  EXPECT_EQ(desc.format, FMT_X8R8G8B8);
}

TEST_F(eD3DXFile, AVolumeDdsBuildsAVolumeWithItsSlices) {
  eDdsSpec spec;
  spec.width = spec.height = 2;
  spec.depth = 2;
  // The flag that marks a volume; a depth alone is not what this test relies on.
  spec.caps2 = 0x200000;
  // Texels run along x, then y, then the slices, with blue equal to 0x10 times the index, so any
  // texel read back tells where it came from.
  const std::vector<uint32_t> texels = {0xFF000000u, 0xFF000010u, 0xFF000020u, 0xFF000030u,
                                        0xFF000040u, 0xFF000050u, 0xFF000060u, 0xFF000070u};
  const std::vector<uint8_t> dds = MakeDds(spec, Bytes(texels));
  tRef<eVolumeTexture9> volume;
  ASSERT_EQ(D3DX::CreateVolumeTextureFromFileInMemory(device_.Get(), dds.data(), uint32_t(dds.size()), volume), OK)
      << D3DX::LastError();
  ASSERT_EQ(volume->GetLevelCount(), 2u);
  eLockedBox box;
  ASSERT_EQ(volume->LockBox(0, box, nullptr, LOCK_READONLY), OK);
  uint32_t word = 0;
  // One slice, one row and one texel of 4 bytes in is texel (1, 1, 1), index 4 + 2 + 1 = 7, hence
  // 0x70. The pitches come from the lock because rows and slices may be padded.
  std::memcpy(&word, static_cast<uint8_t*>(box.bits) + box.slicePitch + box.rowPitch + 4, 4);
  EXPECT_EQ(word, 0xFF000070u);
  volume->UnlockBox(0);
  ASSERT_EQ(volume->LockBox(1, box, nullptr, LOCK_READONLY), OK);
  std::memcpy(&word, box.bits, 4);
  // Blue adds up to 0x1C0 over the eight texels, and an eighth of that is 0x38. Averaging within a
  // single slice would give 0x18 or 0x58.
  EXPECT_EQ(word, 0xFF000038u);  // the average of all eight
  volume->UnlockBox(1);
}

TEST_F(eD3DXFile, MalformedFilesAreRefusedWithTheirReason) {
  eDdsSpec plain;
  const std::vector<uint8_t> pixels(64, 0xAB);
  // Each call changes a fresh copy of the default description, so one case cannot leak into the
  // next. The pixels are the 64 bytes a 4 x 4 picture of 32 bits needs.
  auto dds = [&](auto change) {
    eDdsSpec spec = plain;
    change(spec);
    return MakeDds(spec, pixels);
  };
  std::vector<uint8_t> shortLevel = MakeDds(plain, pixels);
  // 63 bytes of pixels remain, one fewer than level 0 needs.
  shortLevel.pop_back();
  std::vector<uint8_t> badMagic = MakeDds(plain, pixels);
  badMagic[3] = 'X';

  // The reason is a part of the message that must appear in LastError, not the whole of it.
  struct eCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } const cases[] = {
      {"empty header", {'D', 'D', 'S', ' ', 0, 0}, "the header needs 128 bytes"},
      {"bad magic", badMagic, "not a DDS or JPEG file"},
      {"bad description size", dds([](eDdsSpec& s) { s.descriptionSize = 100; }), "not 124"},
      {"zero width", dds([](eDdsSpec& s) { s.width = 0; }), "invalid size 0 x 4"},
      {"huge width", dds([](eDdsSpec& s) { s.width = 1u << 30; }), "invalid size"},
      {"partial cube", dds([](eDdsSpec& s) { s.caps2 = 0x200 | 0x400; }), "all six faces"},
      {"cube and volume", dds([](eDdsSpec& s) {
         // All six faces are named and the depth is given, so that only the clash of cube and
         // volume is left to refuse.
         s.caps2 = 0x200 | 0xFC00 | 0x200000;
         s.depth = 1;
       }),
       "both"},
      {"too many mips", dds([](eDdsSpec& s) { s.mipLevels = 4; }), "a full chain has 3"},
      {"short level", shortLevel, "face 0 level 0 needs 64 bytes at offset 128"},
      {"claims a huge cube", dds([](eDdsSpec& s) {
         // A side of 16384 makes one level of one face 16384 * 16384 * 4 = 1073741824 bytes. The
         // claim must be measured against the bytes present, which are 64.
         s.caps2 = 0x200 | 0xFC00;
         s.width = s.height = 16384;
       }),
       "needs 1073741824 bytes"},
      {"unknown FourCC", dds([](eDdsSpec& s) { s.fourCC = D3D9::MakeFourCC('A', 'T', 'I', '2'); }), "'ATI2'"},
      {"unknown masks", dds([](eDdsSpec& s) {
         // Red and blue swapped. This order loads at 32 bits, as X8B8G8R8 in the test above, but
         // has no 24-bit form.
         s.red = 0x00FF;
         s.blue = 0xFF0000;
         s.green = 0xFF00;
         s.bits = 24;
       }),
       "unsupported pixel format of 24 bits"},
      {"truncated JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, "JPEG:"},
      // Colours that cannot become RGB are refused from the header, not
      // left unwritten at the load.
      {"CMYK JPEG", FourComponentJpeg(JCS_CMYK), "JPEG: CMYK colours are not supported"},
      {"YCCK JPEG", FourComponentJpeg(JCS_YCCK), "JPEG: YCCK colours are not supported"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a DDS or JPEG file"},
  };
  for (const eCase& c : cases) {
    D3DX::eImageInfo info;
    EXPECT_EQ(D3DX::GetImageInfoFromFileInMemory(c.bytes.data(), uint32_t(c.bytes.size()), info), D3DX::ERR_INVALIDDATA)
        << c.name;
    // Read before the texture call, so that the reason checked is the one from the information
    // call.
    EXPECT_NE(D3DX::LastError().find(c.reason), std::string::npos) << c.name << ": " << D3DX::LastError();
    tRef<eTexture9> texture;
    EXPECT_EQ(D3DX::CreateTextureFromFileInMemory(device_.Get(), c.bytes.data(), uint32_t(c.bytes.size()), texture),
              D3DX::ERR_INVALIDDATA)
        << c.name;
    EXPECT_FALSE(texture) << c.name;
  }
}

TEST_F(eD3DXFile, AJpegCutShortIsRefusedNotShownHalfGrey) {
  tRef<eSurface9> picture = Plain(64, 32, FMT_A8R8G8B8);
  Fill(picture.Get(), Gradient(64, 32));
  tRef<D3DX::eBuffer> file;
  ASSERT_EQ(D3DX::SaveSurfaceToFileInMemory(file, D3DX::IFF_JPG, picture.Get(), nullptr, nullptr), OK);
  // Two thirds keeps the header whole and ends the file inside the picture data, so information
  // succeeds where the load must fail.
  const uint32_t cut = file->GetBufferSize() * 2 / 3;
  tRef<eSurface9> target = Plain(64, 32, FMT_A8R8G8B8);
  // A known filler, so that even one row written by the failed load would show.
  const std::vector<uint32_t> before(64 * 32, 0x12345678u);
  Fill(target.Get(), before);
  D3DX::eImageInfo info;
  EXPECT_EQ(D3DX::GetImageInfoFromFileInMemory(file->GetBufferPointer(), cut, info), OK);  // the header is whole
  EXPECT_EQ(D3DX::LoadSurfaceFromFileInMemory(target.Get(), nullptr, nullptr, file->GetBufferPointer(), cut, nullptr,
                                              D3DX::FILTER_NONE, 0, nullptr),
            D3DX::ERR_INVALIDDATA);
  EXPECT_NE(D3DX::LastError().find("JPEG:"), std::string::npos) << D3DX::LastError();
  EXPECT_EQ(Words(target.Get()), before);  // the rows decoded before the damage are not in it
  // Saving as BMP is refused as a bad call, not as bad data: nothing is wrong with the picture
  // itself.
  EXPECT_EQ(D3DX::SaveSurfaceToFileInMemory(file, D3DX::IFF_BMP, picture.Get(), nullptr, nullptr), ERR_INVALIDCALL);
}

// A few header bytes may claim a picture far larger than the file: the sides
// are bounded like a DDS file's before anything is allocated or decoded.
TEST_F(eD3DXFile, AJpegWithASideAboveTheLargestIsRefusedFromItsHeader) {
  tRef<eSurface9> picture = Plain(8, 8, FMT_A8R8G8B8);
  Fill(picture.Get(), Gradient(8, 8));
  tRef<D3DX::eBuffer> file;
  ASSERT_EQ(D3DX::SaveSurfaceToFileInMemory(file, D3DX::IFF_JPG, picture.Get(), nullptr, nullptr), OK);
  const auto* saved = static_cast<const uint8_t*>(file->GetBufferPointer());
  // Copied out of the buffer because every case patches its own copy of the bytes.
  const std::vector<uint8_t> original(saved, saved + file->GetBufferSize());
  size_t frame = 0;  // the baseline frame header: FF C0, length, precision, height, width
  while (frame + 9 < original.size() && !(original[frame] == 0xFF && original[frame + 1] == 0xC0)) ++frame;
  // The search also stops when it runs out of bytes. This tells the two endings apart before the
  // offsets are used for writing.
  ASSERT_LT(frame + 9, original.size());

  // 16384 is the largest side accepted, and 16385 is tried as width and as height. The last case
  // has the size of the stored strip loaded below.
  struct eCase {
    uint16_t width, height;
    bool refused;
  } const cases[] = {{16384, 8, false}, {16385, 8, true}, {8, 16385, true}, {65292, 245, true}};
  for (const eCase& c : cases) {
    std::vector<uint8_t> bytes = original;
    // JPEG stores numbers high byte first, and the height before the width: 16385 is 0x4001 and
    // becomes 0x40, 0x01. The picture data still describes 8 x 8, which the information call does
    // not mind, as the accepted case shows.
    bytes[frame + 5] = uint8_t(c.height >> 8);
    bytes[frame + 6] = uint8_t(c.height);
    bytes[frame + 7] = uint8_t(c.width >> 8);
    bytes[frame + 8] = uint8_t(c.width);
    D3DX::eImageInfo info;
    const auto result = D3DX::GetImageInfoFromFileInMemory(bytes.data(), uint32_t(bytes.size()), info);
    if (!c.refused) {
      EXPECT_EQ(result, OK) << c.width << " x " << c.height;
      EXPECT_EQ(info.width, c.width);
      continue;
    }
    EXPECT_EQ(result, D3DX::ERR_INVALIDDATA) << c.width << " x " << c.height;
    EXPECT_NE(
        D3DX::LastError().find("JPEG: invalid size " + std::to_string(c.width) + " x " + std::to_string(c.height)),
        std::string::npos)
        << D3DX::LastError();
  }

  // The fuzzing find kept as a seed: a progressive strip 65292 x 245.
  std::ifstream in(KESTRAND_TEST_DATA + "/refused/wide_strip_65292x245.jpg", std::ios::binary);
  const std::vector<uint8_t> strip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as no bytes, so it is caught here rather than as a
  // puzzling mismatch of messages below.
  ASSERT_FALSE(strip.empty());
  tRef<eTexture9> texture;
  EXPECT_EQ(D3DX::CreateTextureFromFileInMemory(device_.Get(), strip.data(), uint32_t(strip.size()), texture),
            D3DX::ERR_INVALIDDATA);
  EXPECT_NE(D3DX::LastError().find("JPEG: invalid size 65292 x 245"), std::string::npos) << D3DX::LastError();
}

TEST_F(eD3DXFile, EverySampleFileLoadsIntoATexture) {
  // The fixtures double as the fuzzer's seeds: a progressive grey JPEG, a
  // colour JPEG, DDS files of every kind.
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRAND_TEST_DATA + "/images")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    D3DX::eImageInfo info;
    // A file whose information cannot be read ends the test, while a failed load below is noted
    // and the remaining files are still tried.
    ASSERT_EQ(D3DX::GetImageInfoFromFileInMemory(bytes.data(), uint32_t(bytes.size()), info), OK) << entry.path();
    tRef<eTexture9> texture;
    EXPECT_EQ(D3DX::CreateTextureFromFileInMemory(device_.Get(), bytes.data(), uint32_t(bytes.size()), texture), OK)
        << entry.path() << ": " << D3DX::LastError();
    ++count;
  }
  // Without a lower bound an emptied directory would pass unnoticed. More samples may be added
  // without touching the number.
  EXPECT_GE(count, 8u);
}

}  // namespace

}  // namespace ImageFileTests
