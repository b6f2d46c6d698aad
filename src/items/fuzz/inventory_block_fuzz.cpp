// libFuzzer target: arbitrary text as the inventory block of an entity
// description (its "box" with items, cells and users, and holder blocks),
// read into a prototype's inventory; a copy of the prototype made as a
// spawn makes it, set up, then written against the prototype, and what it
// wrote read back into the copy as the scene's "Inventory" record does.
// Every input must load or end with a fatal error (Error::eError); a crash,
// a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void Load(Inventory::eManager& manager, const char* text, size_t size) {
  std::string copy(text, size);
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  eSDLReader reader(stream);
  manager.Load(reader);
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("inventory-block");
  const std::string stuff = folder + "resource/set/stuff/";
  WriteFile(stuff + "dummy_checker", "{item}");
  WriteFile(stuff + "rifle", R"({item {Tag "weapon"} {Filling "ammo" 5} {Inventory {Size 1 3} {Weight 4}}})");
  WriteFile(stuff + "ammo", R"({item {Tag "stackable"} {Inventory {Size 1 1} {Weight 0.5}}})");
  WriteFile(stuff + "helmet", R"({item {Tag "armor"} {Inventory {Size 2 2} {Weight 2}}})");
  IO::MountResources("", -1);
  Stuff::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  tRef<eGameEntity> prototype(new eGameEntity(), kAdoptRef);
  try {
    auto* manager = dynamic_cast<Inventory::eManager*>(prototype->GetOrCreateExtender(eTag("inventory")));
    if (!manager) std::abort();
    Load(*manager, text, size);
    tRef<eResource> made = prototype->Instance(eResource::CopyFlag);
    tRef<eGameEntity> copy(static_cast<eGameEntity*>(made.Get()));
    copy->SetState(eEntity::StatePrototype, false);
    copy->SendExtenderEvent(Entity::eExtender::EventRefresh);
    Inventory::eManager& own = Inventory::GetManager(copy.Get());
    IO::eMemoryStream written(256);
    {
      eSDLWriter writer(written);
      own.Write(writer, manager);
      writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(written.GetBuffer()),
                            static_cast<size_t>(written.GetLength()));
    Load(own, saved.data(), saved.size());
    copy->SendExtenderEvent(Entity::eExtender::EventShutdown);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
