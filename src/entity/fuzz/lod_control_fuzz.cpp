// libFuzzer target: arbitrary bytes read as "/set/level_of_detail.set" (the
// level-of-detail classes), then every class asked for the level of a few
// distances. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding. The
// classes are forgotten after each input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "entity/drawing/lod_control.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity-lod");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  try {
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) == "levelofdetail") {
      View::LODControl::Read(reader);
      reader.ExpectBlockEnd();
    }
    reader.Close();
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  for (const char* name : {"tree", "house", "default"}) {
    if (const View::eLODClass* lodClass = View::LODControl::Find(name)) {
      for (const float distance : {-1.0f, 0.0f, 150.0f, 1e30f}) {
        for (const int32_t bias : {0, 1, 1000}) (void)View::LODControl::GetLevel(*lodClass, distance, bias);
      }
    }
  }
  View::LODControl::Clear();
  return 0;
}
