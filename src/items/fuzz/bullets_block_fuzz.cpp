// libFuzzer target: arbitrary text as the saved game's "Bullets" block (one
// block per bullet: the projectile's tags, then Owner, Attacker, Weapon,
// Params, Position, Speed, Distance and the flight: Arc, Flight, Motor,
// Launch, Cause), read over a stuff tree with a round, a
// shell and two weapons; what loaded is written back, read again and must
// write the same bytes, and then flies a few quants through a world of hit
// volumes: a thin plate that rounds pierce and break, a thick plate of a
// material they always glance off (ricochets of ricochets), an entity they
// pass through, each raising "bullet_hit".
// Every input must load or end with a fatal error (Error::eError); a crash,
// a hang, a NaN position or a sanitizer report is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/quant_control.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "geometry/spatial_storage.h"
#include "interaction/rules.h"
#include "io/repository.h"
#include "io/sdl_writer.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/stuff.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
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

// The walls, placed once and hit by every input's bullets.
std::vector<tRef<eGameEntity>>& Walls() {
  static auto* walls = new std::vector<tRef<eGameEntity>>;
  return *walls;
}

void PlaceWall(const std::string& body, const Vec3& at) {
  IoTests::eTextReader reader("{game_entity {Skeleton {Bone \"root\"}} " + body + "}");
  tRef<eEntity> prototype;
  Entity::Raw::Parse(*reader, prototype, "wall");
  reader->Close();
  auto* game = dynamic_cast<eGameEntity*>(prototype.Get());
  if (!game) std::abort();
  tRef<eResource> copy = game->Instance(eResource::CopyFlag);
  tRef<eGameEntity> wall(static_cast<eGameEntity*>(copy.Get()));
  wall->SetState(eEntity::StatePrototype, false);
  wall->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  wall->NotifyTransform();
  wall->Refresh();
  (void)Interaction::ChooseEntityType(wall.Get());
  Walls().push_back(tRef<eGameEntity>(game));  // the prototype lives as long as its copy
  Walls().push_back(wall);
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
  WriteFile(folder + "resource/set/material.set",
            R"({materials {glancing {Ricochet {Chance {0 1} {90 1}} {VelocityDumping 0.9} {GravityScale 1}}}})");
  const std::string rules = folder + "resource/set/interaction_entity/";
  WriteFile(rules + "entity.set", R"({entities {"" {on bullet_hit}}})");
  const std::string terrain = folder + "resource/set/interaction_terrain/";
  WriteFile(terrain + "effects.set", "{effects}");
  WriteFile(terrain + "terrains.set", R"({terrains {"grass" {pp "ground"}}})");
  WriteFile(terrain + "textures.set", "{textures}");
  IO::MountResources("", -1);
  Stuff::Init();
  Entity::LoadMaterials();
  Interaction::Init();
  const Box3 world(Vec3(-5000.0f, -5000.0f, -1000.0f), Vec3(5000.0f, 5000.0f, 5000.0f));
  Scene::GetSpatialStorage(0).Init(world);
  Scene::GetSpatialStorage(1).Init(world);
  // Across x = 300 and x = 400 between y -100 and 100, z 0 to 400.
  PlaceWall(R"({Volume "thin" {Bone "root"} {Box 1 200 400} {Position 0 0 200} {Thickness 1}})",
            Vec3(300.0f, 0.0f, 0.0f));
  PlaceWall(R"({Volume "thick" {Bone "root"} {Box 1 200 400} {Position 0 0 200} {Thickness 1000})"
            R"( {Material "glancing"}})",
            Vec3(400.0f, 0.0f, 0.0f));
  PlaceWall(R"({Volume "ghost" {Bone "root"} {Box 10 10 10} {Position 0 0 5}} {Impregnability full})",
            Vec3(250.0f, 0.0f, 100.0f));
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
    // Long enough for a round to reach the plates and bounce between them;
    // every ricochet is a new bullet, so the count stays bounded by the
    // speed each bounce loses.
    for (int quant = 0; quant < 12 && Actor::Bullets::Active().size() < 4096; ++quant) {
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
