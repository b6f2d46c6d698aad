#include "dda/value_converters.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/rect.h"
#include "core/rgba_color.h"
#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "core/tags.h"
#include "core/thread_storage.h"
#include "dda/shared_string.h"
#include "dda/string_keys.h"
#include "dda/value.h"
#include "dda/value_text.h"
#include "io/resource_name.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace DDA {
namespace {

// One text slot per converter (per value type) and thread.
template <class T>
struct eTextSlot {
  SharedBuffer text;
};

template <class T>
SharedBuffer* Slot() {
  return &eThreadStorage<eTextSlot<T>>::Get()->text;
}

template <class T>
const char* StoreText(const char* text) {
  SharedBuffer* slot = Slot<T>();
  slot->Assign(text);
  return slot->c_str();
}

// Fixed-size values: the bytes of T; a value that fails the check converts
// as a zero value.
template <class T>
T FixedValue(const eValue& value) {
  T result{};
  value.Get(result);
  return result;
}

// A number the float conversion takes (atof rules) that is no finite float
// (past the float range, an infinity, not a number) would be saved as 0 or
// poison the arithmetic that reads it: its text is refused, with a warning
// quoting it under the name of the value being converted (and the data file
// and line when one is being read), and the value keeps what it held.
bool RefusedAsNonFinite(const eValue& value, const char* text, std::initializer_list<float> numbers) {
  for (const float number : numbers) {
    if (std::isfinite(number)) continue;
    const char* name = ConvertingValueName();
    const std::string kept = ToString(value);
    if (name && *name) {
      ERROR_WARNING_FMT(eFormat("Number out of range! \"%1%\" for %2%: it stays %3%") << text << name << kept);
    } else {
      ERROR_WARNING_FMT(eFormat("Number out of range! \"%1%\": the value stays %2%") << text << kept);
    }
    return true;
  }
  return false;
}

// The string-like types all store their characters with the terminator.
template <class T>
const char* StringLikeToString(const eValue& value) {
  SharedBuffer* slot = Slot<T>();
  StringToText(value.UnpackStr(&typeid(T)), slot, value.hints);
  return slot->c_str();
}

void BoolFromString(eValue& value, const char* text) {
  bool result = false;
  value.Set(Core::ParseBool(result, text));
}
const char* BoolToString(const eValue& value) { return StoreText<bool>(Core::BoolToString(FixedValue<bool>(value))); }

void IntFromString(eValue& value, const char* text) {
  int result = 0;
  value.Set(Core::StringToInt(result, text));
}
const char* IntToString(const eValue& value) {
  SharedBuffer* slot = Slot<int>();
  IntToText(FixedValue<int>(value), slot, value.hints);
  return slot->c_str();
}

void FloatFromString(eValue& value, const char* text) {
  float result = 0.0f;
  Core::StringToFloat(result, text);
  if (RefusedAsNonFinite(value, text, {result})) return;
  value.Set(result);
}
const char* FloatToString(const eValue& value) {
  return StoreText<float>(Core::RoundedFloatToString(FixedValue<float>(value), 4));
}

void StdStringFromString(eValue& value, const char* text) {
  std::string result;
  value.PackStr(Core::AssignString(result, text).c_str(), &typeid(std::string));
}

void TagFromString(eValue& value, const char* text) {
  // The value carries the interned (lower-case) text, not the handle: a
  // handle copied as raw bytes would escape the tag's use count.
  eTag tag;
  tag.InitFromCString(text);
  value.PackStr(tag.GetText().c_str(), &typeid(eTag));
}

void SharedStringFromString(eValue& value, const char* text) {
  const eString result(text);
  value.PackStr(result.c_str(), &typeid(eString));
}

void ResourceNameFromString(eValue& value, const char* text) {
  eResourceName name;
  name.Assign(text);
  value.PackStr(name.c_str(), &typeid(eResourceName));
}

void PointFromString(eValue& value, const char* text) {
  tPoint2<int> result{};
  value.Set(Core::ParsePoint(result, text));
}
const char* PointToString(const eValue& value) {
  return StoreText<tPoint2<int>>(Core::PointToString(FixedValue<tPoint2<int>>(value)));
}

void Vec2FromString(eValue& value, const char* text) {
  Vec2 result{};
  Core::ParseVec2(result, text);
  if (RefusedAsNonFinite(value, text, {result.x, result.y})) return;
  value.Set(result);
}
const char* Vec2ToString(const eValue& value) { return StoreText<Vec2>(Core::Vec2ToString(FixedValue<Vec2>(value))); }

void Vec3FromString(eValue& value, const char* text) {
  Vec3 result{};
  Core::ParseVec3(result, text);
  if (RefusedAsNonFinite(value, text, {result.x, result.y, result.z})) return;
  value.Set(result);
}
const char* Vec3ToString(const eValue& value) { return StoreText<Vec3>(Core::Vec3ToString(FixedValue<Vec3>(value))); }

void ColorFromString(eValue& value, const char* text) {
  eRGBAColor color;
  color.FromString(text);
  value.Set(color);
}
const char* ColorToString(const eValue& value) {
  return StoreText<eRGBAColor>(FixedValue<eRGBAColor>(value).ToString());
}

// A list of texts from blank-separated words, stored as the type's blob.
void StringKeysFromString(eValue& value, const char* text) {
  std::vector<eStringKey> keys;
  const char* cursor = text ? text : "";
  while (*cursor) {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    const char* start = cursor;
    while (*cursor && *cursor != ' ' && *cursor != '\t') ++cursor;
    if (cursor > start) keys.emplace_back(std::string(start, cursor));
  }
  PackStringKeys(keys, value);
}

const char* StringKeysToString(const eValue& value) {
  std::vector<eStringKey> keys;
  UnpackStringKeys(value, keys);
  std::string text;
  for (const eStringKey& key : keys) {
    if (!text.empty()) text += ' ';
    text += key.GetText();
  }
  return StoreText<std::vector<eStringKey>>(text.c_str());
}

}  // namespace

void AppendBuiltInTypes(std::vector<eTypeConverters>& registry) {
  registry.push_back({&typeid(bool), BoolFromString, BoolToString});
  registry.push_back({&typeid(int), IntFromString, IntToString});
  registry.push_back({&typeid(float), FloatFromString, FloatToString});
  registry.push_back({&typeid(std::string), StdStringFromString, StringLikeToString<std::string>});
  registry.push_back({&typeid(eTag), TagFromString, StringLikeToString<eTag>});
  registry.push_back({&typeid(eString), SharedStringFromString, StringLikeToString<eString>});
  registry.push_back({&typeid(eResourceName), ResourceNameFromString, StringLikeToString<eResourceName>});
  registry.push_back({&typeid(tPoint2<int>), PointFromString, PointToString});
  registry.push_back({&typeid(Vec2), Vec2FromString, Vec2ToString});
  registry.push_back({&typeid(Vec3), Vec3FromString, Vec3ToString});
  registry.push_back({&typeid(eRGBAColor), ColorFromString, ColorToString});
  registry.push_back({&typeid(std::vector<eStringKey>), StringKeysFromString, StringKeysToString});
}

}  // namespace DDA
