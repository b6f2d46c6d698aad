/*
 * Serves properties that hold an enumeration value, translating between the value, its name and
 * its position in a constant table. Data files carry names, while values passed in memory carry
 * positions, counted among the offered entries when the table has a filter. HandleEnumeration
 * declares the property and carries out the resulting operation, handing sets to SetEnumeration,
 * which works on the thread's current operation and so must run while that operation is still
 * pending. Throughout, -1 stands for a value or position that does not exist.
 */
#include "dda/enumeration.h"

#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {
namespace {

bool Offered(const eEnumeration& enumeration, intptr_t argument, const eEnumEntry& entry) {
  return !enumeration.filter || enumeration.filter(argument, entry.value, entry.name);
}

const char* NameOf(const eEnumEntry* table, int32_t value) {
  const eEnumEntry* entry = FindEnumEntry(table, value);
  return entry ? entry->name : nullptr;
}

// The display text: the value's name, empty when it has none.
void ReportName(eOperation& operation, const eEnumeration& enumeration, int32_t value) {
  if (operation.text && operation.WantsText()) operation.text->Assign(NameOf(enumeration.table, value));
}

// The value's name as a bare word when it is an identifier, otherwise quoted
// (names that are numbers, "16", come back from either form because reading
// compares the token's text); "" for a value without an entry.
void WriteName(eOperation& operation, const eEnumeration& enumeration, int32_t value) {
  if (!operation.hints.IsWritten()) return;
  eSDLWriter& writer = operation.Writer();
  const char* name = NameOf(enumeration.table, value);
  eFreshRecord fresh;
  if (name && eSDLLexer::IsName(name)) {
    writer.Stream().WriteIdent(name, -1);
  } else {
    writer.Stream().WriteString(name ? name : "");
  }
}

// The next token's text, by name. A block that ends (or a nested block that
// starts) where the value should be holds no value: the token is left for
// the caller, which would otherwise lose the block's structure.
void ReadName(eSDLReader& reader, const eEnumeration& enumeration, int32_t& value) {
  const eSDLToken& token = reader.Next();
  switch (token.kind) {
    case eSDLToken::End:
    case eSDLToken::BlockStart:
    case eSDLToken::BlockEnd:
      reader.PutBack();
      // The old value is not kept: a missing name counts as no entry, just like an unknown one.
      value = -1;
      return;
    default:
      value = EnumNameToValue(enumeration.table, std::string(token.text).c_str());
  }
}

}  // namespace

// On a miss `out` is left untouched, which EnumNameToValue relies on for its default.
bool FindEnumValue(const eEnumEntry* table, const char* name, int32_t* out) {
  const eEnumEntry* entry = Core::FindNamedEntry(table, name);
  if (!entry) return false;
  if (out) *out = entry->value;
  return true;
}

// A linear search that takes the first match, so when two entries share a value the earlier one
// supplies the name.
const eEnumEntry* FindEnumEntry(const eEnumEntry* table, int32_t value) {
  if (!table) return nullptr;
  for (; table->name; ++table) {
    if (table->value == value) return table;
  }
  return nullptr;
}

int32_t EnumNameToValue(const eEnumEntry* table, const char* name) {
  int32_t value = -1;
  return FindEnumValue(table, name, &value) ? value : -1;
}

int32_t EnumPositionToValue(const eEnumEntry* table, int position) {
  // The upper bound keeps the end entry out of reach: with three entries, positions 0 to 2 are
  // valid and 3 gives -1. A null table counts zero entries, so every position fails here before
  // the table is read.
  if (position < 0 || position >= EnumEntryCount(table)) return -1;
  return table[position].value;
}

int EnumEntryCount(const eEnumEntry* table) {
  int count = 0;
  if (table) {
    while (table[count].name) ++count;
  }
  return count;
}

// With entries A, B and C of which B is hidden, A gives 0 and C gives 1. B gives 2, one past the
// last choice, so the editor selects none of the offered names.
int EnumVisiblePosition(const eEnumeration& enumeration, intptr_t argument, int32_t value) {
  const eEnumEntry* table = enumeration.table;
  if (!table) return -1;
  bool present = false;
  int offered = 0;
  for (const eEnumEntry* entry = table; entry->name; ++entry) {
    const bool allowed = Offered(enumeration, argument, *entry);
    if (entry->value == value) {
      if (allowed) return offered;
      // The search goes on after a hidden match, since a later entry with the same value may be
      // offered.
      present = true;
    }
    if (allowed) ++offered;
  }
  return present ? offered : -1;
}

// The inverse of EnumVisiblePosition for offered entries: with B hidden among A, B and C, position
// 1 yields C and position 2 fails.
bool EnumVisibleValue(const eEnumeration& enumeration, intptr_t argument, int position, int32_t& out) {
  if (position < 0 || !enumeration.table) return false;
  int offered = 0;
  for (const eEnumEntry* entry = enumeration.table; entry->name; ++entry) {
    if (!Offered(enumeration, argument, *entry)) continue;
    if (offered++ == position) {
      out = entry->value;
      return true;
    }
  }
  return false;
}

void ListEnumeration(const eEnumeration& enumeration, intptr_t argument, eBrowseItems& list) {
  if (!enumeration.table) return;
  // Names are added in table order under the same filter that the position functions use, so an
  // index into this list is a visible position as long as the argument is the same.
  for (const eEnumEntry* entry = enumeration.table; entry->name; ++entry) {
    if (Offered(enumeration, argument, *entry)) list.Add(entry->name);
  }
}

eParamHints EnumHints(eListCallback callback, int32_t value) {
  eParamHints hints;
  hints.SetEditor(eParamHints::EditorCombo);
  hints.SetListMode(eParamHints::ListIndex);
  hints.SetFlag(eParamHints::FlagBound, true);
  hints.SetFlag(eParamHints::FlagFreeText, false);
  hints.SetListCallback(callback, 0);
  // The bit is fixed from the value held at the time of declaration, before any operation changes
  // it.
  hints.SetFlag(eParamHints::FlagWrite, value != -1);
  return hints;
}

bool HandleEnumeration(const char* name, const std::type_info* type, int32_t& value, const eEnumeration& enumeration,
                       const eParamHints& hints, bool query) {
  const int code = DeclareParameter(name, type, hints);
  eOperation* operation = CurrentOperation();
  if (!operation || code == eOperation::None) return false;
  // After this the switch needs only two cases: packing arrives as a Get that TakePack recognises,
  // reading from a file as a Set that TakeUnpack recognises. The local `code` keeps the original
  // answer.
  operation->Resolve();
  switch (operation->code) {
    case eOperation::Get:
      if (operation->TakePack()) {
        WriteName(*operation, enumeration, value);
        return false;
      }
      if (operation->value) {
        operation->value->Set<int>(EnumVisiblePosition(enumeration, operation->hints.sourceArgument, value));
      }
      ReportName(*operation, enumeration, value);
      return false;
    case eOperation::Set:
      // Nothing is consumed here, so the operation is still pending when the caller applies it
      // through SetEnumeration.
      if (query) return true;
      SetEnumeration(value, enumeration);
      // A value read from a data file changes `value` but answers false, because its original code
      // was Unpack. Callers must therefore store `value` back whatever the result.
      return code == eOperation::Set;
    default:
      return false;
  }
}

void SetEnumeration(int32_t& value, const eEnumeration& enumeration) {
  eOperation* operation = CurrentOperation();
  if (!operation) return;
  // A file supplies a name, so this path ends before the position, echo and display text steps.
  if (operation->TakeUnpack()) {
    ReadName(operation->Reader(), enumeration, value);
    return;
  }
  const intptr_t argument = operation->hints.sourceArgument;
  if (operation->value) {
    int position = -1;
    bool accepted = false;
    {
      eFreshRecord fresh;
      accepted = operation->value->Get<int>(position);
    }
    if (accepted) {
      // With three entries and none hidden, position 5 stores -1 when there is no filter, but
      // leaves the old value when there is one.
      if (enumeration.filter) {
        EnumVisibleValue(enumeration, argument, position, value);  // outside the offered entries: unchanged
      } else {
        value = EnumPositionToValue(enumeration.table, position);
      }
    }
    // The echo is computed from the value now in force, so a rejected position is answered with
    // the one that still holds.
    if (operation->request && (operation->request->mode & eRequest::Echo)) {
      operation->value->Set<int>(EnumVisiblePosition(enumeration, argument, value));
    }
  }
  ReportName(*operation, enumeration, value);
}

int32_t PositionValue(const eEnumeration& enumeration, const eValue& value) {
  int position = -1;
  if (!value.Get<int>(position)) return -1;
  if (!enumeration.filter) return EnumPositionToValue(enumeration.table, position);
  // Unlike SetEnumeration, a position outside the offered entries gives -1 here, as there is no
  // earlier value to keep.
  int32_t result = -1;
  EnumVisibleValue(enumeration, value.hints.sourceArgument, position, result);
  return result;
}

}  // namespace DDA
