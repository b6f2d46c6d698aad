// Editor hints: the small record that travels with every property
// declaration and says how the rest of the system treats the value beyond its
// type: whether pack-all writes it, which value editor the property editor
// makes for it, where the choices of a list come from, and whether an int is
// shown in hexadecimal or by the name of a list entry.
//
// Every record starts as a copy of the program-wide default. The setters
// remember which parts they set (the set mask), so that a caller's partial
// hints can be merged over a handler's own: Merge copies only the parts the
// other record set explicitly, Combine takes the other record whole when this
// one set nothing yet.
#pragma once

#include <cstdint>

namespace DDA {

class eBrowseItems;
class eItemPresentationExtended;

// Fills a value list: (list, the hints' source argument, the extra number the
// caller of GetValueList passed). Callbacks (source kind 1) and the named list
// functions of the property editor (source kind 4) share this shape.
using eListCallback = void (*)(eBrowseItems& list, intptr_t argument, int extra);

struct eParamHints {
  // Editor kinds: the value editor the property editor creates.
  enum eEditor : uint8_t {
    EditorHidden = 0,  // "dda_value_editor", not listed (custom blocks)
    EditorPlain = 1,   // "dda_value_editor" (group entries)
    EditorCheck = 2,   // "dda_value_editor_check"
    EditorInput = 3,   // "dda_value_editor_input", the default
    EditorCombo = 4,   // "dda_value_editor_combo"
    EditorSet = 5,     // "dda_value_editor_set"
    EditorSlider = 6,  // "dda_value_editor_slider"
  };

  // Source kinds: what sourceData holds and how the value list is filled.
  enum eSource : uint8_t {
    SourceNone = 0,          // empty list
    SourceCallback = 1,      // eListCallback, called with sourceArgument
    SourceStringTable = 2,   // const char* const[], ended by a null pointer
    SourceBrowser = 3,       // a browser dialog's name, or null; empty list
    SourceListFunction = 4,  // the name of a list function of the property editor
    SourcePresenter = 5,     // an eItemPresentationExtended; empty list
  };

  // List modes.
  enum eListMode : uint8_t {
    ListNone = 0,
    ListText = 1,   // the value is the text of a list entry
    ListIndex = 2,  // the value is the index of a list entry (enumerations)
  };

  // Flag bits (numbers, not masks).
  enum eFlag : int {
    FlagGroupItem = 0,          // the entry stands for a group (read by the property editor)
    FlagWrite = 1,              // pack-all writes the property; default set
    FlagHex = 2,                // an int is shown as "0x" and lower-case hexadecimal digits
    FlagBrowserKeepsValue = 3,  // the browser dialog neither takes nor gives back the value
    FlagApplyAtOnce = 4,        // the property editor writes every committed change at once
    FlagNode = 5,               // an unnamed declaration still adds a path component / a new line
    FlagFreeText = 6,           // default set; cleared, with FlagBound set, for list- or browser-bound values
    FlagBound = 7,              // see FlagFreeText
  };

  // Set-mask bits above the eight flag bits (which mark the flag of the same
  // number).
  enum eMask : uint16_t {
    MaskListMode = 1u << 8,
    MaskEditor = 1u << 9,
    MaskSource = 1u << 10,  // source kind and both words
    MaskArgument = 1u << 11,
  };

  // The default hints.
  constexpr eParamHints() = default;
  // The default hints with one flag bit set or cleared, and marked as set.
  constexpr eParamHints(int flag, bool value) { SetFlag(flag, value); }
  constexpr eParamHints(const eParamHints&) = default;
  constexpr eParamHints& operator=(const eParamHints&) = default;

  // The one program-wide default record: both words null, editor kind 3,
  // source kind 0, list mode 0, flags 0x42, empty set mask.
  static const eParamHints& Default();

  // Makes this record a copy of the default with an empty set mask.
  eParamHints& InitDefault();

  constexpr eParamHints& SetFlag(int flag, bool value) {
    flags = static_cast<uint8_t>(value ? (flags | (1u << flag)) : (flags & ~(1u << flag)));
    setMask = static_cast<uint16_t>(setMask | (1u << flag));
    return *this;
  }
  eParamHints& SetEditor(int kind);
  eParamHints& SetListMode(int mode);
  eParamHints& SetListCallback(eListCallback callback, intptr_t argument);
  eParamHints& SetStringTable(const char* const* table);
  eParamHints& SetListFunction(const char* name, intptr_t argument);
  eParamHints& ClearSource();

  // For each part that `other` set explicitly, copies it from `other`; this
  // record's own set mask does not change.
  eParamHints& Merge(const eParamHints& other);
  // Null keeps this record; with parts set here, Merge; otherwise `other` is
  // copied whole, set mask included.
  eParamHints& Combine(const eParamHints* other);

  int GetEditor() const { return packed & 0x07; }
  int GetSource() const { return (packed >> 3) & 0x07; }
  int GetListMode() const { return (packed >> 6) & 0x03; }
  bool GetFlag(int flag) const { return (flags >> flag) & 1; }
  bool IsSet(uint16_t mask) const { return (setMask & mask) != 0; }
  bool IsWritten() const { return GetFlag(FlagWrite); }
  // The form in which an int is shown by the name of its list entry: list
  // mode 2, FlagBound set and FlagFreeText clear.
  bool IsEnumeration() const { return GetListMode() == ListIndex && GetFlag(FlagBound) && !GetFlag(FlagFreeText); }

  // The first word, read as what the source kind says it is.
  eListCallback GetCallback() const;
  const char* const* GetStringTable() const { return static_cast<const char* const*>(sourceData); }
  const char* GetSourceName() const { return static_cast<const char*>(sourceData); }
  const eItemPresentationExtended* GetPresenter() const {
    return static_cast<const eItemPresentationExtended*>(sourceData);
  }

  // Same first word, packed byte and flag byte: the test by which a value
  // that still carries the default hints takes a declaration's hints.
  bool SameHead(const eParamHints& other) const {
    return sourceData == other.sourceData && packed == other.packed && flags == other.flags;
  }

  const void* sourceData = nullptr;  // callback, table, browser name, list-function name or presenter
  intptr_t sourceArgument = 0;
  uint8_t packed = EditorInput;  // bits 0-2 editor kind, 3-5 source kind, 6-7 list mode
  uint8_t flags = 0x42;          // FlagWrite and FlagFreeText
  uint16_t setMask = 0;
};

// Sets or clears one bit of a byte (the flag byte); marks nothing.
void SetHintBit(uint8_t& byte, int bit, bool value);

// Default hints with editor kind 2 (check box) and the write bit equal to the
// value, so a false switch is not written; marks the write bit and the editor.
void MakeSwitchHints(eParamHints& out, bool value);
// Default hints with editor kind 3, source kind 3 naming the browser dialog
// (argument 0), FlagBound set and FlagFreeText clear; marks those four parts.
void MakeBrowserHints(eParamHints& out, const char* browser);

}  // namespace DDA
