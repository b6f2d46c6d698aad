// The text converters of the built-in value types, registered first in the
// type registry (type_registry.h), in this order: bool, int, float,
// std::string, eTag, eString, eResourceName, tPoint2<int>, Vec2, Vec3,
// eRGBAColor, std::vector<eStringKey>.
//
// Each ToString converter returns its text in a slot of its own per thread,
// valid until that converter runs again on the same thread.
#pragma once

#include <vector>

#include "dda/type_registry.h"

namespace DDA {

// Appends the built-in types to the registry while it is being built.
void AppendBuiltInTypes(std::vector<eTypeConverters>& registry);

}  // namespace DDA
