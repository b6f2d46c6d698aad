// libFuzzer target: arbitrary bytes as a volume file. Every input must end
// either with a loaded hull or with the loader's fatal error (Error::eError);
// a crash, a hang, a sanitizer report or a work-context stack left unbalanced
// is a finding. A hull that loads is traced and queried a few times, so its
// partition and triangles are walked as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "geometry/trace_volume_polyhedron.h"
#include "platform/message_box.h"
#include "testsupport/io/memory_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IoTests::PutMemoryFile("resource/fuzz.vol", std::string(reinterpret_cast<const char*>(data), size));
  // The loader draws its inside points from a generator of its own: the
  // same input gives the same hull.
  try {
    TraceVolume::ePolyhedron volume;
    volume.Load("/fuzz.vol");
    TraceVolume::ePlacementPair identity{Mat34::Identity, Mat34::Identity};
    const Vec3 directions[3] = {Vec3(1, 0, 0), Vec3(0.3f, -0.7f, 0.2f), Vec3(0, 0, -1)};
    for (const Vec3& d : directions) {
      TraceVolume::eHit hit;
      Vec3 start;
      start.SetAddScaled(Vec3::Zero, d, -1000.0f);
      volume.TraceSegment(identity, start, d, hit);
      volume.TraceSegment(identity, Vec3::Zero, d, hit);
      TraceVolume::eSurfacePoint surface;
      volume.PointQuery(identity, start, surface);
    }
  } catch (const Error::eError&) {
    // The loader's fatal error: the clean way for a bad file to end.
  }
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
