// A position on a chassis' locomotion path, kept by the move that follows
// it: the segment it lies on (segments are counted from the walk's start),
// the parameter within that segment, the distance travelled and the path's
// total length. The chassis sets it at the path's start when it builds the
// path and advances it while it follows; the move order reads it (the
// look-ahead checks, where a smooth move hands over) and hands it out
// through its query.
#pragma once

#include <cstdint>

namespace Actor {

struct eRouteCursor {
  // The length of the path still ahead.
  float Remaining() const { return length - travelled; }

  int32_t segment = 0;
  float parameter = 0.0f;
  float travelled = 0.0f;
  float length = 0.0f;
};

}  // namespace Actor
