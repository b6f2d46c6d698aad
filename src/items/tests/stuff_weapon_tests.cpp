/*
 * Checks how weapon, projectile, throw and special blocks are read into stuffs, with their units
 * converted and their defaults filled in, and how weapon parameters are edited and written through
 * reflection. Load writes the definitions and a ballistics file, then builds the curves and the
 * stuffs in that order. Lengths are kept at 20 world units to the metre, which explains most of
 * the expected numbers. Curves, stuffs and the sprite hook are global, so they are cleared between
 * loads and after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dda/server.h"
#include "io/sdl_writer.h"
#include "items/damage/damage_value.h"
#include "items/services.h"
#include "items/tests/items_test_support.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_special.h"
#include "items/weapons/stuff_weapon.h"
#include "render/sprite/sprite.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Actor::Weapon::eBallistics;

// Weapon definitions over a ballistics file, cursors made by a double that
// records the names it is asked for.
class WeaponStuff : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    // The hook notes each name and returns a blank sprite, so no image is needed. It captures this
    // fixture and must be unbound before the fixture goes away.
    Inventory::GuiCalls().createSprite.Bind([this](const std::string& name) {
      cursors_.push_back(name);
      return tRef<eSprite>(new eSprite(), kAdoptRef);
    });
  }
  void TearDown() override {
    Inventory::GuiCalls().createSprite.Unbind();
    eBallistics::Clear();
    StuffTest::TearDown();
  }
  // Loads a tree made of the given files. The ballistics come before Stuff::Init because weapons
  // look up their curve by name while they are read, and an unknown name is fatal. The
  // dummy_checker item is written each time since the stuffs do not load without it. Files from an
  // earlier Load in the same test stay unless they are overwritten or removed.
  void Load(const std::map<std::string, std::string>& files) {
    Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    Write("set/stuff/dummy_checker", "{item}");
    for (const auto& [name, text] : files) Write("set/stuff/" + name, text);
    Describe();
    Actor::Weapon::LoadBallistics();
    Stuff::Init();
  }
  // The cast's result is dereferenced unchecked, so the tags must name a weapon; the same holds
  // for B with bullet weapons.
  static const eStuffWeapon& W(const std::string& tags) { return *Stuff::AsWeapon(S(tags)); }
  static const eStuffWeaponBullet& B(const std::string& tags) { return *Stuff::AsWeaponBullet(S(tags)); }

  std::vector<std::string> cursors_;
};

// Gives the reflected parameters as text; values equal to their defaults are left out, so an
// untouched object gives an empty string.
std::string Packed(DDA::eServer& server) {
  return IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(server, writer); });
}

TEST_F(WeaponStuff, NumbersAreKeptInWorldUnitsAndRadiansWithTheirDefaults) {
  Load({{"plain", "{weapon_bullet}"},
        {"rifle", R"({weapon_bullet {Gravity -2} {AimingTolerance 90} {MaxRange} {AimRange 15} {Speed 700}
                     {RelaxationTime 2} {Reactive} {Automatic} {FireSound "Kar\\Shot"} {Burst {Min 2} {Long 8 2}}
                     {Spreading 0.5 {SpreadPower 2}} {Filling "ammo bullet762"} {HealthDamage 40}})"},
        {"mg", R"({weapon_bullet {Range 10 20} {Calibre 5} {Filling "bullet762"} {ProjectileDamage 10}
                  {HealthDamage 300} {AimType Curved} {Curve "RIFLE"}})"}});
  const eStuffWeaponBullet& plain = B("plain");
  EXPECT_FLOAT_EQ(plain.GetGravity(), 1.0f);
  // The default tolerance is 10 degrees, kept in radians.
  EXPECT_FLOAT_EQ(plain.GetAimingTolerance(), 0.17453292f);
  EXPECT_EQ(plain.GetParams().maxRange, 1e38f);
  EXPECT_EQ(plain.GetBulletParams().curve, Actor::Weapon::FindDamageCurve(eTag())) << "the default curve";
  EXPECT_FLOAT_EQ(plain.GetModifier().spreadXYRatio.value, 1.0f);
  EXPECT_EQ(plain.GetCalibre(), 0.0f) << "no filling tag names a calibre";

  const eStuffWeaponBullet& rifle = B("rifle");
  // The file says -2, and a negative gravity is raised to 0.
  EXPECT_EQ(rifle.GetGravity(), 0.0f);
  EXPECT_FLOAT_EQ(rifle.GetAimingTolerance(), 1.5707965f);
  // MaxRange without a number means no limit, the same 1e38 as when the block is absent.
  EXPECT_EQ(rifle.GetParams().maxRange, 1e38f);
  // 15 metres times 20 gives 300 units.
  EXPECT_FLOAT_EQ(rifle.GetParams().aimRange, 300.0f);
  // Speeds take a factor of 0.02, so 700 becomes 14.
  EXPECT_FLOAT_EQ(rifle.GetSpeed(), 14.0f);
  EXPECT_EQ(rifle.GetRelaxationTime(), eRandomParameter(2.0f, 0.0f));
  EXPECT_EQ(rifle.GetFlags(), eStuffWeapon::kFlagReactive | eStuffWeapon::kFlagAutomatic);
  // The name is put in lower case, its backslash turned into a slash, and the sound folder set in
  // front.
  EXPECT_EQ(rifle.GetFireSound(), "weapon/shot/kar/shot");
  EXPECT_EQ(rifle.GetBurstMin(), 2);
  EXPECT_EQ(rifle.GetBurst(true), eRandomParameter(8.0f, 2.0f));
  // Only Long was given, so the other burst keeps its default of exactly one shot.
  EXPECT_EQ(rifle.GetBurst(false), eRandomParameter(1.0f, 0.0f));
  EXPECT_FLOAT_EQ(rifle.GetModifier().spreadRadius.value, 10.0f);
  EXPECT_FLOAT_EQ(rifle.GetModifier().spreadPower.value, 2.0f);
  EXPECT_EQ(rifle.GetCalibre(), 762.0f) << "from the filling tag bullet762";
  // With only HealthDamage in the file, the projectile damage is converted from it. The check that
  // it is above zero rules out a conversion that gives nothing on both sides. The "mg" gives both
  // values, and neither is converted.
  EXPECT_FLOAT_EQ(rifle.GetBulletParams().healthDamage, 40.0f);
  EXPECT_FLOAT_EQ(rifle.GetBulletParams().projectileDamage,
                  Damage::eValue::Convert(Damage::eValue::kHealth, Damage::eValue::kProjective, 40.0f));
  EXPECT_GT(rifle.GetBulletParams().projectileDamage, 0.0f);

  const eStuffWeaponBullet& mg = B("mg");
  // Range takes two numbers, the aim range and then the maximum: 10 and 20 metres become 200 and
  // 400 units.
  EXPECT_FLOAT_EQ(mg.GetParams().aimRange, 200.0f);
  EXPECT_FLOAT_EQ(mg.GetParams().maxRange, 400.0f);
  EXPECT_EQ(mg.GetCalibre(), 5.0f) << "a calibre given is kept";
  EXPECT_FLOAT_EQ(mg.GetBulletParams().projectileDamage, 10.0f) << "both damages the file gives";
  EXPECT_FLOAT_EQ(mg.GetBulletParams().healthDamage, 300.0f);
  EXPECT_EQ(mg.GetAimType(), eStuffWeaponBullet::kAimCurved);
  // The file wrote "RIFLE", so curve names are matched without regard to case.
  EXPECT_EQ(mg.GetBulletParams().curve, Actor::Weapon::FindDamageCurve(eTag("rifle")));
}

TEST_F(WeaponStuff, FaultsInAWeaponDefinitionAreFatal) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{weapon_bullet {Curve \"none\"}}", "Unknown curve"},
      {"{weapon_bullet {AimType lobbed}}", "Unknown aim type"},
      {"{weapon_bullet {States {Fire \"a\"} {Jump \"b\"}}}", "unexpected token"},
      {"{weapon_bullet {Burst {Max 3}}}", "unexpected token"},
      {"{weapon_throwing {Range 10}}", nullptr},  // the second number is the reader's error
  };
  for (const auto& c : cases) {
    const std::string raised = CoreTests::RaisedMessage([&] { Load({{"bad", c.text}}); });
    if (c.message) {
      // Only the start is compared, since a message may go on after the expected words.
      EXPECT_EQ(raised.substr(0, std::string(c.message).size()), c.message) << c.text;
    } else {
      EXPECT_NE(raised, "<nothing raised>") << c.text;
    }
    // The load broke off midway, so the stuffs and curves are dropped before the next one. The
    // file needs no removal, because each case writes over "bad".
    Stuff::Deinit();
    eBallistics::Clear();
  }
}

TEST_F(WeaponStuff, ADerivedWeaponSharesItsCursorsAndOwnsItsParameters) {
  Load({{"base.pattern", R"({weapon_bullet {Cursor "Rifle"} {CursorReloading "reload"} {Range 10 20}
                            {States {Fire "fire_rifle"} {Aim "aim"}} {Foresight "Sight"}})"},
        {"carbine", R"({from "base pattern" {TraceFreq 0.5}})"}});
  // Two stuffs use these cursors but each was requested once: the carbine takes over the sprites
  // that the base made. The names also show the cursor folder and the lower case.
  EXPECT_EQ(cursors_, (std::vector<std::string>{"/interface/cursor/rifle", "/interface/cursor/reload"}));
  const eStuffWeaponBullet& base = B("base pattern");
  const eStuffWeaponBullet& carbine = B("carbine");
  EXPECT_EQ(carbine.GetCursor(), base.GetCursor());
  EXPECT_EQ(carbine.GetReloadingCursor(), base.GetReloadingCursor());
  // Guards the comparison above, which would also hold if both cursors were null.
  ASSERT_NE(carbine.GetCursor(), nullptr);
  EXPECT_EQ(carbine.GetStates().fire.GetText(), "fire_rifle");
  EXPECT_EQ(carbine.GetForesight().GetText(), "sight");
  // The parameters are copied on inheritance, unlike the cursors, so TraceFreq 0.5 in the carbine
  // leaves the base at 1.
  EXPECT_NE(&carbine.GetParams(), &base.GetParams());
  EXPECT_FLOAT_EQ(carbine.GetBulletParams().traceFreq, 0.5f);
  EXPECT_FLOAT_EQ(base.GetBulletParams().traceFreq, 1.0f);

  // Editing one stuff's reflected range leaves the other's.
  IoTests::eTextReader reader("{aim_range 30}");
  // The parameters can be changed through a const stuff, so a shared object would carry this edit
  // over to the base. 30 metres become 600 units here, and the base keeps its 200.
  DDA::Unpack(carbine.GetParams(), *reader);
  EXPECT_FLOAT_EQ(carbine.GetParams().aimRange, 600.0f);
  EXPECT_FLOAT_EQ(base.GetParams().aimRange, 200.0f);
}

TEST_F(WeaponStuff, ReflectedParametersAreShownInMetresAndWrittenWhereTheyDiffer) {
  Load({{"plain", "{weapon_bullet}"},
        {"rifle", R"({weapon_bullet {RechargeTime 2.5} {RecoveryTime 0.2} {Range 15 40} {TraceFreq 3}
                     {Curve "rifle"}})"}});
  // The plain weapon differs from the defaults in nothing, so nothing is written.
  EXPECT_EQ(Packed(B("plain").GetParams()), "");
  const std::string written = Packed(B("rifle").GetParams());
  // Each block is searched for by itself, so their order in the text is left open. The ranges come
  // out in metres again: 300 units are written as 15.
  for (const char* block : {"{recharge_time 2.5}", "{recovery_time 0.2}", "{aim_range 15}", "{max_range 40}",
                            "{trace_freq 3}", "{curve rifle}"}) {
    EXPECT_NE(written.find(block), std::string::npos) << block << " in " << written;
  }

  eStuffWeaponBullet::eStuffWeaponBulletParams& params = B("plain").GetBulletParams();
  IoTests::eTextReader reader(
      R"({recharge_time 1} {recovery_time 2} {aim_range 3} {max_range 4} {trace_freq 5} {curve "rifle"})");
  // Reading back applies the scale to the ranges only: 3 and 4 metres become 60 and 80, while the
  // times and the trace frequency go in unchanged.
  DDA::Unpack(params, *reader);
  EXPECT_FLOAT_EQ(params.rechargeTime, 1.0f);
  EXPECT_FLOAT_EQ(params.recoveryTime, 2.0f);
  EXPECT_FLOAT_EQ(params.aimRange, 60.0f);
  EXPECT_FLOAT_EQ(params.maxRange, 80.0f);
  EXPECT_FLOAT_EQ(params.traceFreq, 5.0f);
  EXPECT_EQ(params.curve, Actor::Weapon::FindDamageCurve(eTag("rifle")));
}

TEST_F(WeaponStuff, AThrowingWeaponBurstsOnceAndRangesAsItsProjectileIsThrown) {
  Load({{"thrower.hand", "{weapon_throwing {AimRange 5}}"},
        {"grenade", "{bullet {Throw {Range 30} {StartAngle 5}} {Throw {ConstantSpeed 10}}}"},
        {"stone", "{item}"}});
  const eStuffWeapon& hand = W("thrower hand");
  // The hand is picked out by its tags, "thrower hand", which come from the file name
  // thrower.hand.
  EXPECT_EQ(Stuff::GetThrowerHand(), &hand);
  EXPECT_EQ(hand.GetBurst(true), eRandomParameter(1.0f, 0.0f));
  EXPECT_EQ(hand.GetBurst(false), eRandomParameter(1.0f, 0.0f));
  // Without a projectile, or with one that has no throw block, the weapon's own AimRange of 5
  // metres counts, 100 units. The grenade's throw range of 30 metres takes its place and gives
  // 600.
  EXPECT_FLOAT_EQ(hand.GetRange(nullptr), 100.0f);
  EXPECT_FLOAT_EQ(hand.GetRange(S("stone")), 100.0f) << "no throw block";
  EXPECT_FLOAT_EQ(hand.GetRange(S("grenade")), 600.0f);
  const Stuff::eThrowable* thrown = S("grenade")->GetThrow();
  ASSERT_NE(thrown, nullptr);
  // 10 times 0.02 is 0.2. The start angle of 5 degrees from the first block is still there, so the
  // second block did not begin a new record.
  EXPECT_FLOAT_EQ(thrown->constantSpeed, 0.2f) << "a second block adds to the first";
  EXPECT_FLOAT_EQ(thrown->startAngle, 0.17453292f);
}

TEST_F(WeaponStuff, TheThrowerHandMustBeAWeapon) {
  Load({{"thrower.hand", "{item}"}});
  // The stuff exists here but is a plain item, so there is no hand to throw with.
  EXPECT_EQ(Stuff::GetThrowerHand(), nullptr);
  Stuff::Deinit();
  eBallistics::Clear();
  // Without this the second Load would read the item again, and the case of an absent hand would
  // not be reached.
  Remove("set/stuff/thrower.hand");
  const CoreTests::eWarnings warnings;
  Load({});
  EXPECT_EQ(Stuff::GetThrowerHand(), nullptr);
  EXPECT_EQ(warnings.Count("Stuff 'thrower hand' not found"), 1u);
}

// --- Projectiles, throw and special blocks -----------------------------------------------

TEST_F(WeaponStuff, ProjectilesReadTheirViewsDetonationAndTracer) {
  Load({{"plain", "{bullet}"},
        {"shell", R"({bullet {View "Shell\\HE" {tail "Trail/Smoke"}} {DetonationThickness 5} {Trace {Length 2}}
                     {ApplyProjectile} {Cumulative 0}})"},
        {"rocket", R"({bullet {View "rocket" {tail "flame" "Nozzle"}}})"},
        {"sniper", R"({weapon_bullet {bullet_view "round"}})"}});
  const eStuffBullet& plain = *Stuff::AsBullet(S("plain"));
  EXPECT_EQ(plain.GetDetonationThickness().GetKind(), Damage::eValue::kProjective);
  // With no thickness given the limit is 1e38, in practice out of reach.
  EXPECT_EQ(plain.GetDetonationThickness().GetAmount(), 1e38f);
  EXPECT_EQ(plain.GetView().tailTag, eTag());

  const eStuffBullet& shell = *Stuff::AsBullet(S("shell"));
  EXPECT_EQ(shell.GetView().view, "shell/he");
  EXPECT_EQ(shell.GetView().tailView, "trail/smoke");
  // A tail without a second word hangs on "root"; the rocket names "Nozzle" and gets it in lower
  // case. A projectile with no view at all has an empty tag instead.
  EXPECT_EQ(shell.GetView().tailTag.GetText(), "root");
  EXPECT_EQ(shell.GetDetonationThickness().GetAmount(), 5.0f);
  EXPECT_EQ(shell.GetDetonationThickness().GetKind(), Damage::eValue::kProjective);
  EXPECT_FLOAT_EQ(shell.GetTracerLength(), 40.0f);
  // Length alone sets the tracer's length, 2 metres or 40 units, but gives no tracer object.
  EXPECT_EQ(shell.GetTracer(), nullptr);
  // A flag without a number is on, and an explicit 0 turns it off.
  EXPECT_TRUE(shell.AppliesProjectile());
  EXPECT_FALSE(shell.IsCumulative());

  EXPECT_EQ(Stuff::AsBullet(S("rocket"))->GetView().tailTag.GetText(), "nozzle");
  EXPECT_EQ(B("sniper").GetProjectileView().view, "round");
  EXPECT_EQ(B("sniper").GetProjectileView().tailView, "");
  // Having a projectile view does not make the weapon a projectile, so this cast gives null.
  EXPECT_EQ(Stuff::AsBullet(S("sniper")), nullptr);
}

TEST_F(WeaponStuff, ThrowAndSpecialBlocksConvertAndLimitTheirValues) {
  Load({{"a", "{item {Throw {StartAngle 90}}}"},
        {"b", "{item {Throw {Range 1}}}"},
        {"c", R"({item {Special {PrepareTime 2} {Mode Aim}}})"},
        {"d", R"({item {Special {PrepareCursor "Pin"} {Mode Detonate}}})"},
        {"e", R"({weapon_bullet {Special {damage 3 1} {throw_off} {Mode Aim}}})"},
        {"f", R"({from "e" {Tag "f"}})"}});
  // The 90 degrees asked for are limited to 80 before they are turned into radians.
  EXPECT_FLOAT_EQ(S("a")->GetThrow()->startAngle, 80.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(S("b")->GetThrow()->startAngle, 0.7853982f) << "45 degrees without StartAngle";
  EXPECT_FLOAT_EQ(S("b")->GetThrow()->constantSpeed, 0.0f);
  EXPECT_EQ(S("a")->GetSpecial(), nullptr);
  const Stuff::eSpecial* aim = S("c")->GetSpecial();
  ASSERT_NE(aim, nullptr);
  EXPECT_EQ(aim->mode, Stuff::eSpecial::kModeAim);
  EXPECT_FLOAT_EQ(aim->prepareTime, 2.0f);
  EXPECT_EQ(aim->prepareCursor.Get(), nullptr);
  EXPECT_EQ(S("d")->GetSpecial()->mode, Stuff::eSpecial::kModeDetonate);
  EXPECT_NE(S("d")->GetSpecial()->prepareCursor.Get(), nullptr);
  // Of the two items with a special block only "d" names a cursor, so just one sprite was
  // requested.
  EXPECT_EQ(cursors_, std::vector<std::string>{"/interface/cursor/pin"});

  const auto* special = dynamic_cast<const Stuff::eSpecial_Weapon*>(S("e")->GetSpecial());
  ASSERT_NE(special, nullptr) << "weapons make the weapon block";
  EXPECT_EQ(special->damage, eRandomParameter(3.0f, 1.0f));
  EXPECT_TRUE(special->throwOff);
  EXPECT_FALSE(special->throwOffAlways);
  EXPECT_FLOAT_EQ(special->accuracy, 1.0f);
  EXPECT_EQ(special->mode, Stuff::eSpecial::kModeAim) << "the base block's words inside the weapon's";
  // The same pointer in both stuffs means that a change to the block of "e" would show in "f" as
  // well.
  EXPECT_EQ(S("f")->GetSpecial(), special) << "shared with a derived stuff";

  for (const char* text : {"{item {Special {Mode Prepare}}}", "{item {Special {Mode PrepareTime}}}",
                           "{bullet {Trace {Width 2}}}", "{bullet {View \"a\" {head \"b\"}}}"}) {
    // Every pass needs a clean start, as the load before it either filled the list or broke off.
    // The files "a" to "f" are still there and load without error, so the fault can only come from
    // "bad".
    Stuff::Deinit();
    eBallistics::Clear();
    EXPECT_EQ(CoreTests::FatalMessage([&] { Load({{"bad", text}}); }), "unexpected token") << text;
  }
}

}  // namespace
