// Typed access to console variables by name. Code that reads or writes a
// variable by name checks first that it exists and has the type the code
// means to use:
//
//   Core::eConsoleVariable& gamma = Core::AccessVariable("r_gamma", Core::eConsoleVariable::eType::Float);
#pragma once

#include <optional>

#include "core/console.h"

namespace Core {

// "bool", "int", "float" or "string".
const char* SetTypeName(eConsoleVariable::eType type);

// Returns when the variable's type is the requested one. No variable (an
// empty type) is the fatal error "set access "<name>" failed: unknown";
// another type is "set access "<name>" failed: requested type <requested>,
// set type <type>".
void CheckSetAccess(const char* name, eConsoleVariable::eType requested, std::optional<eConsoleVariable::eType> type);

// The variable of that name (found without regard to case), checked against
// the requested type as CheckSetAccess does.
eConsoleVariable& AccessVariable(const char* name, eConsoleVariable::eType requested);

}  // namespace Core
