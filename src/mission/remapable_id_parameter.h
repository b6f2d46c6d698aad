// The reflected form of a mission-object name (eRemapableId): how a name
// property travels through requests, the text data language and the property
// editor. In a value it is the name's text typed as an interned tag, so the
// editor and every eTag property exchange names freely; in a data file it is
// a quoted string (Helper::WriteName, read back through Helper::ReadName);
// its display text is the name's text.
//
//   DDA::HandleRemapableIdParameter("zone", &zone_);
//
// The declared type is Helper::eRemapableId, known to the type registry as
// "eRemapableId".
#pragma once

#include "dda/handlers.h"
#include "mission/remapable_id.h"

namespace DDA {

// Stores the name in the value as an interned tag of its lower-cased text.
void PackRemapableId(const Helper::eRemapableId& name, eValue& value);
// Takes a name from a value that carries a text (any string-like type):
// lower-cased and interned; a value of another type gives the empty name.
void SetRemapableId(const eValue& value, Helper::eRemapableId& name);
// The name's text into the slot, when there is one.
void ReportRemapableIdText(const Helper::eRemapableId& name, SharedBuffer* slot, const eParamHints& hints);

template <>
struct eValueTraits<Helper::eRemapableId> {
  static void Store(eValue& value, const Helper::eRemapableId& field) { PackRemapableId(field, value); }
  static void Take(const eValue& value, Helper::eRemapableId& field) { SetRemapableId(value, field); }
  static void Read(eSDLReader& reader, Helper::eRemapableId& field, const eParamHints&) {
    Helper::ReadName(reader, field);
  }
  static void Write(eSDLWriter& writer, const Helper::eRemapableId& field, const eParamHints&) {
    Helper::WriteName(field, writer);
  }
  static void Text(const Helper::eRemapableId& field, SharedBuffer* slot, const eParamHints& hints) {
    ReportRemapableIdText(field, slot, hints);
  }
};

// Declares a name property and serves the current operation; true when a set
// assigned the field.
inline bool HandleRemapableIdParameter(const char* name, Helper::eRemapableId* field,
                                       const eParamHints* hints = nullptr) {
  return bool(Parameter<Helper::eRemapableId>(name, field, hints));
}

}  // namespace DDA
