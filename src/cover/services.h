// The cover library's calls into the subsystems above it: game control
// (Cover::GameControlCalls), which starts the fade of the cover figures the
// overlay shows, and the humans (Cover::HumanCalls), whose brain's current
// target a cover search rates spots against. Each group is named for its
// owner, which binds it when it is built (core/service.h).
//
// Unbound: no fade runs, so cover figures draw fully opaque; and no human
// has a target, so a search's target and in-range criteria stay 0.
#pragma once

#include <cstdint>

#include "core/service.h"

class eActor;

namespace Actor::Sensor {
struct eMemoryEntry;
}  // namespace Actor::Sensor

namespace Cover {

// Subsystem 26: game control. The cover markers add their entry here.
struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // The performance-counter time stamp at which the cover display was
  // switched on, from which the figures fade in; negative when no fade runs
  // (the figures draw fully opaque).
  Core::tService<int64_t()> fadeStamp{*this, "eGameControl::GetCoverFadeStamp", "cover figures draw fully opaque",
                                      [] { return int64_t{-1}; }};
};
eGameControlCalls& GameControlCalls();

// Subsystems 20 and 24: the humans and their brains. The cover request adds
// its entry here.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // The entry of the human's sensor that its brain has as its current
  // target, or null.
  Core::tService<const Actor::Sensor::eMemoryEntry*(const eActor* human)> currentTarget{
      *this, "Actor::eBrain::GetCurrentTarget", "cover searches know no target"};
};
eHumanCalls& HumanCalls();

}  // namespace Cover
