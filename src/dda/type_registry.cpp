/*
 * Keeps two process-wide lists, one pairing run-time types with text converters and one giving
 * types display names, and uses them to convert values and to word type errors. A conversion looks
 * up the value's current type and calls the converter it finds; a missing entry raises an error
 * worded with TypeName(). The check switch is shared by all threads, while the name of the running
 * conversion is kept per thread.
 */
#include "dda/type_registry.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "core/error.h"
#include "core/format.h"
#include "dda/server.h"
#include "dda/value.h"
#include "dda/value_converters.h"

namespace DDA {
namespace {

// Built on first use with the built-in types first, so a module that
// registers its own type from a static initialiser finds the built-ins in
// place whatever the initialisation order. Never destroyed: conversions in
// late static destructors still find their converters.
std::vector<eTypeConverters>& Registry() {
  static std::vector<eTypeConverters>* registry = [] {
    auto* list = new std::vector<eTypeConverters>;
    AppendBuiltInTypes(*list);
    return list;
  }();
  return *registry;
}

struct eTypeName {
  const char* name;
  const std::type_info* type;
};

// Demangling std::string would spell out the whole basic_string template, so it gets a short
// display name.
const eTypeName kStringName{"string", &typeid(std::string)};

// Built on first use with the built-in display name, like the registry.
std::vector<eTypeName>& TypeNames() {
  static std::vector<eTypeName>* names = new std::vector<eTypeName>{kStringName};
  return *names;
}

std::atomic<bool> g_typeChecks{true};

// Compares the type_info objects and not their addresses, since one type may have several across
// shared libraries. Null matches nothing, not even another null.
bool SameType(const std::type_info* a, const std::type_info* b) { return a && b && *a == *b; }

// The platform's name of the type, demangled where the run time can.
std::string PlatformTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter. On failure the
  // raw mangled name is returned.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

}  // namespace

void RegisterType(const std::type_info* type, eFromString fromString, eToString toString) {
  std::vector<eTypeConverters>& registry = Registry();
  if (FindTypeConverters(type)) ERROR_REPORT("Type already registered");
  registry.push_back(eTypeConverters{type, fromString, toString});
}

// Linear search in registration order. The result points into the vector, so a later
// RegisterType() may move the entry and leave the pointer dangling; use it at once.
const eTypeConverters* FindTypeConverters(const std::type_info* type) {
  for (const eTypeConverters& entry : Registry()) {
    if (SameType(entry.type, type)) return &entry;
  }
  return nullptr;
}

const std::vector<eTypeConverters>& GetRegisteredTypes() { return Registry(); }

// A value with no type set finds no entry, and the error then names the type "unknown".
void FromString(eValue& value, const char* text) {
  const eTypeConverters* entry = FindTypeConverters(value.GetType());
  if (!entry) ERROR_RAISE(eFormat("DDA::FromString() failed: unregistered type %1%") << TypeName(value.GetType()));
  entry->fromString(value, text);
}

namespace {

// Holds only the pointer, so the caller's name must outlive the conversion.
thread_local const char* t_convertingName = nullptr;

}  // namespace

void FromString(eValue& value, const char* text, const char* name) {
  // Put back also when the conversion raises.
  struct eNamed {
    // Member initialisers run before the constructor body, so this saves the previous name before
    // it is replaced. A conversion named "b" inside one named "a" therefore puts "a" back when it
    // ends.
    const char* outer = t_convertingName;
    explicit eNamed(const char* given) { t_convertingName = given; }
    ~eNamed() { t_convertingName = outer; }
    eNamed(const eNamed&) = delete;
    eNamed& operator=(const eNamed&) = delete;
  } named(name);
  // The overload without a name leaves t_convertingName alone, so converters that call it for
  // nested values still report under the outer name.
  FromString(value, text);
}

const char* ConvertingValueName() { return t_convertingName; }

const char* ToString(const eValue& value) {
  const eTypeConverters* entry = FindTypeConverters(value.GetType());
  if (!entry) ERROR_RAISE(eFormat("DDA::ToString() failed: unregistered type %1%") << TypeName(value.GetType()));
  return entry->toString(value);
}

// The list starts with std::string, so another name registered for that type has no effect.
void RegisterTypeName(const char* name, const std::type_info* type) {
  if (!name || !type) return;
  for (const eTypeName& entry : TypeNames()) {
    if (*entry.type == *type) return;
  }
  TypeNames().push_back(eTypeName{name, type});
}

std::string TypeName(const std::type_info* type) {
  if (!type) return "unknown";
  for (const eTypeName& entry : TypeNames()) {
    if (*entry.type == *type) return entry.name;
  }
  return PlatformTypeName(*type);
}

void SetTypeChecks(bool on) { g_typeChecks.store(on); }

bool GetTypeChecks() { return g_typeChecks.load(); }

// A false result is seen only with checks off, so callers must still handle a mismatch, as
// eValue::Unpack() does by leaving its destination untouched.
bool CheckType(const char* action, const std::type_info* required, const std::type_info* encountered) {
  if (SameType(required, encountered)) return true;
  if (!GetTypeChecks()) return false;
  ERROR_RAISE(eFormat("Type mismatch when %s\nRequired type: '%s'\nEncounted type: '%s'")
              << action << TypeName(required) << TypeName(encountered));
}

bool CheckPropertyType(const char* action, const char* name, const std::type_info* required,
                       const std::type_info* encountered) {
  if (SameType(required, encountered)) return true;
  if (!GetTypeChecks()) return false;
  ERROR_RAISE(eFormat("Type mismatch when %s \"%s\"\nRequired type: '%s'\nEncounted type: '%s'")
              << action << (name ? name : "") << TypeName(required) << TypeName(encountered));
}

std::string FormatNotFound(const char* what, const eServer& server, const char* name) {
  return eFormat("%s \"%s\" not found in class \"%s\"")
         << (what ? what : "") << (name ? name : "") << server.GetServerName();
}

}  // namespace DDA
