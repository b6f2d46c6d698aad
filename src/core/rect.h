// Integer geometry helpers: the rectangle, the point pair, the two-dimensional
// array of fixed-size elements and the byte/mask form of a bit index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
struct tPoint2 {
  T x{};
  T y{};

  constexpr tPoint2() = default;
  constexpr tPoint2(T x_, T y_) : x(x_), y(y_) {}
  constexpr bool operator==(const tPoint2&) const = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  constexpr Rect& Set(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
    return *this;
  }
  constexpr bool operator==(const Rect&) const = default;
};

// A width x height grid; element (x, y) is at x + y * width.
template <class T>
class eArray2D {
 public:
  eArray2D() = default;
  eArray2D(int width, int height) { Resize(width, height); }

  // Every element becomes T{}. Negative sizes count as 0.
  void Resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    data_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), T{});
  }
  // Frees the storage; the size becomes (0, 0).
  void Clear() {
    std::vector<T>().swap(data_);
    width_ = height_ = 0;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  T& At(int x, int y) { return data_[Index(x, y)]; }
  const T& At(int x, int y) const { return data_[Index(x, y)]; }
  T* Data() { return data_.data(); }
  const T* Data() const { return data_.data(); }
  T* End() { return data_.data() + data_.size(); }
  const T* End() const { return data_.data() + data_.size(); }

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }

  std::vector<T> data_;
  int width_ = 0;
  int height_ = 0;
};

namespace Core {

constexpr bool PointsDiffer(const tPoint2<int>& a, const tPoint2<int>& b) { return a.x != b.x || a.y != b.y; }

struct eBitRef {
  int byte = 0;
  uint8_t mask = 0;
};

// For a non-negative bit index: the byte that holds it and its mask there.
constexpr eBitRef MakeBitRef(int index) { return eBitRef{index / 8, static_cast<uint8_t>(1u << (index % 8))}; }

}  // namespace Core
