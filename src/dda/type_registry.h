// The type registry: maps a run-time type to its pair of text converters, so
// that any registered value can be turned into text and back; the display
// names of types; and the type checks that guard every transfer of a value,
// with the switch that silences them.
//
// Values cross the reflection layer as raw bytes with a pointer to their
// run-time type; a type is identified by that type, never by its name. Types
// register from static initialisers (RegisterType in the file that defines
// the converters), and the registry is built on first use, so the order in
// which modules initialise never matters for correctness. The built-in types
// are always the first twelve entries, in this order: bool, int, float,
// std::string, eTag, eString, eResourceName, tPoint2<int>, Vec2, Vec3,
// eRGBAColor, std::vector<eStringKey>.
//
// The registry and the name list are written during static initialisation
// and only read afterwards, without locks.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

namespace DDA {

class eServer;
class eValue;

// Fills the value from the text and sets its type.
using eFromString = void (*)(eValue& value, const char* text);
// The value's text, in a per-thread slot of the converter that stays valid
// until the same converter runs again on the same thread.
using eToString = const char* (*)(const eValue& value);

struct eTypeConverters {
  const std::type_info* type;
  eFromString fromString;
  eToString toString;
};

// Appends an entry; a type that is already registered is the fatal error
// "Type already registered".
void RegisterType(const std::type_info* type, eFromString fromString, eToString toString);

// Registers a type from a static initialiser, one line beside its converters:
//   const DDA::eTypeRegistrar g_playerId(&typeid(ePlayerId), PlayerIdFromString, PlayerIdToString);
struct eTypeRegistrar {
  eTypeRegistrar(const std::type_info* type, eFromString fromString, eToString toString) {
    RegisterType(type, fromString, toString);
  }
};
// The entry of the type, or null.
const eTypeConverters* FindTypeConverters(const std::type_info* type);
// Every entry, in registration order.
const std::vector<eTypeConverters>& GetRegisteredTypes();

// Fills the value from the text through the converter of the value's current
// type (the caller sets the type on an empty value first). An unregistered
// type is the fatal error "DDA::FromString() failed: unregistered type %1%".
void FromString(eValue& value, const char* text);
// The same for the text of a named value (a property's path): a text its
// converter refuses is reported under that name.
void FromString(eValue& value, const char* text, const char* name);
// The name the conversion running on this thread was given, or null.
const char* ConvertingValueName();
// The value's text. An unregistered type is the fatal error
// "DDA::ToString() failed: unregistered type %1%".
const char* ToString(const eValue& value);

// Appends {name, type} to the type-name list unless the type has a name
// there already (the first name given stays). The list is built with
// {"string", std::string} on first use, so no initialisation order can miss
// it. The owners of value types register their names from static
// initialisers, one line beside the type:
//   const DDA::eTypeNameRegistrar g_playerIdName("ePlayerId", &typeid(ePlayerId));
void RegisterTypeName(const char* name, const std::type_info* type);
struct eTypeNameRegistrar {
  eTypeNameRegistrar(const char* name, const std::type_info* type) { RegisterTypeName(name, type); }
};
// "unknown" for null, the registered display name, or the demangled name the
// platform gives the type.
std::string TypeName(const std::type_info* type);

// The type-check switch, on at start. The property editor switches it off
// around refreshes that may meet values of another type.
void SetTypeChecks(bool on);
bool GetTypeChecks();

// True when both types are given and are the same type. Otherwise, with
// checks on, the fatal error "Type mismatch when %s\nRequired type:
// '%s'\nEncounted type: '%s'"; with checks off, false.
bool CheckType(const char* action, const std::type_info* required, const std::type_info* encountered);
// The same for a property: "Type mismatch when %s \"%s\"\nRequired type:
// '%s'\nEncounted type: '%s'", the second placeholder the property's path.
bool CheckPropertyType(const char* action, const char* name, const std::type_info* required,
                       const std::type_info* encountered);

// '%s "%s" not found in class "%s"' with `what`, `name` and the server's
// display name; callers raise it as a fatal error.
std::string FormatNotFound(const char* what, const eServer& server, const char* name);

}  // namespace DDA
