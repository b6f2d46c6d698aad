// libFuzzer target: arbitrary text read as a scene file into a fresh scene,
// the kind taken from the name after the first '{' ("map", "mission" or
// "game", any other a map; a mission's game time read first, as a saved
// game's load does), the scene initialised, a saved game generator put
// back, the three writers run over what was read, and the scene destroyed. A few descriptions exist (a
// tank with places, a turret with a seat, a soldier, a crate) so that
// entities, links, trailers and tags find something. Every input must end
// normally or with a fatal error (Error::eError); a crash, a hang, a leak or
// a sanitizer report is a finding. The scene, the pending records, the
// record and the game generator are reset after each input.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/error.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/counted_ref.h"
#include "scene/files/load_progress.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void WriteData(const std::string& folder, const std::string& name, const char* content) {
  const std::string path = folder + "resource/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << content;
}

int32_t OriginOf(const std::string& kind) {
  if (kind == "mission") return 2;
  if (kind == "game") return 0;
  return 1;
}

// A saved game's load reads the mission file's game time first.
void ReadGameTime(std::string text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  if (OriginOf(reader.GetIdent(true)) == 2) {
    Scene::ReadSavedGameTime(reader);
  } else {
    (void)reader.SkipBlock(true);
  }
  reader.ExpectBlockEnd();
  reader.Close();
}

void ReadInto(eScene& scene, std::string& text) {
  ReadGameTime(text);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  const int32_t origin = OriginOf(reader.GetIdent(true));
  Scene::Record().loadOrigin = origin;
  scene.Load(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  Scene::Record().loadOrigin = 0;
  eEvent event;
  event.id = origin == 1 ? Scene::kEventMapRead : Scene::kEventMissionRead;
  event.param = 1;
  eEvent::Send(event);
}

void WriteAll(eScene& scene) {
  const struct {
    const char* signature;
    void (eScene::*write)(eSDLWriter&);
    uint32_t flags;
  } files[] = {
      {"map", &eScene::WriteMap, 1}, {"mission", &eScene::WriteMission, 15}, {"game", &eScene::WriteGame, 303}};
  for (const auto& file : files) {
    Scene::Record().saveFlags = file.flags;
    IO::eMemoryStream memory;
    eSDLWriter writer(memory);
    Scene::WriteSceneFile(writer, file.signature, scene, file.write);
    writer.Close();
  }
  Scene::Record().saveFlags = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("scene-files");
  WriteData(folder, "entity/service/land/land.def", "{land}");
  WriteData(folder, "set/fxmanager.set", "{fxmanager}");
  WriteData(folder, "entity/tank.def",
            R"({game_entity {Skeleton {Bone "hull" {Bone "ring"} {Bone "deck"} {Bone "link1"} {Bone "link2"}}}
                {Placer {Place "turret" {LinkBone "ring"}} {Place "cargo"} {Place "deck" {LinkBone "deck"}}}})");
  WriteData(folder, "entity/turret.def",
            R"({game_entity {Skeleton {Bone "basis" {Bone "seat"}}} {Placer {Place "gunner" {LinkBone "seat"}}}})");
  WriteData(folder, "entity/soldier.def", R"({game_entity {Skeleton {Bone "body"}}})");
  WriteData(folder, "entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tRef<eScene> scene(new eScene(), kAdoptRef);
  try {
    scene->SetupWorld();
    Scene::SetCurrent(scene.Get());
    ReadInto(*scene, text);
    scene->Init();
    (void)scene->RestoreGameRandom();
    WriteAll(*scene);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  try {
    scene->Destroy();
  } catch (const Error::eError&) {
    Error::Clear();
  }
  Scene::SetCurrent(nullptr);
  scene = nullptr;
  Scene::ClearPending();
  Scene::Record() = Scene::eRecord();
  Core::g_GameRandom = eRandom();
  while (Scene::LoadProgress::GetRecord().nesting > 0) Scene::LoadProgress::End();
  return 0;
}
