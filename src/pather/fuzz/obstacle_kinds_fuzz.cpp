// libFuzzer target: arbitrary bytes read as a key-tree text ("{registry
// {obstacles {kind {entry value} ...} ...} ...}") over three fixed pather
// profiles, its "obstacles" node read as the obstacle kinds, then every kind
// checked: one cost per profile, none negative, its id found again by its
// name (or an earlier kind's of the same name). Every input must end
// normally or with a fatal error (the reader's format errors); a crash, a
// hang, a leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/key_tree.h"
#include "io/sdl_reader.h"
#include "pather/obstacle_kinds.h"
#include "pather/profiles.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadFixedProfiles() {
  std::string text = R"({pathers {Profile "human" {Human}} {Profile "tank" {Network}} {Profile "bare"}})";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  Pather::ReadProfiles(reader);
  reader.ExpectBlockEnd();
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("obstacle-kinds");
  Scene::InitBuiltInTerrainTypes();
  ReadFixedProfiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    eRegistry::eNode root;
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    root.Load(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    if (Pather::GetObstacleKindCount() > 255) __builtin_trap();
    for (size_t id = 0; id < Pather::GetObstacleKindCount(); ++id) {
      const Pather::eObstacleKind& kind = *Pather::GetObstacleKind(static_cast<uint8_t>(id));
      if (kind.cost.size() != Pather::GetProfileCount()) __builtin_trap();
      if (kind.flags > 7) __builtin_trap();
      for (float cost : kind.cost) {
        if (cost < 0.0f) __builtin_trap();
      }
      if (Pather::FindObstacleKind(kind.name) > id) __builtin_trap();
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Pather::ClearObstacleKinds();
  Error::Clear();
  return 0;
}
