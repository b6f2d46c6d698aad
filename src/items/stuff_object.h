// The item data record: a stuff with an amount and an optional filling
// stuff with its amount (the cartridges in a magazine). A half with no stuff
// or an amount of 0 counts as absent. It has a text form, read from
// definitions and scene files,
//
//   "rifle" filled          "rifle" filling "ammo rifle" 3          "ammo rifle" 20
//
// and a binary form, read from other players' commands: per half a string
// (the identity tags joined by blanks) and, when the string is not empty, a
// 16-bit amount.
#pragma once

#include <cstdint>
#include <string>

class eBone;
class eSDLReader;
class eSDLWriter;
class eStuff;

namespace IO {
class eStream;
}

namespace Inventory {
class eBoundedReader;
}

struct eStuffObject {
  const eStuff* stuff = nullptr;
  int32_t amount = 0;
  const eStuff* filling = nullptr;
  int32_t fillingAmount = 0;

  bool HasStuff() const { return stuff && amount != 0; }
  bool HasFilling() const { return filling && fillingAmount != 0; }

  // A tag list (through the level's name remapping) and an optional amount,
  // 1 when missing.
  static void ReadStuff(eSDLReader& reader, const eStuff*& stuff, int32_t& amount);
  // The stuff half, then "filling" and the filling half or "filled" (the
  // stuff's own filling at capacity); another word is "unexpected token".
  void Read(eSDLReader& reader);
  void Write(eSDLWriter& writer) const;
  void WriteBinary(IO::eStream& stream) const;
  // The binary form as read, before its names are looked up.
  struct eRaw {
    bool present[2] = {false, false};
    std::string names[2];
    uint16_t amounts[2] = {0, 0};
  };
  // False when the bytes are short or damaged.
  [[nodiscard]] static bool ReadRaw(Inventory::eBoundedReader& reader, eRaw& raw);
  // Looks the names up; an absent half stays as it is.
  void Apply(const eRaw& raw);
  // ReadRaw, then Apply: false, with nothing changed, for short or damaged
  // bytes.
  [[nodiscard]] bool ReadBinary(Inventory::eBoundedReader& reader);
  // A preloaded stuff gets its filling at capacity.
  void Preload();
  float GetMass() const;
  bool Equals(const eStuffObject& other) const;
  // "tags" and, with a filling stuff, " [filling tags n]".
  std::string ToString() const;
  std::string GetDescription() const;
  // Shows as many filling bones below the root as the filling holds,
  // counting from the first index round the capacity.
  void ShowFilling(eBone* root, int32_t first) const;
  static void SetFillingBoneVisible(eBone* root, const eStuff* stuff, int32_t index, bool visible);
};
