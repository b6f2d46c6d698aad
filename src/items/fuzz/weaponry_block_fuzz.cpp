// libFuzzer target: arbitrary text as the weaponry block of an entity
// description (its places with their keywords, weapons and ammunition
// `Ammo` blocks, `Current`, `Number`, `State`, and a game saved in play's
// `Fire`, `Burst` and `Aim`), read into a prototype whose
// skeleton has a turret chain and whose placer has a gunner's seat; a copy
// made as a spawn makes it is set up, fires one burst for a few quants, is
// written against the prototype, and what it wrote is read back into the
// copy as the scene's block does; then its binary form. Every input must
// load or end with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/stuff.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void Load(Actor::eWeaponry& weaponry, const char* text, size_t size) {
  std::string copy(text, size);
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  eSDLReader reader(stream);
  weaponry.LoadBlocks(reader);
  reader.Close();
}

tRef<eGameEntity> g_base;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("weaponry-block");
  const std::string stuff = folder + "resource/set/stuff/";
  WriteFile(stuff + "dummy_checker", "{item}");
  WriteFile(stuff + "rifle", R"({weapon_bullet {Range 300 800} {Speed 700} {Foresight "sight"} {Automatic}
      {Burst {Short 3 0} {Long 10 0}} {Filling "round" 10} {RechargeTime 0.1} {RecoveryTime 0.1}})");
  WriteFile(stuff + "round", R"({bullet {Tag "stackable"}})");
  WriteFile(stuff + "mortar", R"({weapon_bullet {AimType curved} {Range 50 100} {Speed 100} {Foresight "sight"}})");
  WriteFile(stuff + "bombs", R"({weapon_bombing {Foresight "sight"}})");
  WriteFile(stuff + "thrower.hand", R"({weapon_throwing {AimRange 5} {Filling "throwable" 1}})");
  WriteFile(stuff + "flag", R"({item {Tag "weapon"}})");
  IO::MountResources("", -1);
  Stuff::Init();
  IoTests::eTextReader text(R"({game_entity {Skeleton {Bone "right_hand"}
      {Bone revolute "turret" {Terminator} {Speed2 360} {Position 0 0 10} {Bone "sight" {Position 5 0 0}}}}
      {Placer {Crew} {Place "gunner"} {Place "charger"}}})");
  tRef<eEntity> parsed;
  Entity::Raw::Parse(*text, parsed, "gun");
  text->Close();
  g_base = tRef<eGameEntity>(dynamic_cast<eGameEntity*>(parsed.Get()));
  if (!g_base) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  tRef<eResource> blank = g_base->Instance(eResource::CopyFlag);
  tRef<eGameEntity> prototype(static_cast<eGameEntity*>(blank.Get()));
  prototype->SetState(eEntity::StatePrototype, true);
  try {
    auto* weaponry = dynamic_cast<Actor::eWeaponry*>(prototype->GetOrCreateExtender(eTag("weaponry")));
    if (!weaponry) std::abort();
    Load(*weaponry, text, size);
    tRef<eResource> made = prototype->Instance(eResource::CopyFlag);
    tRef<eGameEntity> copy(static_cast<eGameEntity*>(made.Get()));
    copy->SetState(eEntity::StatePrototype, false);
    copy->SendExtenderEvent(Entity::eExtender::EventRefresh);
    Actor::eWeaponry* own = Actor::eWeaponry::Of(copy.Get());
    if (!own) std::abort();
    if (Actor::eWeapon* weapon = own->GetCurrentWeapon()) {
      eTarget target;
      target.SetPoint(Vec3(300.0f, 40.0f, 10.0f));
      weapon->Fire(target, Actor::eWeapon::ModeShortBurst, Actor::eWeapon::SourceOrder);
    }
    for (int i = 0; i < 3; ++i) own->Update();
    IO::eMemoryStream written(256);
    {
      eSDLWriter writer(written);
      own->Write(writer, weaponry);
      writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(written.GetBuffer()),
                            static_cast<size_t>(written.GetLength()));
    Load(*own, saved.data(), saved.size());
    IO::eMemoryStream binary(64);
    own->SaveBinary(binary);
    copy->SendExtenderEvent(Entity::eExtender::EventShutdown);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
