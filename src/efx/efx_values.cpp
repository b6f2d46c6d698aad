#include "efx/efx_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/error.h"
#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/recycling_allocator.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "dda/value_packing.h"
#include "efx/texture_presentation.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"

namespace EFX {

namespace {

// The types that have no converters of their own travel as their text.
void TextFromString(DDA::eValue& value, const char* text) { value.PackStr(text ? text : "", value.GetType()); }
const char* TextToString(const DDA::eValue& value) { return value.UnpackStr(value.GetType()); }

const DDA::eTypeRegistrar g_emptyType(&typeid(eEmpty), TextFromString, TextToString);
const DDA::eTypeRegistrar g_unregisteredType(&typeid(eUnregistered), TextFromString, TextToString);
const DDA::eTypeRegistrar g_setType(&typeid(eSet_string), TextFromString, TextToString);
const DDA::eTypeNameRegistrar g_emptyName("EFX::eEmpty", &typeid(eEmpty));
const DDA::eTypeNameRegistrar g_unregisteredName("EFX::eUnregistered", &typeid(eUnregistered));
const DDA::eTypeNameRegistrar g_setName("EFX::eSet_string", &typeid(eSet_string));

// The text of a value stored as text, when it holds the type; else null.
const char* StoredText(const DDA::eValue& value, const std::type_info& type) {
  if (!value.GetType() || *value.GetType() != type) return nullptr;
  return value.UnpackStr(&type);
}

// A number as printf's "%g" writes it, into `out` (room for 32
// characters); returns the end. The property tree shows every value of a
// definition, so this is the listing's most frequent step: std::to_chars in
// the general format with six digits is, by its definition, printf's "%g" in
// the "C" locale, without the library's formatting machinery. Infinities and
// NaNs (whose sign printf shows) go to printf itself.
char* WriteG(char* out, double value) {
  if (std::isfinite(value)) return std::to_chars(out, out + 32, value, std::chars_format::general, 6).ptr;
  const int length = std::snprintf(out, 32, "%g", value);
  return out + std::max(length, 0);
}

void AppendG(std::string& text, double value) {
  char buffer[32];
  text.append(buffer, WriteG(buffer, value));
}

// "%g" of a float whose value has at most three decimals and at most six
// significant digits (the numbers people type): printf writes such a value
// exactly, without rounding or an exponent, and trims the zeros after the
// point. Scaled by 1000 it is an integer, which the double product shows
// exactly (a float's 24 significant bits times 1000's 7 fit in a double).
// Written into `out` (room for 16 characters), returning the end; null,
// writing nothing, for any other value.
char* WriteShortDecimal(char* out, float number) {
  const double thousandths = static_cast<double>(number) * 1000.0;
  if (!(std::fabs(thousandths) < 1e9) || thousandths != std::trunc(thousandths)) return nullptr;
  const auto scaled = static_cast<uint64_t>(std::fabs(thousandths));
  // Six significant digits at most: the scaled value without its trailing
  // zeros has six digits at most.
  uint64_t significant = scaled;
  while (significant != 0 && significant % 10 == 0) significant /= 10;
  if (significant >= 1000000) return nullptr;
  if (std::signbit(number)) *out++ = '-';
  const auto whole = static_cast<uint32_t>(scaled / 1000);  // below a million
  const auto fraction = static_cast<unsigned>(scaled % 1000);
  out = std::to_chars(out, out + 7, whole).ptr;
  if (fraction != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 100);
    if (fraction % 100 != 0) {
      *out++ = static_cast<char>('0' + fraction / 10 % 10);
      if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
    }
  }
  return out;
}

// WriteG for a float's own value (room for 32 characters).
char* WriteFloatG(char* out, float number) {
  char* end = WriteShortDecimal(out, number);
  return end ? end : WriteG(out, number);
}

bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text[0]);
  if (!(std::isalpha(first) || first == '_')) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(std::isalnum(byte) || byte == '_')) return false;
  }
  return true;
}

// The value-list callback of Enum and Set: the template's list value, read
// through its unnamed property.
void AppendListNames(DDA::eBrowseItems& items, intptr_t argument, int) {
  auto* list = reinterpret_cast<eValueGeneric*>(argument);
  if (!list) return;
  DDA::eValue value;
  if (!DDA::Get(*list, DDA::ePath(), value, &typeid(std::vector<eStringKey>))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", *list, "").c_str());
  }
  std::vector<eStringKey> names;
  DDA::UnpackStringKeys(value, names);
  for (const eStringKey& name : names) items.Add(name.GetText().c_str());
}

DDA::eParamHints ListHints(const eValueGeneric* list, int editor) {
  DDA::eParamHints hints;
  hints.SetEditor(editor);
  hints.SetFlag(DDA::eParamHints::FlagBound, true);
  hints.SetFlag(DDA::eParamHints::FlagFreeText, false);
  hints.SetListMode(2);
  hints.SetListCallback(AppendListNames, reinterpret_cast<intptr_t>(list));
  return hints;
}

DDA::eParamHints BrowseHints(const char* browser, bool bound) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, browser);
  // The text stays editable beside the browse button.
  hints.SetFlag(DDA::eParamHints::FlagFreeText, bound);
  hints.SetFlag(DDA::eParamHints::FlagBound, true);
  return hints;
}

}  // namespace

// --- The generic value ------------------------------------------------------------------

void* eValueGeneric::operator new(size_t size) { return DDA::Recycling::Allocate(size); }

void eValueGeneric::operator delete(void* memory, size_t size) noexcept { DDA::Recycling::Free(memory, size); }

void eValueGeneric::DDA_Handle() {
  using DDA::eOperation;
  DDA::eParamHints hints = Hints();
  if (folder) hints.SetFlag(DDA::eParamHints::FlagNode, true);
  switch (DDA::DeclareParameter("", PropertyType(), hints)) {
    case eOperation::Get: {
      eOperation* operation = DDA::CurrentOperation();
      if (operation->TakePack()) {
        eSDLWriter& writer = operation->Writer();
        const DDA::eFreshRecord fresh;
        WriteTokens(writer);
      } else {
        if (operation->value) StoreInto(*operation->value);
        if (operation->WantsText() && operation->text) operation->text->Assign(Text().c_str());
      }
      break;
    }
    case eOperation::Set: {
      eOperation* operation = DDA::CurrentOperation();
      if (operation->TakeUnpack()) {
        ReadTokens(operation->Reader());
      } else {
        if (operation->value) {
          const DDA::eFreshRecord fresh;
          TakeFrom(*operation->value);
          AfterOperation();
        }
        if (operation->value && operation->request && (operation->request->mode & DDA::eRequest::Echo)) {
          StoreInto(*operation->value);
        }
        if (operation->WantsText() && operation->text) operation->text->Assign(Text().c_str());
      }
      break;
    }
    case eOperation::Unpack:
      ReadTokens(DDA::CurrentOperation()->Reader());
      break;
    case eOperation::Pack: {
      eSDLWriter& writer = DDA::CurrentOperation()->Writer();
      const DDA::eFreshRecord fresh;
      WriteTokens(writer);
      break;
    }
    default:
      break;
  }
  AfterOperation();

  switch (DDA::DeclareFunction("SetFolder", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall:
      if (DDA::EndFunction()) folder = 1;
      break;
    default:
      break;
  }
}

void eValueGeneric::Unpack(eSDLReader& reader) {
  ReadTokens(reader);
  AfterOperation();
}

bool eValueGeneric::Pack(eSDLWriter& writer) {
  DDA::eParamHints hints = Hints();
  if (folder) hints.SetFlag(DDA::eParamHints::FlagNode, true);
  const bool written = hints.IsWritten();
  // The declaration writes inside a fresh operation record; there is none
  // here to protect (no request runs), and the values write only to the
  // writer.
  if (written) WriteTokens(writer);
  AfterOperation();
  return written && hints.GetFlag(DDA::eParamHints::FlagNode);
}

void eValueGeneric::SetFolder() {
  folder = 1;
  AfterOperation();
}

void eValueGeneric::GetText(SharedBuffer& text, DDA::eOperation*) { text.Assign(Text().c_str()); }

std::unique_ptr<eValueGeneric> eValueGeneric::Clone() const {
  std::unique_ptr<eValueGeneric> copy = MakeEmptyCopy();
  copy->CopyFrom(*this);
  return copy;
}

// --- Numbers --------------------------------------------------------------------------------

template <class T>
void eValue_Numeric<T>::CopyFrom(const eValueGeneric& other) {
  const auto& source = static_cast<const eValue_Numeric<T>&>(other);
  this->data = source.data;
  limits = source.limits;
  minimum = source.minimum;
  maximum = source.maximum;
}

template <class T>
void eValue_Numeric<T>::Clamp() {
  if (limits & HasMin) {
    bool below = this->data < minimum;
    if constexpr (std::is_floating_point_v<T>) below = below || std::isnan(this->data);
    if (below) this->data = minimum;
  }
  if ((limits & HasMax) && this->data > maximum) this->data = maximum;
}

template <class T>
void eValue_Numeric<T>::ReadTokens(eSDLReader& reader) {
  if constexpr (std::is_floating_point_v<T>) {
    this->data = reader.GetFloat();
  } else {
    this->data = reader.GetInt();
  }
  Clamp();
}

template <class T>
void eValue_Numeric<T>::WriteTokens(eSDLWriter& writer) const {
  if constexpr (std::is_floating_point_v<T>) {
    DDA::eValueTraits<float>::Write(writer, this->data, DDA::eParamHints());
  } else {
    DDA::PackInt(writer, this->data, DDA::eParamHints());
  }
}

template <class T>
std::string eValue_Numeric<T>::Text() const {
  std::string text;
  if constexpr (std::is_floating_point_v<T>) {
    // The property tree's text of a float: rounded to four places, then
    // "%g" (Core::RoundedFloatToString).
    double value = this->data;
    const double scaled = value * 10000;
    value = (scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5)) / 10000;
    AppendG(text, value);
  } else {
    char buffer[16];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, this->data);
    text.assign(buffer, result.ptr);
  }
  return text;
}

template <class T>
void eValue_Numeric<T>::StoreInto(DDA::eValue& value) const {
  DDA::eValueTraits<T>::Store(value, this->data);
}

template <class T>
void eValue_Numeric<T>::TakeFrom(const DDA::eValue& value) {
  DDA::eValueTraits<T>::Take(value, this->data);
}

template class eValue_Numeric<float>;
template class eValue_Numeric<int>;

// --- Text -------------------------------------------------------------------------------------

void eValue<std::string>::ReadTokens(eSDLReader& reader) { DDA::UnpackString(reader, data); }

void eValue<std::string>::WriteTokens(eSDLWriter& writer) const {
  if (!data.empty()) DDA::PackString(writer, data, DDA::eParamHints());
}

void eValue<std::string>::StoreInto(DDA::eValue& value) const { DDA::eValueTraits<std::string>::Store(value, data); }
void eValue<std::string>::TakeFrom(const DDA::eValue& value) { DDA::eValueTraits<std::string>::Take(value, data); }

// --- Resources --------------------------------------------------------------------------------

void eValue_Resource::CopyFrom(const eValueGeneric& other) {
  const auto& source = static_cast<const eValue_Resource&>(other);
  kind = source.kind;
  name = source.name;
}

void eValue_Resource::ReadTokens(eSDLReader& reader) {
  eResourceName read;
  DDA::eValueTraits<eResourceName>::Read(reader, read, DDA::eParamHints());
  name = read.c_str();
}

void eValue_Resource::WriteTokens(eSDLWriter& writer) const {
  if (!name.empty()) writer.WriteString(name);
}

const char* eValue_Resource::BrowserName() const {
  switch (kind) {
    case Texture:
      return "texture_browser";
    case Sound:
      return "sound_browser";
    case Entity:
      return "entity_browser";
    default:
      return nullptr;
  }
}

const std::type_info* eValue_Resource::PropertyType() const { return &typeid(eResourceName); }

DDA::eParamHints eValue_Resource::Hints() const {
  DDA::eParamHints hints = BrowseHints(BrowserName(), true);
  if (kind == Texture) {
    // The texture picker is opened by the FX editor's own presentation,
    // which roots it in the effects' texture folder.
    hints.packed = static_cast<uint8_t>((hints.packed & ~0x38) | (DDA::eParamHints::SourcePresenter << 3));
    hints.sourceData = &eItemPresentationTextureBrowser::Get();
  }
  return hints;
}

void eValue_Resource::StoreInto(DDA::eValue& value) const { value.PackStr(name.c_str(), &typeid(eResourceName)); }

void eValue_Resource::TakeFrom(const DDA::eValue& value) { DDA::UnpackResourceName(value, name); }

// --- Name lists --------------------------------------------------------------------------------

void eValue<std::vector<eStringKey>>::ReadTokens(eSDLReader& reader) {
  DDA::eValueTraits<std::vector<eStringKey>>::Read(reader, data, DDA::eParamHints());
}

void eValue<std::vector<eStringKey>>::WriteTokens(eSDLWriter& writer) const {
  if (!data.empty()) DDA::eValueTraits<std::vector<eStringKey>>::Write(writer, data, DDA::eParamHints());
}

std::string eValue<std::vector<eStringKey>>::Text() const {
  std::string text;
  for (const eStringKey& name : data) {
    if (!text.empty()) text += ' ';
    text += name.GetText();
  }
  return text;
}

int eValue<std::vector<eStringKey>>::Find(std::string_view name) const {
  for (size_t i = 0; i < data.size(); ++i) {
    if (eSDLKeyword::SameName(data[i].GetText(), name)) return static_cast<int>(i);
  }
  return -1;
}

void eValue<std::vector<eStringKey>>::StoreInto(DDA::eValue& value) const { DDA::PackStringKeys(data, value); }
void eValue<std::vector<eStringKey>>::TakeFrom(const DDA::eValue& value) { DDA::UnpackStringKeys(value, data); }

// --- Enumerations ----------------------------------------------------------------------------

void eValue_Enum::CopyFrom(const eValueGeneric& other) {
  const auto& source = static_cast<const eValue_Enum&>(other);
  data = source.data;
  if (!list) list = source.list;
}

void eValue_Enum::ReadTokens(eSDLReader& reader) {
  const eSDLToken& token = reader.Next();
  switch (token.kind) {
    case eSDLToken::Int:
      data = token.intValue;
      return;
    case eSDLToken::Ident:
    case eSDLToken::Keyword:
    case eSDLToken::String:
      data = list ? list->Find(token.text) : -1;
      return;
    default:
      // Left for the reader that comes next (a block of children, the end).
      data = -1;
      reader.PutBack();
      return;
  }
}

void eValue_Enum::WriteTokens(eSDLWriter& writer) const {
  if (!list || data < 0 || static_cast<size_t>(data) >= list->data.size()) return;
  const std::string& name = list->data[static_cast<size_t>(data)].GetText();
  if (IsIdentifier(name)) {
    writer.Stream().WriteIdent(name.c_str(), -1);
  } else {
    writer.WriteString(name);
  }
}

std::string eValue_Enum::Text() const {
  if (!list || data < 0 || static_cast<size_t>(data) >= list->data.size()) return {};
  return list->data[static_cast<size_t>(data)].GetText();
}

DDA::eParamHints eValue_Enum::Hints() const { return ListHints(list, DDA::eParamHints::EditorCombo); }

void eValue_Enum::StoreInto(DDA::eValue& value) const { DDA::eValueTraits<int>::Store(value, data); }
void eValue_Enum::TakeFrom(const DDA::eValue& value) { DDA::eValueTraits<int>::Take(value, data); }

// --- Sets ------------------------------------------------------------------------------------

void eValue_Set::CopyFrom(const eValueGeneric& other) {
  const auto& source = static_cast<const eValue_Set&>(other);
  text = source.text;
  if (!list) list = source.list;
}

void eValue_Set::ReadTokens(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) {
    text = reader.GetString();
    return;
  }
  text.clear();
  while (reader.Peek(eSDLToken::Ident)) {
    text += Platform::ToLowerCopy(reader.GetIdent());
    text += ' ';
  }
}

void eValue_Set::WriteTokens(eSDLWriter& writer) const {
  // The words as they are; a text that is not a run of words (a quoted
  // string read as it was) is written quoted, so that it cannot end the
  // block or change the tokens after it.
  if (text.empty()) return;
  std::vector<std::string> words;
  bool plain = true;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) {
      words.emplace_back(text.substr(start, end - start));
      plain = plain && IsIdentifier(words.back());
    }
    start = end + 1;
  }
  if (!plain) {
    writer.WriteString(text);
    return;
  }
  for (const std::string& word : words) writer.Stream().WriteIdent(word.c_str(), -1);
}

DDA::eParamHints eValue_Set::Hints() const { return ListHints(list, DDA::eParamHints::EditorSet); }

void eValue_Set::StoreInto(DDA::eValue& value) const { value.PackStr(text.c_str(), &typeid(eSet_string)); }

void eValue_Set::TakeFrom(const DDA::eValue& value) {
  if (const char* stored = StoredText(value, typeid(eSet_string))) text = stored;
}

// --- Colours ---------------------------------------------------------------------------------

void eValue_eRGBAColor::ReadTokens(eSDLReader& reader) { reader.ReadColor(data); }

void eValue_eRGBAColor::WriteTokens(eSDLWriter& writer) const {
  DDA::eValueTraits<eRGBAColor>::Write(writer, data, DDA::eParamHints());
}

std::string eValue_eRGBAColor::Text() const {
  // eRGBAColor::ToString: the name of one of the sixteen named colours
  // (Colors::), else red, green, blue and alpha as "%02x" each, made here
  // without printf.
  static constexpr eRGBAColor kNamed[] = {Colors::Black, Colors::DBlue,  Colors::DGRed, Colors::DGreen,
                                          Colors::DCyan, Colors::DMagenta, Colors::DYellow, Colors::DGray,
                                          Colors::Gray,  Colors::Blue,   Colors::Red,   Colors::Green,
                                          Colors::Cyan,  Colors::Magenta, Colors::Yellow, Colors::White};
  for (const eRGBAColor named : kNamed) {
    if (named == data) return data.ToString();
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  const uint8_t bytes[4] = {data.Red(), data.Green(), data.Blue(), data.Alpha()};
  std::string text(8, '0');
  for (size_t i = 0; i < 4; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

DDA::eParamHints eValue_eRGBAColor::Hints() const { return BrowseHints("color_browser", false); }

void eValue_eRGBAColor::StoreInto(DDA::eValue& value) const { DDA::eValueTraits<eRGBAColor>::Store(value, data); }
void eValue_eRGBAColor::TakeFrom(const DDA::eValue& value) { DDA::eValueTraits<eRGBAColor>::Take(value, data); }

// --- Random parameters -----------------------------------------------------------------------

void eValue<eRandomParameter>::ReadTokens(eSDLReader& reader) { data.Load(reader); }
void eValue<eRandomParameter>::WriteTokens(eSDLWriter& writer) const { data.Save(writer); }

void eValue<eRandomParameter>::StoreInto(DDA::eValue& value) const {
  value.PackStr(data.ToString().c_str(), &typeid(eRandomParameter));
}

void eValue<eRandomParameter>::TakeFrom(const DDA::eValue& value) {
  if (const char* stored = StoredText(value, typeid(eRandomParameter))) data.FromString(stored);
}

// --- Vectors ---------------------------------------------------------------------------------

void eValue_Vec2::ReadTokens(eSDLReader& reader) { DDA::eValueTraits<Vec2>::Read(reader, data, DDA::eParamHints()); }
void eValue_Vec2::WriteTokens(eSDLWriter& writer) const {
  DDA::eValueTraits<Vec2>::Write(writer, data, DDA::eParamHints());
}
std::string eValue_Vec2::Text() const {
  // "%g %g" (Core::Vec2ToString).
  char buffer[2 * 32 + 1];
  char* end = WriteFloatG(buffer, data.x);
  *end++ = ' ';
  end = WriteFloatG(end, data.y);
  return std::string(buffer, end);
}
void eValue_Vec2::StoreInto(DDA::eValue& value) const { DDA::eValueTraits<Vec2>::Store(value, data); }
void eValue_Vec2::TakeFrom(const DDA::eValue& value) { DDA::eValueTraits<Vec2>::Take(value, data); }

void eValue_Vec3::ReadTokens(eSDLReader& reader) { DDA::eValueTraits<Vec3>::Read(reader, data, DDA::eParamHints()); }
void eValue_Vec3::WriteTokens(eSDLWriter& writer) const {
  DDA::eValueTraits<Vec3>::Write(writer, data, DDA::eParamHints());
}
std::string eValue_Vec3::Text() const {
  // "%g %g %g" (Core::Vec3ToString).
  char buffer[3 * 32 + 2];
  char* end = WriteFloatG(buffer, data.x);
  *end++ = ' ';
  end = WriteFloatG(end, data.y);
  *end++ = ' ';
  end = WriteFloatG(end, data.z);
  return std::string(buffer, end);
}
void eValue_Vec3::StoreInto(DDA::eValue& value) const { DDA::eValueTraits<Vec3>::Store(value, data); }
void eValue_Vec3::TakeFrom(const DDA::eValue& value) { DDA::eValueTraits<Vec3>::Take(value, data); }

// --- Empty and unregistered values -------------------------------------------------------------

DDA::eParamHints eValue_Empty::Hints() const {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorPlain);
  return hints;
}

void eValue_Empty::StoreInto(DDA::eValue& value) const { value.PackStr("", &typeid(eEmpty)); }

void eValue_Unregistered::CopyFrom(const eValueGeneric& other) {
  tokens = static_cast<const eValue_Unregistered&>(other).tokens;
}

void eValue_Unregistered::ReadTokens(eSDLReader& reader) {
  tokens.clear();
  for (;;) {
    const eSDLToken& token = reader.Next();
    switch (token.kind) {
      case eSDLToken::Ident:
      case eSDLToken::Keyword:
      case eSDLToken::String:
      case eSDLToken::Int:
      case eSDLToken::Float:
      case eSDLToken::Operator:
        break;
      case eSDLToken::Error:
        // A byte that begins no token is not consumed by reading it: kept,
        // it would be read again for ever.
        ERROR_REPORT("unexpected token");
      default:
        reader.PutBack();
        return;
    }
    if (token.kind == eSDLToken::String) {
      // Kept escaped, so that writing it back gives the same string.
      std::string quoted = "\"";
      std::string text(token.text);
      quoted += Core::EscapeText(text, true);
      quoted += '"';
      tokens.push_back(std::move(quoted));
    } else {
      tokens.emplace_back(token.text);
    }
  }
}

void eValue_Unregistered::WriteTokens(eSDLWriter& writer) const {
  for (const std::string& token : tokens) writer.Stream().WriteIdent(token.c_str(), -1);
}

std::string eValue_Unregistered::Text() const {
  std::string text;
  for (const std::string& token : tokens) {
    if (!text.empty()) text += ' ';
    text += token;
  }
  return text;
}

DDA::eParamHints eValue_Unregistered::Hints() const {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorPlain);
  hints.SetFlag(DDA::eParamHints::FlagGroupItem, true);
  return hints;
}

void eValue_Unregistered::StoreInto(DDA::eValue& value) const { value.PackStr(Text().c_str(), &typeid(eUnregistered)); }

}  // namespace EFX
