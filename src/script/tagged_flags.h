// Tagged flags: up to 128 named on/off switches per object. The names form
// one program-wide list shared by every user of tagged flags (the script
// action "set" and the interaction rules' flag actions and conditions); a
// name's position in the list is its flag index, and every flag set stores
// flag n as bit n mod 8 of byte n / 8. Names are only appended, never removed
// or reordered, so an index stays valid for the life of the program.
//
// The list is used on the main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/tags.h"

class eTaggedFlags {
 public:
  static constexpr int kMaxFlags = 128;

  // The program-wide list of flag names, in index order.
  static eTags Names;

  // The index of the name (lower-cased; two names that differ only in case
  // are one flag), appending it when it is new. A new name when the list
  // holds kMaxFlags names already is the fatal error "Number of tagged flags
  // overflow (128 is maximum)".
  static int FindOrAdd(const eTag& name);
  // The index of the name, or -1 when the list does not hold it.
  static int Find(const eTag& name);

  // All flags are clear at first.
  bool Get(int index) const { return (bits_[index >> 3] >> (index & 7)) & 1u; }
  void Set(int index, bool on) {
    const auto mask = static_cast<uint8_t>(1u << (index & 7));
    bits_[index >> 3] = static_cast<uint8_t>(on ? (bits_[index >> 3] | mask) : (bits_[index >> 3] & ~mask));
  }
  void Clear() {
    for (uint8_t& byte : bits_) byte = 0;
  }
  const uint8_t* Bytes() const { return bits_; }

 private:
  uint8_t bits_[kMaxFlags / 8] = {};
};
