// libFuzzer target: arbitrary argument lines handed to the console command
// dbg_pnetDump over a small built network. The handler must end normally,
// with or without the parser's error text; a crash, a hang, a leak or a
// sanitizer report is a finding. Dumps land in the process's working folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "io/active_template.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/profiles.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("pnet-dump-args");
  Scene::InitBuiltInTerrainTypes();
  std::string text = R"({pathers {Profile "bare"} {Profile "tank" {Network} {Radius 1}}})";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  Pather::ReadProfiles(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  Pather::Network::g_pnetGridSize.SetFloat(64.0f);
  Pather::Network::eWorld world;
  world.area = Box2(Vec2(0, 0), Vec2(127, 127));
  Pather::Network::BuildAll(world);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const Core::eCommand* command = Core::FindCommand("dbg_pnetDump");
  if (!command) __builtin_trap();
  try {
    ActiveTemplate::eParser parser(line, nullptr);
    command->handler(parser);
  } catch (const Error::eError&) {
    // A fatal error of the file layer is a clean end too.
  }
  Error::Clear();
  return 0;
}
