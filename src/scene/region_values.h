// Rectangles and float ranges as reflected properties (the camera clip
// regions' world, camera and pather boxes and their distance and view-angle
// ranges):
//
//                 text data                          display text
//   Box2          min x, min y, max x, max y         "{(1.13 0) (4 5)}", 2 decimals
//   tRange<float> low, high                          "(0.5 1.125)", 3 decimals
//
// Display values are rounded half away from zero (1.125 shows as 1.13,
// -2.125 as -2.13).
#pragma once

#include <string>

#include "dda/handlers.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/box2.h"
#include "math/range.h"

namespace Scene {

// v rounded half away from zero to `decimals` (2 or 3) decimals.
float RoundForDisplay(float v, int decimals);
std::string BoxDisplayText(const Box2& box);
std::string RangeDisplayText(const tRange<float>& range);

}  // namespace Scene

namespace DDA {

template <>
struct eValueTraits<Box2> : ePlainValueTraits<Box2> {
  static void Read(eSDLReader& reader, Box2& field, const eParamHints&) {
    field.min.x = reader.GetFloat();
    field.min.y = reader.GetFloat();
    field.max.x = reader.GetFloat();
    field.max.y = reader.GetFloat();
  }
  static void Write(eSDLWriter& writer, const Box2& field, const eParamHints&) {
    for (float value : {field.min.x, field.min.y, field.max.x, field.max.y}) writer.Stream().WriteFloat(value);
  }
  static void Text(const Box2& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Scene::BoxDisplayText(field).c_str());
  }
};

template <>
struct eValueTraits<tRange<float>> : ePlainValueTraits<tRange<float>> {
  static void Read(eSDLReader& reader, tRange<float>& field, const eParamHints&) {
    field.min = reader.GetFloat();
    field.max = reader.GetFloat();
  }
  static void Write(eSDLWriter& writer, const tRange<float>& field, const eParamHints&) {
    writer.Stream().WriteFloat(field.min);
    writer.Stream().WriteFloat(field.max);
  }
  static void Text(const tRange<float>& field, SharedBuffer* slot, const eParamHints&) {
    if (slot) slot->Assign(Scene::RangeDisplayText(field).c_str());
  }
};

}  // namespace DDA
