#include "items/stuff_object.h"

#include <cstdio>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "items/bounded_reader.h"
#include "items/stuff.h"

namespace {

constexpr int32_t kMaxBinaryAmount = 65535;

void WriteHalf(eSDLWriter& writer, const eStuff* stuff, int32_t amount) {
  writer.WriteString(stuff->GetNames());
  // An amount of 1 is left out because ReadStuff takes a missing number as 1.
  if (amount != 1) writer.Stream().WriteInt(amount);
}

void WriteBinaryHalf(IO::eStream& stream, const eStuff* stuff, int32_t amount) {
  if (!stuff || amount <= 0) {
    // The empty string alone stands for an absent half. No amount may follow it, since ReadRaw
    // reads one only after a non-empty string.
    stream.WriteString("");
    return;
  }
  const std::string names = stuff->GetNames();
  stream.WriteString(names);
  // A stuff without names looks like an absent half to the reader, so its amount must be left out
  // as well.
  if (names.empty()) return;
  // The amount has two bytes on the wire, so 70000 is sent as 65535.
  if (amount > kMaxBinaryAmount) {
    ERROR_WARNING_FMT(eFormat("amount %1% clipped to 65535") << amount);
    amount = kMaxBinaryAmount;
  }
  stream.WriteInt(2, static_cast<uint32_t>(amount));
}

}  // namespace

void eStuffObject::ReadStuff(eSDLReader& reader, const eStuff*& stuff, int32_t& amount) {
  eTags tags;
  tags.Load(reader, true);
  stuff = Stuff::Get(tags);
  // A token other than a number is left unread, so in "rifle" filled the amount becomes 1 and Read
  // still finds the word.
  amount = reader.Peek(eSDLToken::Number) ? reader.GetInt() : 1;
}

void eStuffObject::Read(eSDLReader& reader) {
  ReadStuff(reader, stuff, amount);
  // The old filling is dropped before the optional word is looked at, so a record that is read
  // again doesn't keep it.
  filling = nullptr;
  fillingAmount = 0;
  if (!reader.Peek(eSDLToken::Ident)) return;
  const std::string word = reader.GetIdent(true);
  if (word == "filling") {
    ReadStuff(reader, filling, fillingAmount);
  } else if (word == "filled") {
    // A stuff that takes no filling stays empty rather than asking for a
    // stuff of no tags.
    if (stuff && !stuff->GetFillingTags().IsEmpty()) {
      filling = Stuff::Get(stuff->GetFillingTags());
      fillingAmount = stuff->GetFillingCapacity();
    }
  } else {
    ERROR_RAISE(eFormat("unexpected token"));
  }
}

void eStuffObject::Write(eSDLWriter& writer) const {
  if (!stuff) return;
  WriteHalf(writer, stuff, amount);
  if (!filling) return;
  if (fillingAmount == stuff->GetFillingCapacity() && filling == Stuff::Find(stuff->GetFillingTags())) {
    writer.Stream().WriteIdent("filled", -1);
  } else {
    writer.Stream().WriteIdent("filling", -1);
    WriteHalf(writer, filling, fillingAmount);
  }
}

void eStuffObject::WriteBinary(IO::eStream& stream) const {
  WriteBinaryHalf(stream, stuff, amount);
  WriteBinaryHalf(stream, filling, fillingAmount);
}

// Both strings must be there, even when empty. On false, raw may be partly filled and should be
// dropped.
bool eStuffObject::ReadRaw(Inventory::eBoundedReader& reader, eRaw& raw) {
  for (int half = 0; half < 2; ++half) {
    if (!reader.String(raw.names[half])) return false;
    raw.present[half] = !raw.names[half].empty();
    if (raw.present[half] && !reader.U16(raw.amounts[half])) return false;
  }
  return true;
}

void eStuffObject::Apply(const eRaw& raw) {
  if (raw.present[0]) {
    stuff = Stuff::Get(raw.names[0]);
    amount = raw.amounts[0];
  }
  if (raw.present[1]) {
    filling = Stuff::Get(raw.names[1]);
    fillingAmount = raw.amounts[1];
  }
}

bool eStuffObject::ReadBinary(Inventory::eBoundedReader& reader) {
  eRaw raw;
  if (!ReadRaw(reader, raw)) return false;
  Apply(raw);
  return true;
}

void eStuffObject::Preload() {
  if (!stuff || !stuff->IsPreloaded() || stuff->GetFillingTags().IsEmpty()) return;
  filling = Stuff::Get(stuff->GetFillingTags());
  fillingAmount = stuff->GetFillingCapacity();
}

float eStuffObject::GetMass() const {
  if (!stuff) return 0.0f;
  float one = stuff->GetMass();
  // The filling amount is per piece of the stuff. Two magazines of 0.5 with 30 rounds of 0.01 each
  // weigh (0.5 + 0.3) * 2 = 1.6.
  if (filling) one += static_cast<float>(fillingAmount) * filling->GetMass();
  return one * static_cast<float>(amount);
}

bool eStuffObject::Equals(const eStuffObject& other) const {
  if (stuff != other.stuff || amount != other.amount) return false;
  // A filling stuff with amount 0 equals no filling at all, though the pointers differ.
  if (!HasFilling() && !other.HasFilling()) return true;
  return filling == other.filling && fillingAmount == other.fillingAmount;
}

std::string eStuffObject::ToString() const {
  std::string text = stuff ? stuff->GetNames() : std::string();
  if (filling) text += (eFormat(" [%1% %2%]") << filling->GetNames() << fillingAmount).GetText();
  return text;
}

std::string eStuffObject::GetDescription() const {
  std::string text = stuff ? stuff->GetDesc() : std::string();
  if (HasFilling()) text += (eFormat("(%1%)") << fillingAmount).GetText();
  return text;
}

void eStuffObject::SetFillingBoneVisible(eBone* root, const eStuff* stuff, int32_t index, bool visible) {
  if (!root || !stuff || stuff->GetFillingVisible().empty()) return;
  const int32_t capacity = stuff->GetFillingCapacity();
  std::string name = stuff->GetFillingVisible();
  if (capacity >= 2) {
    char digits[16];
    // The index wraps round the capacity, also below zero: with capacity 30, -1 gives (-1 + 30) %
    // 30 = 29 and the suffix "29". A capacity below 2 uses the bare name, which also keeps the
    // division from meeting a zero.
    std::snprintf(digits, sizeof digits, "%02d", ((index % capacity) + capacity) % capacity);
    name += digits;
  }
  if (eBone* bone = root->FindBone(eTag(name))) bone->SetFlag(eBone::FlagVisible, visible);
}

void eStuffObject::ShowFilling(eBone* root, int32_t first) const {
  if (!stuff || stuff->GetFillingVisible().empty()) return;
  const int32_t capacity = stuff->GetFillingCapacity();
  // Every bone of the capacity is set, so those no longer filled are hidden too. With capacity 30,
  // first 28 and 3 rounds, the bones 28, 29 and 00 show and the other 27 are hidden.
  for (int32_t i = capacity - 1; i >= 0; --i) {
    SetFillingBoneVisible(root, stuff, first + i, i < fillingAmount);
  }
}
