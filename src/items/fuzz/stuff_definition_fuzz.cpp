// libFuzzer target: arbitrary text as one stuff definition file beside the
// dummy_checker, a "rifle pattern" base, a ".presets" file, an FSM kind and
// a ballistics file naming the curve "rifle", loaded as a mission start
// loads the stuffs, then every stuff's description and tags asked for, and
// the weapon, projectile, throw and special data of those that have them. Every input must load or end with a fatal
// error (Error::eError); a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "io/repository.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_special.h"
#include "items/weapons/stuff_weapon.h"
#include "testsupport/core/fuzz_run.h"

namespace {

std::string g_fuzzed;

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("stuff-definition");
  const std::string stuff = folder + "resource/set/stuff/";
  WriteFile(stuff + "dummy_checker", "{item}");
  WriteFile(stuff + "rifle.fsm", R"({state {forpick "pick"} {forhold "hold"}})");
  WriteFile(stuff + "weapons/rifle.pattern", R"({item {Tag "weapon"} {Filling "ammo" 5} {Damage blastwave {area 0 1}}})");
  WriteFile(stuff + "weapons/.presets", "{Mass 1}");
  WriteFile(folder + "resource/set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
  // No interface to make cursors from: they stay none.
  Inventory::GuiCalls().createSprite.Bind([](const std::string&) { return tRef<eSprite>(); });
  g_fuzzed = stuff + "weapons/fuzzed.item";
  WriteFile(g_fuzzed, "{item}");
  IO::MountResources("", -1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(g_fuzzed, std::string(reinterpret_cast<const char*>(data), size));
  try {
    Actor::Weapon::LoadBallistics();
    Stuff::Init();
    for (const tRef<eStuff>& stuff : Stuff::All()) {
      (void)stuff->GetDesc();
      (void)stuff->GetAllTags().ToString(' ');
      (void)stuff->GetDamageRadius();
      if (const eStuffWeapon* weapon = Stuff::AsWeapon(stuff.Get())) {
        (void)weapon->GetRange(weapon);
        (void)weapon->GetBurst(true);
      }
      if (const eStuffWeaponBullet* bullet = Stuff::AsWeaponBullet(stuff.Get())) {
        if (!bullet->GetBulletParams().curve) std::abort();
        float out = 0.0f;
        (void)bullet->GetModifier().radiusFunction.Get(0.5f, out);
      }
      if (const eStuffBullet* projectile = Stuff::AsBullet(stuff.Get())) (void)projectile->GetView().tailTag;
      if (const Stuff::eSpecial* special = stuff->GetSpecial()) (void)special->mode;
    }
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Stuff::Deinit();
  Actor::Weapon::eBallistics::Clear();
  return 0;
}
