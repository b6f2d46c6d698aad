// What the recording back end of the Direct3D layer pretends to be: the
// facts it offers (back_end_facts.h: adapters, capabilities, formats, video
// memory), starting from the standard facts, and how its queries answer,
// since it draws nothing to count. A test starts from Default() and changes
// what it needs; the program, while no drawing back end exists, runs on
// Default().
#pragma once

#include <cstdint>

#include "platform/d3d9/back_end_facts.h"

namespace D3D9 {

struct eRecordingScript : eBackEndFacts {
  uint32_t queryLatency = 0;      // S_FALSE answers before a query's result is ready
  uint32_t occlusionSamples = 0;  // what occlusion queries count (nothing is rasterised)

  // The standard facts, with the recording device's name.
  static eRecordingScript Default();
};

}  // namespace D3D9
