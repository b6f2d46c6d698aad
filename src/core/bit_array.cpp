/*
 * Packs bits into 32-bit words and walks the set ones through FindNext, which also drives the
 * iterator. Set keeps the count exact but only ever widens the bounds, so they limit the scan
 * without promising that the bits at them are still set.
 */
#include "core/bit_array.h"

#include <algorithm>
#include <bit>

void eBitArray::Resize(int size) {
  size_ = size > 0 ? size : 0;
  count_ = 0;
  lowest_ = size_;
  highest_ = -1;
  words_.assign((static_cast<size_t>(size_) + 31) / 32, 0u);
}

bool eBitArray::Get(int index) const {
  if (index < 0 || index >= size_) return false;
  return (words_[index / 32] >> (index % 32) & 1u) != 0;
}

void eBitArray::Set(int index, bool value) {
  if (index < 0 || index >= size_ || Get(index) == value) return;
  const uint32_t mask = 1u << (index % 32);
  if (value) {
    words_[index / 32] |= mask;
    ++count_;
    lowest_ = std::min(lowest_, index);
    highest_ = std::max(highest_, index);
  } else {
    words_[index / 32] &= ~mask;
    --count_;
  }
}

int eBitArray::FindNext(int position) const {
  if (position >= highest_) return -1;
  int index = std::max(position + 1, lowest_);
  while (index <= highest_) {
    // The shift drops the bits below index: from 35, word 1 moves down by 3, and 4 trailing zeros
    // then lead to 39.
    const uint32_t word = words_[index / 32] >> (index % 32);
    if (word == 0) {
      index = (index / 32 + 1) * 32;  // the rest of this word is clear
      continue;
    }
    index += std::countr_zero(word);
    return index <= highest_ ? index : -1;
  }
  return -1;
}

eBitArray::eIterator::eIterator(int index, const eBitArray* array) : array_(array), index_(index) {
  if (index_ < 0) return;
  if (array_ == nullptr || array_->count_ == 0) {
    index_ = -1;
    return;
  }
  // FindNext looks strictly above its argument, so one is subtracted to let the starting index
  // itself match.
  index_ = array_->FindNext(std::max(index_, array_->lowest_) - 1);
}

eBitArray::eIterator& eBitArray::eIterator::operator++() {
  if (index_ >= 0) index_ = array_->FindNext(index_);
  return *this;
}
