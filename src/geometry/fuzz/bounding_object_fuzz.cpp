// libFuzzer target: arbitrary bytes read as written bounding objects. Every
// input must end normally or with a fatal error (Error::eError); a crash, a
// hang, a sanitizer report or a work context left on the thread's stack is a
// finding. Each object read is then put through its own queries (bounds,
// point tests, a copy, moves, the pair tests against itself and against the
// objects read before it), which take whatever numbers the text held.
//
// The first byte chooses the loader: 0 any object, 1 areas, 2 volumes (the
// byte modulo 3).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_object_loading.h"
#include "geometry/bounding_volume.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "platform/message_box.h"

namespace {

std::unique_ptr<eBoundingObject> Load(eSDLReader& reader, uint8_t mode) {
  switch (mode % 3) {
    case 1:
      return LoadBoundingArea(reader);
    case 2:
      return LoadBoundingVolume(reader);
    default:
      return LoadBoundingObject(reader);
  }
}

void Exercise(const eBoundingObject& object, const std::vector<std::unique_ptr<eBoundingObject>>& earlier) {
  eBoundingBox3 box;
  object.GetBoundingBox(box);
  (void)object.Contains(box.min);
  (void)object.ContainsBox(box);
  std::unique_ptr<eBoundingObject> copy = object.Clone();
  copy->Move(Vec3(1, 2, 3));
  copy->SetCenter(box.max);
  if (eBoundingObject::Group(object.GetType()) == eBoundingObject::kAreaGroup) {
    const auto& area = static_cast<const eBoundingArea&>(object);
    Vec2 p;
    area.GetRandomPoint(p);
    (void)area.GetArea();
  } else {
    eBoundingSphere3 sphere;
    static_cast<const eBoundingVolume&>(object).GetBoundingSphere(sphere);
  }
  const auto pair = [](const eBoundingObject& a, const eBoundingObject& b) {
    try {
      (void)eBoundingObject::Intersect(a.GetType(), a, b.GetType(), b);
    } catch (const Error::eError&) {
      // A pair without a test.
    }
  };
  pair(object, *copy);
  for (const auto& other : earlier) pair(*other, object);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::unique_ptr<eBoundingObject>> objects;
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    for (int i = 0; i < 64; ++i) {
      const int32_t kind = reader.Next().kind;
      if (kind == eSDLToken::End || kind == eSDLToken::Error) break;
      std::unique_ptr<eBoundingObject> object = Load(reader, mode);
      Exercise(*object, objects);
      objects.push_back(std::move(object));
    }
    reader.Close();
  } catch (const Error::eError&) {
    // The loaders' and the reader's fatal errors: the clean way for bad input
    // to end.
  }
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
