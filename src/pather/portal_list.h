// The portal indices of one network node. Nearly every node has six portals
// or fewer (a free cell's node four, a leaf of a cut cell three to six), so
// the list keeps six in place and goes to the heap only beyond: a build
// then makes its thousands of nodes without one allocation each, and the
// search reads a node's portals from the node's own record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Pather::Network {

class ePortalList {
 public:
  static constexpr uint32_t kInPlace = 6;

  ePortalList() = default;
  ePortalList(const ePortalList& other) { Assign(other); }
  ePortalList(ePortalList&& other) noexcept { Take(other); }
  ePortalList& operator=(const ePortalList& other) {
    if (this != &other) {
      clear();
      Assign(other);
    }
    return *this;
  }
  ePortalList& operator=(ePortalList&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ~ePortalList() { Free(); }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The room held: kInPlace, or the heap block's size.
  uint32_t capacity() const { return capacity_; }
  int32_t* begin() { return Data(); }
  int32_t* end() { return Data() + size_; }
  const int32_t* begin() const { return Data(); }
  const int32_t* end() const { return Data() + size_; }
  int32_t operator[](uint32_t at) const { return Data()[at]; }

  // Keeps the room, so a released node's list is refilled without
  // allocating.
  void clear() { size_ = 0; }
  void push_back(int32_t portal) {
    if (size_ == capacity_) Grow(capacity_ * 2);
    Data()[size_++] = portal;
  }
  // Removes every index the predicate holds for, the order of the rest kept.
  template <typename tPredicate>
  void EraseIf(tPredicate&& predicate) {
    size_ = static_cast<uint32_t>(std::remove_if(begin(), end(), predicate) - begin());
  }

 private:
  bool OnHeap() const { return capacity_ > kInPlace; }
  int32_t* Data() { return OnHeap() ? heap_ : inPlace_; }
  const int32_t* Data() const { return OnHeap() ? heap_ : inPlace_; }
  void Free() {
    if (OnHeap()) delete[] heap_;
    capacity_ = kInPlace;
    size_ = 0;
  }
  void Grow(uint32_t room) {
    int32_t* block = new int32_t[room];
    std::memcpy(block, Data(), sizeof(int32_t) * size_);
    if (OnHeap()) delete[] heap_;
    heap_ = block;
    capacity_ = room;
  }
  void Assign(const ePortalList& other) {
    if (other.size_ > capacity_) Grow(other.size_);
    std::memcpy(Data(), other.Data(), sizeof(int32_t) * other.size_);
    size_ = other.size_;
  }
  void Take(ePortalList& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.OnHeap()) {
      heap_ = other.heap_;
    } else {
      std::memcpy(inPlace_, other.inPlace_, sizeof(int32_t) * other.size_);
    }
    other.size_ = 0;
    other.capacity_ = kInPlace;
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = kInPlace;
  // The heap block replaces the places once the list outgrows them.
  union {
    int32_t inPlace_[kInPlace];
    int32_t* heap_;
  };
};

}  // namespace Pather::Network
