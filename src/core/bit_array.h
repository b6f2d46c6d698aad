// A set of bits over n items with the count of set bits and the lowest and
// highest index ever set since the last resize (clearing a bit does not move
// them: they bound the set bits from outside), and an iterator over set bits.
#pragma once

#include <cstdint>
#include <vector>

class eBitArray {
 public:
  class eIterator {
   public:
    // A negative index stays as given (an end iterator); a missing array or
    // one without set bits gives the end; otherwise the first set index at or
    // above max(index, lowest).
    eIterator(int index, const eBitArray* array);

    int operator*() const { return index_; }
    eIterator& operator++();
    bool operator==(const eIterator& other) const { return array_ == other.array_ && index_ == other.index_; }
    bool IsEnd() const { return index_ < 0; }

   private:
    const eBitArray* array_;
    int index_;
  };

  eBitArray() = default;
  explicit eBitArray(int size) { Resize(size); }

  // size bits, all clear: count 0, lowest = size, highest = -1.
  void Resize(int size);

  // Sets or clears one bit; a call that changes nothing does nothing. Indices
  // outside [0, size) are ignored.
  void Set(int index, bool value = true);
  bool Get(int index) const;

  // The smallest set index above position and not above highest, else -1.
  int FindNext(int position) const;

  int Count() const { return count_; }
  int Lowest() const { return lowest_; }
  int Highest() const { return highest_; }
  int Size() const { return size_; }

  eIterator begin() const { return eIterator(0, this); }
  eIterator end() const { return eIterator(-1, this); }

 private:
  int count_ = 0;
  int lowest_ = 0;
  int highest_ = -1;
  int size_ = 0;
  std::vector<uint32_t> words_;
};
