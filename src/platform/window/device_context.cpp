#include "platform/window/device_context.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace Platform::Window {
namespace {

// The period: two rows of two pixels on the cell's base line (rows 11-12 of
// 16, as in the desktop's default face).
constexpr int kPeriodLeft = 3;
constexpr int kPeriodTop = 11;
constexpr int kPeriodSize = 2;

// One weight of a separable resampling filter: source index and share.
struct eTap {
  int index;
  float weight;
};

// For each target position along one axis, the source pixels it takes and
// their shares. Enlarging uses a tent of one source pixel (bilinear);
// reducing widens the tent to the scale so that every source pixel counts.
std::vector<std::vector<eTap>> Taps(int targetSize, int sourceSize) {
  std::vector<std::vector<eTap>> taps(static_cast<size_t>(targetSize));
  const double scale = static_cast<double>(sourceSize) / targetSize;
  const double radius = std::max(1.0, scale);
  for (int t = 0; t < targetSize; ++t) {
    const double centre = (t + 0.5) * scale - 0.5;
    const int first = static_cast<int>(std::floor(centre - radius)) + 1;
    const int last = static_cast<int>(std::ceil(centre + radius)) - 1;
    double total = 0;
    std::vector<eTap>& list = taps[static_cast<size_t>(t)];
    for (int s = first; s <= last; ++s) {
      const double weight = 1.0 - std::abs(s - centre) / radius;
      if (weight <= 0) continue;
      list.push_back({std::clamp(s, 0, sourceSize - 1), static_cast<float>(weight)});
      total += weight;
    }
    if (list.empty()) {
      list.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0, sourceSize - 1), 1.0f});
      total = 1;
    }
    for (eTap& tap : list) tap.weight = static_cast<float>(tap.weight / total);
  }
  return taps;
}

}  // namespace

eDC::eDC(std::shared_ptr<eBitmap> target) : target_(std::move(target)), clip_(target_->Bounds()) {}

eDC::eDC(std::shared_ptr<eBitmap> target, const eRect& clip)
    : target_(std::move(target)), clip_(Intersect(clip, target_->Bounds())) {}

std::unique_ptr<eDC> eDC::CreateCompatibleDC() { return std::make_unique<eDC>(std::make_shared<eBitmap>(1, 1)); }

void eDC::SelectBitmap(std::shared_ptr<eBitmap> bitmap) {
  if (!bitmap) return;
  target_ = std::move(bitmap);
  clip_ = target_->Bounds();
}

void eDC::Put(int x, int y, uint32_t pixel) {
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  target_->At(x, y) = pixel;
}

void eDC::FillRect(const eRect& rect, eColor color) {
  const eRect area = Intersect(rect, clip_);
  const uint32_t pixel = ToPixel(color);
  // Black on a bitmap never drawn on changes nothing (a window's background
  // erase): its pixels are not made for it.
  if (pixel == ToPixel(0) && !target_->HasPixels()) return;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) target_->At(x, y) = pixel;
  }
}

void eDC::TextOut(int x, int y, std::string_view text) {
  const uint32_t ink = ToPixel(textColor_);
  for (const char c : text) {
    if (backgroundMode_ == eBackgroundMode::Opaque) FillRect({x, y, x + kCharWidth, y + kCharHeight}, backgroundColor_);
    if (c == '.') {
      for (int dy = 0; dy < kPeriodSize; ++dy) {
        for (int dx = 0; dx < kPeriodSize; ++dx) Put(x + kPeriodLeft + dx, y + kPeriodTop + dy, ink);
      }
    } else if (static_cast<unsigned char>(c) > ' ') {
      for (int i = 1; i < kCharWidth - 1; ++i) {
        Put(x + i, y + 3, ink);
        Put(x + i, y + kCharHeight - 3, ink);
      }
      for (int j = 3; j <= kCharHeight - 3; ++j) {
        Put(x + 1, y + j, ink);
        Put(x + kCharWidth - 2, y + j, ink);
      }
    }
    x += kCharWidth;
  }
}

void eDC::BitBlt(int x, int y, int width, int height, const eDC& source, int sx, int sy) {
  const eBitmap& from = *source.target_;
  for (int row = 0; row < height; ++row) {
    const int fy = sy + row;
    if (fy < 0 || fy >= from.Height()) continue;
    for (int column = 0; column < width; ++column) {
      const int fx = sx + column;
      if (fx < 0 || fx >= from.Width()) continue;
      Put(x + column, y + row, from.At(fx, fy));
    }
  }
}

void eDC::StretchBlt(int x, int y, int width, int height, const eDC& source, int sx, int sy, int sourceWidth,
                     int sourceHeight) {
  const eBitmap& from = *source.target_;
  // Only the part of the source rectangle inside the picture is read.
  const eRect part = Intersect({sx, sy, sx + sourceWidth, sy + sourceHeight}, from.Bounds());
  if (width <= 0 || height <= 0 || part.IsEmpty() || sourceWidth <= 0 || sourceHeight <= 0) return;
  const eRect target = Intersect({x, y, x + width, y + height}, clip_);
  if (target.IsEmpty()) return;
  auto sourceX = [&](int column) {
    return std::clamp(sx + static_cast<int>(static_cast<int64_t>(column) * sourceWidth / width), part.left,
                      part.right - 1);
  };
  auto sourceY = [&](int row) {
    return std::clamp(sy + static_cast<int>(static_cast<int64_t>(row) * sourceHeight / height), part.top,
                      part.bottom - 1);
  };

  if (stretchMode_ != eStretchMode::Halftone) {
    for (int ty = target.top; ty < target.bottom; ++ty) {
      const int fy = sourceY(ty - y);
      for (int tx = target.left; tx < target.right; ++tx) target_->At(tx, ty) = from.At(sourceX(tx - x), fy);
    }
    return;
  }

  // Separable: horizontal pass into floating rows, then vertical.
  const auto columns = Taps(width, sourceWidth);
  const auto rows = Taps(height, sourceHeight);
  auto clampX = [&](int index) { return std::clamp(sx + index, part.left, part.right - 1); };
  auto clampY = [&](int index) { return std::clamp(sy + index, part.top, part.bottom - 1); };
  const int spanWidth = target.Width();
  // Horizontally filtered source rows, made on first use; the rows the
  // vertical pass has left behind are dropped, so only one tap window of
  // rows is held at a time.
  std::map<int, std::vector<float>> cache;
  auto sourceRow = [&](int index) -> const float* {
    auto [it, added] = cache.try_emplace(index);
    std::vector<float>& row = it->second;
    if (added) {
      row.resize(static_cast<size_t>(spanWidth) * 3);
      const int fy = clampY(index);
      for (int tx = target.left; tx < target.right; ++tx) {
        float r = 0, g = 0, b = 0;
        for (const eTap& tap : columns[static_cast<size_t>(tx - x)]) {
          const uint32_t pixel = from.At(clampX(tap.index), fy);
          r += tap.weight * ((pixel >> 16) & 0xFF);
          g += tap.weight * ((pixel >> 8) & 0xFF);
          b += tap.weight * (pixel & 0xFF);
        }
        float* out = row.data() + static_cast<size_t>(tx - target.left) * 3;
        out[0] = r;
        out[1] = g;
        out[2] = b;
      }
    }
    return row.data();
  };
  for (int ty = target.top; ty < target.bottom; ++ty) {
    const auto& taps = rows[static_cast<size_t>(ty - y)];
    cache.erase(cache.begin(), cache.lower_bound(taps.front().index));
    for (int tx = target.left; tx < target.right; ++tx) {
      float r = 0, g = 0, b = 0;
      for (const eTap& tap : taps) {
        const float* in = sourceRow(tap.index) + static_cast<size_t>(tx - target.left) * 3;
        r += tap.weight * in[0];
        g += tap.weight * in[1];
        b += tap.weight * in[2];
      }
      auto channel = [](float value) { return static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)); };
      target_->At(tx, ty) = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
}

}  // namespace Platform::Window
