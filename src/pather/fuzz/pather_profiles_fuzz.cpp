// libFuzzer target: arbitrary bytes read as the pather profiles file
// ("{pathers {Profile ...} ...}") over the built-in terrain types, then every
// profile read checked: its id found again by its name (or an earlier
// profile's of the same name), the radius and costs finite. Every input must
// end normally or with a fatal error (Error::eError: the reader's and the
// profiles' format errors); a crash, a hang, a leak or a sanitizer report is
// a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "pather/profiles.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("pather-profiles");
  Scene::InitBuiltInTerrainTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    Pather::ReadProfiles(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    if (Pather::GetProfileCount() > 255) __builtin_trap();
    for (size_t id = 0; id < Pather::GetProfileCount(); ++id) {
      const Pather::eProfile& profile = *Pather::GetProfile(static_cast<uint8_t>(id));
      if (Pather::FindProfile(profile.name) > id) __builtin_trap();
      if (!std::isfinite(profile.radius)) __builtin_trap();
      for (float cost : profile.terrainCost) {
        if (!std::isfinite(cost) || cost < -1.0f) __builtin_trap();
      }
      for (float cost : profile.slopeCost) {
        if (!std::isfinite(cost)) __builtin_trap();
      }
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Pather::ClearProfiles();
  Error::Clear();
  return 0;
}
