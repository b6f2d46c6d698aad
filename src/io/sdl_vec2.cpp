#include "io/sdl_vec2.h"

#include "io/sdl_reader.h"

Vec2& LoadVec2(eSDLReader& reader, Vec2& value) {
  value = Vec2();
  if (reader.Peek(eSDLToken::Number)) value.x = reader.GetFloat();
  if (reader.Peek(eSDLToken::Number)) value.y = reader.GetFloat();
  return value;
}
