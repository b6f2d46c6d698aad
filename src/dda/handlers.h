// Parameter handlers: one call per property inside DDA_Handle declares the
// property to the dispatcher and carries out, on the caller's field, what the
// current request asks: deliver the value, take a new one, read the value
// tokens from a data file or write them.
//
//   DDA::Parameter<int>("quality", &quality_);
//   if (DDA::Parameter<float>("volume", &volume_)) ApplyVolume();  // set by a request
//   DDA::SwitchParameter("full_screen", &fullScreen_);            // not written while false
//
// One template serves every value type; eValueTraits<T> says what differs
// between them (how the value travels in a DDA::eValue, how it is written and
// read in the text data language, and its display text):
//
//   type                     in a value                text data                      display text
//   int                      4 bytes                   number, or list entry name     number / list entry
//   bool                     1 byte                    true: nothing, false: 0        "1" / "0"
//   float                    4 bytes                   "%g"                           4 decimals
//   Vec2                     8 bytes                   two numbers                    "%g %g"
//   tPoint2<int>             8 bytes                   two integers                   "%d %d"
//   std::string              text and terminator       bare word or quoted            the text
//   eTag                     its text (as eTag)        bare word or quoted            the text
//   eResourceName            its text                  always quoted                  the text
//   eServer*                 the pointer               the nested object's blocks     its summary
//   std::vector<eStringKey>  count and texts (blob)    one quoted text per line       texts joined by blanks
//   std::vector<std::string> the same, case kept       one quoted text per line       texts joined by blanks
//
// Each full handler returns true exactly when a set assigned the field, so
// that the caller can react to the change. Around every transfer a fresh
// operation record is pushed, so that declarations made by nested work (a
// nested object's DDA_Handle, a conversion) cannot touch the record of the
// declaration being served.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "core/rect.h"
#include "core/rgba_color.h"
#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "core/tags.h"
#include "dda/dispatcher.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "dda/raw_accessors.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/server_value.h"
#include "dda/string_keys.h"
#include "dda/value.h"
#include "dda/value_packing.h"
#include "dda/value_text.h"
#include "io/resource_name.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eSDLReader;
class eSDLWriter;

namespace DDA {

// What differs between value types. Store puts the field into a value, Take
// takes it from one (a value of another type leaves the field as it was, or
// empties texts), Read and Write are the text data form, Text the display
// text.
template <class T>
struct eValueTraits;

// Plain values that travel as their own bytes.
template <class T>
struct ePlainValueTraits {
  static void Store(eValue& value, const T& field) { value.Assign(&field, &typeid(T), sizeof(T)); }
  static void Take(const eValue& value, T& field) { value.Unpack(&field, &typeid(T), sizeof(T)); }
};

template <>
struct eValueTraits<int> : ePlainValueTraits<int> {
  static void Read(eSDLReader& reader, int& field, const eParamHints& hints) { UnpackInt(reader, field, hints); }
  static void Write(eSDLWriter& writer, const int& field, const eParamHints& hints) { PackInt(writer, field, hints); }
  static void Text(const int& field, SharedBuffer* slot, const eParamHints& hints) { IntToText(field, slot, hints); }
};

template <>
struct eValueTraits<bool> : ePlainValueTraits<bool> {
  static void Read(eSDLReader& reader, bool& field, const eParamHints& hints) { UnpackBool(reader, field, hints); }
  static void Write(eSDLWriter& writer, const bool& field, const eParamHints& hints) { PackBool(writer, field, hints); }
  static void Text(const bool& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Core::BoolToString(field));
  }
};

template <>
struct eValueTraits<float> : ePlainValueTraits<float> {
  static void Read(eSDLReader& reader, float& field, const eParamHints& hints);
  static void Write(eSDLWriter& writer, const float& field, const eParamHints& hints);
  static void Text(const float& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Core::RoundedFloatToString(field, 4));
  }
};

template <>
struct eValueTraits<Vec2> : ePlainValueTraits<Vec2> {
  static void Read(eSDLReader& reader, Vec2& field, const eParamHints& hints);
  static void Write(eSDLWriter& writer, const Vec2& field, const eParamHints& hints);
  static void Text(const Vec2& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Core::Vec2ToString(field));
  }
};

template <>
struct eValueTraits<Vec3> : ePlainValueTraits<Vec3> {
  static void Read(eSDLReader& reader, Vec3& field, const eParamHints& hints);
  static void Write(eSDLWriter& writer, const Vec3& field, const eParamHints& hints);
  static void Text(const Vec3& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Core::Vec3ToString(field));
  }
};

// A colour: read as a name or a number, written in hexadecimal, shown by its
// text form.
template <>
struct eValueTraits<eRGBAColor> : ePlainValueTraits<eRGBAColor> {
  static void Read(eSDLReader& reader, eRGBAColor& field, const eParamHints& hints);
  static void Write(eSDLWriter& writer, const eRGBAColor& field, const eParamHints& hints);
  static void Text(const eRGBAColor& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(field.ToString());
  }
};

// Two integers, x then y; shown as "x y".
template <>
struct eValueTraits<tPoint2<int>> : ePlainValueTraits<tPoint2<int>> {
  static void Read(eSDLReader& reader, tPoint2<int>& field, const eParamHints& hints);
  static void Write(eSDLWriter& writer, const tPoint2<int>& field, const eParamHints& hints);
  static void Text(const tPoint2<int>& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign((std::to_string(field.x) + " " + std::to_string(field.y)).c_str());
  }
};

template <>
struct eValueTraits<std::string> {
  static void Store(eValue& value, const std::string& field) { value.PackStr(field.c_str(), &typeid(std::string)); }
  static void Take(const eValue& value, std::string& field) { field = value.UnpackStr(&typeid(std::string)); }
  static void Read(eSDLReader& reader, std::string& field, const eParamHints&) { UnpackString(reader, field); }
  static void Write(eSDLWriter& writer, const std::string& field, const eParamHints& hints) {
    PackString(writer, field, hints);
  }
  static void Text(const std::string& field, SharedBuffer* slot, const eParamHints& hints) {
    StringToText(field.c_str(), slot, hints);
  }
};

template <>
struct eValueTraits<eTag> {
  static void Store(eValue& value, const eTag& field) { value.PackStr(field.GetText().c_str(), &typeid(eTag)); }
  static void Take(const eValue& value, eTag& field) { field.InitFromCString(value.UnpackStr(&typeid(eTag))); }
  static void Read(eSDLReader& reader, eTag& field, const eParamHints&) { UnpackStringKey(reader, field); }
  static void Write(eSDLWriter& writer, const eTag& field, const eParamHints&) { PackStringKey(writer, field); }
  static void Text(const eTag& field, SharedBuffer* slot, const eParamHints& hints) {
    StringToText(field.GetText().c_str(), slot, hints);
  }
};

// When the value is accepted as an eResourceName ("UnpackStr" check), its
// text lower-cased into the string; otherwise the empty text.
void UnpackResourceName(const eValue& value, std::string& text);

template <>
struct eValueTraits<eResourceName> {
  static void Store(eValue& value, const eResourceName& field) { value.PackStr(field.c_str(), &typeid(eResourceName)); }
  static void Take(const eValue& value, eResourceName& field);
  static void Read(eSDLReader& reader, eResourceName& field, const eParamHints&);
  static void Write(eSDLWriter& writer, const eResourceName& field, const eParamHints&);
  static void Text(const eResourceName& field, SharedBuffer* slot, const eParamHints& hints) {
    StringToText(field.c_str(), slot, hints);
  }
};

// A nested object: its properties are the body of the property's block. The
// pointer itself is never replaced through a request.
template <>
struct eValueTraits<eServer*> : ePlainValueTraits<eServer*> {
  static void Take(const eValue&, eServer*&) {}
  static void Read(eSDLReader& reader, eServer*& field, const eParamHints& hints) {
    UnpackServerIfSet(reader, &field, hints);
  }
  static void Write(eSDLWriter& writer, eServer* const& field, const eParamHints& hints) {
    PackServer(writer, field, hints);
  }
  static void Text(eServer* const& field, SharedBuffer* slot, const eParamHints& hints) {
    ServerToText(field, slot, hints);
  }
};

template <>
struct eValueTraits<std::vector<eStringKey>> {
  static void Store(eValue& value, const std::vector<eStringKey>& field) { PackStringKeys(field, value); }
  static void Take(const eValue& value, std::vector<eStringKey>& field) { UnpackStringKeys(value, field); }
  // Empties the list and reads texts while strings follow.
  static void Read(eSDLReader& reader, std::vector<eStringKey>& field, const eParamHints&);
  // When not empty: a new line, then each text quoted on a line of its own.
  static void Write(eSDLWriter& writer, const std::vector<eStringKey>& field, const eParamHints&);
  static void Text(const std::vector<eStringKey>& field, SharedBuffer* slot, const eParamHints&) {
    StringKeysToText(field, slot);
  }
};

// A list of texts kept exactly as written (interned keys are lower-cased):
// the same blob layout and file form as std::vector<eStringKey>, under its
// own type.
template <>
struct eValueTraits<std::vector<std::string>> {
  static void Store(eValue& value, const std::vector<std::string>& field) { PackTexts(field, value); }
  static void Take(const eValue& value, std::vector<std::string>& field) { UnpackTexts(value, field); }
  static void Read(eSDLReader& reader, std::vector<std::string>& field, const eParamHints&);
  static void Write(eSDLWriter& writer, const std::vector<std::string>& field, const eParamHints&);
  static void Text(const std::vector<std::string>& field, SharedBuffer* slot, const eParamHints&) {
    TextsToText(field, slot);
  }
};

// Runs nested work under a fresh operation record of the current request.
class eFreshRecord {
 public:
  eFreshRecord() { eContexts::Push(nullptr); }
  ~eFreshRecord() { eContexts::Pop(nullptr); }
  eFreshRecord(const eFreshRecord&) = delete;
  eFreshRecord& operator=(const eFreshRecord&) = delete;
};

// The full handler, and its get and set halves for handlers that take the
// operation apart themselves (after eOperation::Resolve).
template <class T>
class Parameter {
 public:
  using eTraits = eValueTraits<T>;

  // Declares the property with the default hints, the caller's hints taken
  // whole when given (Combine), and serves the current operation.
  Parameter(const char* name, T* field, const eParamHints* hints = nullptr) {
    eParamHints declared;
    declared.Combine(hints);
    assigned_ = Handle(name, *field, declared);
  }

  // True when a set assigned the field.
  operator bool() const { return assigned_; }

  // Declares the property with exactly these hints and serves the current
  // operation; true when a set assigned the field.
  static bool Handle(const char* name, T& field, const eParamHints& hints) {
    switch (DeclareParameter(name, &typeid(T), hints)) {
      case eOperation::Get:
        Get(field);
        return false;
      case eOperation::Set:
        Set(field);
        return true;
      case eOperation::Unpack: {
        eOperation* operation = CurrentOperation();
        eTraits::Read(operation->Reader(), field, operation->hints);
        return false;
      }
      case eOperation::Pack:
        Write(*CurrentOperation(), field);
        return false;
      default:
        return false;
    }
  }

  // The get half: while packing, the value tokens; otherwise the value (and
  // its display text when the request wants one).
  static void Get(const T& field) {
    eOperation* operation = CurrentOperation();
    if (operation->TakePack()) {
      Write(*operation, field);
      return;
    }
    if (operation->value) eTraits::Store(*operation->value, field);
    if (operation->WantsText()) eTraits::Text(field, operation->text, operation->hints);
  }

  // The set half: from the reader, or from the operation's value, echoed
  // back when the request asks for it, with the display text.
  static void Set(T& field) {
    eOperation* operation = CurrentOperation();
    if (operation->TakeUnpack()) {
      eTraits::Read(operation->Reader(), field, operation->hints);
      return;
    }
    if (operation->value) {
      eFreshRecord fresh;
      eTraits::Take(*operation->value, field);
    }
    if (operation->value && operation->request && (operation->request->mode & eRequest::Echo)) {
      eTraits::Store(*operation->value, field);
    }
    if (operation->WantsText()) eTraits::Text(field, operation->text, operation->hints);
  }

 private:
  static void Write(eOperation& operation, const T& field) {
    eSDLWriter& writer = operation.Writer();
    const eParamHints hints = operation.hints;
    eFreshRecord fresh;
    eTraits::Write(writer, field, hints);
  }

  bool assigned_ = false;
};

// The halves by the names the handlers of other classes use.
void GetInt(int value);
void SetInt(int& value);
void SetBool(bool& value);
void SetString(std::string& value);
template <class T>
void PackParameter(const T& value) {
  Parameter<T>::Get(value);
}
template <class T>
void UnpackParameter(T& value) {
  Parameter<T>::Set(value);
}
// The set half of a std::string that holds a resource name: from the reader
// the string token unchanged, from a value checked as eResourceName and
// lower-cased.
void HandleResourceNameParameter(std::string& value);
// The display text of a string, when the request wants one.
void ReportStringValue(const std::string& value);

// A bool shown as a check box and written only while true.
bool SwitchParameter(const char* name, bool* field, const eParamHints* hints = nullptr);
// A string written only while it is not empty.
bool NonEmptyStringParameter(const char* name, std::string* field, const eParamHints* hints = nullptr);
// A nested object shown with a browser; reading fills it in place, a set
// from a value assigns nothing.
bool NestedServerParameter(const char* name, eServer** field, const eParamHints* hints = nullptr);

// Query forms: they declare the property and serve get and pack and the
// reads from a data file; they return true when a set from a value was
// requested, leaving it to the caller (SetBool, SetString, or its own
// assignment).
bool SwitchParameterQuery(const char* name, bool* field, const eParamHints* hints = nullptr);
bool StringParameterQuery(const char* name, std::string* field, const eParamHints* hints = nullptr);

}  // namespace DDA
