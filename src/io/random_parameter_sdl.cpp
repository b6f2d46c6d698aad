// The data-file form of random parameters (declared with eRandomParameter in
// core/random_parameter.h; it needs the text data reader and writer, which sit
// above the core).
#include "core/random_parameter.h"

#include <cmath>

#include "core/error.h"
#include "io/sdl_reader.h"
#include "math/vec2.h"
#include "io/sdl_writer.h"

void eRandomParameter::Save(eSDLWriter& writer) const {
  writer.Stream().WriteFloat(center);
  if (spread != 0.0f) writer.Stream().WriteFloat(spread);
}

void eRandomParameter::Load(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) {
    // The text form converts its numbers itself: one past the float range
    // ("1e39", "inf") is refused as the reader refuses such a number.
    FromString(reader.GetString().c_str());
    if (!std::isfinite(center) || !std::isfinite(spread)) ERROR_REPORT("Number out of range!");
    return;
  }
  Vec2 pair;
  pair.Load(reader);
  center = pair.x;
  spread = pair.y;
}
