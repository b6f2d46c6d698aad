// libFuzzer target: arbitrary bytes as clipboard text read back into
// entities of an edited map (a tank and a crate loaded through the editor's
// scene manager). The read either makes entities, which are removed again,
// or makes none and leaves the scene exactly as it was; it never opens a
// file, never raises a fatal error and never leaves half a paste behind. A
// crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "editor/entities/entity_text.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "scene/editing_layer.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/scene_file.h"
#include "scene/files/scene_manager.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "platform/message_box.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

size_t EntityCount() { return Scene::GetCurrent()->GetEntities().size(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("entity-paste");
  // A set-up that fails says why before the run stops.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest& request) {
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return Platform::eAnswer::Ok;
  });
  const std::string resource = folder + "resource/";
  WriteFile(resource + "entity/service/land/land.def", "{land}\n");
  WriteFile(resource + "set/fxmanager.set", "{fxmanager}\n");
  WriteFile(resource + "set/interaction_terrain/effects.set", "{effects}\n");
  WriteFile(resource + "set/interaction_entity/entity.set", "{entities {\"generic\"}}\n");
  WriteFile(resource + "set/interaction_terrain/terrains.set", "{terrains {\"ground\" {pp \"ground\"}}}\n");
  WriteFile(resource + "set/interaction_terrain/textures.set", "{textures}\n");
  WriteFile(resource + "entity/tank.def",
            R"({game_entity {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 60 10 4}}})");
  WriteFile(resource + "entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
  WriteFile(resource + "map/test/map", "{map\n  {Entity \"tank\" 0x10}\n  {Entity \"crate\" 0x11}\n}");
  IO::MountResources("", -1);
  Entity::Raw::Init();
  Scene::Environment::Presets().Load();
  // The scene's preloads name these models.
  eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "crate";
  eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "crate";
  auto* manager = static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
  Scene::eLevelLocation location;
  location.Parse("test");
  manager->LoadLevel(location);
  Scene::SetEditingLayer(1);
  if (!Scene::GetCurrent()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t before = EntityCount();
  const std::vector<tRef<eGameEntity>> created =
      SceneEditor::DeserializeEntities(std::string(reinterpret_cast<const char*>(data), size));
  if (Error::IsReported()) std::abort();
  if (created.empty() && EntityCount() != before) std::abort();
  for (auto it = created.rbegin(); it != created.rend(); ++it) (*it)->Remove(0);
  Scene::GetCurrent()->PurgeRemovedEntities();
  Scene::ClearPending();
  if (EntityCount() != before) std::abort();
  if (!Scene::FindEntity(0x10) || !Scene::FindEntity(0x11)) std::abort();
  return 0;
}
