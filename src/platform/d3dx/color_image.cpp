/*
 * Resizes colour images by filtering one axis at a time. Resample spreads the packed pixels into
 * float channels, and for each axis whose size changes AxisTaps lists which source pixels feed
 * each target pixel and with what weight, which Pass then applies. Values stay in floats between
 * passes and are rounded once at the end. Equal sizes and FILTER_NONE skip all this and copy
 * pixels.
 */
#include "platform/d3dx/color_image.h"

#include <algorithm>
#include <cmath>

#include "platform/d3dx/constants.h"

namespace D3DX {

// Every pixel starts as 0, transparent black, which Resample relies on for the area FILTER_NONE
// leaves uncovered. The product is taken in size_t so that large images do not overflow 32 bits.
void eColorImage::Allocate(uint32_t w, uint32_t h, uint32_t d) {
  width = w;
  height = h;
  depth = d;
  pixels.assign(static_cast<size_t>(w) * h * d, 0);
}

namespace {

struct eTap {
  uint32_t source = 0;
  float weight = 0.0f;
};

// The source taps of every target index along one axis.
using eTaps = std::vector<std::vector<eTap>>;

// Maps an index beyond either edge back into 0 to size - 1, by reflection or by wrapping. With
// size 4, index -1 becomes 0 when mirrored and 3 when wrapped.
uint32_t Address(int64_t index, uint32_t size, bool mirror) {
  const int64_t n = size;
  if (mirror) {
    // The remainder of a negative number is negative in C++, so a full period is added and the
    // remainder taken again: -1 with n = 4 gives 7, and 8 - 1 - 7 is 0.
    int64_t period = ((index % (2 * n)) + 2 * n) % (2 * n);
    return static_cast<uint32_t>(period < n ? period : 2 * n - 1 - period);
  }
  return static_cast<uint32_t>(((index % n) + n) % n);
}

eTaps AxisTaps(uint32_t from, uint32_t to, uint32_t kind, bool mirror) {
  eTaps taps(to);
  const double scale = static_cast<double>(from) / to;
  for (uint32_t i = 0; i < to; ++i) {
    std::vector<eTap>& list = taps[i];
    // Pixel centres lie at half positions. Going from 4 to 2, target 0 is centred at 0.5, midway
    // between source pixels 0 and 1.
    const double centre = (i + 0.5) * scale - 0.5;
    switch (kind) {
      case FILTER_NONE:
        if (i < from) list.push_back({i, 1.0f});
        break;
      case FILTER_POINT:
        // The limit keeps a product that rounds up to the full size inside the row.
        list.push_back({std::min(from - 1, static_cast<uint32_t>((i + 0.5) * scale)), 1.0f});
        break;
      case FILTER_BOX: {
        // The stretch of source this target covers. From 3 to 2, target 0 covers 0 to 1.5: pixel 0
        // whole and pixel 1 by half, or 2/3 and 1/3 once normalised.
        const double begin = i * scale, end = (i + 1) * scale;
        for (auto j = static_cast<uint32_t>(begin); j < from && j < end; ++j) {
          const double overlap = std::min(end, j + 1.0) - std::max(begin, static_cast<double>(j));
          if (overlap > 1e-9) list.push_back({j, static_cast<float>(overlap)});
        }
        break;
      }
      default: {
        // Linear is a tent one source pixel wide; triangle widens it to the scale.
        const double radius = kind == FILTER_TRIANGLE ? std::max(1.0, scale) : 1.0;
        // From 4 to 2 at centre 0.5, linear takes pixels 0 and 1 at 0.5 each. Triangle has radius
        // 2 and takes -1 to 2 at 0.25, 0.75, 0.75 and 0.25, where -1 goes through Address. The
        // upper bound is never negative, so the cast rounds it down.
        for (auto j = static_cast<int64_t>(std::ceil(centre - radius)); j <= static_cast<int64_t>(centre + radius);
             ++j) {
          const double weight = 1.0 - std::fabs(j - centre) / radius;
          if (weight > 1e-9) list.push_back({Address(j, from, mirror), static_cast<float>(weight)});
        }
        break;
      }
    }
    // Weights are scaled to sum to 1, so an evenly coloured image keeps its colour at any size.
    float total = 0.0f;
    for (const eTap& tap : list) total += tap.weight;
    for (eTap& tap : list) tap.weight /= total;
  }
  return taps;
}

// One channel image in floats, four channels per pixel.
struct eFloatImage {
  uint32_t width = 0, height = 0, depth = 0;
  std::vector<float> values;
  float* At(uint32_t x, uint32_t y, uint32_t z) {
    return &values[((static_cast<size_t>(z) * height + y) * width + x) * 4];
  }
};

// Scales along one axis (0 x, 1 y, 2 z).
eFloatImage Pass(eFloatImage& in, int axis, const eTaps& taps) {
  eFloatImage out;
  // Only the chosen axis takes its length from the taps; the other two carry over from the input.
  out.width = axis == 0 ? static_cast<uint32_t>(taps.size()) : in.width;
  out.height = axis == 1 ? static_cast<uint32_t>(taps.size()) : in.height;
  out.depth = axis == 2 ? static_cast<uint32_t>(taps.size()) : in.depth;
  out.values.assign(static_cast<size_t>(out.width) * out.height * out.depth * 4, 0.0f);
  for (uint32_t z = 0; z < out.depth; ++z) {
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        const uint32_t i = axis == 0 ? x : axis == 1 ? y : z;
        float* target = out.At(x, y, z);
        for (const eTap& tap : taps[i]) {
          const float* source = in.At(axis == 0 ? tap.source : x, axis == 1 ? tap.source : y,
                                      axis == 2 ? tap.source : z);
          for (int c = 0; c < 4; ++c) target[c] += source[c] * tap.weight;
        }
      }
    }
  }
  return out;
}

}  // namespace

eColorImage Resample(const eColorImage& source, uint32_t width, uint32_t height, uint32_t depth, uint32_t filter) {
  const uint32_t kind = filter & FILTER_KIND_MASK;
  eColorImage result;
  result.Allocate(width, height, depth);
  // Equal sizes return the exact pixels, whatever the filter.
  if (source.width == width && source.height == height && source.depth == depth) {
    result.pixels = source.pixels;
    return result;
  }
  if (kind == FILTER_NONE) {
    for (uint32_t z = 0; z < std::min(depth, source.depth); ++z) {
      for (uint32_t y = 0; y < std::min(height, source.height); ++y) {
        for (uint32_t x = 0; x < std::min(width, source.width); ++x) result.At(x, y, z) = source.At(x, y, z);
      }
    }
    return result;
  }
  eFloatImage image;
  image.width = source.width;
  image.height = source.height;
  image.depth = source.depth;
  image.values.resize(source.pixels.size() * 4);
  for (size_t i = 0; i < source.pixels.size(); ++i) {
    // Channel c is byte c of the word, so blue comes first and alpha last; the packing loop below
    // must use the same order.
    for (int c = 0; c < 4; ++c) image.values[i * 4 + c] = static_cast<float>((source.pixels[i] >> (8 * c)) & 0xFF);
  }
  const uint32_t sizes[3] = {width, height, depth};
  const uint32_t from[3] = {source.width, source.height, source.depth};
  const uint32_t mirrors[3] = {FILTER_MIRROR_U, FILTER_MIRROR_V, FILTER_MIRROR_W};
  for (int axis = 0; axis < 3; ++axis) {
    // A pass changes its own axis alone, so the source sizes in from still hold for the axes yet
    // to come.
    if (sizes[axis] == from[axis]) continue;
    image = Pass(image, axis, AxisTaps(from[axis], sizes[axis], kind, (filter & mirrors[axis]) != 0));
  }
  for (size_t i = 0; i < result.pixels.size(); ++i) {
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c) {
      // Adding 0.5 before floor rounds to nearest, 127.5 becoming 128; the clamp keeps each
      // channel within its eight bits.
      const float value = std::clamp(std::floor(image.values[i * 4 + c] + 0.5f), 0.0f, 255.0f);
      word |= static_cast<uint32_t>(value) << (8 * c);
    }
    result.pixels[i] = word;
  }
  return result;
}

}  // namespace D3DX
