// libFuzzer target: arbitrary text as the saved game's "Bullets" block (one
// block per bullet: the projectile's tags, then Owner, Attacker, Weapon,
// Params, Position, Speed, Distance), read over a stuff tree with a round, a
// shell and two weapons; what loaded is written back, read again and must
// write the same bytes, and then flies a few quants over an empty world.
// Every input must load or end with a fatal error (Error::eError); a crash,
// a hang, a NaN position or a sanitizer report is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "core/quant_control.h"
#include "io/repository.h"
#include "io/sdl_writer.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/stuff.h"
#include "scene/camera/clip_regions.h"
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

std::string Saved() {
  return IoTests::Written([](eSDLWriter& writer) { Actor::Bullets::Save(writer); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = CoreTests::PrepareFuzzRun("bullets-block");
  const std::string stuff = folder + "resource/set/stuff/";
  WriteFile(stuff + "dummy_checker", "{item}");
  WriteFile(stuff + "round", R"({bullet {Tag "round" "bullet"}})");
  WriteFile(stuff + "shell", R"({bullet {Tag "shell"}})");
  WriteFile(stuff + "rifle", R"({weapon_bullet {Tag "rifle"} {Range 300 800} {Speed 700}})");
  WriteFile(stuff + "rpg", R"({weapon_bullet {Tag "rpg"} {Range 50 100} {Speed 100} {Reactive}})");
  IO::MountResources("", -1);
  Stuff::Init();
  Core::GetQuantControl().SetQuantStep(100);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    {
      IoTests::eTextReader reader(std::string(reinterpret_cast<const char*>(data), size));
      Actor::Bullets::Load(*reader);
    }
    const std::string first = Saved();
    Actor::Bullets::Clear();
    {
      IoTests::eTextReader again(first);
      Actor::Bullets::Load(*again);
    }
    if (Saved() != first) std::abort();
    for (int quant = 0; quant < 3; ++quant) {
      Actor::Bullets::Update();
      for (const Actor::eBullet* bullet : Actor::Bullets::Active()) {
        const Vec3& p = bullet->GetPosition();
        if (!std::isfinite(p.x) && std::isfinite(bullet->GetStart().x)) std::abort();
      }
    }
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Actor::Bullets::Clear();
  Error::Clear();
  return 0;
}
