/*
 * Turns a name lookup and a type comparison into either a usable reference or a raised error:
 * AccessVariable passes CheckSetAccess the type it found, or an empty optional when the lookup
 * gave null.
 */
#include "core/set_access.h"

#include "core/error.h"
#include "core/format.h"

namespace Core {

const char* SetTypeName(eConsoleVariable::eType type) {
  switch (type) {
    case eConsoleVariable::eType::Bool:
      return "bool";
    case eConsoleVariable::eType::Int:
      return "int";
    case eConsoleVariable::eType::Float:
      return "float";
    case eConsoleVariable::eType::String:
      return "string";
  }
  return "unknown";
}

void CheckSetAccess(const char* name, eConsoleVariable::eType requested, std::optional<eConsoleVariable::eType> type) {
  if (!name) name = "";
  // Must come before the comparison, which dereferences type and so relies on ERROR_RAISE not
  // returning.
  if (!type) ERROR_RAISE(eFormat("set access \"%1%\" failed: unknown") << name);
  if (*type != requested) {
    ERROR_RAISE(eFormat("set access \"%1%\" failed: requested type %2%, set type %3%")
                << name << SetTypeName(requested) << SetTypeName(*type));
  }
}

eConsoleVariable& AccessVariable(const char* name, eConsoleVariable::eType requested) {
  eConsoleVariable* variable = FindVariable(name);
  CheckSetAccess(name, requested, variable ? std::optional(variable->Type()) : std::nullopt);
  // A null variable was passed on as an empty type, so CheckSetAccess has already raised for it.
  return *variable;
}

}  // namespace Core
