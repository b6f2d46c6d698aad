// What the picture tests share: small image files built in memory (BMP,
// TGA, DDS), a render test whose working folder is a temporary game folder
// with an empty repository, memory files put in it, and texel reads of
// surfaces.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/repository.h"
#include "platform/d3d9/enumerations.h"
#include "render/surface.h"
#include "render/tests/render_fixture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/temp_folder.h"

namespace RenderTests {

inline void PutLong(std::string& bytes, uint32_t value, int width = 4) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// A bottom-up BMP of the bit count; `rows` holds the pixel bytes of each
// file row (bottom row first), padded here. With masks, 16 bytes of masks
// follow the info header.
inline std::string MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<std::string>& rows,
                           const std::vector<uint32_t>& masks = {}) {
  std::string info;
  PutLong(info, 40);
  PutLong(info, static_cast<uint32_t>(width));
  PutLong(info, static_cast<uint32_t>(height));
  PutLong(info, 1, 2);
  PutLong(info, bits, 2);
  PutLong(info, masks.empty() ? 0 : 3);
  for (int i = 0; i < 5; ++i) PutLong(info, 0);
  for (uint32_t mask : masks) PutLong(info, mask);
  std::string pixels;
  for (std::string row : rows) {
    while (row.size() % 4) row.push_back('\0');
    pixels += row;
  }
  std::string file = "BM";
  PutLong(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
  PutLong(file, 0);
  PutLong(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + pixels;
}

// A TGA header of the image type and pixel depth, then the body as given
// (colour map and pixel data).
inline std::string MakeTga(uint8_t type, int32_t width, int32_t height, uint8_t depth, uint8_t descriptor,
                           const std::string& body, uint8_t mapType = 0, uint16_t mapFirst = 0, uint16_t mapLength = 0,
                           uint8_t mapEntrySize = 0) {
  std::string file;
  file.push_back(0);
  file.push_back(static_cast<char>(mapType));
  file.push_back(static_cast<char>(type));
  PutLong(file, mapFirst, 2);
  PutLong(file, mapLength, 2);
  file.push_back(static_cast<char>(mapEntrySize));
  PutLong(file, 0, 2);
  PutLong(file, 0, 2);
  PutLong(file, static_cast<uint32_t>(width), 2);
  PutLong(file, static_cast<uint32_t>(height), 2);
  file.push_back(static_cast<char>(depth));
  file.push_back(static_cast<char>(descriptor));
  return file + body;
}

// A DDS of DXT blocks (fourCC) or of 32-bit A8R8G8B8 pixels (fourCC 0) with
// the mip levels, each level's data filled with its level number.
inline std::string MakeDds(uint32_t width, uint32_t height, uint32_t levels, uint32_t fourCC) {
  std::string file = "DDS ";
  std::string d(124, '\0');
  auto put = [&](size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) d[offset + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, 124);
  put(8, height);
  put(12, width);
  put(24, levels);
  put(72, 32);
  put(76, fourCC ? 0x4 : 0x41);
  put(80, fourCC);
  put(84, fourCC ? 0 : 32);
  put(88, 0x00FF0000);
  put(92, 0x0000FF00);
  put(96, 0x000000FF);
  put(100, fourCC ? 0 : 0xFF000000);
  put(104, levels > 1 ? 0x401008 : 0x1000);
  file += d;
  const uint32_t block = fourCC == D3D9::FMT_DXT1 ? 8 : 16;
  uint32_t w = width, h = height;
  for (uint32_t level = 0; level < levels; ++level) {
    const size_t bytes =
        fourCC ? size_t{std::max(1u, (w + 3) / 4)} * std::max(1u, (h + 3) / 4) * block : size_t{w} * h * 4;
    file.append(bytes, static_cast<char>(level + 1));
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  return file;
}

// A render test in a temporary game folder with an empty repository.
class eImageTest : public eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(folder_.Path()));
  }
  void TearDown() override {
    IO::Repository::Clear();
    eRenderTest::TearDown();
  }

  // A memory file under the resource name ("/texture/a.tga").
  static void Put(const std::string& name, std::string bytes) {
    IoTests::PutMemoryFile("resource" + name, std::move(bytes));
  }
  // A 32-bit ARGB managed surface.
  static tRef<Render::eSurface> Surface(int width, int height) {
    return tRef<Render::eSurface>(
        new Render::eSurface({width, height}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, 2), kAdoptRef);
  }
  static uint32_t Texel(Render::eSurface& surface, int x, int y) {
    EXPECT_EQ(surface.Lock(), D3D9::OK);
    uint32_t value = 0;
    std::memcpy(&value, surface.GetPixels() + y * surface.GetPitch() + x * 4, 4);
    surface.Unlock();
    return value;
  }
  // Row by row, top row first.
  static std::vector<uint32_t> Texels(Render::eSurface& surface, int width, int height) {
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    EXPECT_EQ(surface.Lock(), D3D9::OK);
    for (int y = 0; y < height; ++y) {
      std::memcpy(&texels[static_cast<size_t>(y) * width], surface.GetPixels() + y * surface.GetPitch(),
                  static_cast<size_t>(width) * 4);
    }
    surface.Unlock();
    return texels;
  }

  TestSupport::eTempFolder folder_;
  IoTests::eWorkingFolder workingFolder_;
};

}  // namespace RenderTests
