// Bullets in flight over the ridge fixture of the terrain tests (40 x 40
// cells of 10 units, flat ground at 0, a ridge of height 50 at x 200 to
// 210, a lake from x 300 on with its water at -10): their range, the scene
// area, a rocket's spiral, a jet's range limit, long arcs, tracers and the
// saved block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "geometry/spatial_storage.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/damage/damage_value.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/weaponry.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/render_device.h"
#include "render/tests/image_files.h"
#include "scene/camera/clip_regions.h"
#include "scene/files/scene_file.h"
#include "scene/scene_storage.h"
#include "scene/services.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Actor::eBullet;
namespace Bullets = Actor::Bullets;

// The fixture gives each test one armed owner, a small tree of projectiles and weapons, and a
// territory. The checks rest on a quant of 100 ms and 20 units to the metre, so a velocity of 1
// moves a bullet 100 units, or 5 m, a quant.
class Bullet : public ItemsTests::WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    // The terrain sets have to be on disk before LoadTerrainTypes reads them further down.
    Write("set/interaction_terrain/terrains.set", SceneTests::kTerrainsSet);
    Write("set/interaction_terrain/textures.set", SceneTests::kTexturesSet);
    // The weapons' curves ("rifle") are found while the stuffs load.
    Describe();
    Actor::Weapon::LoadBallistics();
    // The entries differ in what the tests need. "round" carries the extra tag "bullet" and
    // "shell76" does not; "gun762" has no gravity, so its shots fly level; "mortar" leaves gravity
    // at its default and "rpg" has a motor. {Range 50 100} becomes 1000 and 2000 units.
    LoadTree({{"round", R"({bullet {Tag "round" "bullet"}})"},
              {"shell76", R"({bullet {Tag "shell76"}})"},
              {"gun762", R"({weapon_bullet {Tag "gun762"} {Range 50 100} {Speed 20} {Gravity 0}})"},
              {"rpg", R"({weapon_bullet {Tag "rpg"} {Range 50 100} {Speed 50} {Reactive}})"},
              {"mortar", R"({weapon_bullet {Tag "mortar"} {Range 50 100} {Speed 20}})"},
              {"cumulative_charge", R"({bullet})"},
              {"cumulative_launcher", R"({weapon_bullet {Range 50 100} {Speed 50} {Gravity 0}})"},
              {"marksman", R"({weapon_bullet {Tag "marksman"} {Range 50 100} {Speed 20} {Gravity 0} {RechargeTime 2}
                              {RecoveryTime 1} {TraceFreq 0.5} {Curve "rifle"}})"}},
             true);
    Scene::LoadTerrainTypes();
    const Box3 map(Vec3(-100000, -100000, -1000), Vec3(100000, 100000, 5000));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    Scene::CreateTerritory();
    eTerritory& territory = *Scene::GetCurrentTerritory();
    SceneTests::ReadNet(*territory.GetHeightmap(), SceneTests::RidgeFile());
    territory.SetWaterLevel(-10.0f);
    // The scene area is far wider than the flights here, so a bullet meets its edge just in the
    // test that narrows it.
    Scene::Clippers().Common().world = Box2(Vec2(-50000, -50000), Vec2(50000, 50000));
    // Shots must draw from the game generator, because the save tests compare its seed and draw
    // count. The pointer is global, so TearDown puts the interface generator back.
    Core::g_CurrentRandom = &Core::g_GameRandom;
    // A fixed seed makes the random parts of a launch, such as the tracer's chance and the motor's
    // burn, the same in each run.
    Core::g_GameRandom.SetSeed(12345);
    // The handler captures this fixture, so it must be unbound in TearDown before the fixture goes
    // away.
    Actor::Weapon::ShotActorCalls().raiseTalkEvent.Bind(
        [this](eGameEntity* actor, int32_t event) { talks_.push_back({actor, event}); });
    owner_ = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  }
  // Bullets go first, as they refer to their owner; the owner goes next, while the spatial
  // storages and the territory still exist. The base class comes last, since its SetUp ran first.
  void TearDown() override {
    Bullets::Clear();
    Bullets::ResetLists();
    owner_ = tRef<eGameEntity>();
    Actor::Weapon::ShotActorCalls().raiseTalkEvent.Unbind();
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    Scene::Clippers().Reset();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    Scene::ReleaseTerritory();
    Scene::ClearTerrainTypes();
    Actor::Weapon::eBallistics::Clear();
    WeaponsTest::TearDown();
  }

  // Launches a bullet from the scene's set with the velocity given here in units per ms. The
  // negative default of gravityFactor leaves gravity to the weapon, while a value such as 0.01
  // replaces it. The reference is good while the bullet keeps its slot: after Clear the slot can
  // be handed to a new bullet.
  eBullet& Fire(const char* projectile, const char* weapon, const Vec3& from, const Vec3& velocity,
                float gravityFactor = -1.0f) {
    eBullet* bullet = Bullets::New(owner_.Get(), Stuff::AsBullet(S(projectile)));
    bullet->SetWeapon(Stuff::AsWeaponBullet(S(weapon)));
    bullet->Launch(from, velocity, gravityFactor);
    return *bullet;
  }
  // Quants until no bullet flies (at most `limit`); the quants run.
  static int RunUntilGone(int limit) {
    // The result is the number of the update that emptied the set, counted from 1. Bullets still
    // flying after the limit give -1, so a test that expects a count fails instead of hanging.
    for (int i = 1; i <= limit; ++i) {
      Bullets::Update();
      if (Bullets::Active().empty()) return i;
    }
    return -1;
  }

  struct eTalk {
    eGameEntity* actor;
    int32_t event;
  };
  std::vector<eTalk> talks_;
  // This reference keeps the owner alive while bullets and recorded talks point to it.
  tRef<eGameEntity> owner_;
};

TEST_F(Bullet, ARoundIsDroppedFifteenMetresBeyondItsTargetAndItsOwnerHears) {
  Core::eConsoleVariable* pierce = Core::FindVariable("dbg_pierce");
  pierce->SetInt(1);
  // The capture must exist before the shot, as it collects the console lines that are written
  // while it lives.
  CoreTests::eConsoleLines lines({"con_debugs"});
  eBullet& bullet = Fire("round", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  bullet.SetMissDistance(2000.0f);
  // 2000 units to the target plus 15 m x 20 = 300 gives 2300. After 23 quants the round has flown
  // exactly 2300 and still flies; the 24th takes it to 2400, which the log gives as 120 m.
  EXPECT_FLOAT_EQ(bullet.GetMaxDistance(), 2300.0f);
  // The line names the bullet by its launch number, which counts on over
  // every bullet launched since the game time was last reset.
  const std::string expected = "BUL " + std::to_string(bullet.GetId()) + " [round]: out of scene (dist = 120m)";
  // 100 units a quant: past 2300 after the 24th.
  EXPECT_EQ(RunUntilGone(100), 24);
  // The console variable is global and the fixture's TearDown does not reset it, so the test turns
  // it off itself.
  pierce->SetInt(0);
  ASSERT_EQ(talks_.size(), 1u);
  EXPECT_EQ(talks_[0].actor, owner_.Get());
  EXPECT_EQ(talks_[0].event, 25);
  bool logged = false;
  // Other debug lines may be captured as well, so the expected text is looked for inside each
  // line.
  for (const std::string& line : lines.Lines()) logged |= line.find(expected) != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(Bullet, AShellWithoutTheTagEndsAtTheSceneAreasEdge) {
  Scene::Clippers().Common().world = Box2(Vec2(-1000, -1000), Vec2(1000, 1000));
  eBullet& shell = Fire("shell76", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  // Without the tag "bullet" the shell gets no distance limit, which leaves the scene area to end
  // its flight.
  EXPECT_EQ(shell.GetMaxDistance(), eBullet::kNoLimit);
  // The tenth quant puts the shell at x 1000, on the edge and still inside; the eleventh takes it
  // to 1100.
  EXPECT_EQ(RunUntilGone(100), 11) << "x 1100 lies beyond the edge at 1000";
  // Leaving the area counts as a miss too, so the owner hears of it once.
  EXPECT_EQ(talks_.size(), 1u);
}

// A saved bullet at rest: under gravity it falls until it hits the ground;
// without gravity (or a motor) it would never move again, and ends at its
// first quant as a miss instead of staying in the air for good.
TEST_F(Bullet, ASavedBulletAtRestFallsOrEndsAtOnce) {
  // The first two cases use "gun762" with its {Gravity 0}. The last has no weapon at all and must
  // still fall, so a missing weapon means normal gravity.
  const struct {
    const char* block;
    bool falls;
  } cases[] = {
      {R"({"shell76" {Weapon "gun762"} {Position 0 0 100} {Speed 0 0 0}})", false},
      {R"({"round" {Weapon "gun762"} {Position 0 0 100} {Speed 0 0 0}})", false},
      {R"({"shell76" {Weapon "mortar"} {Position 0 0 100} {Speed 0 0 0}})", true},
      {R"({"shell76" {Position 0 0 100} {Speed 0 0 0}})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    IoTests::eTextReader reader(c.block);
    Bullets::Load(*reader);
    ASSERT_EQ(Bullets::Active().size(), 1u);
    // From 100 units up the fall lasts sqrt(2 x 100 / 0.0001962), about 1010 ms, so the limit of
    // 1000 quants is ample. A bullet that never ended would give -1 and fail both branches.
    const int quants = RunUntilGone(1000);
    if (c.falls) {
      EXPECT_GT(quants, 1) << "it falls first";
    } else {
      EXPECT_EQ(quants, 1);
    }
    Bullets::Clear();
  }
}

TEST_F(Bullet, ARocketSpiralsUntilItsMotorBurnsOutThenFliesAPlainArc) {
  // Several seeds are tried because the length of the burn is drawn anew for each rocket.
  for (uint32_t seed : {1u, 99u, 31337u}) {
    Core::g_GameRandom.SetSeed(seed);
    // The start height of 3000 keeps the ground out of the test: even 1400 ms of falling costs
    // about 192 units.
    eBullet& rocket = Fire("shell76", "rpg", Vec3(0, 0, 3000), Vec3(1, 0, 0));
    const float range = 1000.0f;
    // The motor burns for 1.05 to 1.4 times the near range: 50 m is 1000 units, so between 1050
    // and 1400.
    ASSERT_GE(rocket.GetPoweredDistance(), 1.05f * range);
    ASSERT_LE(rocket.GetPoweredDistance(), 1.4f * range);
    float lateral = 0.0f;
    int guard = 0;
    // At about 100 units a quant the burn ends after some 14 quants at most; the guard stops the
    // loop if the flag is never set.
    while (!rocket.Has(eBullet::kBurntOut) && guard++ < 100) {
      Bullets::Update();
      ASSERT_EQ(Bullets::Active().size(), 1u);
      const float t = static_cast<float>(rocket.GetFlightTime());
      // This is the drop that gravity alone causes, about 98 units after 1000 ms. Adding it back
      // to z leaves the sideways offset of the spiral, so a rocket that merely falls would not
      // pass as spiralling.
      const float fall = 0.5f * 0.0001962f * t * t;
      lateral = std::max(lateral, std::hypot(rocket.GetPosition().y, rocket.GetPosition().z - 3000.0f + fall));
    }
    ASSERT_TRUE(rocket.Has(eBullet::kBurntOut));
    EXPECT_GT(lateral, 1.0f) << "it spiralled";
    EXPECT_GE(rocket.GetDistance(), rocket.GetPoweredDistance());
    // The motor goes out at the end of a whole step, so the rocket may overshoot by one quant's
    // flight of about 100 units; the rest is margin.
    EXPECT_LE(rocket.GetDistance(), rocket.GetPoweredDistance() + 120.0f);
    // From here a plain arc from the point and direction it had.
    const Vec3 start = rocket.GetPosition();
    // At burnout the start velocity is set anew, so the arc below is measured from that point with
    // t = 0 there, not from the launch.
    const Vec3 v = rocket.GetStartVelocity();
    EXPECT_NEAR(v.Length(), 1.0f, 1e-4f);
    for (int q = 1; q <= 5; ++q) {
      Bullets::Update();
      const float t = 100.0f * static_cast<float>(q);
      EXPECT_NEAR(rocket.GetPosition().x, start.x + v.x * t, 1e-2f) << q;
      EXPECT_NEAR(rocket.GetPosition().z, start.z + v.z * t - 0.5f * 0.0001962f * t * t, 1e-2f) << q;
    }
    // The next seed's loop expects exactly one active bullet, so this rocket has to go first.
    Bullets::Clear();
  }
}

TEST_F(Bullet, ARangeLimitedJetVanishesSilently) {
  Core::FindVariable("dbg_pierce")->SetInt(1);
  CoreTests::eConsoleLines lines({"con_debugs"});
  eBullet& jet = Fire("shell76", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  jet.SetRangeLimit(500.0f);
  // Five quants reach 500 exactly, which is still within the limit; the sixth passes it.
  EXPECT_EQ(RunUntilGone(100), 6);
  Core::FindVariable("dbg_pierce")->SetInt(0);
  // A jet that runs out of range is no miss: the owner hears nothing and, even with dbg_pierce on,
  // no line is written.
  EXPECT_TRUE(talks_.empty());
  EXPECT_TRUE(lines.Lines().empty());
}

TEST_F(Bullet, ACumulativeDescriptionLaunchesAJetLimitedToItsDistance) {
  // The damage code launches its jet through this bound call, so the binding is checked before
  // Apply depends on it.
  ASSERT_TRUE(Damage::BulletCalls().launchJet.IsBound());
  IoTests::eTextReader reader("cumulative {distance 2} {damage 300}");
  const std::unique_ptr<Damage::eEffectDesc> desc = Damage::CreateEffectDesc(*reader);
  Scene::eDamageCause cause;
  // The cause names who fired and the weapon first used. The jet takes its owner and attacker from
  // the former and its cause weapon from the latter, while it flies with the launcher's own stuff.
  cause.who.Set(owner_.Get());
  cause.firstItem = S("gun762");
  // The length 3 of the direction must not count: the jet leaves along x at 50, not at 150.
  desc->Apply(Vec3(0, 0, 100), Vec3(3, 0, 0), cause);

  ASSERT_EQ(Bullets::Active().size(), 1u);
  const eBullet& jet = *Bullets::Active()[0];
  EXPECT_EQ(jet.GetFlags() & (eBullet::kCumulative | eBullet::kRangeLimited),
            eBullet::kCumulative | eBullet::kRangeLimited);
  EXPECT_FLOAT_EQ(jet.GetVelocity().x, 50.0f);
  EXPECT_FLOAT_EQ(jet.GetVelocity().y, 0.0f);
  // {distance 2} is 2 m x 20 = 40 units, and it takes the place of the launcher's own range of
  // 1000 as well.
  EXPECT_FLOAT_EQ(jet.GetMaxDistance(), 40.0f);
  EXPECT_EQ(jet.GetOwner(), owner_.Get());
  EXPECT_EQ(jet.GetAttacker().GetEntity(), owner_.Get());
  EXPECT_EQ(jet.GetProjectile(), Stuff::AsBullet(S("cumulative_charge")));
  EXPECT_EQ(jet.GetWeapon(), Stuff::AsWeaponBullet(S("cumulative_launcher")));
  EXPECT_EQ(jet.GetCauseWeapon(), S("gun762"));
  // The launcher's defaults carry the description's range and damage.
  ASSERT_NE(jet.GetParams(), nullptr);
  EXPECT_FLOAT_EQ(jet.GetParams()->aimRange, 40.0f);
  EXPECT_FLOAT_EQ(jet.GetParams()->projectileDamage, 300.0f);
  // The description gives one damage number; the health damage is derived from it by the
  // conversion between the two kinds.
  EXPECT_FLOAT_EQ(jet.GetParams()->healthDamage,
                  Damage::eValue::Convert(Damage::eValue::kProjective, Damage::eValue::kHealth, 300.0f));
  // 40 units at 50 per ms: gone within the first quant, silently.
  EXPECT_EQ(RunUntilGone(10), 1);
  EXPECT_TRUE(talks_.empty());
}

TEST_F(Bullet, AFortySecondMortarFlightStaysOnItsArc) {
  // A weak gravity (factor 0.01) keeps the shell in the air for 40 s.
  eBullet& shell = Fire("shell76", "mortar", Vec3(0, 0, 100), Vec3(0.05f, 0, 0.04f), 0.01f);
  // At this gravity the shell climbs 1600 units in 40 s and falls back about 1570, so it ends near
  // z 130 and x 2000. It crosses the ridge at x 200 about 240 units up, and nothing stops it.
  const float g = 0.0001962f * 0.01f;
  for (int q = 1; q <= 400; ++q) {
    Bullets::Update();
    ASSERT_EQ(Bullets::Active().size(), 1u) << q;
    // The expected time is a double so that rounding in the test does not use up the tolerance.
    // The same 0.05 holds at quant 1 and quant 400, so an error that adds up step by step would
    // show.
    const double t = 100.0 * q;
    ASSERT_NEAR(shell.GetPosition().x, 0.05 * t, 0.05) << q;
    ASSERT_NEAR(shell.GetPosition().z, 100.0 + 0.04 * t - 0.5 * g * t * t, 0.05) << q;
  }
  EXPECT_EQ(shell.GetFlightTime(), 40000);
}

// The same world with a render device that records, so projectiles load
// their tracer sprites.
class BulletTracer : public Bullet {
 protected:
  void SetUp() override {
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    script.videoMemory = 16u << 20;
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24X8;
    // A failed assertion returns from SetUp here, before the world is built on a missing device.
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    // The device has to exist before the stuffs are loaded, or the projectiles get no sprite.
    Render::CreateDevice(device_.Get());
    Bullet::SetUp();
    std::string pixels;
    // Four 32-bit pixels fill the 2 x 2 image written below.
    for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, 0xFFFF0000u);
    Write("texture/tracer.tga", RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels));
    // The texture file is written first because loading "lit" reads it. The stuffs of the base
    // fixture stay in use next to these: the test also fires "round" and "gun762".
    LoadTree({{"lit", R"({bullet {Tag "lit" "bullet"} {Trace {Length 2} {View "/texture/tracer"}}})"},
              {"never", R"({weapon_bullet {Tag "never"} {Range 50 100} {Speed 20} {Gravity 0} {TraceFreq 0}})"},
              {"rare", R"({weapon_bullet {Tag "rare"} {Range 50 100} {Speed 20} {Gravity 0} {TraceFreq 0.001}})"}},
             false);
  }
  void TearDown() override {
    Bullet::TearDown();
    // The device goes last, after the base has let go of the world that was loaded with it.
    Render::DeleteDevice();
  }

  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

TEST_F(BulletTracer, TracersFollowTheirFrequencyAndFadeByTheirSpeed) {
  ASSERT_NE(Stuff::AsBullet(S("lit"))->GetTracer(), nullptr);
  Actor::eWeaponry& weaponry = WeaponryOf(*owner_);
  // Manual aiming turns even a frequency of 0.001 into a tracer on each shot, but it does not
  // override a frequency of 0 or a projectile without a sprite.
  weaponry.SetFlags(Actor::eWeaponry::FlagManualAiming);
  int rare = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(Fire("lit", "never", Vec3(0, 0, 100), Vec3(1, 0, 0)).Has(eBullet::kTracer)) << "TraceFreq 0";
    EXPECT_TRUE(Fire("lit", "rare", Vec3(0, 0, 100), Vec3(1, 0, 0)).Has(eBullet::kTracer)) << "manual aiming";
    EXPECT_FALSE(Fire("round", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0)).Has(eBullet::kTracer)) << "no sprite";
  }
  weaponry.SetFlags(0);
  // At 0.001 the 20 shots give 0.02 tracers on average, so the bound of 3 leaves plenty of room.
  for (int i = 0; i < 20; ++i) rare += Fire("lit", "rare", Vec3(0, 0, 100), Vec3(1, 0, 0)).Has(eBullet::kTracer);
  EXPECT_LT(rare, 3) << "without manual aiming one round in a thousand";
  Bullets::Clear();

  eBullet& tracer = Fire("lit", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  ASSERT_TRUE(tracer.Has(eBullet::kTracer)) << "TraceFreq 1";
  // The range limit ends the flight at a known place: past 250 after the third quant, with 300
  // flown.
  tracer.SetRangeLimit(250.0f);
  EXPECT_EQ(RunUntilGone(10), 3);
  ASSERT_EQ(Bullets::Fading().size(), 1u);
  // min(300 flown, 40 the trace), shrunk by 100 a quant: gone next quant.
  EXPECT_FLOAT_EQ(Bullets::Fading()[0].remaining, 40.0f);
  // A fading trace still holds its bullet's slot. The slot is freed when the trace is gone, which
  // is why the count goes up by one after the next update and not before.
  const size_t freeBefore = Bullets::FreeSlotCount();
  Bullets::Update();
  EXPECT_TRUE(Bullets::Fading().empty());
  EXPECT_EQ(Bullets::FreeSlotCount(), freeBefore + 1);
}

TEST_F(Bullet, SlotsAreReusedAndPoolsGrowBy512) {
  // Pools live as long as the program: earlier bullets left free slots and
  // part of the last pool unused, room for at most a pool more than the
  // free slots.
  const size_t pools = Bullets::PoolCount();
  const size_t room = Bullets::FreeSlotCount() + static_cast<size_t>(Bullets::kPoolSize);
  std::vector<eBullet*> made;
  for (size_t i = 0; i < room + 1; ++i) made.push_back(Bullets::New(nullptr, nullptr));
  EXPECT_EQ(Bullets::PoolCount(), pools + 1) << "one pool of 512 more holds the rest";
  // Clear frees the last bullet made last, so its slot is the first to be handed out again.
  const eBullet* last = made.back();
  Bullets::Clear();
  eBullet* again = Bullets::New(nullptr, nullptr);
  EXPECT_EQ(again, last) << "the latest freed slot first";
}

// --- The saved block -----------------------------------------------------------------------

std::string Saved() {
  // The whole block as text lets the tests compare two states byte for byte.
  return IoTests::Written([](eSDLWriter& writer) { Bullets::Save(writer); });
}

// A saved bullet keeps its whole flight: loaded, it flies on along the same
// arc, step for step, and draws nothing. A block without its flight (an
// older file) is launched again from its position at its speed.
TEST_F(Bullet, TheBlockRoundTripsAndALoadedBulletFliesOnAlongItsArc) {
  Fire("round", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  eBullet& b = Fire("shell76", "mortar", Vec3(10, 20, 300), Vec3(0.5f, 0, 0.2f));
  // The bullet gets its own copy, since changing the object it was launched with could change the
  // parameters of the weapon too. The new object already has one reference, which kAdoptRef takes
  // over.
  auto params = tRef<eBullet::eParams>(new eBullet::eParams(), kAdoptRef);
  params->CopyFrom(*b.GetParams(), eResource::CopyFlag);
  // One value that differs from the weapon's is what makes the block carry {Params}.
  params->aimRange = 1234.0f;
  b.SetParams(params);
  Bullets::Update();
  Bullets::Update();
  const Vec3 position = b.GetPosition();
  const Vec3 velocity = b.GetVelocity();
  const float distance = b.GetDistance();
  const int32_t flown = b.GetFlightTime();
  const std::string text = Saved();
  EXPECT_NE(text.find("{Weapon \"mortar\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("{Params"), std::string::npos) << text;
  EXPECT_NE(text.find("{Distance"), std::string::npos) << text;
  // The arc holds the start point, the start velocity and the time flown, here 200 ms after two
  // quants. The current position follows from these, so a loaded bullet gathers no rounding error.
  EXPECT_NE(text.find("{Arc 10 20 300 0.5 0 0.2 " + std::to_string(flown) + "}"), std::string::npos) << text;
  // Where the game not saved goes next.
  Bullets::Update();
  // The values are copied before Clear, as the slot behind the reference is reused by the load.
  const Vec3 next = Bullets::Active()[1]->GetPosition();
  const float nextDistance = Bullets::Active()[1]->GetDistance();

  Bullets::Clear();
  IoTests::eTextReader reader(text);
  Bullets::Load(*reader);
  ASSERT_EQ(Bullets::Active().size(), 2u) << text;
  EXPECT_EQ(Saved(), text) << "byte-identical";
  eBullet& loaded = *Bullets::Active()[1];
  EXPECT_FLOAT_EQ(loaded.GetParams()->aimRange, 1234.0f);
  // The count is taken after loading, so it covers the first step: a launch repeated there would
  // draw again.
  const uint32_t draws = Core::g_GameRandom.GetCount();
  Bullets::Update();
  EXPECT_EQ(Core::g_GameRandom.GetCount(), draws) << "nothing drawn again";
  EXPECT_EQ(loaded.GetFlightTime(), flown + 100) << "the flight time goes on";
  // Exact equality is meant here: both games work out the position from the same arc and time.
  EXPECT_EQ(loaded.GetPosition().x, next.x);
  EXPECT_EQ(loaded.GetPosition().y, next.y);
  EXPECT_EQ(loaded.GetPosition().z, next.z);
  EXPECT_EQ(loaded.GetDistance(), nextDistance);

  // The same block as an older file wrote it.
  std::string older = text;
  // Each of these blocks is cut from its opening brace up to and including the next closing one,
  // which works because they hold no blocks inside. The search repeats since both bullets may have
  // them.
  for (const char* keyword : {"{Arc ", "{Flight ", "{Launch "}) {
    for (size_t at = older.find(keyword); at != std::string::npos; at = older.find(keyword)) {
      older.erase(at, older.find('}', at) + 1 - at);
    }
  }
  ASSERT_EQ(older.find("Flight"), std::string::npos) << older;
  Bullets::Clear();
  IoTests::eTextReader oldReader(older);
  Bullets::Load(*oldReader);
  ASSERT_EQ(Bullets::Active().size(), 2u) << older;
  EXPECT_EQ(Saved(), older) << "saved again before its first step, as it was read";
  eBullet& relaunched = *Bullets::Active()[1];
  // The launch waits for the first step. Until then the bullet is saved as it was read, without an
  // arc.
  EXPECT_TRUE(relaunched.Has(eBullet::kRelaunch));
  EXPECT_FLOAT_EQ(relaunched.GetDistance(), distance);
  Bullets::Update();
  // The time counts from the new launch, so it is 100 and not 300, while the distance goes on from
  // the saved value.
  EXPECT_EQ(relaunched.GetFlightTime(), 100) << "the flight time restarts";
  EXPECT_GT(relaunched.GetDistance(), distance) << "the flown distance is kept";
  const float g = 0.0001962f;
  EXPECT_NEAR(relaunched.GetPosition().x, position.x + velocity.x * 100.0f, 1e-3f);
  // The relaunch starts at the saved position with the saved velocity, so the first quant adds
  // velocity x 100 less a drop of 0.5 x 0.0001962 x 10000, about 0.98.
  EXPECT_NEAR(relaunched.GetPosition().z, position.z + velocity.z * 100.0f - 0.5f * g * 1e4f, 1e-3f);
}

// A bullet's own parameters are written against its weapon's, which the
// reader starts from: one equal to a new object's (0, 1e38, the default
// curve) but not to the weapon's comes back as it was, not as the weapon's.
TEST_F(Bullet, SavedParametersComeBackAsTheyWereWhereverTheyDifferFromTheWeapons) {
  using eParams = eBullet::eParams;
  const Actor::Weapon::eDamageCurve* standard = Actor::Weapon::FindDamageCurve(eTag());
  const struct {
    const char* name;
    void (*change)(eParams&, const Actor::Weapon::eDamageCurve*);
    bool (*same)(const eParams&, const Actor::Weapon::eDamageCurve*);
  } cases[] = {
      {"aim_range 0", [](eParams& p, const auto*) { p.aimRange = 0.0f; },
       [](const eParams& p, const auto*) { return p.aimRange == 0.0f; }},
      {"max_range none", [](eParams& p, const auto*) { p.maxRange = 1e38f; },
       [](const eParams& p, const auto*) { return p.maxRange == 1e38f; }},
      {"recharge_time 0", [](eParams& p, const auto*) { p.rechargeTime = 0.0f; },
       [](const eParams& p, const auto*) { return p.rechargeTime == 0.0f; }},
      {"recovery_time 0", [](eParams& p, const auto*) { p.recoveryTime = 0.0f; },
       [](const eParams& p, const auto*) { return p.recoveryTime == 0.0f; }},
      {"trace_freq 1", [](eParams& p, const auto*) { p.traceFreq = 1.0f; },
       [](const eParams& p, const auto*) { return p.traceFreq == 1.0f; }},
      {"the default curve", [](eParams& p, const auto* c) { p.curve = c; },
       [](const eParams& p, const auto* c) { return p.curve == c; }},
      {"aim_range 7 m", [](eParams& p, const auto*) { p.aimRange = 140.0f; },
       [](const eParams& p, const auto*) { return p.aimRange == 140.0f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "marksman" sets range, recharge and recovery time, trace frequency and curve to values
    // unlike those of a new object, so a field lost in the file would come back as the weapon's
    // and be noticed.
    eBullet& bullet = Fire("round", "marksman", Vec3(0, 0, 100), Vec3(1, 0, 0));
    auto params = tRef<eParams>(new eParams(), kAdoptRef);
    params->CopyFrom(*bullet.GetParams(), eResource::CopyFlag);
    // Each case changes a single field. The curve is passed in because lambdas held as plain
    // function pointers cannot capture it.
    c.change(*params, standard);
    bullet.SetParams(params);
    const std::string text = Saved();
    Bullets::Clear();
    IoTests::eTextReader reader(text);
    Bullets::Load(*reader);
    ASSERT_EQ(Bullets::Active().size(), 1u) << text;
    const eParams& loaded = *Bullets::Active()[0]->GetParams();
    EXPECT_TRUE(c.same(loaded, standard)) << text;
    // The others are the weapon's.
    const eParams& weapon = Stuff::AsWeaponBullet(S("marksman"))->GetBulletParams();
    // Exactly one of the six fields may differ from the weapon's: 0 would mean the change was
    // lost, 2 or more that another field was written or read wrongly.
    int differ = 0;
    differ += loaded.aimRange != weapon.aimRange;
    differ += loaded.maxRange != weapon.maxRange;
    differ += loaded.rechargeTime != weapon.rechargeTime;
    differ += loaded.recoveryTime != weapon.recoveryTime;
    differ += loaded.traceFreq != weapon.traceFreq;
    differ += loaded.curve != weapon.curve;
    EXPECT_EQ(differ, 1) << text;
    EXPECT_EQ(Saved(), text) << "byte-identical";
    Bullets::Clear();
  }
}

TEST_F(Bullet, TheScenesEntriesStepSaveLoadAndClearTheBullets) {
  Fire("round", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  // The scene reaches the bullets through bound calls, so this test goes through those and
  // compares with the direct functions.
  Scene::ItemCalls().updateBullets();
  EXPECT_FLOAT_EQ(Bullets::Active()[0]->GetPosition().x, 100.0f);
  const std::string text = IoTests::Written([](eSDLWriter& writer) { Scene::SceneFileCalls().writeBullets(writer); });
  EXPECT_EQ(text, Saved());
  Scene::ItemCalls().releaseBullets();
  EXPECT_TRUE(Bullets::Active().empty());
  IoTests::eTextReader reader(text);
  Scene::SceneFileCalls().readBullets(*reader);
  // The reset that follows a load must leave the loaded bullets alone; the two checks below hold
  // it to that.
  Scene::ItemCalls().resetBullets();
  ASSERT_EQ(Bullets::Active().size(), 1u);
  EXPECT_EQ(Saved(), text);
}

TEST_F(Bullet, ABadKeywordIsFatalAndANonProjectileIsDropped) {
  IoTests::eTextReader reader(R"({"round" {Position 1 2 3} {Colour 1}})");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Bullets::Load(*reader); }), "unexpected token");
  // Reading stopped in the middle of a bullet, so whatever it had already added is cleared before
  // the next part counts.
  Bullets::Clear();

  CoreTests::eConsoleLines lines({"con_warnings"});
  // "gun762" is a weapon, not a projectile. The good bullet after it shows that the rest of the
  // bad entry is skipped and reading goes on at the right place.
  IoTests::eTextReader other(R"({"gun762" {Position 1 2 3} {Speed 1 0 0}} {"round" {Position 4 5 6} {Speed 1 0 0}})");
  Bullets::Load(*other);
  ASSERT_EQ(Bullets::Active().size(), 1u);
  EXPECT_FLOAT_EQ(Bullets::Active()[0]->GetStart().x, 4.0f);
  bool warned = false;
  for (const std::string& line : lines.Lines()) {
    warned |= line.find("saved bullet gun762 is not a projectile, dropped") != std::string::npos;
  }
  EXPECT_TRUE(warned);
}

}  // namespace

namespace {

// The saved game's two blocks as the scene file frames them.
std::string SavedGame() {
  return IoTests::Written([](eSDLWriter& writer) {
    Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
    // The keyword list must be on the writer while the blocks are opened, since OpenBlock takes an
    // id and needs the list for its name.
    writer.PushKeywordList(Scene::SceneKeywords());
    writer.OpenBlock(Scene::kSceneBullets);
    calls.writeBullets(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.OpenBlock(Scene::kSceneDamages);
    calls.writeDamages(writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.PopKeywordList();
  });
}

void LoadGame(const std::string& text) {
  IoTests::eTextReader reader(text);
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  reader->PushKeywordList(Scene::SceneKeywords());
  // The blocks may come in either order. Each reader takes the contents of its block and leaves
  // the closing brace for ExpectBlockEnd, so one that reads too little or too much fails there.
  while (reader->Peek(eSDLToken::BlockStart)) {
    reader->ExpectBlockStart();
    const int32_t keyword = reader->GetKeywordId();
    if (keyword == Scene::kSceneBullets) calls.readBullets(*reader);
    if (keyword == Scene::kSceneDamages) calls.readDamages(*reader);
    reader->ExpectBlockEnd();
  }
  reader->PopKeywordList();
}

// One quant of the game's bullets and damage effects, then the clock moves.
struct eQuantState {
  std::vector<Vec3> positions;
  std::vector<float> distances;
  std::string effects;
  std::pair<uint32_t, uint32_t> generator;  // seed and draw count
};

// Bullets move before the damage effects, and the clock moves last, so both updates see the same
// time. The state is taken after that, with the effects kept as saved text so that each written
// value is compared.
eQuantState RunQuant() {
  Scene::ItemCalls().updateBullets();
  Scene::ItemCalls().updateDamageObjects();
  Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + Core::GetQuantControl().GetQuantStep());
  eQuantState state;
  for (const eBullet* bullet : Bullets::Active()) {
    state.positions.push_back(bullet->GetPosition());
    state.distances.push_back(bullet->GetDistance());
  }
  state.effects = IoTests::Written([](eSDLWriter& writer) { Scene::SceneFileCalls().writeDamages(writer); });
  state.generator = {Core::g_GameRandom.GetSeed(), Core::g_GameRandom.GetCount()};
  return state;
}

TEST_F(Bullet, ASavedGameWithTwoBulletsAndAFireGoesOnAsTheGameNotSaved) {
  // Room for the damage objects is reserved before the fire is added, and again after the release
  // below.
  Scene::ItemCalls().reserveDamageObjects(1024);
  Fire("round", "gun762", Vec3(0, 0, 100), Vec3(1, 0, 0));
  Fire("shell76", "mortar", Vec3(10, 20, 300), Vec3(0.5f, 0, 0.2f));
  IoTests::eTextReader desc("fire {radius 2} {time 3}");
  std::unique_ptr<Damage::eEffect> fire(Damage::CreateEffectDesc(*desc)->CreateEffect());
  fire->position = Vec3(1, 2, 3);
  fire->Start();
  // The list takes over the fire, so the pointer is empty after this call.
  Damage::AddEffect(std::move(fire));
  (void)RunQuant();

  // SavedGame writes just bullets and damages, so the test keeps the clock and the generator
  // itself.
  const int32_t savedAt = Core::GetQuantControl().GetTime();
  // The saved game keeps the generator (the scene file's own block).
  const eRandom savedGenerator = Core::g_GameRandom;
  const std::string game = SavedGame();
  EXPECT_TRUE(game.starts_with("{Bullets")) << game;
  EXPECT_NE(game.find("{\"round\" {Weapon \"gun762\"}"), std::string::npos) << game;
  EXPECT_NE(game.find("\t{\"shell76\" {Weapon \"mortar\"}"), std::string::npos) << game;
  EXPECT_NE(game.find("{Damages"), std::string::npos) << game;
  EXPECT_NE(game.find("{fire {radius 2}"), std::string::npos) << game;
  std::vector<eQuantState> played;
  // The unsaved game plays on for eight quants as the reference. Both bullets still fly at the
  // end, the shell about 400 units up, so each step compares two arcs.
  for (int i = 0; i < 8; ++i) played.push_back(RunQuant());
  ASSERT_EQ(played.back().positions.size(), 2u);

  Scene::ItemCalls().releaseBullets();
  Scene::ItemCalls().releaseDamageObjects();
  Scene::ItemCalls().reserveDamageObjects(1024);
  // The clock and the generator go back before the load, so the resumed quants start from the same
  // time and the same next draw as the played ones.
  Core::GetQuantControl().SetTime(savedAt);
  Core::g_GameRandom = savedGenerator;
  LoadGame(game);
  Scene::ItemCalls().resetBullets();
  // Saving straight after the load shows that nothing was lost or changed by reading, before any
  // step could hide it.
  EXPECT_EQ(SavedGame(), game) << "byte-identical";
  for (size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    const eQuantState resumed = RunQuant();
    ASSERT_EQ(resumed.positions.size(), played[i].positions.size());
    // The arcs go on from their saved flight: the same path exactly, and
    // the same draws.
    for (size_t b = 0; b < resumed.positions.size(); ++b) {
      EXPECT_EQ(resumed.positions[b].x, played[i].positions[b].x) << b;
      EXPECT_EQ(resumed.positions[b].y, played[i].positions[b].y) << b;
      EXPECT_EQ(resumed.positions[b].z, played[i].positions[b].z) << b;
      EXPECT_EQ(resumed.distances[b], played[i].distances[b]) << b;
    }
    EXPECT_EQ(resumed.effects, played[i].effects);
    // The same seed and draw count after each quant mean that the resumed game has used exactly as
    // many random numbers as the other.
    EXPECT_EQ(resumed.generator, played[i].generator);
  }
  // The fixture's own TearDown clears the bullets but does not release damage objects, so the test
  // does it here.
  Scene::ItemCalls().releaseDamageObjects();
}

}  // namespace
