/*
 * Converts 4 x 4 blocks between colour words and DXT data. DecodeBlock and EncodeBlock choose
 * helpers by format: DXT1 is a bare colour half, the other kinds put eight alpha bytes in front of
 * it. Decoding builds a palette from the two stored ends and looks up each texel's index in it.
 * Encoding chooses ends and gives texels the nearest palette entry, with the same interpolation
 * the decoder uses, so the errors it compares are those a decoded block shows. The only state kept
 * between calls is a lookup table for one-colour blocks.
 */
#include "platform/d3d9/block_codec.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/little_endian.h"
namespace D3D9 {
namespace {

// Repeating the top bits at the bottom makes the range reach both limits: 31 gives 248 | 7 = 255
// and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

struct eRgb {
  int r = 0, g = 0, b = 0;
};

eRgb Unpack565(uint32_t c) { return {int(Widen5(c >> 11)), int(Widen6((c >> 5) & 0x3F)), int(Widen5(c & 0x1F))}; }
uint32_t Pack565(uint32_t r5, uint32_t g6, uint32_t b5) { return (r5 << 11) | (g6 << 5) | b5; }

// The nearest 5- or 6-bit code of a byte, judged after widening.
uint32_t Quantize(int value, uint32_t bits) {
  // Fitted ends can fall outside 0 to 255, as they come from a projection or from least squares,
  // so they are clamped before scaling.
  const int v = value < 0 ? 0 : value > 255 ? 255 : value;
  const uint32_t max = (1u << bits) - 1;
  uint32_t code = static_cast<uint32_t>((v * static_cast<int>(max) + 127) / 255);
  uint32_t best = code;
  int bestError = 256;
  // Widening is not an exact multiplication, so the neighbours of the scaled guess are tried too.
  // Ties keep the lower code: 243 at 5 bits guesses 30, but 29 widens to 239 and 30 to 247, both 4
  // away, and 29 wins.
  for (uint32_t c = code > 0 ? code - 1 : 0; c <= code + 1 && c <= max; ++c) {
    const int error = std::abs(int(bits == 5 ? Widen5(c) : Widen6(c)) - v);
    if (error < bestError) {
      bestError = error;
      best = c;
    }
  }
  return best;
}

uint32_t Pack(const eRgb& c) { return Pack565(Quantize(c.r, 5), Quantize(c.g, 6), Quantize(c.b, 5)); }

// Rounds to the nearest integer for non-negative input. For 255 and 0 the two third points are 511
// / 3 = 170 and, with the arguments swapped, 256 / 3 = 85.
int Third(int a, int b) { return (2 * a + b + 1) / 3; }
int Half(int a, int b) { return (a + b + 1) / 2; }

uint32_t Word(int a, const eRgb& c) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) |
         static_cast<uint32_t>(c.b);
}
eRgb Rgb(uint32_t word) { return {int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)}; }

// The four colours of a colour block; `threeColour`: the DXT1 kind with
// transparent black at index 3.
std::array<eRgb, 4> Palette(uint32_t c0, uint32_t c1, bool threeColour) {
  std::array<eRgb, 4> palette;
  palette[0] = Unpack565(c0);
  palette[1] = Unpack565(c1);
  const eRgb& a = palette[0];
  const eRgb& b = palette[1];
  if (threeColour) {
    palette[2] = {Half(a.r, b.r), Half(a.g, b.g), Half(a.b, b.b)};
    palette[3] = {};
  } else {
    palette[2] = {Third(a.r, b.r), Third(a.g, b.g), Third(a.b, b.b)};
    palette[3] = {Third(b.r, a.r), Third(b.g, a.g), Third(b.b, a.b)};
  }
  return palette;
}

void DecodeColour(const uint8_t* block, bool dxt1, uint32_t texels[16]) {
  const uint32_t c0 = Platform::LoadLe16(block), c1 = Platform::LoadLe16(block + 2);
  // The order of the ends carries meaning for DXT1 alone; in the other kinds c0 <= c1 still gives
  // four colours. Fit orders its ends to suit this test.
  const bool threeColour = dxt1 && c0 <= c1;
  const std::array<eRgb, 4> palette = Palette(c0, c1, threeColour);
  const uint32_t indices = Platform::LoadLe32(block + 4);
  for (int i = 0; i < 16; ++i) {
    const uint32_t index = (indices >> (2 * i)) & 3;
    texels[i] = Word(threeColour && index == 3 ? 0 : 0xFF, palette[index]);
  }
}

// For each byte, the 5- and 6-bit end pair whose two-thirds point comes
// nearest, preferring close ends (they survive other decoders' rounding).
struct eSingleColourTable {
  // The first end of a pair has the weight of two thirds. For byte 5 at 5 bits, {0, 2} gives (0 +
  // 16 + 1) / 3 = 5 and {1, 0} gives (16 + 0 + 1) / 3 = 5; the second is kept because its ends lie
  // 8 apart instead of 16.
  std::array<std::array<uint8_t, 2>, 256> five{}, six{};
  eSingleColourTable() {
    Fill(five, 5);
    Fill(six, 6);
  }
  static void Fill(std::array<std::array<uint8_t, 2>, 256>& table, uint32_t bits) {
    const uint32_t count = 1u << bits;
    for (int v = 0; v < 256; ++v) {
      int bestError = 1 << 20;
      for (uint32_t a = 0; a < count; ++a) {
        for (uint32_t b = 0; b < count; ++b) {
          const int wa = int(bits == 5 ? Widen5(a) : Widen6(a)), wb = int(bits == 5 ? Widen5(b) : Widen6(b));
          // The distance of the ends is at most 255, less than 1024, so it only decides between
          // pairs of equal colour error.
          const int error = std::abs(Third(wa, wb) - v) * 1024 + std::abs(wa - wb);
          if (error < bestError) {
            bestError = error;
            table[v] = {uint8_t(a), uint8_t(b)};
          }
        }
      }
    }
  }
};

// Filling the table takes 256 * (32 * 32 + 64 * 64) trials, about 1.3 million, so it is done once,
// on first use.
const eSingleColourTable& SingleColour() {
  static const eSingleColourTable table;
  return table;
}

int Distance(const eRgb& a, const eRgb& b) {
  const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}

// Indices of the nearest allowed palette entry; returns the summed error.
int AssignIndices(const std::array<eRgb, 4>& palette, int entries, const eRgb* colours, const bool* transparent,
                  uint32_t& indices) {
  indices = 0;
  int total = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t index = 3;
    if (!transparent[i]) {
      int best = 1 << 30;
      for (int e = 0; e < entries; ++e) {
        const int d = Distance(colours[i], palette[e]);
        if (d < best) {
          best = d;
          index = uint32_t(e);
        }
      }
      total += best;
    }
    indices |= index << (2 * i);
  }
  return total;
}

struct eColourFit {
  uint32_t c0 = 0, c1 = 0, indices = 0;
  int error = 1 << 30;
};

// Encodes end colours for the block's mode: four colours need c0 > c1 for
// DXT1 (any order elsewhere), three colours c0 <= c1.
eColourFit Fit(uint32_t c0, uint32_t c1, bool dxt1, bool threeColour, const eRgb* colours, const bool* transparent) {
  // Swapping is harmless because the indices are chosen afterwards, from the palette in its final
  // order.
  if (threeColour ? c0 > c1 : (dxt1 && c0 < c1)) std::swap(c0, c1);
  eColourFit fit{c0, c1, 0, 0};
  // DXT1 with equal ends is the three-colour kind: keep to the first entry.
  const bool equalDxt1 = dxt1 && !threeColour && c0 == c1;
  // A three-colour block leaves entry 3 to transparent texels. Equal DXT1 ends offer entry 0
  // alone, since index 3 would decode to transparent black there.
  const int entries = threeColour ? 3 : equalDxt1 ? 1 : 4;
  fit.error = AssignIndices(Palette(c0, c1, threeColour), entries, colours, transparent, fit.indices);
  return fit;
}

// The end colours along the main axis of the colours (power iteration on
// their covariance), at the extreme projections.
void PrincipalEnds(const eRgb* colours, const bool* skip, eRgb& high, eRgb& low) {
  // At least one texel must be left unskipped, or the mean divides by zero. EncodeColour handles
  // fully transparent blocks before it gets here.
  double mean[3] = {0, 0, 0};
  int count = 0;
  for (int i = 0; i < 16; ++i) {
    if (skip[i]) continue;
    mean[0] += colours[i].r;
    mean[1] += colours[i].g;
    mean[2] += colours[i].b;
    ++count;
  }
  for (double& m : mean) m /= count;
  double cov[3][3] = {};
  for (int i = 0; i < 16; ++i) {
    if (skip[i]) continue;
    const double d[3] = {colours[i].r - mean[0], colours[i].g - mean[1], colours[i].b - mean[2]};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b];
    }
  }
  // Start from the covariance row of most weight: a fixed start such as the
  // grey diagonal can be orthogonal to the axis (red against blue).
  int row = 0;
  double weight = -1;
  for (int a = 0; a < 3; ++a) {
    const double w = cov[a][0] * cov[a][0] + cov[a][1] * cov[a][1] + cov[a][2] * cov[a][2];
    if (w > weight) {
      weight = w;
      row = a;
    }
  }
  double axis[3] = {cov[row][0], cov[row][1], cov[row][2]};
  // Opaque texels of one colour have no axis. Their projections are all zero, so both ends come
  // out at the mean.
  if (weight <= 1e-12) axis[0] = axis[1] = axis[2] = 1;
  // Each product with the covariance turns the vector towards the main axis. Eight red and eight
  // blue texels start from (260100, 0, -260100), which is the axis already, and end as pure red
  // and pure blue.
  for (int step = 0; step < 8; ++step) {
    double next[3] = {};
    for (int a = 0; a < 3; ++a) next[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
    const double length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (length < 1e-9) break;
    for (int a = 0; a < 3; ++a) axis[a] = next[a] / length;
  }
  double lo = 1e30, hi = -1e30;
  for (int i = 0; i < 16; ++i) {
    if (skip[i]) continue;
    const double p =
        (colours[i].r - mean[0]) * axis[0] + (colours[i].g - mean[1]) * axis[1] + (colours[i].b - mean[2]) * axis[2];
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  auto at = [&](double t) {
    return eRgb{int(std::lround(mean[0] + axis[0] * t)), int(std::lround(mean[1] + axis[1] * t)),
                int(std::lround(mean[2] + axis[2] * t))};
  };
  high = at(hi);
  low = at(lo);
}

// Least squares ends for the indices of a four-colour fit.
bool RefineEnds(const eColourFit& fit, const eRgb* colours, eRgb& e0, eRgb& e1) {
  static constexpr double kWeight[4] = {1.0, 0.0, 2.0 / 3.0, 1.0 / 3.0};
  double aa = 0, ab = 0, bb = 0, ax[3] = {}, bx[3] = {};
  for (int i = 0; i < 16; ++i) {
    const double a = kWeight[(fit.indices >> (2 * i)) & 3], b = 1.0 - a;
    const double x[3] = {double(colours[i].r), double(colours[i].g), double(colours[i].b)};
    aa += a * a;
    ab += a * b;
    bb += b * b;
    for (int c = 0; c < 3; ++c) {
      ax[c] += a * x[c];
      bx[c] += b * x[c];
    }
  }
  // The determinant vanishes when all texels share one index, as they then cannot fix two ends.
  // Eight texels at index 0 and eight at index 1 give 8 * 8 - 0 = 64, and each end becomes the
  // mean of its own texels.
  const double det = aa * bb - ab * ab;
  if (std::fabs(det) < 1e-9) return false;
  double r0[3], r1[3];
  for (int c = 0; c < 3; ++c) {
    r0[c] = (ax[c] * bb - bx[c] * ab) / det;
    r1[c] = (bx[c] * aa - ax[c] * ab) / det;
  }
  e0 = {int(std::lround(r0[0])), int(std::lround(r0[1])), int(std::lround(r0[2]))};
  e1 = {int(std::lround(r1[0])), int(std::lround(r1[1])), int(std::lround(r1[2]))};
  return true;
}

void EncodeColour(const uint32_t texels[16], bool dxt1, uint8_t* block) {
  eRgb colours[16];
  bool transparent[16];
  bool anyTransparent = false, allTransparent = true, oneColour = true;
  int first = -1;
  for (int i = 0; i < 16; ++i) {
    colours[i] = Rgb(texels[i]);
    transparent[i] = dxt1 && (texels[i] >> 24) < 128;
    anyTransparent |= transparent[i];
    if (transparent[i]) continue;
    allTransparent = false;
    if (first < 0) {
      first = i;
    } else if (Distance(colours[i], colours[first]) != 0) {
      oneColour = false;
    }
  }
  eColourFit fit;
  if (allTransparent) {
    fit = {0, 0, 0xFFFFFFFFu, 0};
  } else if (oneColour && !anyTransparent) {
    const eSingleColourTable& table = SingleColour();
    const eRgb& c = colours[first];
    const uint32_t c0 = Pack565(table.five[c.r][0], table.six[c.g][0], table.five[c.b][0]);
    const uint32_t c1 = Pack565(table.five[c.r][1], table.six[c.g][1], table.five[c.b][1]);
    // Every texel takes the two-thirds point, which is index 2 from c0's side
    // and index 3 from c1's; equal ends give the colour at index 0.
    if (c0 == c1) {
      fit = {c0, c1, 0, 0};
    } else if (c0 > c1 || !dxt1) {
      fit = {c0, c1, 0xAAAAAAAAu, 0};
    } else {
      fit = {c1, c0, 0xFFFFFFFFu, 0};
    }
  } else {
    eRgb high, low;
    PrincipalEnds(colours, transparent, high, low);
    fit = Fit(Pack(high), Pack(low), dxt1, anyTransparent, colours, transparent);
    eRgb e0, e1;
    // RefineEnds assumes four-colour weights and counts all sixteen texels, so blocks with
    // transparent ones skip it. Rounding to 5:6:5 can make refined ends worse, hence the
    // comparison of errors.
    if (!anyTransparent && RefineEnds(fit, colours, e0, e1)) {
      const eColourFit refined = Fit(Pack(e0), Pack(e1), dxt1, false, colours, transparent);
      if (refined.error < fit.error) fit = refined;
    }
  }
  Platform::StoreLe16(block, fit.c0);
  Platform::StoreLe16(block + 2, fit.c1);
  Platform::StoreLe32(block + 4, fit.indices);
}

void DecodeExplicitAlpha(const uint8_t* block, uint32_t texels[16]) {
  for (int i = 0; i < 16; ++i) {
    // The even texel of a pair sits in the low four bits. Multiplying by 17 repeats the nibble, so
    // 15 becomes 255 and 8 becomes 136.
    const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
    texels[i] = (texels[i] & 0x00FFFFFFu) | ((nibble * 17) << 24);
  }
}

void EncodeExplicitAlpha(const uint32_t texels[16], uint8_t* block) {
  // The nibbles are merged with OR, so the block must start at zero.
  std::memset(block, 0, 8);
  for (int i = 0; i < 16; ++i) {
    const uint32_t nibble = ((texels[i] >> 24) * 15 + 127) / 255;
    block[i / 2] = uint8_t(block[i / 2] | (nibble << (4 * (i & 1))));
  }
}

// The order of the ends picks the kind: a0 above a1 gives six values between them, otherwise four
// values plus fixed 0 and 255. Ends 255 and 0 give 219 at index 2 and 36 at index 7.
std::array<int, 8> AlphaPalette(int a0, int a1) {
  std::array<int, 8> palette{a0, a1};
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) palette[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (int i = 1; i < 5; ++i) palette[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
  return palette;
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint32_t texels[16]) {
  const std::array<int, 8> palette = AlphaPalette(block[0], block[1]);
  uint64_t bits = 0;
  // Indices cross byte borders (texel 5 uses bits 15 to 17), so the six bytes are joined before
  // any index is taken out.
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    const uint32_t index = uint32_t(bits >> (3 * i)) & 7;
    texels[i] = (texels[i] & 0x00FFFFFFu) | (uint32_t(palette[index]) << 24);
  }
}

int FitAlpha(const int* alphas, int a0, int a1, uint64_t& bits) {
  const std::array<int, 8> palette = AlphaPalette(a0, a1);
  bits = 0;
  int total = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 1 << 20;
    uint64_t index = 0;
    for (int e = 0; e < 8; ++e) {
      const int d = std::abs(alphas[i] - palette[e]);
      if (d < best) {
        best = d;
        index = uint64_t(e);
      }
    }
    total += best * best;
    bits |= index << (3 * i);
  }
  return total;
}

void EncodeInterpolatedAlpha(const uint32_t texels[16], uint8_t* block) {
  int alphas[16];
  int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
  for (int i = 0; i < 16; ++i) {
    alphas[i] = int(texels[i] >> 24);
    lo = std::min(lo, alphas[i]);
    hi = std::max(hi, alphas[i]);
    if (alphas[i] != 0 && alphas[i] != 255) {
      innerLo = std::min(innerLo, alphas[i]);
      innerHi = std::max(innerHi, alphas[i]);
    }
  }
  int a0 = hi, a1 = lo;
  uint64_t bits = 0;
  if (lo == hi) {
    a0 = a1 = lo;  // the six-value kind, every index 0
  } else {
    uint64_t sixBits = 0;
    // With only 0 and 255 present the inner range is empty. Equal ends still select the six-value
    // kind, which hits both exactly.
    if (innerLo > innerHi) innerLo = innerHi = 0;
    // The order of the arguments makes the first call try eight values and the second six. Alphas
    // 0, 100, 102 and 255 cost 81 + 49 = 130 with eight values and nothing with six, so the inner
    // ends win.
    const int eight = FitAlpha(alphas, hi, lo, bits);
    const int six = FitAlpha(alphas, innerLo, innerHi, sixBits);
    if (six < eight) {
      a0 = innerLo;
      a1 = innerHi;
      bits = sixBits;
    }
  }
  block[0] = uint8_t(a0);
  block[1] = uint8_t(a1);
  for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
}

}  // namespace

bool IsBlockFormat(eFormat format) {
  return format == FMT_DXT1 || format == FMT_DXT2 || format == FMT_DXT3 || format == FMT_DXT4 || format == FMT_DXT5;
}

// Colour is decoded first because it writes whole words, alpha included; the alpha step then
// replaces the top byte. DXT1 reads 8 bytes and the other kinds 16. A format outside the five
// gives sixteen zero words.
void DecodeBlock(eFormat format, const uint8_t* block, uint32_t texels[16]) {
  switch (format) {
    case FMT_DXT1:
      DecodeColour(block, true, texels);
      break;
    case FMT_DXT2:
    case FMT_DXT3:
      DecodeColour(block + 8, false, texels);
      DecodeExplicitAlpha(block, texels);
      break;
    case FMT_DXT4:
    case FMT_DXT5:
      DecodeColour(block + 8, false, texels);
      DecodeInterpolatedAlpha(block, texels);
      break;
    default:
      std::memset(texels, 0, 16 * sizeof(uint32_t));
      break;
  }
}

// A format outside the five leaves the block untouched.
void EncodeBlock(eFormat format, const uint32_t texels[16], uint8_t* block) {
  switch (format) {
    case FMT_DXT1:
      EncodeColour(texels, true, block);
      break;
    case FMT_DXT2:
    case FMT_DXT3:
      EncodeExplicitAlpha(texels, block);
      EncodeColour(texels, false, block + 8);
      break;
    case FMT_DXT4:
    case FMT_DXT5:
      EncodeInterpolatedAlpha(texels, block);
      EncodeColour(texels, false, block + 8);
      break;
    default:
      break;
  }
}

}  // namespace D3D9
