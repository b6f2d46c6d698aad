/*
 * Copies a console variable into the member that matches its type and compares two copies by kind
 * first, then by that member alone.
 */
#include "core/value_set.h"

#include <cmath>

namespace Core {

void eSetValue::Take(const eConsoleVariable* variable) {
  storage_ = variable;
  if (!variable) {
    kind_ = None;
    return;
  }
  // Only the member of the current kind is written; the others keep what an earlier Take left, so
  // kind_ must be checked before reading one.
  switch (variable->Type()) {
    case eConsoleVariable::eType::Bool:
      kind_ = Bool;
      boolean_ = variable->GetBool();
      break;
    case eConsoleVariable::eType::Int:
      kind_ = Int;
      integer_ = variable->GetInt();
      break;
    case eConsoleVariable::eType::Float:
      kind_ = Float;
      number_ = variable->GetFloat();
      break;
    case eConsoleVariable::eType::String:
      kind_ = String;
      text_ = variable->GetString();
      break;
  }
}

bool eSetValue::Equals(const eSetValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case None:
      return true;
    case Bool:
      return boolean_ == other.boolean_;
    case Int:
      return integer_ == other.integer_;
    case Float:
      // The tolerance is absolute: 0.5 and 0.500005 count as equal, 0.5 and 0.5001 do not.
      return std::fabs(number_ - other.number_) <= 0.00001f;
    case String:
      return text_ == other.text_;
  }
  return false;
}

}  // namespace Core
