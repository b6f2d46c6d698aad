/*
 * Checks the block codec by encoding 4 x 4 texels and decoding them again. Flat colours go through
 * RoundTrip, and ChannelError gives the distance of the worst channel. The other tests fill the
 * texels with transparent holes, alpha steps or a gradient, and allow a tolerance where the format
 * loses precision.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d3d9/block_codec.h"

namespace BlockCodecTests {

namespace {

using namespace D3D9;
using D3D9::DecodeBlock;
using D3D9::EncodeBlock;

int ChannelError(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return worst;
}

// Also checks that a flat block decodes to sixteen equal texels, so the first one can stand for
// all.
uint32_t RoundTrip(eFormat format, uint32_t colour) {
  uint32_t texels[16], decoded[16];
  std::fill(texels, texels + 16, colour);
  uint8_t block[16] = {};
  EncodeBlock(format, texels, block);
  DecodeBlock(format, block, decoded);
  for (uint32_t texel : decoded) EXPECT_EQ(texel, decoded[0]);
  return decoded[0];
}

TEST(D3DXBlockCodec, AFlatColourBetweenTheFiveSixFiveStepsComesBackExactlyFromDxt5) {
  // None of the three colour channels is a 5:6:5 value: the ends must straddle them.
  EXPECT_EQ(RoundTrip(FMT_DXT5, 0x806090B0u), 0x806090B0u);
  // Alpha is 0xFF here because DXT1 can only store a texel as opaque or transparent.
  EXPECT_EQ(RoundTrip(FMT_DXT1, 0xFF6090B0u), 0xFF6090B0u);
}

TEST(D3DXBlockCodec, EveryFlatColourComesBackWithinOneUnitPerChannel) {
  for (uint32_t v = 0; v < 256; v += 3) {
    // Red rises, green falls and blue wraps: v = 60 gives 0xFF3CC3A4.
    const uint32_t colour = (0xFFu << 24) | (v << 16) | ((255 - v) << 8) | ((v * 7) & 0xFF);
    for (eFormat format : {FMT_DXT1, FMT_DXT3, FMT_DXT5}) {
      EXPECT_LE(ChannelError(RoundTrip(format, colour), colour), 1) << format << " " << std::hex << colour;
    }
  }
}

TEST(D3DXBlockCodec, Dxt1KeepsTransparentTexelsAndDxt3KeepsFourBitsOfAlpha) {
  uint32_t texels[16], decoded[16];
  for (int i = 0; i < 16; ++i) texels[i] = (i % 3 == 0) ? 0x00000000u : 0xFF20C040u;
  uint8_t block[16] = {};
  EncodeBlock(FMT_DXT1, texels, block);
  DecodeBlock(FMT_DXT1, block, decoded);
  for (int i = 0; i < 16; ++i) {
    if (i % 3 == 0) {
      EXPECT_EQ(decoded[i], 0u) << i;
    } else {
      EXPECT_EQ(decoded[i] >> 24, 0xFFu) << i;
      EXPECT_LE(ChannelError(decoded[i], texels[i]), 4) << i;
    }
  }
  // i * 17 widens a 4-bit alpha to 8 bits (15 * 17 = 255), so DXT3 must return it exactly.
  for (int i = 0; i < 16; ++i) texels[i] = (uint32_t(i * 17) << 24) | 0x00102030u;
  EncodeBlock(FMT_DXT3, texels, block);
  DecodeBlock(FMT_DXT3, block, decoded);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(decoded[i] >> 24, uint32_t(i * 17)) << i;
}

TEST(D3DXBlockCodec, AGradientKeepsItsEndsAndItsOrder) {
  uint32_t texels[16], decoded[16];
  for (int i = 0; i < 16; ++i) {
    const uint32_t v = uint32_t(i * 17);
    texels[i] = (v << 24) | (v << 16) | ((255 - v) << 8) | 0x40;
  }
  uint8_t block[16] = {};
  EncodeBlock(FMT_DXT5, texels, block);
  DecodeBlock(FMT_DXT5, block, decoded);
  // Palette colours lie about 255 / 3 = 85 apart, so half a step is 42.5; 45 leaves room for
  // rounding the ends.
  for (int i = 0; i < 16; ++i) {
    // Four colours for sixteen steps: no texel is further than half a palette step.
    EXPECT_LE(ChannelError(decoded[i], texels[i]), 45) << i;
    if (i > 0) {
      EXPECT_GE(decoded[i] >> 24, decoded[i - 1] >> 24) << i;
    }
  }
  EXPECT_EQ(decoded[0] >> 24, 0u);
  EXPECT_EQ(decoded[15] >> 24, 255u);
}

}  // namespace

}  // namespace BlockCodecTests
