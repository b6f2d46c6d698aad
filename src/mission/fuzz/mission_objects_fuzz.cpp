// libFuzzer target: arbitrary bytes read as the content of a helper block of
// the map and mission files (every mission collection bound in the library
// reads its sub-blocks), as a saved game's when the first byte is odd (a
// '{' is) and as a mission file's when it is even (a blank); what was read is then written back as a
// stopped and as a running mission would save it. Every input must end
// normally or with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding. The scene's tear-down events empty every
// collection after each input, so what one input left cannot hide a fault of
// the next.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/eventable.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/helpers.h"
#include "scene/play_flag.h"
#include "scene/scene_record.h"
#include "testsupport/core/fuzz_run.h"

namespace {

bool g_playing = false;

void WriteBack() {
  for (const bool playing : {false, true}) {
    g_playing = playing;
    IO::eMemoryStream stream;
    eSDLWriter writer(stream);
    Helper::Save(writer, Helper::kPartMap | Helper::kPartMission);
    writer.Close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("mission-objects");
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.playing = g_playing;
    return true;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    Scene::Record().loadingGame = size > 0 && (data[0] & 1) != 0;
    Helper::Load(reader);
    reader.Close();
    WriteBack();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Scene::Record().loadingGame = false;
  g_playing = false;
  // The zones go when the tear-down begins, the rest when the world is gone.
  eEvent destroying;
  destroying.id = Helper::kEventDestroying;
  eEvent::Send(destroying);
  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  eEvent::Send(gone);
  return 0;
}
