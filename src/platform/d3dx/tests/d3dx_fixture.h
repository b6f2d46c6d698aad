// What the D3DX layer's tests share: a recording device to make surfaces
// and textures on, pixel access through locks, and a DDS file builder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3dx/d3dx.h"

namespace D3DXTest {

using namespace D3D9;

// Gives each test its own Direct3D object and device, since googletest builds a new fixture for
// every test. The helpers reach pixels by locking, so they need surfaces that can be locked.
class eD3DXTest : public testing::Test {
 protected:
  void SetUp() override {
    direct3d_ = tRef<eDirect3D9>(new eRecordingDirect3D(), kAdoptRef);
    ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.deviceWindow = 1;
    // A fatal failure in SetUp keeps the test body from running, so tests can use device_ without
    // checking it.
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_), OK);
  }

  tRef<eSurface9> Plain(uint32_t width, uint32_t height, eFormat format) {
    tRef<eSurface9> surface;
    // EXPECT and not ASSERT, because googletest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(width, height, format, POOL_SYSTEMMEM, surface), OK);
    return surface;
  }

  // Every pixel of a lockable surface as colour words through the codec the
  // layer uses, or raw words for 32-bit formats.
  static std::vector<uint32_t> Words(eSurface9* surface) {
    eSurfaceDesc desc;
    surface->GetDesc(desc);
    eLockedRect locked;
    EXPECT_EQ(surface->LockRect(locked, nullptr, LOCK_READONLY), OK);
    std::vector<uint32_t> words;
    // The bytes are copied as they lie, into a word cleared first: on a little-endian host a
    // 16-bit pixel 0xF800 gives 0x0000F800. The format may have at most 32 bits per pixel, or the
    // copy would run past the word.
    const uint32_t bytes = GetFormatLayout(desc.format).bitsPerPixel / 8;
    for (uint32_t y = 0; y < desc.height; ++y) {
      for (uint32_t x = 0; x < desc.width; ++x) {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * bytes, bytes);
        words.push_back(word);
      }
    }
    surface->UnlockRect();
    return words;
  }

  // Takes words in the order Words returns them, row by row, and needs at least width * height of
  // them. Narrower formats take only a word's first bytes in memory.
  static void Fill(eSurface9* surface, const std::vector<uint32_t>& words) {
    eSurfaceDesc desc;
    surface->GetDesc(desc);
    eLockedRect locked;
    ASSERT_EQ(surface->LockRect(locked, nullptr, 0), OK);
    const uint32_t bytes = GetFormatLayout(desc.format).bitsPerPixel / 8;
    for (uint32_t y = 0; y < desc.height; ++y) {
      for (uint32_t x = 0; x < desc.width; ++x) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * bytes, &words[y * desc.width + x],
                    bytes);
      }
    }
    surface->UnlockRect();
  }

  // Declared before the device, so it is destroyed after it.
  tRef<eDirect3D9> direct3d_;
  tRef<eDevice9> device_;
};

// A DDS file: the header for the given size and pixel format, then `pixels`.
struct eDdsSpec {
  // Zero for depth or mipLevels also leaves the matching header flags out.
  uint32_t width = 4, height = 4, depth = 0, mipLevels = 0;
  uint32_t caps2 = 0;
  uint32_t fourCC = 0;  // 0: the masks below
  uint32_t bits = 32, red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0xFF000000;
  uint32_t descriptionSize = 124;
};

// Offsets count from the start of the file: 4 bytes of magic and a header of 124 make the 128
// bytes before the pixels.
inline std::vector<uint8_t> MakeDds(const eDdsSpec& spec, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> file(128, 0);
  auto put = [&](size_t offset, uint32_t value) { std::memcpy(&file[offset], &value, 4); };
  std::memcpy(file.data(), "DDS ", 4);
  put(4, spec.descriptionSize);
  // The base flags announce caps, height, width and pixel format. Three mip levels without depth
  // give 0x21007.
  put(8, 0x1007 | (spec.mipLevels ? 0x20000u : 0u) | (spec.depth ? 0x800000u : 0u));
  put(12, spec.height);
  put(16, spec.width);
  put(24, spec.depth);
  put(28, spec.mipLevels);
  put(76, 32);
  // A fourCC excludes the mask flags; the default masks, which have alpha, give 0x41.
  put(80, spec.fourCC ? 0x4u : (0x40u | (spec.alpha ? 0x1u : 0u)));
  put(84, spec.fourCC);
  put(88, spec.bits);
  put(92, spec.red);
  put(96, spec.green);
  put(100, spec.blue);
  put(104, spec.alpha);
  put(108, 0x1000 | (spec.mipLevels ? 0x400008u : 0u));
  put(112, spec.caps2);
  // The pixels are appended as given and not measured against the spec, so a file may hold fewer
  // bytes than its header announces.
  file.resize(128 + pixels.size());
  if (!pixels.empty()) std::memcpy(file.data() + 128, pixels.data(), pixels.size());
  return file;
}

// Little-endian words as bytes.
inline std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

}  // namespace D3DXTest
