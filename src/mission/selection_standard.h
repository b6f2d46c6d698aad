// The standard selection engine, the default of almost every command: a fixed
// set of optional criteria and an amount.
//
// Not built yet: until it is, a standard engine holds no criterion, declares
// no property and selects nothing.
#pragma once

#include "mission/selection_engine.h"

namespace Helper::Selection {

class eASE_Standart : public eEngine {};

}  // namespace Helper::Selection
