// The face numbers of one big-mesh grid cell. A map's grid has a cell for
// every two faces or so: a list of its own on the heap for each would cost
// a map load hundreds of thousands of allocations, and as many frees when
// the map goes. Up to four numbers live in the list itself; more go to the
// heap, growing as a std::vector grows. It offers the part of a vector's
// interface the grid's users need, with the same meanings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class eBigMeshFaceList {
 public:
  using value_type = uint32_t;
  using size_type = size_t;
  using iterator = uint32_t*;
  using const_iterator = const uint32_t*;

  // Written out, so that a const cell can be made empty without an initializer.
  eBigMeshFaceList() noexcept {}
  eBigMeshFaceList(const eBigMeshFaceList& other) { Assign(other.begin(), other.size_); }
  eBigMeshFaceList(eBigMeshFaceList&& other) noexcept { Take(other); }
  eBigMeshFaceList& operator=(const eBigMeshFaceList& other) {
    if (this != &other) {
      size_ = 0;
      Assign(other.begin(), other.size_);
    }
    return *this;
  }
  eBigMeshFaceList& operator=(eBigMeshFaceList&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ~eBigMeshFaceList() { Free(); }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  uint32_t* data() { return OnHeap() ? heap_ : local_; }
  const uint32_t* data() const { return OnHeap() ? heap_ : local_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  uint32_t& operator[](size_t i) { return data()[i]; }
  const uint32_t& operator[](size_t i) const { return data()[i]; }
  uint32_t& back() { return data()[size_ - 1]; }
  const uint32_t& back() const { return data()[size_ - 1]; }

  void push_back(uint32_t face) {
    if (size_ == capacity_) Grow(capacity_ * 2);
    data()[size_++] = face;
  }
  void reserve(size_t count) {
    if (count > capacity_) Grow(count);
  }
  // Keeps the capacity, as a vector does.
  void clear() { size_ = 0; }
  iterator erase(const_iterator at) {
    uint32_t* first = data();
    const auto index = static_cast<size_t>(at - first);
    std::memmove(first + index, first + index + 1, (size_ - index - 1) * sizeof(uint32_t));
    --size_;
    return first + index;
  }

  friend bool operator==(const eBigMeshFaceList& a, const eBigMeshFaceList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const eBigMeshFaceList& a, const std::vector<uint32_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  explicit operator std::vector<uint32_t>() const { return std::vector<uint32_t>(begin(), end()); }

 private:
  static constexpr uint32_t kLocal = 4;

  bool OnHeap() const { return capacity_ > kLocal; }
  void Grow(size_t count) {
    auto* grown = new uint32_t[count];
    if (size_ > 0) std::memcpy(grown, data(), size_ * sizeof(uint32_t));
    Free();
    heap_ = grown;
    capacity_ = static_cast<uint32_t>(count);
  }
  void Free() {
    if (OnHeap()) delete[] heap_;
    capacity_ = kLocal;
  }
  void Assign(const uint32_t* faces, size_t count) {
    reserve(count);
    if (count > 0) std::memcpy(data(), faces, count * sizeof(uint32_t));
    size_ = static_cast<uint32_t>(count);
  }
  void Take(eBigMeshFaceList& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.OnHeap()) {
      heap_ = other.heap_;
    } else {
      std::memcpy(local_, other.local_, sizeof local_);
    }
    other.size_ = 0;
    other.capacity_ = kLocal;
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = kLocal;
  union {
    uint32_t local_[kLocal] = {};
    uint32_t* heap_;
  };
};
