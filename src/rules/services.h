// The rules' calls into the areas above them, one group per owner (the
// actors, the state machine, movement, the pather, cover and the humans),
// each named for its owner, which binds it (core/service.h); tests bind
// doubles. Unbound groups are on the core's stand-in report.
#pragma once

#include "core/service.h"

namespace Rules {}  // namespace Rules
