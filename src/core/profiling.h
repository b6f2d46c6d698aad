// Timing samples of the quant and render steps, kept for a profiling display,
// and the graph kinds such a display draws them with.
//
// The samples live in a ring of 1024 slots that holds the 1023 newest; a full
// ring drops its oldest sample for each new one. With pro_graphQuantGather on
// (the default), at most three samples of each non-quant kind are kept
// between two quant samples of one game time, so a burst of frames while the
// simulation waits does not flood the ring.
//
// Posted from the logical threads (and from the render worker), so the ring
// is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rgba_color.h"

namespace Core {

struct eProfileSample {
  enum : int32_t { Quant = 1, Render = 2 };

  int32_t kind = 0;
  int64_t start = 0;  // performance-counter ticks
  int64_t end = 0;
  int32_t time = 0;  // game time in milliseconds
};

void PostProfileSample(const eProfileSample& sample);
// The samples in the ring, oldest first.
std::vector<eProfileSample> GetProfileSamples();
// Empties the ring.
void ClearProfileSamples();

inline constexpr int kProfileRingSize = 1024;

struct eProfileGraph {
  int32_t kind = 0;
  std::string name;
  eRGBAColor colour;  // always opaque
  bool shown = true;
};

// Appends a graph kind, its colour made opaque. Kind 1 "quant" (cyan) and
// kind 2 "render" (yellow) are registered at start.
void RegisterProfileGraph(int32_t kind, const std::string& name, eRGBAColor colour);
// The graph kind with that number, or null. Stays valid until the next
// registration.
eProfileGraph* FindProfileGraph(int32_t kind);

}  // namespace Core
