// Enumerated properties: a property that holds a value of an enumeration (a
// shadow technique, a sound rate, a fire mode) is stored in data files by the
// name of its value, shown in the property editor as a choice among names,
// and delivered to code that reads it by path as the position of the chosen
// name in the enumeration's table.
//
// An enumeration is a constant table of {name, value} entries ended by an
// entry whose name is null; names are unique within a table and compare
// without regard to case, values need not follow any order. A table may come
// with a filter that hides entries (choices the display device cannot do):
// hidden entries are not counted in positions, not offered by the editor and
// cannot be chosen by position.
//
// An enumeration type tells the handler its table by a specialisation of
// eEnumTraits, made once beside the table:
//
//   template <>
//   struct DDA::eEnumTraits<User::eShadowType> {
//     static const DDA::eEnumeration& Get();  // {kShadowTypes, User::ShadowTypeFilter}
//   };
//
// and the property is then declared like any other:
//
//   DDA::EnumParameter("shadow", &shadow_);
//
// The enumeration types must have the fixed underlying type int32_t: the
// value -1 (no entry) must be representable in every one of them.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "core/named_entry.h"
#include "dda/param_hints.h"

namespace DDA {

class eBrowseItems;
class eValue;

// One entry of an enumeration table; the table ends with a null name.
using eEnumEntry = Core::eNamedEntry<int32_t>;

// Whether an entry is offered: (the argument word the property's hints carry,
// the entry's value, its name).
using eEnumFilter = bool (*)(intptr_t argument, int32_t value, const char* name);

// A table and its filter (null: every entry is offered).
struct eEnumeration {
  const eEnumEntry* table;
  eEnumFilter filter;
};

// Specialised for each enumeration type with
//   static const eEnumeration& Get();
template <class E>
struct eEnumTraits;

// The first entry whose name equals `name` without regard to case; its value
// goes to `out` when given. False when no entry matches.
bool FindEnumValue(const eEnumEntry* table, const char* name, int32_t* out);
// The first entry with the value, or null.
const eEnumEntry* FindEnumEntry(const eEnumEntry* table, int32_t value);
// The value of the name (without regard to case); -1 when no entry has it.
int32_t EnumNameToValue(const eEnumEntry* table, const char* name);
// The value of the entry at the position; -1 for any position outside the
// table.
int32_t EnumPositionToValue(const eEnumEntry* table, int position);
// The number of entries before the end entry.
int EnumEntryCount(const eEnumEntry* table);

// The position the editor shows for a value. Without a filter: the position
// of the first entry with the value. With one: the number of offered entries
// before the first offered entry with the value, or, when the value's entries
// are all hidden, the number of offered entries. -1 when no entry has the
// value.
int EnumVisiblePosition(const eEnumeration& enumeration, intptr_t argument, int32_t value);
// The value at a position among the offered entries; false (and `out`
// untouched) when the position lies outside them.
bool EnumVisibleValue(const eEnumeration& enumeration, intptr_t argument, int position, int32_t& out);
// The names of the offered entries, in table order: the editor's choices.
void ListEnumeration(const eEnumeration& enumeration, intptr_t argument, eBrowseItems& list);

// The value-list callback named by an enumerated property's hints.
template <class E>
void EnumListCallback(eBrowseItems& list, intptr_t argument, int) {
  ListEnumeration(eEnumTraits<E>::Get(), argument, list);
}

// The hints of an enumerated property holding `value`: a list editor (kind
// 4) whose choices come from the callback, list mode 2, FlagBound set and
// FlagFreeText clear (shown by entry name), and the write bit set unless the
// value is -1, so that a property without a value is not saved.
eParamHints EnumHints(eListCallback callback, int32_t value);

// The handler behind EnumParameter: serves the current operation on `value`
// (the field's value, updated in place by a set). With `query`, a set from a
// value is left to the caller (answered true) instead of served. Returns true
// when a set was served or, with `query`, requested.
bool HandleEnumeration(const char* name, const std::type_info* type, int32_t& value, const eEnumeration& enumeration,
                       const eParamHints& hints, bool query);
// The set half, on the current operation: from the reader by name, from a
// value by position (see EnumParameter).
void SetEnumeration(int32_t& value, const eEnumeration& enumeration);

// An enumerated property. What each operation does:
//   get     the value's visible position as int (-1 when the value has no
//           entry); display text: the value's name (empty when none)
//   set     from the reader: the next token's text by name (-1 for an unknown
//           name, without a warning); from a value: an int position, -1 for
//           a position outside the table, or, with a filter, counted among
//           the offered entries only and ignored when outside them; echoed
//           back as the new visible position when the request asks
//   pack    only with the write bit: the name, bare when it is an
//           identifier, otherwise quoted ("" for a value without an entry)
// The caller's hints are merged over the enumeration's own (EnumHints).
// Returns true when a set assigned the field.
template <class E>
bool EnumParameter(const char* name, E* field, const eParamHints* hints = nullptr) {
  static_assert(std::is_same_v<std::underlying_type_t<E>, int32_t>, "enumerations are 32-bit signed");
  int32_t value = static_cast<int32_t>(*field);
  eParamHints declared = EnumHints(&EnumListCallback<E>, value);
  if (hints) declared.Merge(*hints);
  const bool assigned = HandleEnumeration(name, &typeid(E), value, eEnumTraits<E>::Get(), declared, false);
  *field = static_cast<E>(value);  // reads from a data file change it too
  return assigned;
}

// The query form: declares the property and serves get and pack; answers
// true when a set was requested and leaves it to the caller, which applies it
// with SetEnum (or decides otherwise).
template <class E>
bool EnumParameterQuery(const char* name, E* field, const eParamHints* hints = nullptr) {
  static_assert(std::is_same_v<std::underlying_type_t<E>, int32_t>, "enumerations are 32-bit signed");
  int32_t value = static_cast<int32_t>(*field);
  eParamHints declared = EnumHints(&EnumListCallback<E>, value);
  if (hints) declared.Merge(*hints);
  return HandleEnumeration(name, &typeid(E), value, eEnumTraits<E>::Get(), declared, true);
}

// The set half of the query form.
template <class E>
void SetEnum(E& field) {
  int32_t value = static_cast<int32_t>(field);
  SetEnumeration(value, eEnumTraits<E>::Get());
  field = static_cast<E>(value);
}

// The value of the int position a value holds (see eEnumValue).
int32_t PositionValue(const eEnumeration& enumeration, const eValue& value);

// A reference to an enumeration variable, for code that reads an enumerated
// property by path: DDA::Get delivers a position, and assigning that value
// here stores the entry's value in the variable.
template <class E>
class eEnumValue {
 public:
  explicit eEnumValue(E* variable) : variable_(variable) {}

  // An int position: the value of the entry at it, counted among the offered
  // entries when the enumeration has a filter (with the argument of the
  // value's hints, as the property delivered it); -1 for any position
  // outside them (or in a value of another type, with type checks off).
  eEnumValue& operator=(const eValue& value) {
    *variable_ = static_cast<E>(PositionValue(eEnumTraits<E>::Get(), value));
    return *this;
  }

  E Get() const { return *variable_; }

 private:
  E* variable_;
};

}  // namespace DDA
