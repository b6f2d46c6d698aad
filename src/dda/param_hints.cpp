/*
 * Implements the setters and merge rules of the hint record. Editor kind, source kind and list
 * mode share one packed byte, and each setter replaces its own bits and marks them in the set
 * mask. Merge and Combine then read that mask to decide which parts of a caller's hints replace
 * those already present.
 */
#include "dda/param_hints.h"

namespace DDA {
namespace {

// Constant-initialised, so declarations made by other static initialisers
// already see it.
constexpr eParamHints kDefaultHints;

constexpr uint8_t kEditorBits = 0x07;
constexpr uint8_t kSourceBits = 0x38;
constexpr uint8_t kListModeBits = 0xC0;

// Replaces one field and leaves the others: mask 0x38, value 2 and shift 3 turn 0x03 into 0x13. A
// value too wide for its field is cut by the mask and cannot spill into a neighbour.
uint8_t WithBits(uint8_t packed, uint8_t mask, int value, int shift) {
  return static_cast<uint8_t>((packed & ~mask) | ((value << shift) & mask));
}

}  // namespace

const eParamHints& eParamHints::Default() { return kDefaultHints; }

eParamHints& eParamHints::InitDefault() {
  *this = kDefaultHints;
  setMask = 0;
  return *this;
}

eParamHints& eParamHints::SetEditor(int kind) {
  packed = WithBits(packed, kEditorBits, kind, 0);
  setMask |= MaskEditor;
  return *this;
}

eParamHints& eParamHints::SetListMode(int mode) {
  packed = WithBits(packed, kListModeBits, mode, 6);
  setMask |= MaskListMode;
  return *this;
}

// Function and object pointers share the first word; POSIX guarantees that a
// function pointer survives the round trip through void*.
eParamHints& eParamHints::SetListCallback(eListCallback callback, intptr_t argument) {
  packed = WithBits(packed, kSourceBits, SourceCallback, 3);
  sourceData = reinterpret_cast<const void*>(callback);
  sourceArgument = argument;
  setMask |= MaskSource;
  return *this;
}

eListCallback eParamHints::GetCallback() const {
  return reinterpret_cast<eListCallback>(const_cast<void*>(sourceData));
}

eParamHints& eParamHints::SetStringTable(const char* const* table) {
  packed = WithBits(packed, kSourceBits, SourceStringTable, 3);
  sourceData = table;
  sourceArgument = 0;
  setMask |= MaskSource;
  return *this;
}

// Only the pointer is kept, so the name must outlive the record and its copies.
eParamHints& eParamHints::SetListFunction(const char* name, intptr_t argument) {
  packed = WithBits(packed, kSourceBits, SourceListFunction, 3);
  sourceData = name;
  sourceArgument = argument;
  setMask |= MaskSource;
  return *this;
}

// Marks the source as set, so merging this record over another removes the other's source too.
eParamHints& eParamHints::ClearSource() {
  packed = WithBits(packed, kSourceBits, SourceNone, 3);
  sourceData = nullptr;
  sourceArgument = 0;
  setMask |= MaskSource;
  return *this;
}

eParamHints& eParamHints::Merge(const eParamHints& other) {
  const uint16_t mask = other.setMask;
  if (mask & MaskArgument) sourceArgument = other.sourceArgument;
  if (mask & MaskSource) {
    packed = static_cast<uint8_t>((packed & ~kSourceBits) | (other.packed & kSourceBits));
    sourceData = other.sourceData;
    sourceArgument = other.sourceArgument;
  }
  if (mask & MaskEditor) packed = static_cast<uint8_t>((packed & ~kEditorBits) | (other.packed & kEditorBits));
  if (mask & MaskListMode) packed = static_cast<uint8_t>((packed & ~kListModeBits) | (other.packed & kListModeBits));
  // The low eight mask bits line up with the flag bits. If the other record only cleared
  // FlagWrite, flagMask is 0x02 and flags 0x42 become 0x40.
  const uint8_t flagMask = static_cast<uint8_t>(mask & 0xFF);
  flags = static_cast<uint8_t>((flags & ~flagMask) | (other.flags & flagMask));
  return *this;
}

eParamHints& eParamHints::Combine(const eParamHints* other) {
  if (!other) return *this;
  // Parts already set here survive unless the other record set them too.
  if (setMask != 0) return Merge(*other);
  *this = *other;
  return *this;
}

void SetHintBit(uint8_t& byte, int bit, bool value) {
  byte = static_cast<uint8_t>(value ? (byte | (1u << bit)) : (byte & ~(1u << bit)));
}

// A false value leaves flags at 0x40, a true one at 0x42.
void MakeSwitchHints(eParamHints& out, bool value) {
  out.InitDefault();
  out.SetEditor(eParamHints::EditorCheck);
  out.SetFlag(eParamHints::FlagWrite, value);
}

// Gives packed 0x1B (editor 3, source 3) and flags 0x82. The browser name is held by pointer and
// must stay valid.
void MakeBrowserHints(eParamHints& out, const char* browser) {
  out.InitDefault();
  out.SetEditor(eParamHints::EditorInput);
  out.packed = static_cast<uint8_t>((out.packed & ~kSourceBits) | (eParamHints::SourceBrowser << 3));
  out.sourceData = browser;
  out.sourceArgument = 0;
  out.setMask |= eParamHints::MaskSource;
  out.SetFlag(eParamHints::FlagBound, true);
  out.SetFlag(eParamHints::FlagFreeText, false);
}

}  // namespace DDA
