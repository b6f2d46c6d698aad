// libFuzzer target: arbitrary bytes read as the weather effect file
// "/interface/scene/weather/fuzz.fx" (its stage sprites find no texture and
// show the missing-texture stand-in); a visualizer that read it runs a few
// quants. Every
// input must end normally or with a fatal error (Error::eError); a crash, a
// hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/repository.h"
#include "scene/environment/weather_visualizer.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("weather-fx");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/interface/scene/weather/fuzz.fx",
                         std::string(reinterpret_cast<const char*>(data), size));
  Scene::Environment::eWeatherParameters set;
  set.enable = true;
  set.fx = "fuzz";
  set.density = 20.0f;
  try {
    Scene::Environment::eVisualizer visualizer(set);
    for (int quant = 0; quant < 3; ++quant) visualizer.Quant();
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  IO::Repository::Clear();
  return 0;
}
