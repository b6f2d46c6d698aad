// Damage values, effect descriptions with their errors and saved form, and
// the effect registry: its update order, effects added while it updates,
// the nearest-effect search and the "Damages" block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/quant_control.h"
#include "items/damage/blastwave.h"
#include "items/damage/damage_value.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/damage/fire.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Damage::eValue;

// The reader is local, so it is gone when the caller gets the description; the caller owns the
// result. A fatal error raised while parsing passes through here, which the test of bad
// descriptions relies on.
std::unique_ptr<Damage::eEffectDesc> ReadDesc(const std::string& text) {
  IoTests::eTextReader reader(text);
  return Damage::CreateEffectDesc(*reader);
}

// The name must be that of a registered variable, because the lookup's result is dereferenced
// unchecked.
Core::eConsoleVariable& Variable(const char* name) { return *Core::FindVariable(name); }

// Energy per unit: projective 1, blastwave 4 and health 0.025 by default
// (health 0.1 in the second row, the factor of ten between projectile damage
// and health that the damage tables' examples use).
TEST(DamageValue, ConvertsThroughTheEnergyOfEachUnit) {
  // Taken before the first SetFloat, since the test ends with the variable at zero.
  const CoreTests::eSavedVariable savedHealth(Variable("g_enegryperhealth"));
  const struct {
    float perHealth;
    float health;         // {projective, 10} read as health
    float healthOfFive;   // a health value given 5 projective
  } rows[] = {{0.025f, 400.0f, 200.0f}, {0.1f, 100.0f, 50.0f}};
  // Amounts convert by way of energy: 10 projective is 10 energy, and 10 / 0.025 gives 400 health,
  // while 10 / 0.1 gives 100. The 5 projective stored further down become 200 and 50 in the same
  // way.
  for (const auto& row : rows) {
    Variable("g_enegryperhealth").SetFloat(row.perHealth);
    // Only the health row depends on the variable; the blast-wave one is 10 / 4 = 2.5 in both
    // passes. The kind 3 and the unset kind have no conversion and read as zero.
    const struct {
      int32_t kind;
      float expected;
    } reads[] = {{eValue::kHealth, row.health}, {eValue::kBlastwave, 2.5f}, {eValue::kEnergy, 10.0f},
                 {eValue::kProjective, 10.0f}, {3, 0.0f}, {eValue::kUnset, 0.0f}};
    const eValue value(eValue::kProjective, 10.0f);
    for (const auto& read : reads) EXPECT_FLOAT_EQ(value.Get(read.kind), read.expected) << read.kind;
    eValue health(eValue::kHealth, 0.0f);
    // Set converts into the kind the value already has, so the health value stays health and only
    // its amount changes.
    health.Set(eValue::kProjective, 5.0f);
    EXPECT_EQ(health.GetKind(), eValue::kHealth);
    EXPECT_FLOAT_EQ(health.GetAmount(), row.healthOfFive);
  }
  // A zeroed unit gives no damage rather than infinity.
  Variable("g_enegryperhealth").SetFloat(0.0f);
  EXPECT_EQ(eValue(eValue::kProjective, 10.0f).Get(eValue::kHealth), 0.0f);
  eValue unset;
  EXPECT_FLOAT_EQ(unset.Get(eValue::kHealth), 0.0f);
  // A value without a kind has nothing to convert to, so it takes over the kind and the amount as
  // given.
  unset.Set(eValue::kBlastwave, 3.0f);
  EXPECT_EQ(unset.GetKind(), eValue::kBlastwave);
  EXPECT_FLOAT_EQ(unset.GetAmount(), 3.0f);
}

TEST(DamageEffectDesc, ReadsEachKindInWorldUnitsAndWritesItBackInMetres) {
  // A metre is 20 world units: {area 2 10} is held as 40 and 200 and written back divided by 20.
  // Fields left out of the text are written with their defaults, such as heating 1 and time 0 for
  // a fire. The cumulative kind writes nothing at all.
  const struct {
    const char* text;
    const char* described;
    const char* written;
  } cases[] = {
      {"blastwave {energy 40} {area 2 10}", "blastwave [c4 = 40, r0 = 40, r1 = 200]",
       "blastwave {energy 40} {area 2 10}"},
      {"BlastWave {area 3 3}", "blastwave [c4 = 0, r0 = 60, r1 = 60]", "blastwave {energy 0} {area 3 3}"},
      {"fire {radius 1.5} {heating 2} {time 10} {followowner}", "fire [r = 30]",
       "fire {radius 1.5} {heating 2} {time 10} {followowner}"},
      {"fire {radius 1}", "fire [r = 20]", "fire {radius 1} {heating 1} {time 0}"},
      {"cumulative {distance 2} {damage 300}", " []", ""},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Damage::eEffectDesc> desc = ReadDesc(c.text);
    EXPECT_EQ(desc->ToString(), c.described) << c.text;
    std::string written = IoTests::Written([&](eSDLWriter& writer) { Damage::WriteEffectDescType(writer, *desc); });
    while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) written.pop_back();
    // The writer sets blocks side by side.
    for (size_t at = written.find("}{"); at != std::string::npos; at = written.find("}{", at)) written.insert(++at, " ");
    EXPECT_EQ(written, c.written) << c.text;
  }
  const auto fire = ReadDesc("fire {time 10}");
  // Seconds in the text are held as milliseconds.
  EXPECT_EQ(static_cast<const Damage::eEffectDescFire&>(*fire).time, 10000);
  const auto jet = ReadDesc("cumulative {distance 2} {damage 300}");
  EXPECT_FLOAT_EQ(static_cast<const Damage::eEffectDescCumulative&>(*jet).distance, 40.0f);
  // A cumulative description can be read and holds its distance in world units, but it has no type
  // and makes no effect, so callers of CreateEffect must expect null.
  EXPECT_EQ(jet->GetType(), -1);
  EXPECT_EQ(jet->CreateEffect(), nullptr);
}

// Each kind accepts its own fields only: radius is valid for a fire yet unexpected in a blast
// wave. The words health and projective are recognised and refused, with a different message from
// that for an unknown word such as flame.
TEST(DamageEffectDesc, BadDescriptionsAreFatalWithTheirMessage) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"blastwave {area 5 3}", "[eBlaswaveDamage::Load] r1 must be >= r0"},
      {"blastwave {radius 3}", "unexpected token"},
      {"fire {energy 3}", "unexpected token"},
      {"cumulative {time 3}", "unexpected token"},
      {"health {amount 3}", "Unsupported damage effect"},
      {"projective", "Unsupported damage effect"},
      {"flame {radius 3}", "Unknown damage effect type"},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreTests::FatalMessage([&] { (void)ReadDesc(c.text); }), c.message) << c.text;
}

// Between r0 and r1 the strength is energy * (r1 - distance) / (r1 - r0): at 100 units that is 8 *
// 100 / 160 = 5. Up to r0 it is the full energy, and from r1 on it is zero.
TEST(DamageEffectDesc, TheBlastProfileFallsLinearlyFromR0ToR1) {
  Damage::eEffectDescBlastwave desc;
  desc.energy = 8.0f;
  desc.r0 = 40.0f;
  desc.r1 = 200.0f;
  const struct {
    float distance;
    float strength;
  } cases[] = {{0.0f, 8.0f}, {39.9f, 8.0f}, {40.0f, 8.0f}, {100.0f, 5.0f}, {120.0f, 4.0f}, {200.0f, 0.0f},
               {200.1f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(desc.Profile(c.distance), c.strength, 1e-4f) << c.distance;
  // With r0 equal to r1 the falling edge has no width and its formula would divide by zero. The
  // profile must then step straight from full strength to zero, with the shared radius itself
  // already outside.
  desc.r0 = desc.r1 = 100.0f;
  EXPECT_FLOAT_EQ(desc.Profile(99.0f), 8.0f);
  EXPECT_FLOAT_EQ(desc.Profile(100.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(desc.Profile(100.0f)));
}

// An effect that counts its updates, lives a number of them, and may add
// another effect during its first.
class eCountingEffect : public Damage::eEffect {
 public:
  // The log is kept by reference and must outlive the registry's hold on the effect.
  eCountingEffect(std::vector<std::string>& log, std::string name, int lives)
      : log_(log), name_(std::move(name)), lives_(lives) {}
  // Returning false ends the effect, so one made with 1 life is updated exactly once and one with
  // 3 lives three times.
  bool Update() override {
    log_.push_back(name_);
    if (spawn) {
      // Reset before adding, so that only the first update spawns.
      spawn = false;
      Damage::AddEffect(std::make_unique<eCountingEffect>(log_, name_ + "'", 5));
    }
    // This runs inside the registry's own update, and lives_ is still touched afterwards. The
    // registry must therefore not destroy this effect until Update has returned.
    if (clear) Damage::ClearEffects();
    return --lives_ > 0;
  }
  bool spawn = false;
  bool clear = false;

 private:
  std::vector<std::string>& log_;
  std::string name_;
  int lives_;
};

class DamageRegistry : public ::testing::Test {
 protected:
  void SetUp() override { Damage::InitEffects(); }
  void TearDown() override { Damage::ClearEffects(); }
  // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole use
  // of the registry.
  CoreTests::eQuantControlState clock_;
};

TEST_F(DamageRegistry, UpdatesInOrderDropsFinishedEffectsAndUpdatesNewOnesFromTheNextQuant) {
  std::vector<std::string> log;
  auto a = std::make_unique<eCountingEffect>(log, "a", 1);
  auto b = std::make_unique<eCountingEffect>(log, "b", 3);
  b->spawn = true;
  Damage::AddEffect(std::move(a));
  Damage::AddEffect(std::move(b));
  Damage::AddEffect(std::make_unique<eCountingEffect>(log, "c", 2));

  // a spends its only life and is dropped, while b appends b' during the pass. b' is held at once
  // but not updated until the next pass.
  Damage::UpdateEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Damage::Effects().size(), 3u);  // b, c, then b'
  log.clear();
  // c spends its second life here, and b its third in the pass after, which leaves b' alone with
  // lives to spare.
  Damage::UpdateEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "b'"}));
  log.clear();
  Damage::UpdateEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "b'"}));
  EXPECT_EQ(Damage::Effects().size(), 1u);
  Damage::ClearEffects();
  EXPECT_TRUE(Damage::Effects().empty());
}

// The clear ends the pass: b, which stands behind the clearing effect, is not updated, and the
// effect spawned just before the clear is dropped too.
TEST_F(DamageRegistry, AClearAskedDuringAnUpdateWaitsUntilTheRunningEffectReturns) {
  std::vector<std::string> log;
  auto clearing = std::make_unique<eCountingEffect>(log, "clearing", 5);
  clearing->clear = true;
  clearing->spawn = true;
  Damage::AddEffect(std::make_unique<eCountingEffect>(log, "a", 5));
  Damage::AddEffect(std::move(clearing));
  Damage::AddEffect(std::make_unique<eCountingEffect>(log, "b", 5));
  Damage::UpdateEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "clearing"}));
  EXPECT_TRUE(Damage::Effects().empty());
  // The request is used up by that one clear, so an effect added later stays and is updated.
  Damage::AddEffect(std::make_unique<eCountingEffect>(log, "c", 5));
  Damage::UpdateEffects();
  EXPECT_EQ(log.back(), "c");
}

TEST_F(DamageRegistry, TheNearestEffectOfTheKindIsFoundWithinOneMetre) {
  Damage::eEffectDescBlastwave blast;
  Damage::eEffectDescFire fire;
  const auto add = [](const Damage::eEffectDesc& desc, const Vec3& at) {
    std::unique_ptr<Damage::eEffect> effect(desc.CreateEffect());
    effect->position = at;
    // The address is taken before ownership moves to the registry; the searches below are checked
    // by identity.
    Damage::eEffect* raw = effect.get();
    Damage::AddEffect(std::move(effect));
    return raw;
  };
  Damage::eEffect* far = add(blast, Vec3(20.0f, 0.0f, 0.0f));
  Damage::eEffect* fireNear = add(fire, Vec3(1.0f, 0.0f, 0.0f));
  Damage::eEffect* first = add(blast, Vec3(0.0f, 12.0f, 0.0f));
  Damage::eEffect* tie = add(blast, Vec3(0.0f, -12.0f, 0.0f));
  (void)tie;
  // The two waves 12 units away tie and the one added first wins. The fire at 1 unit is nearer but
  // of the other kind.
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(), Damage::KindBlastwave), first);
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(), Damage::KindFire), fireNear);
  // The closest wave is 28 units away, beyond the metre of 20 units.
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(0.0f, 40.0f, 0.0f), Damage::KindBlastwave), nullptr);
  // The limit is exclusive: 19.9 units from the far wave finds it, exactly 20 does not.
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(39.9f, 0.0f, 0.0f), Damage::KindBlastwave), far);
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(40.0f, 0.0f, 0.0f), Damage::KindBlastwave), nullptr);
  // A caller's shorter reach is kept; a longer one is cut to one metre.
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(), Damage::KindBlastwave, 5.0f), nullptr);
  EXPECT_EQ(Damage::FindNearestEffect(Vec3(0.0f, 40.0f, 0.0f), Damage::KindBlastwave, 100.0f), nullptr);
}

std::string SavedEffects() {
  return IoTests::Written([](eSDLWriter& writer) { Damage::SaveEffects(writer); });
}

void LoadEffects(const std::string& text) {
  IoTests::eTextReader reader(text);
  Damage::LoadEffects(*reader);
}

TEST_F(DamageRegistry, EffectsSaveAsKindDescriptionAndDataAndLoadBackByteIdentical) {
  // The clock stays at 5000 for the whole test. The fire burns 10000 ms from its start, hence the
  // expiry of 15000 and the saved {Timer 10}, which is the remaining time in seconds.
  Core::GetQuantControl().SetTime(5000);
  Damage::eEffectDescBlastwave blast;
  blast.energy = 40.0f;
  blast.r0 = 40.0f;
  blast.r1 = 200.0f;
  std::unique_ptr<Damage::eEffect> wave(blast.CreateEffect());
  wave->position = Vec3(1.0f, 2.0f, 3.0f);
  Damage::AddEffect(std::move(wave));
  Damage::eEffectDescFire fireDesc;
  fireDesc.radius = 30.0f;
  fireDesc.time = 10000;
  std::unique_ptr<Damage::eEffect> fire(fireDesc.CreateEffect());
  fire->position = Vec3(4.0f, 5.0f, 6.0f);
  fire->cause.kind = Scene::kDamageBurn;
  fire->Start();
  Damage::AddEffect(std::move(fire));

  const std::string saved = SavedEffects();
  EXPECT_EQ(saved,
            "\r\n{blastwave {energy 40}{area 2 10}}{data {Position 1 2 3}{Hits}}"
            "\r\n{fire {radius 1.5}{heating 1}{time 10}}{data {Attack 0 255 \"\" 5}{Position 4 5 6}"
            "{LastOwnerPosition 0 0 0}{Timer 10}}");

  // Emptied first, so the two effects counted next can only come from the text.
  Damage::ClearEffects();
  LoadEffects(saved);
  ASSERT_EQ(Damage::Effects().size(), 2u);
  EXPECT_EQ(Damage::Effects()[0]->GetKind(), Damage::KindBlastwave);
  int32_t expiry = 0;
  ASSERT_TRUE(static_cast<const Damage::eEffectFire&>(*Damage::Effects()[1]).GetExpiry(expiry));
  EXPECT_EQ(expiry, 15000);
  EXPECT_EQ(SavedEffects(), saved);
}

// The data block is read by the effect's own kind, so Hits, which a blast wave saves, is
// unexpected in a fire. A cumulative block fails because no effect exists to take its data.
TEST_F(DamageRegistry, ABlockWithoutDataOrWithAnUnknownKeywordIsFatal) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{blastwave {energy 1}} {stuff {Position 1 2 3}}", "unexpected token"},
      {"{blastwave {energy 1}} {Position 1 2 3}", "unexpected token"},
      {"{cumulative} {data}", "unexpected token"},
      {"{fire} {data {Hits 1}}", "unexpected token"},
      {"{flame} {data}", "Unknown damage effect type"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { LoadEffects(c.text); }), c.message) << c.text;
    // Keeps anything a failed load may have added out of the next row.
    Damage::ClearEffects();
  }
}

// Both curves give zero below their start and beyond their last point rather than holding the end
// value. The pierce curve ends sooner: at 10000 it already gives nothing, where the blast curve
// still gives 0.9.
TEST(DamageCurves, HealthCurvesInterpolateAndGiveNothingPastTheirEnd) {
  const struct {
    float x;
    float blast;
    float pierce;
  } cases[] = {{-1.0f, 0.0f, 0.0f},   {0.1f, 0.04f, 0.06f},   {1.0f, 0.2f, 0.3166667f}, {10.0f, 0.5f, 0.4055556f},
               {1000.0f, 0.7181818f, 0.49f}, {10000.0f, 0.9f, 0.0f}, {20000.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Damage::BlastHealthCurve(c.x), c.blast, 1e-5f) << c.x;
    EXPECT_NEAR(Damage::PierceHealthCurve(c.x), c.pierce, 1e-5f) << c.x;
  }
}

}  // namespace
