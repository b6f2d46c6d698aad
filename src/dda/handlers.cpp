/*
 * Turns property fields into SDL tokens and back, and serves the property calls whose hints depend
 * on the field's value or whose set is left to the caller. Parameter<T> reaches the Read and Write
 * functions through the current operation, and each pair has to agree on the number and order of
 * tokens. The query functions declare first, then resolve the operation; when they answer true,
 * the caller finishes with a set half such as SetBool or SetString.
 */
#include "dda/handlers.h"

#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace DDA {

void eValueTraits<float>::Read(eSDLReader& reader, float& field, const eParamHints&) { field = reader.GetFloat(); }

void eValueTraits<float>::Write(eSDLWriter& writer, const float& field, const eParamHints&) {
  writer.Stream().WriteFloat(field);
}

void eValueTraits<Vec2>::Read(eSDLReader& reader, Vec2& field, const eParamHints&) {
  field.x = reader.GetFloat();
  field.y = reader.GetFloat();
}

void eValueTraits<Vec2>::Write(eSDLWriter& writer, const Vec2& field, const eParamHints&) {
  writer.Stream().WriteFloat(field.x);
  writer.Stream().WriteFloat(field.y);
}

void eValueTraits<Vec3>::Read(eSDLReader& reader, Vec3& field, const eParamHints&) {
  field.x = reader.GetFloat();
  field.y = reader.GetFloat();
  field.z = reader.GetFloat();
}

void eValueTraits<Vec3>::Write(eSDLWriter& writer, const Vec3& field, const eParamHints&) {
  writer.Stream().WriteFloat(field.x);
  writer.Stream().WriteFloat(field.y);
  writer.Stream().WriteFloat(field.z);
}

void eValueTraits<eRGBAColor>::Read(eSDLReader& reader, eRGBAColor& field, const eParamHints&) {
  reader.ReadColor(field);
}

void eValueTraits<eRGBAColor>::Write(eSDLWriter& writer, const eRGBAColor& field, const eParamHints&) {
  // Has to come before WriteInt, since it sets the form of the number that follows.
  writer.SetHexNext();
  writer.Stream().WriteInt(static_cast<int32_t>(field.GetValue()));
}

void eValueTraits<tPoint2<int>>::Read(eSDLReader& reader, tPoint2<int>& field, const eParamHints&) {
  field = reader.GetPoint();
}

void eValueTraits<tPoint2<int>>::Write(eSDLWriter& writer, const tPoint2<int>& field, const eParamHints&) {
  writer.Stream().WriteInt(field.x);
  writer.Stream().WriteInt(field.y);
}

void UnpackResourceName(const eValue& value, std::string& text) {
  text = value.UnpackStr(&typeid(eResourceName));
  Core::ToLower(text);
}

void eValueTraits<eResourceName>::Take(const eValue& value, eResourceName& field) {
  std::string text;
  UnpackResourceName(value, text);
  field = std::move(text);
}

void eValueTraits<eResourceName>::Read(eSDLReader& reader, eResourceName& field, const eParamHints&) {
  std::string text;
  // Unlike Take, this does no lower-casing of its own: the token's text goes to the field as read.
  reader.ReadString(text);
  field = std::move(text);
}

void eValueTraits<eResourceName>::Write(eSDLWriter& writer, const eResourceName& field, const eParamHints&) {
  writer.WriteString(field.str());
}

void eValueTraits<std::vector<eStringKey>>::Read(eSDLReader& reader, std::vector<eStringKey>& field,
                                                 const eParamHints&) {
  // Clearing first makes the read replace the list instead of extending it. The first token that
  // is not a string ends the loop and stays for the next reader; with no strings the list ends up
  // empty.
  field.clear();
  while (reader.Peek(eSDLToken::String)) field.emplace_back(reader.GetString());
}

void eValueTraits<std::vector<eStringKey>>::Write(eSDLWriter& writer, const std::vector<eStringKey>& field,
                                                  const eParamHints&) {
  // An empty list writes no tokens, which Read turns back into an empty list. Keys a and b give a
  // line break, then each quoted text with a line break after it.
  if (field.empty()) return;
  writer << eSDLWriter::NewLine;
  for (const eStringKey& key : field) writer.WriteString(key.GetText()) << eSDLWriter::NewLine;
}

void eValueTraits<std::vector<std::string>>::Read(eSDLReader& reader, std::vector<std::string>& field,
                                                  const eParamHints&) {
  field.clear();
  while (reader.Peek(eSDLToken::String)) field.emplace_back(reader.GetString());
}

void eValueTraits<std::vector<std::string>>::Write(eSDLWriter& writer, const std::vector<std::string>& field,
                                                   const eParamHints&) {
  if (field.empty()) return;
  writer << eSDLWriter::NewLine;
  for (const std::string& text : field) writer.WriteString(text) << eSDLWriter::NewLine;
}

// These halves use the current operation without a null test, so they may run only while one is
// being served, for instance after a query form returned true.
void GetInt(int value) { Parameter<int>::Get(value); }
void SetInt(int& value) { Parameter<int>::Set(value); }
void SetBool(bool& value) { Parameter<bool>::Set(value); }
void SetString(std::string& value) { Parameter<std::string>::Set(value); }

void HandleResourceNameParameter(std::string& value) {
  eOperation* operation = CurrentOperation();
  // A read from the data file ends here, without lower-casing, echo or display text.
  if (operation->TakeUnpack()) {
    operation->Reader().ReadString(value);
    return;
  }
  if (operation->value) {
    // Popped at the closing brace, because ReportStringValue asks for CurrentOperation() again and
    // must find the record being served, not this one.
    eFreshRecord fresh;
    UnpackResourceName(*operation->value, value);
  }
  // Sends back the lower-cased form, so a request that carried "Rifle" receives "rifle".
  if (operation->value && operation->request && (operation->request->mode & eRequest::Echo)) {
    operation->value->PackStr(value.c_str(), &typeid(eResourceName));
  }
  ReportStringValue(value);
}

void ReportStringValue(const std::string& value) {
  eOperation* operation = CurrentOperation();
  if (operation && operation->WantsText()) StringToText(value.c_str(), operation->text, operation->hints);
}

namespace {

// A query form: declares, serves get and pack, and answers whether a set is
// left to the caller.
template <class T>
bool Query(const char* name, const T& field, const eParamHints& hints) {
  DeclareParameter(name, &typeid(T), hints);
  eOperation* operation = CurrentOperation();
  if (!operation) return false;
  // The code is examined only after Resolve. The Get case covers packing as well, since
  // Parameter<T>::Get tests TakePack first.
  operation->Resolve();
  switch (operation->code) {
    case eOperation::Get:
      Parameter<T>::Get(field);
      return false;
    case eOperation::Set:
      return true;
    default:
      return false;
  }
}

eParamHints SwitchHints(bool value, const eParamHints* hints) {
  eParamHints switchHints;
  MakeSwitchHints(switchHints, value);
  if (hints) switchHints.Merge(*hints);
  return switchHints;
}

eParamHints NonEmptyHints(const std::string& value, const eParamHints* hints) {
  eParamHints stringHints;
  // Taken from the text as it stands before any set: "" gives false, "abc" gives true. The
  // caller's hints are merged afterwards.
  stringHints.SetFlag(eParamHints::FlagWrite, !value.empty());
  if (hints) stringHints.Merge(*hints);
  return stringHints;
}

}  // namespace

bool SwitchParameter(const char* name, bool* field, const eParamHints* hints) {
  // The field is read to build the hints before the operation is known, so it must point to a live
  // bool on every call.
  return Parameter<bool>::Handle(name, *field, SwitchHints(*field, hints));
}

bool NonEmptyStringParameter(const char* name, std::string* field, const eParamHints* hints) {
  return Parameter<std::string>::Handle(name, *field, NonEmptyHints(*field, hints));
}

bool NestedServerParameter(const char* name, eServer** field, const eParamHints* hints) {
  eParamHints browserHints;
  MakeBrowserHints(browserHints, nullptr);
  // Combine accepts a null pointer, whereas Merge takes a reference and needs a test first.
  browserHints.Combine(hints);
  return Parameter<eServer*>::Handle(name, *field, browserHints);
}

bool SwitchParameterQuery(const char* name, bool* field, const eParamHints* hints) {
  return Query<bool>(name, *field, SwitchHints(*field, hints));
}

bool StringParameterQuery(const char* name, std::string* field, const eParamHints* hints) {
  eParamHints stringHints;
  stringHints.Combine(hints);
  return Query<std::string>(name, *field, stringHints);
}

}  // namespace DDA
