// libFuzzer target: arbitrary bytes read as a waypoint route iterator's
// saved form (the block a unit's or squad's record holds in a saved game),
// then resolved on a small route with a fork, a loop and a link to a missing
// waypoint, walked forward and backward, asked for its points and written
// back. Every input must end normally or with a fatal error (Error::eError);
// a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/waypoints/waypoint_iterator.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/fuzz_run.h"

namespace {

const char kRoute[] =
    R"({"a" {position 0 0 0} {transition "b"}} {"b" {position 10 0 0} {transition "c"} {transition "d" {weight 3}}})"
    R"( {"c" {position 20 0 0} {transition "a"} {transition "gone"}} {"d" {position 20 10 0} {transition "d"}})";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("waypoint-iterator");
  std::string route(kRoute);
  IO::eBufferStream stream(route.data(), static_cast<int32_t>(route.size()));
  eSDLReader reader(stream);
  Helper::eWaypoints::Instance().Load(reader);
  reader.Close();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Helper::eWaypointIterator iterator;
    {
      IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
      eSDLReader reader(stream);
      iterator.Load(reader);
      reader.Close();
    }
    Vec3 points[3];
    iterator.Resolve();
    for (int step = 0; step < 6; ++step) {
      (void)iterator.GetPoints(points);
      iterator.Advance();
      if (step == 2) iterator.SetDirection(1 - iterator.GetDirection());
    }
    IO::eMemoryStream written;
    eSDLWriter writer(written);
    iterator.Save(writer);
    writer.Close();
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
