// Vec2 sits below the core; its data-file form is defined here, beside the
// reader.
#include "math/vec2.h"
#include "io/sdl_reader.h"

Vec2& Vec2::Load(eSDLReader& reader) {
  *this = Vec2();
  if (reader.Peek(eSDLToken::Number)) x = reader.GetFloat();
  if (reader.Peek(eSDLToken::Number)) y = reader.GetFloat();
  return *this;
}
