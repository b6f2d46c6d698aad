// A small identifier of a scene object (a player byte, an actor or entity
// number) with a reserved value that means none:
//
//   using ePlayerId = eObjectId<unsigned char, 255, 0>;  // 255 = no player
//
// kBase is the first identifier. The one-based form counts from it, 0 being
// none: this is how players are numbered in property paths and pickers
// (player 0 is 1).
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

template <class T, T kNone, T kBase>
class eObjectId {
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);

 public:
  using eValue = T;
  static constexpr T kNoneValue = kNone;

  constexpr eObjectId() = default;
  constexpr explicit eObjectId(T value) : value_(value) {}

  constexpr T Get() const { return value_; }
  constexpr void Set(T value) { value_ = value; }
  constexpr bool IsNone() const { return value_ == kNone; }

  // 0 for none, else the identifier counted from kBase plus one.
  constexpr int32_t GetOneBased() const {
    return IsNone() ? 0 : static_cast<int32_t>(value_) - static_cast<int32_t>(kBase) + 1;
  }

  // The inverse: 0 gives none, n gives kBase + n - 1. A number whose
  // identifier does not fit the type (or lies below kBase) gives none, so a
  // bad number from a file can never become another object's identifier.
  constexpr void SetOneBased(int32_t number) {
    const int64_t value = static_cast<int64_t>(kBase) + number - 1;
    value_ = number <= 0 || value > static_cast<int64_t>(std::numeric_limits<T>::max()) ? kNone : static_cast<T>(value);
  }

  friend constexpr bool operator==(eObjectId a, eObjectId b) { return a.value_ == b.value_; }

 private:
  T value_ = kNone;
};
