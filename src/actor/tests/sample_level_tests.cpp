// The sample level of the sample game folder (data/resource/map/valley/):
// 1280 x 1280 units of rolling ground with three hills and a valley running
// across it, two huts and three trees of the folder's own models, two
// soldiers of player 0 (each with 100 health and an arm that his animation
// "wave" raises)
// and a tank of player 1 with a gun on its turning turret, and a mission
// with three triggers, one of which makes the first soldier wave and one of
// which gives the tank "actor_fire" at the soldiers, and the squad "patrol"
// of the two soldiers led by the first. The level is made here, by the project's
// own writers, and the test below checks that the committed files load as
// the editor loads them.
// A level with actors loads only where the actor class is linked, so the
// builder and the level's load tests live with the actors.
//
// To change the level, edit the builder below and write it again:
//   build/src/actor/actor_tests --gtest_also_run_disabled_tests
//     --gtest_filter=SampleLevel.DISABLED_WriteTheSampleLevelAgain (one line)
// then write the mission's cover (ShippedLevelCovers.
// DISABLED_WriteTheLevelsCoverAgain in the cover library's tests, which
// know the Covers block this binary skips) and read the diff of
// data/resource/.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/components.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "actor/vitality_extender.h"
#include "bone/animation_system.h"
#include "bone/skeleton.h"
#include "bone/tests/anm_writer.h"
#include "editor/entities/entity_text.h"
#include "core/checksum.h"
#include "core/core_services.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "device/render_services.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/land/land_heightmap_extender.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "geometry/bounding_area.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "io/stream.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/stuff.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/haze.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/image_files.h"
#include "render/video_options.h"
#include "render/video_settings.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/level_location.h"
#include "scene/tests/level_opening.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/id_registries.h"
#include "scene/grass/grass.h"
#include "scene/scene_object.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/sky_test_support.h"
#include "scene/tests/terrain_test_support.h"
#include "startup/command_line.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "view/tests/ply_writer.h"

namespace SampleLevelTests {

namespace {

// --- The level's ground -----------------------------------------------------------------------------

constexpr int kValleyCells = 128;       // heightmap cells of 10 units a side
constexpr float kValleySide = 1280.0f;  // the level's side in units
constexpr int kValleySquares = 32;      // the ground mesh's squares a side
constexpr float kValleySquare = kValleySide / kValleySquares;

// Three hills on ground at 20 units, and a valley from the south-west edge
// to the north-east one whose floor lies at a tenth of the ground beside it.
float GroundHeight(float x, float y) {
  auto hill = [x, y](float cx, float cy, float radius, float height) {
    const float dx = x - cx;
    const float dy = y - cy;
    return height * std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
  };
  // The valley's floor runs along the line through (0, 150) and (1280, 1130).
  const float across = (x * 980.0f - (y - 150.0f) * 1280.0f) / std::sqrt(980.0f * 980.0f + 1280.0f * 1280.0f);
  const float valley = 0.9f * std::exp(-across * across / (2 * 90.0f * 90.0f));
  const float height = 20.0f + hill(320, 960, 180, 110) + hill(1000, 300, 220, 140) + hill(1050, 1050, 150, 70);
  return std::round(height * (1.0f - valley));
}

Vec3 GroundNormal(float x, float y) {
  const float e = 5.0f;
  Vec3 n(GroundHeight(x - e, y) - GroundHeight(x + e, y), GroundHeight(x, y - e) - GroundHeight(x, y + e), 2 * e);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return Vec3(n.x / length, n.y / length, n.z / length);
}

// The land's mesh: a grid of squares over the heightmap's ground, its
// texture repeated once per square.
std::string GroundMesh() {
  constexpr uint32_t kFormat = 0x152;  // position, normal, colour, one texture set
  constexpr int kRow = kValleySquares + 1;
  ViewTests::ePlyWriter w("BPLY");
  float top = 0;
  for (int y = 0; y < kRow; ++y) {
    for (int x = 0; x < kRow; ++x) top = std::max(top, GroundHeight(x * kValleySquare, y * kValleySquare));
  }
  w.Bounds(0, 0, 0, kValleySide, kValleySide, top)
      .Mesh(kFormat, 0, kValleySquares * kValleySquares * 2, 0)
      .Str("/texture/sample/grass");
  w.Tag("VERT").U32(kRow * kRow).U32(36);
  for (int y = 0; y < kRow; ++y) {
    for (int x = 0; x < kRow; ++x) {
      const float px = x * kValleySquare;
      const float py = y * kValleySquare;
      const Vec3 n = GroundNormal(px, py);
      w.Position(px, py, GroundHeight(px, py)).F32(n.x).F32(n.y).F32(n.z).U32(0xFFFFFFFF);
      w.F32(static_cast<float>(x)).F32(static_cast<float>(y));
    }
  }
  w.Tag("IND4").U32(kValleySquares * kValleySquares * 6);
  for (int y = 0; y < kValleySquares; ++y) {
    for (int x = 0; x < kValleySquares; ++x) {
      const auto a = static_cast<uint32_t>(y * kRow + x);
      const uint32_t c = a + kRow;
      for (const uint32_t v : {a, a + 1, c, c, a + 1, c + 1}) w.U32(v);
    }
  }
  return w.Bytes();
}

std::string GroundHeightmap() {
  return SceneTests::NetFile(kValleyCells, kValleyCells, [](int x, int y) {
    return SceneTests::eNetCell{static_cast<int>(GroundHeight(x * 10.0f + 5, y * 10.0f + 5)), 1, 1};
  });
}

// --- The models -----------------------------------------------------------------------------------

// A model of flat-shaded triangles: each face gets its own three vertices
// with the face's normal, and texture coordinates from its position.
class eModel {
 public:
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 u(b.x - a.x, b.y - a.y, b.z - a.z);
    const Vec3 v(c.x - a.x, c.y - a.y, c.z - a.z);
    Vec3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = Vec3(n.x / length, n.y / length, n.z / length);
    for (const Vec3* p : {&a, &b, &c}) vertices_.push_back({*p, n});
  }
  void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // A box from (x0, y0, z0) to (x1, y1, z1) with its faces turned outwards.
  void Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    const Vec3 p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                       {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    Quad(p[0], p[1], p[5], p[4]);
    Quad(p[1], p[2], p[6], p[5]);
    Quad(p[2], p[3], p[7], p[6]);
    Quad(p[3], p[0], p[4], p[7]);
    Quad(p[4], p[5], p[6], p[7]);
  }
  // A cone of `sides` faces around the z axis from radius r at z0 to a tip at z1.
  void Cone(int sides, float r, float z0, float z1) {
    for (int i = 0; i < sides; ++i) {
      const float a0 = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
      const float a1 = 6.2831853f * static_cast<float>(i + 1) / static_cast<float>(sides);
      Triangle(Vec3(r * std::cos(a0), r * std::sin(a0), z0), Vec3(r * std::cos(a1), r * std::sin(a1), z0),
               Vec3(0, 0, z1));
    }
  }
  // Starts a sub-mesh with its own texture from here on.
  void Texture(const char* name) { meshes_.push_back({name, vertices_.size()}); }

  std::string Bytes() const {
    constexpr uint32_t kFormat = 0x112;  // position, normal, one texture set
    ViewTests::ePlyWriter w;
    Vec3 lo(1e9f, 1e9f, 1e9f);
    Vec3 hi(-1e9f, -1e9f, -1e9f);
    for (const eVertex& v : vertices_) {
      lo = Vec3(std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z));
      hi = Vec3(std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z));
    }
    w.Bounds(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
    for (size_t i = 0; i < meshes_.size(); ++i) {
      const size_t end = i + 1 < meshes_.size() ? meshes_[i + 1].first : vertices_.size();
      w.Mesh(kFormat, static_cast<uint32_t>(meshes_[i].first / 3), static_cast<uint32_t>((end - meshes_[i].first) / 3),
             0);
      w.Str(meshes_[i].texture);
    }
    w.Vert(static_cast<uint32_t>(vertices_.size()), 32, 0);
    for (const eVertex& v : vertices_) {
      w.Position(v.p.x, v.p.y, v.p.z).F32(v.n.x).F32(v.n.y).F32(v.n.z);
      w.F32((v.p.x + v.p.y) / 40.0f).F32(v.p.z / 40.0f);
    }
    w.Tag("INDX").U32(static_cast<uint32_t>(vertices_.size()));
    for (size_t i = 0; i < vertices_.size(); ++i) w.U16(static_cast<uint16_t>(i));
    return w.Bytes();
  }

 private:
  struct eVertex {
    Vec3 p;
    Vec3 n;
  };
  struct eSubMesh {
    std::string texture;
    size_t first;
  };
  std::vector<eVertex> vertices_;
  std::vector<eSubMesh> meshes_;
};

// A hut: plank walls 60 x 40 x 30 under a stone-grey pitched roof.
std::string HutModel() {
  eModel model;
  model.Texture("/texture/sample/wood");
  model.Box(-30, -20, 0, 30, 20, 30);
  model.Texture("/texture/sample/stone");
  const Vec3 eaves[4] = {{-34, -24, 30}, {34, -24, 30}, {34, 24, 30}, {-34, 24, 30}};
  const Vec3 ridge[2] = {{-34, 0, 48}, {34, 0, 48}};
  model.Quad(eaves[0], eaves[1], ridge[1], ridge[0]);
  model.Quad(eaves[2], eaves[3], ridge[0], ridge[1]);
  model.Triangle(eaves[1], eaves[2], ridge[1]);
  model.Triangle(eaves[3], eaves[0], ridge[0]);
  return model.Bytes();
}

// A fir: a wooden trunk under two cones of leaves.
std::string TreeModel() {
  eModel model;
  model.Texture("/texture/sample/wood");
  model.Box(-3, -3, 0, 3, 3, 20);
  model.Texture("/texture/sample/leaves");
  model.Cone(8, 22, 15, 55);
  model.Cone(8, 16, 40, 80);
  return model.Bytes();
}

// A soldier: a body of his uniform's blue under a head of the same.
std::string SoldierModel() {
  eModel model;
  model.Texture("/texture/sample/uniform");
  model.Box(-4, -3, 0, 4, 3, 22);
  model.Box(-3, -3, 22, 3, 3, 29);
  return model.Bytes();
}

// The soldier's arm in its red signalling sleeve, on a bone of its own: at
// rest inside his body, where nobody sees it.
std::string SoldierArmModel() {
  eModel model;
  model.Texture("/texture/sample/sleeve");
  model.Box(-1.5f, -1.5f, 0, 1.5f, 1.5f, 14);
  return model.Bytes();
}

// The soldier's wave: two frames of the arm raised beside his head, the
// second a little higher.
std::string SoldierWaveAnimation() {
  BoneTests::eAnmWriter wave;
  wave.Header(2, {"arm"});
  wave.Compact(0, 1).Record(0, 0x1).Position(Vec3(5.5f, 0, 20));
  wave.Compact(1, 1).Record(0, 0x1).Position(Vec3(5.5f, 0, 21.5f));
  return wave.Bytes();
}

// A tank: a hull of blue-grey steel under its turret, the gun pointing
// along x. The hull, which holds the engine, is a model of its own on the
// engine's bone, so that a broken or destroyed engine darkens it: the
// broken and the destroyed tank's hulls are the same boxes in darker steel.
std::string TankModel() {
  eModel model;
  model.Texture("/texture/sample/steel");
  model.Box(-12, -11, 14, 14, 11, 24);
  model.Box(14, -2, 17, 44, 2, 21);
  return model.Bytes();
}

std::string TankHullModel(const char* steel) {
  eModel model;
  model.Texture(steel);
  model.Box(-30, -18, 0, 30, 18, 14);
  return model.Bytes();
}

// A 16 x 16 texture of one colour with a little grain, so that it reads as
// a surface and not as a flat fill.
std::string GrainTexture(uint32_t colour) {
  std::string pixels;
  for (int i = 0; i < 16 * 16; ++i) {
    const int grain = static_cast<int>((i * 2654435761u) >> 29) * 4 - 14;  // -14 .. 14
    for (const int shift : {0, 8, 16}) {
      const int channel = static_cast<int>((colour >> shift) & 0xFF) + grain;
      pixels.push_back(static_cast<char>(std::clamp(channel, 0, 255)));
    }
    pixels.push_back(static_cast<char>(0xFF));
  }
  return RenderTests::MakeTga(2, 16, 16, 32, 0x28, pixels);
}

// A tuft of grass: three upright blades of 8 x 12 units turned 60 degrees
// from one another, pale at the foot and bright at the tip.
std::string TuftModel() {
  constexpr uint32_t kFormat = 0x142;  // position, colour, one texture set
  ViewTests::ePlyWriter w;
  w.Bounds(-4, -4, 0, 4, 4, 12).Mesh(kFormat, 0, 6, 0x1).Str("/texture/sample/tuft");
  w.Vert(12, 24, 0);
  for (int blade = 0; blade < 3; ++blade) {
    const float angle = 1.0471976f * static_cast<float>(blade);
    const float dx = 4.0f * std::cos(angle);
    const float dy = 4.0f * std::sin(angle);
    w.Position(-dx, -dy, 0).U32(0xFF9CB070).F32(0).F32(1);
    w.Position(dx, dy, 0).U32(0xFF9CB070).F32(1).F32(1);
    w.Position(-dx, -dy, 12).U32(0xFFFFFFFF).F32(0).F32(0);
    w.Position(dx, dy, 12).U32(0xFFFFFFFF).F32(1).F32(0);
  }
  w.Tag("INDX").U32(18);
  for (uint32_t blade = 0; blade < 3; ++blade) {
    for (const uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) w.U16(static_cast<uint16_t>(4 * blade + corner));
  }
  return w.Bytes();
}

// The grass of the level: the pattern "meadow" on the gentle ground of the
// valley's banks, in cells of 20 units, each tuft turned its own way.
void WriteValleyGrass() {
  tRef<Scene::Grass::eManager> grass(new Scene::Grass::eManager(20.0f), kAdoptRef);
  grass->Reset(Box2(Vec2(0, 0), Vec2(kValleySide, kValleySide)));
  uint32_t turn = 0;
  for (int y = 0; y < grass->GetHeight(); ++y) {
    for (int x = 0; x < grass->GetWidth(); ++x) {
      const float px = x * 20.0f + 10;
      const float py = y * 20.0f + 10;
      const float height = GroundHeight(px, py);
      if (height < 4.0f || height > 30.0f || GroundNormal(px, py).z < 0.97f) continue;
      turn = (turn * 1103515245u + 12345u) & 0x7FFFFFFFu;
      grass->SetCell(x, y, Scene::Grass::kHasGrass | (((turn >> 8) & 0xFF) << Scene::Grass::kRotationShift));
    }
  }
  const std::unique_ptr<IO::eStream> file =
      IO::Repository::Open(eResourceName("/map/valley/map.grs"), IO::eStream::ModeWrite | IO::eStream::ModeCreate);
  file->SetFlags(IO::eStream::Strict);
  grass->Save(*file);
  ASSERT_TRUE(file->Flush());
}

// --- The level's files ------------------------------------------------------------------------------

// The land of every level: its mesh, heightmap and grass are the files of
// those names in the folder of the level being loaded.
constexpr char kValleyLandDef[] = R"({land
	{Skeleton {Bone "terrain" {VolumeView "map.ply"}}}
	{Extender "land" {Heightmap "map.net"}}
	{Extender "grass" {Grass "map.grs"}}
}
)";
// A hut stands in the way of the units that plan on a path network: its
// obstacle zone of the kind "hut" is the walls' footprint. Its hit volume
// hides what stands behind it up to its roof's ridge (it occludes and blocks
// sight) and stops bullets, so its walls give cover; contacts pass it by.
constexpr char kHutDef[] = R"({game_entity {Skeleton {Bone "hut" {VolumeView "/entity/sample/hut.ply"}}}
	{ObstacleId "hut"}
	{Obstacle "footprint" {Box2 {Origin -30 -20} {Destination 30 20}}}
	{Volume "hut" {Bone "hut"} {Position 0 0 24} {Box 60 40 48} {Material "wood"} {able clear {visible} {bullet} {obstacle}}}}
)";
constexpr char kTreeDef[] = "{game_entity {Skeleton {Bone \"tree\" {VolumeView \"/entity/sample/tree.ply\"}}}}\n";
// The units: actors with the plain brain, which carries out the orders they
// are given.
// The soldier's arm rests inside his body; his animation "wave" raises it,
// two frames in 1.6 s.
constexpr char kSoldierDef[] =
    "{actor {Skeleton {Bone \"soldier\" {VolumeView \"/entity/sample/unit_soldier.ply\"}\n"
    "  {Bone \"arm\" {Position 2.3 0 5} {VolumeView \"/entity/sample/unit_soldier_arm.ply\"}}}\n"
    "  {Animation {sequence \"wave\" {file \"/entity/sample/unit_soldier_wave.anm\"} {speed 0.025}}}}\n"
    " {Volume \"body\" {Bone \"soldier\"} {Position 0 0 14} {Box 8 6 28} {Material \"cloth\"} {able {obstacle 0}}}\n"
    " {Brain \"actor\"}\n"
    " {Extender \"vitality\" {Health {max 100}}}}\n";
// The tank's engine is a damageable component: its hull sits on a bone
// whose "id" is the engine, with the engine's hit volume, and the broken
// ("_x") and destroyed ("_xx") tanks lend that bone their darker hulls.
// It drives on tracks: four support bones under the hull's corners carry it
// on the ground, a roller behind it hangs from its joint, and its tank
// holds 300 of diesel, 120 of them filled. It needs no crew to drive.
// The volume is no obstacle: the key tree's one obstacle class, "hut", is
// the huts'.
constexpr char kTankDef[] = R"({actor
	{Skeleton {Bone "tank"
		{Bone revolute "turret" {Terminator} {VolumeView "/entity/sample/unit_tank.ply"}
			{Bone "barrel" {Position 14 0 19} {Bone "sight" {Position 1 0 0}} {Bone "shooter00" {Position 30 0 0}}}}
		{Bone "engine" {Parameters "id = engine"} {VolumeView "/entity/sample/unit_tank_hull.ply"}}
		{Bone "support1" {Position 24 15 0}} {Bone "support2" {Position 24 -15 0}}
		{Bone "support3" {Position -24 15 0}} {Bone "support4" {Position -24 -15 0}}
		{Bone revolute "roller_joint" {Position -40 0 8} {Orientation 1 0 0 0 0 1 0 -1 0} {Limits -30 30}
			{Bone "roller" {Position 6 0 0} {Parameters "radius = 0.4"}}}}}
	{Volume "engine" {Bone "engine"} {Position 0 0 7} {Box 60 36 14} {Material "steel"}
		{able {obstacle 0}}}
	{PatherID "tank"}
	{Brain "actor"}
	{Component "engine" {RepairTime 30}}
	{Extender "weaponry" {Place "gun" {Weapon "tank_gun"}}}
	{Chassis "track" {Driver}
		{Locomotion {MaxSpeed 30} {TurnRadius 4} {TurnTime 6} {TurnStart 1} {TurnStop 0.5}}
		{FuelBag {Fuel "diesel"} {Rate 2} {Volume 300} {Remain 120}}}
}
)";
// The tank's gun and its shells: the gun's sight and muzzle stand at the
// end of the barrel on the turret's bone, which turns about z.
constexpr char kTankGun[] = R"({weapon_bullet {Range 100 800} {AimingTolerance 10} {Speed 700} {Foresight "sight"} {Gravity 0}
	{Filling "tank_shell" 10} {RechargeTime 2} {Burst {Short 1 0} {Long 3 0}}}
)";
constexpr char kTankShell[] = R"({bullet {Tag "shell"} {Inventory {Size 1 1} {Weight 1}}}
)";
constexpr char kBrokenTankDef[] = R"({actor
	{Skeleton {Bone "tank" {VolumeView "/entity/sample/unit_tank.ply"}
		{Bone "engine" {Parameters "id = engine"} {VolumeView "/entity/sample/unit_tank_hull_x.ply"}}}}
	{Volume "engine" {Bone "engine"} {Position 0 0 7} {Box 60 36 14} {Material "steel"}
		{able {obstacle 0}}}
	{Component "engine"}
}
)";
constexpr char kDestroyedTankDef[] = R"({actor
	{Skeleton {Bone "tank" {VolumeView "/entity/sample/unit_tank.ply"}
		{Bone "engine" {Parameters "id = engine"} {VolumeView "/entity/sample/unit_tank_hull_xx.ply"}}}}
	{Volume "engine" {Bone "engine"} {Position 0 0 7} {Box 60 36 14} {Material "steel"}
		{able {obstacle 0}}}
	{Component "engine"}
}
)";
constexpr char kTuftDef[] = "{game_entity {Skeleton {Bone \"tuft\" {VolumeView \"/entity/sample/tuft.ply\"}}}}\n";
// The figure a level keeps loaded for the editor's cover marks: the sample
// has no people, so its hut stands in, as in the key tree.
constexpr char kCoverFigureDef[] = "{game_entity {Skeleton {Bone \"hut\" {VolumeView \"/entity/sample/hut.ply\"}}}}\n";
// The common textures of the sample's maps: the grass models' picture on
// the page of the group "grass", which the grass draws from.
constexpr char kTextureMap[] = "{texturemap\n\t{default \"sample\"}\n}\n";
constexpr char kCommonTextures[] = "{textures\n\t{grass alpha_channel uncompressed \"/texture/sample/tuft\"}\n}\n";
// No texture aliases.
constexpr char kTextureAliases[] = "{sample}\n";
// The terrain_fx kinds beyond the built-in ones that the older heightmap
// codes name, each on the ground it may lie on; no land texture paints a
// kind (the sample's ground texture is not below /texture/land/).
constexpr char kTerrainKinds[] = R"({terrains
	{"ground" {pp "ground"}}
	{"road" {pp "ground"}}
	{"country_road" {pp "ground"}}
	{"rock" {pp "ground"}}
	{"ice" {pp "ground"}}
	{"sand" {pp "ground"}}
	{"mud" {pp "ground swamp"}}
	{"puddle" {pp "ground"}}
	{"snow" {pp "ground"}}
	{"grass" {pp "ground"}}
	{"swamp" {pp "swamp"}}
}
)";
constexpr char kTerrainTextures[] = "{textures}\n";
// The interaction rules: one block every entity type matches (its tag
// "generic" is every type's), so that no type's tags go unused; no handler
// yet (the editor's tests load these rules without the rules' actions), and
// no terrain effect, which no terrain kind of the sample names.
constexpr char kInteractionEntities[] = "{entities\n\t{\"generic\"}\n}\n";
constexpr char kTerrainEffects[] = "{effects}\n";
// The grass pattern of the sample's meadows.
constexpr char kGrassSet[] = "{grass\n\t{\"meadow\" {models {\"tuft\"}} {dencity 0.8}}\n}\n";
// The level's light and haze: a sun low in the south-west, and a pale blue
// haze that the far side of the map fades into.
constexpr char kValleyPreset[] = R"({environment
	{light
		{direction 0.55 0.45 -0.7}
		{ambient 0xff5a6068}
		{diffuse 0xffd8d0bc}
		{specular 0xffffffff}
	}
	{haze
		{enable}
		{color 0xffb4c0d0}
		{start 900}
		{end 2600}
	}
}
)";

// The map as typed; the editor writes it out in its own form. Entities are
// placed by x and y and stand on the valley's floor.
constexpr char kValleyMap[] = R"({map
	{Land {Position 0 0}}
	{Clips {"[auto]" {world 0 0 1280 1280} {camera 0 0 1280 1280} {pather 0 0 1280 1280}}}
	{Entity "hut" 0x10 {Position 600 610}}
	{Entity "hut" 0x11 {Position 700 720}}
	{Entity "tree" 0x12 {Position 500 590}}
	{Entity "tree" 0x13 {Position 820 750}}
	{Entity "tree" 0x14 {Position 900 860}}
	{Entity "unit_soldier" 0x15 {Position 525 470} {Player 0} {MID 1}}
	{Entity "unit_soldier" 0x16 {Position 545 455} {Player 0} {MID 2}}
	{Entity "unit_tank" 0x17 {Position 490 430} {Player 1} {MID 3}}
}
)";
constexpr char kValleyMission[] = R"({mission
	{Helpers
		{triggers
			{reached_the_valley
				{condition {type 1} {terms {"1.rand" {value 0.5}}}}
				{actions {delay {time 1}}}
			}
			{the_first_soldier_waves
				{actions {animation {selector {mids 1}} {collage "wave"}}}
			}
			{the_tank_fires_at_the_patrol
				{actions {actor_fire {selector {mids 3}} {attack enemies} {enemies {mids 1 2}} {time 8}}}
			}
		}
	}
	{Environment "valley"}
	{Players {user 0} {count 2}}
	{Squads {Squad {Name "patrol"} {Id 0} {Actors 1 2} {Placer} {Commander 1}}}
}
)";

// The hit volumes' materials: the tank's steel.
constexpr char kMaterials[] =
    "; The materials of the hit volumes by name: the tank's engine is of steel, a soldier's body of cloth, a hut of "
    "wood.\n"
    "{materials\n\t{steel}\n\t{cloth}\n\t{wood}\n}\n";

// Target selection's tables, read at every scene set-up: the tank's gun
// engages soldiers, nearest first, with its shells.
constexpr char kTargetSelectors[] = R"(; The target selectors: which sensed units each kind of actor engages and
; in which order: the tank's gun takes the soldiers it sees, nearest first.
{selectors
  {selector {type "tank"} {group {select {class "human"}} {sort distance}}}}
)";
constexpr char kAmmoTable[] = R"(; The ammunition table: which ammunition suits each target class and how
; it is aimed: shells at a soldier's body.
{select_ammo
  {human
    {"shell"}}}
)";

// The unmasking profiles, which the world's set-up of the program reads.
constexpr char kUnmaskingProfiles[] = R"(; The unmasking profiles: how soon an observer sees through a unit that
; wears another side's colours. A sentry does within 1 m in a second and at
; 5 m in five; a unit running faster than 10 km/h gives itself away as well
; up to 10 m off, in half a second at 1 m and in two and a half at 10 m (the
; rates of both rules add).
{unmasking
  {Profile "sentry"
    {Rule {True}}
    {Rule {Speed 10} {Range 1 10} {Time 0.5 2.5}}}}
)";

// The vision profiles, read at every mission start: a soldier's eyes, and
// the all-round eye with which cover searches judge a spot.
constexpr char kVisions[] = R"(; The vision profiles: fields of view in degrees, ranges in metres. A
; soldier sees a standing man at 60 m, a squatting one at 40 and a lying one
; at 20, any vehicle at 150 (at night 13 % of these, unless a light shows
; the target); screening cover hides nothing within 5 m.
{visions
  {"eyes" {h_fov 120} {v_fov 90} {uncover 5}
    {human 60 {squat 40} {crawl 20}}
    {actor 150}}
  {"cover-detector" {h_fov 360} {v_fov 180} {uncover 5}
    {human 60 {squat 40} {crawl 20}}
    {actor 150}}}
)";

std::filesystem::path SampleRoot() { return std::filesystem::path(KESTRAND_SAMPLE_DATA) / "resource"; }

// The mission's squad "patrol": the two soldiers, the first its commander.
void ExpectPatrol() {
  const Actor::eSquad* patrol = Actor::FindSquad(eTag("patrol"));
  ASSERT_NE(patrol, nullptr);
  std::vector<uint16_t> mids;
  for (const eActor* member : patrol->GetMembers()) mids.push_back(member->GetMid());
  EXPECT_EQ(mids, (std::vector<uint16_t>{1, 2}));
  ASSERT_NE(patrol->GetCommander(), nullptr);
  EXPECT_EQ(patrol->GetCommander()->GetMid(), 1);
}

// The obstacle kinds are pathfinding's, above the actors: while it lives,
// the huts' kind "hut" is the key tree's first, as the program finds it.
class eHutObstacleKind {
 public:
  eHutObstacleKind() {
    Entity::PathfindingCalls().findObstacleKind.Bind(
        [](const std::string& name) { return name == "hut" ? uint8_t{0} : uint8_t{255}; });
  }
  ~eHutObstacleKind() { Entity::PathfindingCalls().findObstacleKind.Unbind(); }
  eHutObstacleKind(const eHutObstacleKind&) = delete;
  eHutObstacleKind& operator=(const eHutObstacleKind&) = delete;
};

// The chassis kinds are above the actors: while it lives, an actor's
// chassis block (the tank's tracks) is read by a stand-in that keeps none
// of it, as the actors' own tests know no chassis kind.
class eChassisStandIn {
 public:
  eChassisStandIn() {
    Actor::ChassisCalls().create.Bind(
        [](eActor*, const std::string&) { return tRef<eResource>(new eResource(), kAdoptRef); });
    Actor::ChassisCalls().read.Bind([](eResource*, eSDLReader& reader) { (void)reader.SkipBlock(true); });
  }
  ~eChassisStandIn() {
    Actor::ChassisCalls().create.Unbind();
    Actor::ChassisCalls().read.Unbind();
  }
  eChassisStandIn(const eChassisStandIn&) = delete;
  eChassisStandIn& operator=(const eChassisStandIn&) = delete;
};

class SampleLevel : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("set/entitymanager.set", "{entitymanager}\n");
  }
  void TearDown() override {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    Scene::Environment::Presets().Clear();
    Scene::Grass::ClearPatterns();
    Stuff::Deinit();
    Scene::ClearTerrainTypes();
    Entity::ClearMaterials();
    IoTests::GameFolderTest::TearDown();
  }
  void Mount() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Scene::Environment::Presets().Load();
    if (Exists("set/interaction_terrain/terrains.set")) Scene::LoadTerrainTypes();
    if (Exists("set/material.set")) Entity::LoadMaterials();
    // The stuff types (the tank's gun and shells), as the start-up reads them.
    if (Exists("set/stuff/dummy_checker")) {
      Stuff::Deinit();
      Stuff::Init();
    }
    Scene::Grass::LoadPatterns();
    // Preloading asks for the editor's models.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "hut";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "hut";
  }
  Scene::eEditorManager& LoadValley() {
    auto& editor = *static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
    Scene::eLevelLocation location;
    location.Parse("valley:patrol");
    editor.LoadLevel(location);
    return editor;
  }

  CoreTests::eFreshLog log_;
  eHutObstacleKind hutKind_;
  eChassisStandIn chassis_;
};

// The files the level is made of, below resource/.
const char* const kSampleFiles[] = {
    "entity/service/land/land.def",
    "entity/sample/hut.def",
    "entity/sample/hut.ply",
    "entity/sample/tree.def",
    "entity/sample/tree.ply",
    "texture/sample/grass.tga",
    "texture/sample/wood.tga",
    "texture/sample/stone.tga",
    "texture/sample/leaves.tga",
    "map/valley/map",
    "map/valley/patrol.mi",
    "map/valley/map.net",
    "map/valley/map.ply",
    "map/valley/map.grs",
    "entity/sample/tuft.def",
    "entity/sample/tuft.ply",
    "texture/sample/tuft.tga",
    "set/grass.set",
    "set/environment/valley.set",
    "interface/scene/sky/sky.ply",
    "interface/scene/sky/sky.mtl",
    "interface/scene/sky/clouds.tga",
    "entity/sample/human_for_cover.def",
    "texture/texturemap",
    "texture/sample.etf",
    "set/textures.set",
    "set/interaction_terrain/terrains.set",
    "set/interaction_terrain/textures.set",
    "set/interaction_entity/entity.set",
    "set/interaction_terrain/effects.set",
    "entity/sample/unit_soldier.def",
    "entity/sample/unit_soldier.ply",
    "entity/sample/unit_tank.def",
    "entity/sample/unit_tank.ply",
    "texture/sample/uniform.tga",
    "texture/sample/steel.tga",
    "set/target/select.set",
    "set/target/ammo.set",
    "entity/sample/unit_soldier_arm.ply",
    "entity/sample/unit_soldier_wave.anm",
    "texture/sample/sleeve.tga",
    "entity/sample/unit_tank_hull.ply",
    "entity/sample/unit_tank_x.def",
    "entity/sample/unit_tank_hull_x.ply",
    "texture/sample/steel_x.tga",
    "entity/sample/unit_tank_xx.def",
    "entity/sample/unit_tank_hull_xx.ply",
    "texture/sample/steel_xx.tga",
    "set/material.set",
    "set/stuff/dummy_checker",
    "set/stuff/tank_gun",
    "set/stuff/tank_shell",
    "set/vision/vision.set",
    "set/unmasking.set",
};

TEST_F(SampleLevel, DISABLED_WriteTheSampleLevelAgain) {
  Write("entity/service/land/land.def", kValleyLandDef);
  Write("entity/sample/hut.def", kHutDef);
  Write("entity/sample/tree.def", kTreeDef);
  Write("entity/sample/hut.ply", HutModel());
  Write("entity/sample/tree.ply", TreeModel());
  Write("texture/sample/grass.tga", GrainTexture(0x2F5A22));
  Write("texture/sample/wood.tga", GrainTexture(0x7A5532));
  Write("texture/sample/stone.tga", GrainTexture(0x8A8A84));
  Write("texture/sample/leaves.tga", GrainTexture(0x2A5A2A));
  Write("entity/sample/unit_soldier.def", kSoldierDef);
  Write("entity/sample/unit_soldier.ply", SoldierModel());
  Write("entity/sample/unit_soldier_arm.ply", SoldierArmModel());
  Write("entity/sample/unit_soldier_wave.anm", SoldierWaveAnimation());
  Write("texture/sample/sleeve.tga", GrainTexture(0xC81E1E));
  Write("entity/sample/unit_tank.def", kTankDef);
  Write("entity/sample/unit_tank.ply", TankModel());
  Write("entity/sample/unit_tank_hull.ply", TankHullModel("/texture/sample/steel"));
  Write("entity/sample/unit_tank_x.def", kBrokenTankDef);
  Write("entity/sample/unit_tank_hull_x.ply", TankHullModel("/texture/sample/steel_x"));
  Write("texture/sample/steel_x.tga", GrainTexture(0x2E3852));
  Write("entity/sample/unit_tank_xx.def", kDestroyedTankDef);
  Write("entity/sample/unit_tank_hull_xx.ply", TankHullModel("/texture/sample/steel_xx"));
  Write("texture/sample/steel_xx.tga", GrainTexture(0x181B24));
  Write("texture/sample/uniform.tga", GrainTexture(0x2C3E8A));
  Write("texture/sample/steel.tga", GrainTexture(0x4A5A80));
  Write("set/material.set", kMaterials);
  Write("set/target/select.set", kTargetSelectors);
  Write("set/target/ammo.set", kAmmoTable);
  Write("set/stuff/dummy_checker", "{item\n}\n");
  Write("set/stuff/tank_gun", kTankGun);
  Write("set/stuff/tank_shell", kTankShell);
  Write("set/vision/vision.set", kVisions);
  Write("set/unmasking.set", kUnmaskingProfiles);
  Write("map/valley/map.net", GroundHeightmap());
  Write("map/valley/map.ply", GroundMesh());
  Write("entity/sample/tuft.def", kTuftDef);
  Write("entity/sample/tuft.ply", TuftModel());
  Write("texture/sample/tuft.tga", GrainTexture(0x6E9A3A));
  Write("set/grass.set", kGrassSet);
  Write("entity/sample/human_for_cover.def", kCoverFigureDef);
  Write("texture/texturemap", kTextureMap);
  Write("texture/sample.etf", kCommonTextures);
  Write("set/textures.set", kTextureAliases);
  Write("set/interaction_terrain/terrains.set", kTerrainKinds);
  Write("set/interaction_terrain/textures.set", kTerrainTextures);
  Write("set/interaction_entity/entity.set", kInteractionEntities);
  Write("set/interaction_terrain/effects.set", kTerrainEffects);
  Write("set/environment/valley.set", kValleyPreset);
  // The sky: a dome of one pale blue.
  Write("interface/scene/sky/sky.ply", SceneTests::DomePly());
  Write("interface/scene/sky/sky.mtl", "{material sky {Diffuse \"clouds\"} {Blend NONE}}\n");
  Write("interface/scene/sky/clouds.tga", SceneTests::PictureOfColour(0xFF9DB4D4));
  Write("map/valley/map", kValleyMap);
  Write("map/valley/patrol.mi", kValleyMission);
  Mount();
  WriteValleyGrass();
  Mount();
  Scene::eEditorManager& editor = LoadValley();
  editor.SaveMap("");
  editor.SaveMission("");
  editor.Unload();
  for (const char* name : kSampleFiles) {
    std::filesystem::create_directories((SampleRoot() / name).parent_path());
    std::ofstream(SampleRoot() / name, std::ios::binary) << Read(name);
  }
}

// The committed level, as the program's start-up loads it for editing.
TEST_F(SampleLevel, TheSampleLevelLoadsWithItsGroundEntitiesAndTrigger) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
  }
  Mount();
  const CoreTests::eWarnings warnings;
  LoadValley();
  ASSERT_NE(Scene::GetCurrent(), nullptr);
  // Without a device no common texture is built, which the grass says;
  // nothing else warns.
  EXPECT_EQ(warnings.Lines().size(), warnings.Count("No 'grass' common texture found!")) << ::testing::PrintToString(warnings.Lines());
  eGameEntity* land = Scene::Land();
  ASSERT_NE(land, nullptr);
  ASSERT_NE(Entity::eLandHeightmapExtender::Find(land), nullptr);
  // Meadow on the valley's banks, none on the hill tops.
  const Scene::Grass::eManager* grass = Scene::Grass::GetLandManager();
  ASSERT_NE(grass, nullptr);
  EXPECT_FALSE(grass->IsEmpty());
  EXPECT_EQ(grass->GetCell(50, 15) & Scene::Grass::kHasGrass, 0u);
  // The hills stand above the ground, the valley below it.
  EXPECT_GT(Scene::GetTerrainHeight(Vec3(1000, 300, 0)), 120.0f);
  EXPECT_GT(Scene::GetTerrainHeight(Vec3(320, 960, 0)), 100.0f);
  const float floor = Scene::GetTerrainHeight(Vec3(640, 640, 0));
  EXPECT_LT(floor, 5.0f);
  // Across the valley, 200 units either side of its floor, the ground rises.
  EXPECT_GT(Scene::GetTerrainHeight(Vec3(790, 480, 0)), floor + 15.0f);
  EXPECT_GT(Scene::GetTerrainHeight(Vec3(490, 800, 0)), floor + 15.0f);
  size_t huts = 0;
  size_t trees = 0;
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
    const std::string& name = entity->GetDescName();
    huts += name == "hut";
    trees += name == "tree";
  }
  EXPECT_EQ(huts, 2u);
  EXPECT_EQ(trees, 3u);
  // Each hut's obstacle zone of the kind "hut": the walls' 60 x 40
  // footprint about the hut.
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
    if (entity->GetDescName() != "hut") continue;
    const eGameEntityZone* zone = entity->GetObstacleArea();
    ASSERT_NE(zone, nullptr) << Entity::GetDebugName(entity.Get());
    EXPECT_EQ(zone->GetObstacleId(), 0);
    const auto* area = dynamic_cast<const eBoundingArea*>(zone->GetWorld());
    ASSERT_NE(area, nullptr);
    eBoundingBox2 footprint;
    area->GetBoundingRect(footprint);
    const Vec3 at = entity->GetPosition();
    EXPECT_NEAR(footprint.min.x, at.x - 30.0f, 0.01f);
    EXPECT_NEAR(footprint.max.x, at.x + 30.0f, 0.01f);
    EXPECT_NEAR(footprint.min.y, at.y - 20.0f, 0.01f);
    EXPECT_NEAR(footprint.max.y, at.y + 20.0f, 0.01f);
  }
  // The units: actors with their players, mission identifiers and brains.
  struct eUnit {
    std::string name;
    int player;
    int mid;
  };
  std::vector<eUnit> units;
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
    const eActor* actor = Actor::FromEntity(entity.Get());
    if (!actor) continue;
    EXPECT_NE(actor->GetBrain(), nullptr) << entity->GetDescName();
    EXPECT_EQ(Scene::FindActor(actor->GetMid()), actor);
    units.push_back({entity->GetDescName(), actor->GetPlayer(), actor->GetMid()});
  }
  std::sort(units.begin(), units.end(), [](const eUnit& a, const eUnit& b) { return a.mid < b.mid; });
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].name, "unit_soldier");
  EXPECT_EQ(units[1].name, "unit_soldier");
  EXPECT_EQ(units[2].name, "unit_tank");
  EXPECT_EQ(units[0].player, 0);
  EXPECT_EQ(units[1].player, 0);
  EXPECT_EQ(units[2].player, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(units[static_cast<size_t>(i)].mid, i + 1);
  // The tank's engine works, and its broken and destroyed looks are there.
  const eActor* tank = Scene::FindActor(3);
  ASSERT_NE(tank, nullptr);
  const Actor::eComponent* engine = tank->GetComponents().Find(eTag("engine"));
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetState(), Actor::ComponentWork);
  EXPECT_NE(Entity::Raw::GetPrototype("unit_tank_x"), nullptr);
  EXPECT_NE(Entity::Raw::GetPrototype("unit_tank_xx"), nullptr);
  ExpectPatrol();
  EXPECT_EQ(Scene::Environment::GetCurrentPresetName().GetText(), std::string("valley"));
  // The camera, the units and the haze's edge keep to the whole level.
  const Scene::eClipper& clip = Scene::Clippers().GetParams(Scene::eClippers::kCommon);
  for (const Box2* box : {&clip.world, &clip.camera, &clip.pather}) {
    EXPECT_LE(box->min.x, 0.0f);
    EXPECT_LE(box->min.y, 0.0f);
    EXPECT_GE(box->max.x, kValleySide);
    EXPECT_GE(box->max.y, kValleySide);
  }
  ASSERT_EQ(Helper::Triggers().size(), 3u);
  EXPECT_NE(Helper::Triggers().Find(eTag("reached_the_valley")), nullptr);
  EXPECT_NE(Helper::Triggers().Find(eTag("the_first_soldier_waves")), nullptr);
  EXPECT_NE(Helper::Triggers().Find(eTag("the_tank_fires_at_the_patrol")), nullptr);
}

// The sample level played: its one trigger draws its chance once, at the
// mission's start. A game saved at quant 300, loaded and resumed goes on to
// quant 600 as the game that was not saved: the same trigger, the same
// draws, the same files saved at the end.
TEST_F(SampleLevel, ASavedValleyGameResumedGoesOnAsTheGameThatWasNotSaved) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
  }
  Mount();
  const eRandom savedRandom = Core::g_GameRandom;
  constexpr int32_t kQuantMs = 50;
  const auto play = [&] {
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(1);
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Scene::eManager& manager = *Scene::CreateManager("default", true);
    Scene::eScreenShotView::SetPathSource(nullptr);
    Scene::eLevelLocation location;
    location.Parse("valley:patrol");
    manager.LoadLevel(location);
    return &manager;
  };
  const auto runTo = [&](int32_t quant) {
    eQuantControl& control = Core::GetQuantControl();
    while (Core::GetTime() < quant * kQuantMs) {
      control.PushState(1);
      control.NextQuant();
      control.PopState();
    }
  };
  struct eState {
    bool on = false;
    uint32_t draws = 0;
    std::string mission;
    std::string game;
  };
  const auto state = [&](Scene::eManager& manager, const std::string& folder) {
    eState result;
    result.on = Helper::Triggers().Find(eTag("reached_the_valley"))->IsOn();
    result.draws = Core::g_GameRandom.GetCount();
    manager.SaveGame("/" + folder);
    result.mission = Read(folder + "mission.scn");
    result.game = Read(folder + "game.scn");
    return result;
  };

  Scene::eManager* manager = play();
  runTo(600);
  const eState straight = state(*manager, "save/straight/");
  // With this seed the chance of one half is not met: the trigger stays off.
  EXPECT_FALSE(straight.on);
  manager->Unload();

  manager = play();
  runTo(300);
  manager->SaveGame("/save/valley/");
  // Loaded as another process would load it, its generator elsewhere.
  Core::g_GameRandom = eRandom();
  Core::g_GameRandom.SetSeed(0x5EED5EED);
  manager->LoadGame();
  ExpectPatrol();
  manager->StartPlay();
  runTo(600);
  const eState resumed = state(*manager, "save/resumed/");
  EXPECT_EQ(resumed.on, straight.on);
  EXPECT_EQ(resumed.draws, straight.draws);
  EXPECT_EQ(resumed.mission, straight.mission);
  EXPECT_EQ(resumed.game, straight.game);
  Core::g_GameRandom = savedRandom;
}

// A game saved in play, loaded and resumed, against the game that was not
// saved, quant by quant: the shared generator's state and a checksum of the
// scene's entities (with the turret's turn and the soldiers' health and
// energy) and of the bullets in flight, from the quant after the save to
// 20 s. Saved while the tank's fire command of 8 s lasts (as the gun aims,
// and within a burst), the gun aims on, leads and bursts as it did; saved
// at 15 s, when the command has ended, the soldiers' vitality ticks on its
// saved phase, and the units that stand still keep how long they have
// stood.
struct eQuantRecord {
  int32_t quant = 0;
  uint32_t seed = 0;
  uint32_t count = 0;
  uint32_t checksum = 0;
  bool operator==(const eQuantRecord&) const = default;
};

uint32_t SceneChecksum() {
  eChecksum checksum;
  static const eTag kTurret("turret");
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
    entity->AddToChecksum(checksum);
    if (const eBone* turret = entity->GetSkeleton() ? entity->GetSkeleton()->FindBone(kTurret) : nullptr) {
      const Mat34 local = turret->GetLocalMatrix();
      checksum.Add(&local, sizeof local);
    }
    if (const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::Of(entity.Get())) {
      const float values[2] = {vitality->GetHealthRecord().hcurrent, vitality->GetEnergy()};
      checksum.Add(values, sizeof values);
    }
    if (const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(entity.Get())) {
      for (const Actor::eWeapon* weapon : weaponry->GetWeapons()) {
        const int32_t state[3] = {weapon->IsAiming() ? 1 : 0, weapon->GetStopCount(),
                                  weapon->GetShooter() ? weapon->GetShooter()->GetShotCount() : 0};
        checksum.Add(state, sizeof state);
      }
    }
  }
  for (const Actor::eBullet* bullet : Actor::Bullets::Active()) {
    const Vec3 at[2] = {bullet->GetPosition(), bullet->GetVelocity()};
    checksum.Add(at, sizeof at);
  }
  return checksum.GetValue();
}

TEST_F(SampleLevel, AGameSavedInPlayResumesQuantByQuantAsTheGameThatWasNotSaved) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
  }
  Mount();
  const eRandom savedRandom = Core::g_GameRandom;
  constexpr int32_t kQuantMs = 50;
  constexpr int32_t kEnd = 400;
  const auto play = [&] {
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(1);
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Scene::eManager& manager = *Scene::CreateManager("default", true);
    Scene::eScreenShotView::SetPathSource(nullptr);
    Scene::eLevelLocation location;
    location.Parse("valley:patrol");
    manager.LoadLevel(location);
    return &manager;
  };
  const auto step = [] {
    eQuantControl& control = Core::GetQuantControl();
    control.PushState(1);
    control.NextQuant();
    control.PopState();
    return eQuantRecord{Core::GetTime() / kQuantMs, Core::g_GameRandom.GetSeed(), Core::g_GameRandom.GetCount(),
                        SceneChecksum()};
  };
  Scene::eManager* manager = play();
  std::vector<eQuantRecord> straight;
  while (Core::GetTime() < kEnd * kQuantMs) straight.push_back(step());
  manager->Unload();

  // The tank's weaponry as the saved scene holds it.
  const auto savedWeaponry = [&] {
    std::istringstream scene(Read("save/valley/map.scn"));
    std::string weaponry;
    for (std::string line; std::getline(scene, line);) {
      if (line.find("{Extender \"weaponry\"") != std::string::npos) weaponry += line + "\n";
    }
    return weaponry;
  };
  // Saved at 2 s, as the gun turns onto its first target, and at 3.6 s,
  // when its first burst of three has fired one shell: the loaded gun aims
  // on at the same target with its burst, its trigger and its aim history,
  // and a save straight after the load writes them as they were read.
  // Saved at 15 s, when the fire has ended, and at each of the others, the
  // game resumes quant by quant.
  for (const int32_t saveAt : {40, 73, 300}) {
    SCOPED_TRACE(testing::Message() << "saved at quant " << saveAt);
    manager = play();
    while (Core::GetTime() < saveAt * kQuantMs) (void)step();
    for (const uint16_t mid : {1, 2}) {
      ASSERT_NE(Actor::eVitalityExtender::Of(Scene::FindActor(mid)), nullptr) << "soldier " << mid;
    }
    const auto gunOf = [] { return Actor::eWeaponry::Of(Scene::FindActor(3))->GetCurrentWeapon(); };
    const Actor::eWeapon* gun = gunOf();
    ASSERT_NE(gun, nullptr);
    const bool firing = saveAt != 300;
    EXPECT_EQ(gun->IsAiming(), firing);
    EXPECT_EQ(gun->GetShooter()->GetShotCount(), saveAt == 73 ? 1 : saveAt == 40 ? 0 : 12);
    const int32_t stopCount = gun->GetStopCount();
    const int32_t mode = gun->GetMode();
    const eActor* aimedAt = gun->GetTarget().GetActor();
    const int32_t targetMid = aimedAt ? aimedAt->GetMid() : -1;
    EXPECT_EQ(targetMid >= 0, firing);
    manager->SaveGame("/save/valley/");
    const std::string written = savedWeaponry();
    EXPECT_NE(written.find("{Fire "), std::string::npos) << written;
    // Loaded as another process would load it, its generator elsewhere.
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(0x5EED5EED);
    manager->LoadGame();
    manager->StartPlay();
    if (firing) {
      gun = gunOf();
      ASSERT_NE(gun, nullptr);
      EXPECT_TRUE(gun->IsAiming());
      EXPECT_EQ(gun->GetStopCount(), stopCount);
      EXPECT_EQ(gun->GetMode(), mode);
      ASSERT_NE(gun->GetTarget().GetActor(), nullptr);
      EXPECT_EQ(gun->GetTarget().GetActor()->GetMid(), targetMid);
      manager->SaveGame("/save/valley/");
      EXPECT_EQ(savedWeaponry(), written);
      // The attack goes on watching the burst it started instead of
      // choosing (and drawing) again, the turret stands where it was
      // saved, and the aim's settle time, its motion history and the
      // burst's next shot keep their times: the game goes on quant by
      // quant as the one that was not saved.
      manager->LoadGame();
      manager->StartPlay();
    }
    while (Core::GetTime() < kEnd * kQuantMs) {
      const eQuantRecord resumed = step();
      const auto expected = std::find_if(straight.begin(), straight.end(),
                                         [&](const eQuantRecord& record) { return record.quant == resumed.quant; });
      ASSERT_NE(expected, straight.end()) << "quant " << resumed.quant;
      if (!(resumed == *expected)) {
        ADD_FAILURE() << "diverged at quant " << resumed.quant << ": draws " << resumed.count << " against "
                      << expected->count << ", checksum " << std::hex << resumed.checksum << " against "
                      << expected->checksum;
        break;
      }
    }
    manager->Unload();
  }
  Core::g_GameRandom = savedRandom;
}

// The sample level played: the mission's second trigger gives the first
// soldier the command "animation" with his wave, which raises his arm out of
// his body within the first second of play; the second soldier stands still.
TEST_F(SampleLevel, TheFirstSoldierWavesAsThePlayStarts) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
  }
  Mount();
  const eRandom savedRandom = Core::g_GameRandom;
  Core::GetQuantControl().SetQuantStep(50);
  Scene::eManager& manager = *Scene::CreateManager("default", true);
  Scene::eScreenShotView::SetPathSource(nullptr);
  Scene::eLevelLocation location;
  location.Parse("valley:patrol");
  manager.LoadLevel(location);
  eActor* first = Scene::FindActor(1);
  eActor* second = Scene::FindActor(2);
  ASSERT_TRUE(first && second);
  const auto arm = [](const eActor& soldier) {
    const eBone* bone = soldier.GetSkeleton() ? soldier.GetSkeleton()->FindBone(eTag("arm")) : nullptr;
    return bone ? bone->GetLocalMatrix().T : Vec3(-1, -1, -1);
  };
  bool waving = false;
  eQuantControl& control = Core::GetQuantControl();
  while (Core::GetTime() < 1000) {
    control.PushState(1);
    control.NextQuant();
    control.PopState();
    const Bone::eAnimator* wave = first->GetAnimationSystem().FindAnimator(eTag("wave"));
    waving = waving || (wave && wave->IsActive());
  }
  EXPECT_TRUE(waving);
  EXPECT_GT(arm(*first).z, 19.9f) << "the arm raised beside his head";
  EXPECT_FLOAT_EQ(arm(*second).z, 5.0f) << "the second soldier's arm at rest";
  manager.Unload();
  Core::g_GameRandom = savedRandom;
}

// The sample level played: the mission's third trigger gives the tank the
// command "actor_fire" at the two soldiers of the patrol. Its gun stands on
// the turret's bone, which turns about z at 30 degrees a second: within the
// first seconds of play the barrel, along x at rest, turns onto one soldier
// and then the other (each decision draws one of the two), and the gun
// fires its shells; the soldiers' health is read after the run.
TEST_F(SampleLevel, TheTankTurnsItsTurretOnThePatrolAndFiresAtIt) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
  }
  Mount();
  const eRandom savedRandom = Core::g_GameRandom;
  Core::GetQuantControl().SetQuantStep(50);
  Scene::eManager& manager = *Scene::CreateManager("default", true);
  Scene::eScreenShotView::SetPathSource(nullptr);
  Scene::eLevelLocation location;
  location.Parse("valley:patrol");
  manager.LoadLevel(location);
  eActor* tank = Scene::FindActor(3);
  ASSERT_NE(tank, nullptr);
  Actor::eWeaponry* weaponry = tank->GetWeaponry();
  ASSERT_NE(weaponry, nullptr);
  const Actor::Weapon::ePlace* place = weaponry->FindPlace(eTag("gun"));
  ASSERT_NE(place, nullptr);
  Actor::eWeapon* gun = place->GetWeapon();
  ASSERT_NE(gun, nullptr);
  ASSERT_NE(gun->GetShooter(), nullptr);
  eBone* turret = tank->GetSkeleton()->FindBone(eTag("turret"));
  ASSERT_NE(turret, nullptr);
  // The turret's heading in degrees, and each soldier's from the tank.
  const auto heading = [&] {
    const Mat34& world = turret->GetWorldMatrix();
    return std::atan2(world.R0.y, world.R0.x) * 180.0f / 3.14159265f;
  };
  const auto towards = [&](uint16_t mid) {
    Vec3 at;
    Scene::FindActor(mid)->GetPosition(at);
    return std::atan2(at.y - 430.0f, at.x - 490.0f) * 180.0f / 3.14159265f;
  };
  EXPECT_NEAR(heading(), 0.0f, 0.01f) << "the barrel along x before the play";
  const float first = towards(1);
  const float second = towards(2);
  bool onFirst = false;
  bool onSecond = false;
  eQuantControl& control = Core::GetQuantControl();
  while (Core::GetTime() < 6000) {
    control.PushState(1);
    control.NextQuant();
    control.PopState();
    onFirst = onFirst || std::fabs(heading() - first) < 3.0f;
    onSecond = onSecond || std::fabs(heading() - second) < 3.0f;
  }
  EXPECT_TRUE(onFirst) << "the barrel on the first soldier at " << first << " degrees";
  EXPECT_TRUE(onSecond) << "the barrel on the second soldier at " << second << " degrees";
  EXPECT_GT(heading(), 10.0f) << "turned away from x towards the patrol";
  EXPECT_GE(gun->GetShooter()->GetShotCount(), 3) << "shells fired";
  // The soldiers' health after the run: the shells carry no damage, so
  // both stand at their full 100.
  for (const uint16_t mid : {1, 2}) {
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::Of(Scene::FindActor(mid));
    ASSERT_NE(vitality, nullptr) << "soldier " << mid;
    EXPECT_FALSE(vitality->IsDead()) << "soldier " << mid;
    EXPECT_EQ(vitality->GetHealth(), 100.0f) << "soldier " << mid;
  }
  manager.Unload();
  Core::g_GameRandom = savedRandom;
}

// A copy of the level's folder under another name is a level of its own:
// one height changed in the copy's heightmap shows in the copy alone.
TEST_F(SampleLevel, ACopyOfTheLevelsFolderLoadsItsOwnGround) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
    const std::string file(name);
    if (file.starts_with("map/valley/")) Write("map/copy/" + file.substr(11), content.str());
  }
  // The cell at (64, 64), whose near corner is the point (640, 640).
  std::string heights = Read("map/copy/map.net");
  const size_t grid = heights.find("GRID");
  ASSERT_NE(grid, std::string::npos);
  const size_t cell = grid + 4 + (64 * kValleyCells + 64) * 4;
  ASSERT_LT(cell + 1, heights.size());
  heights[cell] = 99;
  heights[cell + 1] = 0;
  Write("map/copy/map.net", heights);
  Mount();
  const Vec3 point(640, 640, 0);
  LoadValley();
  const float valley = Scene::GetTerrainHeight(point);
  EXPECT_LT(valley, 10.0f);
  auto& editor = *static_cast<Scene::eEditorManager*>(Scene::CreateManager("editor", true));
  Scene::eLevelLocation copy;
  copy.Parse("copy:patrol");
  editor.LoadLevel(copy);
  ASSERT_NE(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(Scene::GetTerrainHeight(point), 99.0f);
  const Vec3 hill(320, 960, 0);
  const float copyHill = Scene::GetTerrainHeight(hill);
  LoadValley();
  EXPECT_EQ(Scene::GetTerrainHeight(point), valley);
  EXPECT_EQ(Scene::GetTerrainHeight(hill), copyHill) << "the rest of the ground is the same";
}

// The editor's undo of a deletion writes the units it deletes as entity
// text (with their brains' blocks) and reads them back: the tank comes back
// with its player and identifier.
TEST_F(SampleLevel, ADeletedUnitReadBackFromTheEditorsEntityTextKeepsItsPlayerAndIdentifier) {
  for (const char* name : kSampleFiles) {
    std::ifstream in(SampleRoot() / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    Write(name, content.str());
  }
  Mount();
  LoadValley();
  eActor* tank = Actor::FromEntity(Scene::FindEntity(0x17));
  ASSERT_NE(tank, nullptr);
  const std::string text = SceneEditor::SerializeEntities({tank}, 3, 319);
  EXPECT_NE(text.find("{Brain 0x17 {Properties"), std::string::npos) << text;
  tank->MarkDeleted(true);
  tank->Remove(1);
  Scene::GetCurrent()->PurgeRemovedEntities();
  EXPECT_EQ(Scene::FindActor(3), nullptr);
  const CoreTests::eConsoleLines errors({"con_errors"});
  const std::vector<tRef<eGameEntity>> created = SceneEditor::DeserializeEntities(text);
  ASSERT_EQ(created.size(), 1u) << (errors.Lines().empty() ? std::string() : errors.Lines().front());
  const eActor* back = Actor::FromEntity(created.front().Get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetPlayer(), 1);
  EXPECT_EQ(back->GetMid(), 3);
  EXPECT_EQ(Scene::FindActor(3), back);
}

// The sample level as the program shows it: opened from the sample game
// folder for editing as the start flow opens it and the frame draws it into the
// back buffer, on the OpenGL back end with the folder's own shaders.
class SampleLevelGl : public RenderTests::eGlRenderTest {
 protected:
  static constexpr uint32_t kPictureSize = 512;

  void SetUp() override {
    OpenGlDevice(kPictureSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::InitMainContext();
    // The folder's key tree and the cameras as the start-up makes them from
    // it, then the screen mode's size.
    eRegistry::LoadFile(eRegistry::kFileName);
    for (eCamera* camera : Cameras()) camera->Assign(eCamera());
    Startup::Rendering().initCameras();
    Device::Services::Render().setViewportSize(kPictureSize, kPictureSize);
    // The render start-up applies the video options: without a profile's,
    // grass is drawn.
    Render::ApplyGrassOption();
    // The interaction rules, above the mission logic, load the terrain
    // tables with their own data; here the tables alone stand in for them.
    Startup::Interaction().load.Bind(&Scene::LoadTerrainTypes);
    Startup::Interaction().clear.Bind(&Scene::ClearTerrainTypes);
    // The hit volumes' materials, which the start-up reads with the game data.
    Entity::LoadMaterials();
    // The stuff types (the tank's gun), read with the game data as well.
    Stuff::Init();
    SceneTests::OpenLevelForEditing("valley:patrol");
  }
  void TearDown() override {
    if (!direct3d_) return;
    SceneTests::CloseLevel();
    Entity::Raw::eDescs::Clear(true);
    // What the level loaded goes with the rest of the game data, the common
    // textures while their device is open.
    Startup::Rendering().clearTextureAliases();
    Startup::Scene().clearEnvironment();
    Startup::Scene().clearGrass();
    Startup::Interaction().clear();
    Startup::Interaction().load.Unbind();
    Startup::Interaction().clear.Unbind();
    Startup::Rendering().clearTextureMap();
    Entity::ClearMaterials();
    Stuff::Deinit();
    Render::VideoSettings() = savedSettings_;
    Render::GetMainContext().Destroy();
    Render::GetHaze() = savedHaze_;
    Render::InitLights();
    eRegistry::GetRoot().Clear();
    for (size_t i = 0; i < 4; ++i) Cameras()[i]->Assign(savedCameras_[i]);
    CloseGlDevice();
  }
  static std::array<eCamera*, 4> Cameras() {
    return {&eCamera::Preview(), &eCamera::Parallel(), &eCamera::Perspective(), &eCamera::ShadowMap()};
  }
  // One frame as the program draws it: the scene beneath the GUI's dialogs.
  std::vector<uint32_t> Frame() {
    Scene::GetCurrent()->Draw(Render::GetMainContext());
    Render::DrawFrame();
    return D3D9Tests::BackBufferPixels(*device_, kPictureSize, kPictureSize);
  }

  CoreTests::eFreshLog log_;
  // What the start-up says while the level loads.
  const CoreTests::eWarnings warnings_;
  const Render::eHaze savedHaze_ = Render::GetHaze();
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const std::array<eCamera, 4> savedCameras_ = {eCamera::Preview(), eCamera::Parallel(), eCamera::Perspective(),
                                                eCamera::ShadowMap()};
  const eHutObstacleKind hutKind_;
  const eChassisStandIn chassis_;
};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Where a world point lands on a square picture through a pinhole at the
// eye looking at the target with a horizontal field of view, the screen's
// right along up x forward as the renderer takes it; worked out here from
// the view alone, apart from the camera's matrices.
struct ePixel {
  int x = -1;
  int y = -1;
};
ePixel Pinhole(const Vec3& eye, const Vec3& target, float fieldOfView, uint32_t side, const Vec3& point) {
  const auto unit = [](double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return std::array<double, 3>{x / length, y / length, z / length};
  };
  const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const auto forward = unit(target.x - eye.x, target.y - eye.y, target.z - eye.z);
  const auto right = unit(-forward[1], forward[0], 0.0);  // up (0, 0, 1) x forward
  const auto up = unit(forward[1] * right[2] - forward[2] * right[1], forward[2] * right[0] - forward[0] * right[2],
                       forward[0] * right[1] - forward[1] * right[0]);
  const std::array<double, 3> v{point.x - eye.x, point.y - eye.y, point.z - eye.z};
  const double depth = dot(v, forward);
  const double scale = 1.0 / std::tan(fieldOfView / 2.0);
  const double x = dot(v, right) / depth * scale;
  const double y = dot(v, up) / depth * scale;
  return {static_cast<int>((x + 1.0) / 2.0 * side), static_cast<int>((1.0 - y) / 2.0 * side)};
}

TEST_F(SampleLevelGl, TheValleyShowsInTheWindowUnderItsSunAndHaze) {
  if (!Opened()) return;
  ASSERT_NE(Scene::GetCurrent(), nullptr) << log_.Content();
  const std::vector<uint32_t> frame = Frame();
  // The level fills the lower part of the picture: ground lit by the sun,
  // green from its texture, and not the clear colour.
  const uint32_t haze = Render::GetHaze().colour | 0xFF000000u;
  size_t ground = 0;
  for (uint32_t y = kPictureSize * 3 / 4; y < kPictureSize; ++y) {
    for (uint32_t x = 0; x < kPictureSize; x += 4) {
      const uint32_t pixel = frame[y * kPictureSize + x];
      if (pixel != haze && Channel(pixel, 8) > Channel(pixel, 0) && Channel(pixel, 8) > 40) ++ground;
    }
  }
  EXPECT_GT(ground, (kPictureSize / 4) * (kPictureSize / 4) / 2) << std::hex << frame[kPictureSize * kPictureSize - 1];
  // Above the level's far edge the haze colour shows.
  EXPECT_EQ(frame[kPictureSize * 4 + kPictureSize / 2], haze);
  // The level loaded without a warning.
  EXPECT_TRUE(warnings_.Lines().empty()) << warnings_.Lines().front();

  // In perspective, through the 32 degrees the key tree leaves the scene
  // camera: each hut and tree shows where a pinhole of that field of view
  // puts the middle of its body (the frame without it differs there), and
  // the huts' walls their planks' brown.
  const eCamera& camera = eCamera::Perspective();
  EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 32.0f * 3.14159265f / 180.0f);
  std::vector<std::pair<eGameEntity*, ePixel>> standing;
  for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
    const std::string& name = entity->GetDescName();
    if (name != "hut" && name != "tree") continue;
    Vec3 middle = entity->GetPosition();
    middle.z += name == "hut" ? 12.0f : 45.0f;
    const ePixel pixel =
        Pinhole(camera.GetEye(), camera.GetTarget(), 32.0f * 3.14159265f / 180.0f, kPictureSize, middle);
    ASSERT_TRUE(pixel.x >= 0 && pixel.x < static_cast<int>(kPictureSize) && pixel.y >= 0 &&
                pixel.y < static_cast<int>(kPictureSize))
        << name << " off the picture at " << pixel.x << "," << pixel.y;
    const uint32_t colour = frame[static_cast<size_t>(pixel.y) * kPictureSize + static_cast<size_t>(pixel.x)];
    if (name == "hut") {
      EXPECT_GT(Channel(colour, 16), Channel(colour, 8) + 30)
          << "a hut's wall at " << pixel.x << "," << pixel.y << ": " << std::hex << colour;
    }
    standing.emplace_back(entity.Get(), pixel);
  }
  EXPECT_EQ(standing.size(), 5u);
  for (const auto& [entity, pixel] : standing) entity->SetInactive(true);
  const std::vector<uint32_t> empty = Frame();
  for (const auto& [entity, pixel] : standing) {
    entity->SetInactive(false);
    const size_t at = static_cast<size_t>(pixel.y) * kPictureSize + static_cast<size_t>(pixel.x);
    EXPECT_NE(frame[at], empty[at]) << entity->GetDescName() << " at " << pixel.x << "," << pixel.y;
  }

  // The meadow on the valley's banks is painted from the grass page. Seen
  // from close by (far off it fades out with the texture's smaller levels),
  // the same frame without grass differs where the tufts stand.
  const Scene::Grass::eManager* grass = Scene::Grass::GetLandManager();
  ASSERT_NE(grass, nullptr);
  ASSERT_NE(grass->GetMaterial(), nullptr);
  Vec3 meadow;
  float nearest = 1e30f;
  for (int32_t y = 0; y < grass->GetHeight(); ++y) {
    for (int32_t x = 0; x < grass->GetWidth(); ++x) {
      const Vec3 centre = grass->GetCellCentre(x, y);
      const float d = std::fabs(centre.x - 640.0f) + std::fabs(centre.y - 640.0f);
      if ((grass->GetCell(x, y) & Scene::Grass::kHasGrass) && d < nearest) {
        nearest = d;
        meadow = centre;
      }
    }
  }
  meadow.z = Scene::GetTerrainHeight(meadow);
  eCamera::Perspective().SetLookAt(Vec3(meadow.x, meadow.y - 90.0f, meadow.z + 45.0f), meadow, 0.0f, false);
  const std::vector<uint32_t> close = Frame();
  Render::VideoSettings().grassEnabled = false;
  const std::vector<uint32_t> bare = Frame();
  Render::VideoSettings().grassEnabled = true;
  size_t changed = 0;
  for (size_t i = 0; i < close.size(); ++i) {
    for (const int shift : {0, 8, 16}) {
      if (std::abs(Channel(close[i], shift) - Channel(bare[i], shift)) > 8) {
        ++changed;
        break;
      }
    }
  }
  EXPECT_GT(changed, close.size() / 20) << changed;

  // The pictures for the notes: KESTRAND_PICTURE names a PPM file to write
  // the program's view into, KESTRAND_PICTURE_NEAR one for the view close
  // to the meadow.
  const auto writePicture = [](const char* out, const std::vector<uint32_t>& pixels) {
    if (!out) return;
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << kPictureSize << " " << kPictureSize << "\n255\n";
    for (const uint32_t pixel : pixels) {
      const char rgb[3] = {static_cast<char>(Channel(pixel, 16)), static_cast<char>(Channel(pixel, 8)),
                           static_cast<char>(Channel(pixel, 0))};
      file.write(rgb, 3);
    }
  };
  writePicture(std::getenv("KESTRAND_PICTURE"), frame);
  writePicture(std::getenv("KESTRAND_PICTURE_NEAR"), close);
}

}  // namespace

}  // namespace SampleLevelTests

