// The actor's named flags, its "ables": what an actor may do or be used for
// ("crew", "talk", "select", "fight", ...). Flag names are not fixed in
// code: one program-wide registry interns each name on first registration
// and gives it the next number, and an actor's set is a 32-bit array
// indexed by those numbers (flag n is bit n % 8 of byte n / 8). The ten
// start-up names come first, in the order of the constants below, whatever
// registers later; the others come from descriptions, mission commands and
// the interaction rules' condition "able", and matter only to the data that
// tests them. At most 32 names exist: a 33rd is the fatal error "Number of
// tagged flags overflow (32 is maximum)".
//
// Only the readers of descriptions and mission commands and the rules'
// condition register names; the text form and the reflected property leave
// a name that is not registered out. This registry is the actors' own: the
// 128 names of the scripts and the interaction rules' flags are another
// (tagged_flags.h).
//
// Main thread and quant thread, never at once; nothing is locked.
#pragma once

#include <cstdint>
#include <string>

#include "core/tags.h"
#include "dda/param_hints.h"

class eSDLWriter;

namespace Actor {

class eAbles {
 public:
  static constexpr int kMaxFlags = 32;

  // The start-up names' numbers.
  static constexpr int Crew = 0;
  static constexpr int AllyCrew = 1;
  static constexpr int AnyCrew = 2;
  static constexpr int Repair = 3;
  static constexpr int Talk = 4;
  static constexpr int Select = 5;
  static constexpr int Fight = 6;
  static constexpr int Personage = 7;
  static constexpr int Recruit = 8;
  static constexpr int Unmask = 9;

  // The number of the name (interned lower-cased), appended when it is new.
  static int Register(const eTag& name);
  // The number of a registered name, or -1.
  static int Find(const eTag& name);
  // The registered names in number order.
  static const eTags& Names();
  // For tests that fill the registry: puts back a list Names() gave earlier.
  // A running program never renumbers its names.
  static void RestoreNamesForTests(const eTags& names);

  // Flags by number; numbers outside 0..31 are never set.
  void Set(int flag);
  void Clear(int flag);
  void Set(int flag, bool on) { on ? Set(flag) : Clear(flag); }
  bool Test(int flag) const { return flag >= 0 && flag < kMaxFlags && (bits_ >> flag & 1u) != 0; }
  // The next set flag after the given one (-1 to start), or -1.
  int NextSet(int after) const;
  bool IsEmpty() const { return bits_ == 0; }
  void ClearAll() { bits_ = 0; }
  // Tests and sets by name; a name that is not registered is never set.
  bool Test(const eTag& name) const { return Test(Find(name)); }

  // Without a prototype the name of every set flag, as strings in number
  // order; against the prototype's set, for every registered flag in
  // number order, the name of one set only here and "-" and the name of one
  // set only there.
  void WriteDifferences(eSDLWriter& writer, const eAbles* prototype) const;
  // The names of the set flags in number order joined by the separator.
  std::string ToText(char separator) const;
  // Empties the set, then sets each blank-separated registered name
  // (without regard to case); other words are skipped.
  void FromText(const std::string& text);

  // The reflected property of the set: its text is ToText with a blank,
  // read back through FromText (no name is registered), and its editor
  // offers the registered names. Whether a set changed it.
  static bool DDA_Handle(const char* name, eAbles& set, DDA::eParamHints hints = {});

  // The flags as a word, bit n flag n.
  uint32_t GetBits() const { return bits_; }
  void SetBits(uint32_t bits) { bits_ = bits; }
  friend bool operator==(const eAbles& a, const eAbles& b) { return a.bits_ == b.bits_; }

 private:
  uint32_t bits_ = 0;
};

}  // namespace Actor
