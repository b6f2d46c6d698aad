// Bit sets named by an enumeration: a small set of flags (the strokes a
// soldier can deal, the kinds of signal a zone reacts to, the drop flags of
// an actor command) whose bit n is named by the entry of value n in the
// enumeration's table (DDA::eEnumTraits<E>, enumeration.h).
//
//   eBitsetWithNames<unsigned char, Human::eParams_Melee::eStroke> strokes(0x40);  // "basic"
//   DDA::Parameter<eBitsetWithNames<unsigned char, Human::eParams_Melee::eStroke>>("strokes", &strokes);
//
// Its text is the list of the names of its set bits, in table order,
// separated by blanks ("fist knife"). Read back, the text replaces the whole
// set: each name (without regard to case) sets the bit of its number, runs
// of blanks count as one, and names the table does not have, or whose
// number the set cannot hold, are skipped. The text is the property's value
// in data files (a bare word for one name, a quoted string for several or
// none, so that an empty set stays empty when read back), in DDA::eValue (the
// text, typed as the bit set type) and as its display text. A property
// editor shows it as a set of named flags when the declaring code's hints ask
// for one (editor kind 5, choices from DDA::EnumListCallback<E>).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "core/shared_buffer.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/raw_accessors.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_packing.h"
#include "dda/value_text.h"
#include "io/sdl_reader.h"

namespace DDA {

// The names of the set bits among the first `width` (entry value = bit
// number), in table order, joined by single blanks; a bit named twice is
// written once.
std::string BitsetToText(const eEnumEntry* table, uint64_t bits, int width);
// The bits among the first `width` that the blank-separated names set; names
// compare without regard to case, unknown names are skipped.
uint64_t BitsetFromText(const eEnumEntry* table, const char* text, int width);
// Reads names while the next token is a word or a string, joined by blanks:
// both {flags "fist knife"} and {flags fist knife} give "fist knife".
void UnpackBitsetText(eSDLReader& reader, std::string& text);

}  // namespace DDA

template <class T, class E>
class eBitsetWithNames {
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>, "bit sets are unsigned");

 public:
  static constexpr int kBits = static_cast<int>(sizeof(T) * 8);

  constexpr eBitsetWithNames() = default;
  constexpr explicit eBitsetWithNames(T bits) : bits_(bits) {}

  constexpr T Get() const { return bits_; }
  constexpr void Set(T bits) { bits_ = bits; }

  // Bit `bit` (an enumerator's value); false for a number the set cannot
  // hold.
  constexpr bool Test(E bit) const {
    const int n = static_cast<int>(bit);
    return n >= 0 && n < kBits && ((bits_ >> n) & 1u) != 0;
  }
  // Sets or clears bit `bit`; a number the set cannot hold changes nothing.
  constexpr void Set(E bit, bool on) {
    const int n = static_cast<int>(bit);
    if (n < 0 || n >= kBits) return;
    const T mask = static_cast<T>(T(1) << n);
    bits_ = static_cast<T>(on ? (bits_ | mask) : (bits_ & ~mask));
  }

  // The names of the set bits, in table order, joined by single blanks.
  std::string ToText() const { return DDA::BitsetToText(Table(), bits_, kBits); }
  // Replaces the set by the bits the text names.
  void FromText(const char* text) { bits_ = static_cast<T>(DDA::BitsetFromText(Table(), text, kBits)); }

  friend constexpr bool operator==(eBitsetWithNames a, eBitsetWithNames b) { return a.bits_ == b.bits_; }

 private:
  static const DDA::eEnumEntry* Table() { return DDA::eEnumTraits<E>::Get().table; }

  T bits_ = 0;
};

namespace DDA {

template <class T, class E>
struct eValueTraits<eBitsetWithNames<T, E>> {
  using eBits = eBitsetWithNames<T, E>;

  static void Store(eValue& value, const eBits& field) { value.PackStr(field.ToText().c_str(), &typeid(eBits)); }
  // A value of another type (with type checks off) leaves the set as it was.
  static void Take(const eValue& value, eBits& field) {
    if (CheckType("UnpackStr", value.GetType(), &typeid(eBits))) field.FromText(value.UnpackStr(&typeid(eBits)));
  }
  static void Read(eSDLReader& reader, eBits& field, const eParamHints&) {
    std::string text;
    UnpackBitsetText(reader, text);
    field.FromText(text.c_str());
  }
  static void Write(eSDLWriter& writer, const eBits& field, const eParamHints& hints) {
    PackString(writer, field.ToText(), hints);
  }
  static void Text(const eBits& field, SharedBuffer* slot, const eParamHints& hints) {
    StringToText(field.ToText().c_str(), slot, hints);
  }
};

}  // namespace DDA
