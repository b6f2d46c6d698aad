// What the callers below see through the entries the damage code binds:
// the scene's set-up, quant and tear-down steps and its "Damages" block, the
// explosion views' blast wave, the armour's units, a stuff holder's
// detonation, and the bullets' entry a cumulative jet goes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service.h"
#include "bone/bone.h"
#include "entity/extenders/fx_entity.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/services.h"
#include "items/bullets/bullets.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/services.h"
#include "items/tests/items_test_support.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "scene/files/scene_file.h"
#include "scene/play/entity_identity.h"
#include "scene/services.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/sprite_view.h"

namespace {

// Calls the damage code by way of the entry tables through which the scene, the entities and the
// bullets reach it, and checks the results in the effect registry. Most effects are made by Add,
// which reads a description from text and hands the started effect to the registry; the grenade
// and the jet go through their own launching paths instead. The registry is shared between tests,
// so it is initialised after the fixture is loaded and emptied before the base is torn down.
class DamageSeams : public ItemsTests::StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    LoadFixture();
    Damage::InitEffects();
  }
  void TearDown() override {
    Damage::ClearEffects();
    Core::SetJournal({});
    StuffTest::TearDown();
  }
  // Skips Apply, so the cause keeps its default. The position is set before Start, and the
  // description is freed on return while the effect lives on. The registry owns the effect, so the
  // returned pointer is good only until the effect is removed.
  static Damage::eEffect* Add(const std::string& desc, const Vec3& at) {
    IoTests::eTextReader reader(desc);
    const std::unique_ptr<Damage::eEffectDesc> read = Damage::CreateEffectDesc(*reader);
    std::unique_ptr<Damage::eEffect> effect(read->CreateEffect());
    effect->position = at;
    effect->Start();
    Damage::eEffect* raw = effect.get();
    Damage::AddEffect(std::move(effect));
    return raw;
  }
  CoreTests::eQuantControlState clock_;
};

TEST_F(DamageSeams, TheScenesStepsAndBlockReachTheRegistryUnderTheirOwnersNames) {
  std::vector<std::string> journal;
  // Keeps just the entries with the "Damage::" prefix, so that what other modules journal cannot
  // upset the comparison at the end.
  Core::SetJournal([&journal](const std::string& entry) {
    if (entry.starts_with("Damage::")) journal.push_back(entry);
  });
  Scene::eItemCalls& scene = Scene::ItemCalls();
  scene.reserveDamageObjects(1024);
  Add("fire {radius 2} {time 3}", Vec3(1.0f, 2.0f, 3.0f));
  Add("fire {radius 1}", Vec3(4.0f, 5.0f, 6.0f));
  scene.updateDamageObjects();
  EXPECT_EQ(Damage::Effects().size(), 1u) << "the fire without time burned one update";

  Scene::eSceneFileCalls& file = Scene::SceneFileCalls();
  // Each save runs through the scene file's entry, so it adds a "Damage::SaveEffects" to the
  // journal as well as giving the text.
  const std::string saved = IoTests::Written([&file](eSDLWriter& writer) { file.writeDamages(writer); });
  // The description is written in full: heating 1 was not in the text Add read, yet it appears
  // here. The position follows in a data block of its own.
  EXPECT_NE(saved.find("{fire {radius 2}{heating 1}{time 3}}{data {Position 1 2 3}"), std::string::npos) << saved;
  scene.releaseDamageObjects();
  EXPECT_TRUE(Damage::Effects().empty());
  IoTests::eTextReader reader(saved);
  file.readDamages(*reader);
  EXPECT_EQ(Damage::Effects().size(), 1u);
  // Saving what was just loaded must give the same text, which shows that nothing written is lost
  // or changed on reading. The clock stands still between the two saves.
  EXPECT_EQ(IoTests::Written([&file](eSDLWriter& writer) { file.writeDamages(writer); }), saved);
  scene.releaseDamageObjects();

  // Seven calls through the scene's entries leave seven names in the order of the calls. The fires
  // put in by Add leave none, as it calls the registry directly.
  EXPECT_EQ(journal, (std::vector<std::string>{"Damage::InitEffects", "Damage::UpdateEffects", "Damage::SaveEffects",
                                               "Damage::ClearEffects", "Damage::LoadEffects", "Damage::SaveEffects",
                                               "Damage::ClearEffects"}));
}

TEST_F(DamageSeams, AnExplosionViewFindsTheBlastUnderItBindsItOnceAndReadsItsRadius) {
  Entity::eDamageCalls& damage = Entity::DamageCalls();
  // This fire lies at the searched point itself while the blast is 5 units away, so a search that
  // took the nearest effect of whatever kind would return the wrong one.
  Add("fire {radius 1} {time 3}", Vec3(0.0f, 0.0f, 0.0f));
  Damage::eEffect* blast = Add("blastwave {energy 10} {area 2 10}", Vec3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(damage.findEffect(2, Vec3(), 20.0f), blast);
  // From x 30 the blast is 25 units away, beyond the reach of 20.
  EXPECT_EQ(damage.findEffect(2, Vec3(30.0f, 0.0f, 0.0f), 20.0f), nullptr);
  // The second area number, 10, comes back in world units, 20 to the metre: 10 * 20 = 200.
  EXPECT_FLOAT_EQ(damage.getRadius(blast), 200.0f);
  // Finding the blast and reading its radius must not bind it; setBound alone does that.
  EXPECT_FALSE(damage.isBound(blast));
  damage.setBound(blast);
  EXPECT_TRUE(damage.isBound(blast));
  EXPECT_FLOAT_EQ(damage.getBlastSpeed(), 15.0f);
}

TEST_F(DamageSeams, AnExplosionsShockWaveSpriteIsDrivenByTheBlastWaveUnderIt) {
  Damage::eEffect* blast = Add("blastwave {energy 10} {area 2 7.5}", Vec3(10.0f, 0.0f, 0.0f));
  std::vector<tRef<eEntity>> kept;
  // Builds an explosion with a shock wave sprite and returns the sprite's view for inspection. The
  // prototype and the copy both go into kept, so they live until the test ends.
  const auto explosion = [&kept]() {
    kept.push_back(EntityTests::ParseEntity(R"({fx {Skeleton {Bone "fx"}}})", "boom"));
    tRef<eEntity> copy = EntityTests::CopyOf(*kept.back());
    tRef<eFXEntity> effect(dynamic_cast<eFXEntity*>(copy.Get()));
    tRef<eSpriteView> wave(new eSpriteView(), kAdoptRef);
    wave->SetName(eTag("shockwave"));
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    // The frame's width of 64 is the divisor in the scale expected below; the height of 32 differs
    // so that a mix-up of the two would show.
    sprite->SetFrameRect(Rect(0, 0, 64, 32));
    wave->SetSprite(sprite);
    effect->GetSkeleton()->FindBone(eTag("fx"))->AttachView(wave.Get(), 0, true);
    // The view has to hang on the bone before this, since the refresh is the step that looks for a
    // blast and sets up the sprite's animation.
    effect->Refresh();
    kept.push_back(tRef<eEntity>(effect.Get()));
    return wave;
  };
  const tRef<eSpriteView> first = explosion();
  EXPECT_TRUE(blast->claimed);
  const Sprite::eFXAnimator* animator = first->GetSprite()->GetAnimator();
  ASSERT_NE(animator, nullptr);
  const Sprite::eFunctional* scale = animator->FindChannel(Sprite::ChannelScale);
  ASSERT_NE(scale, nullptr);
  // The outer area of 7.5 m is 150 units. Over the frame's 64 units of width, times 2.1, that
  // gives a largest scale of about 4.92.
  EXPECT_FLOAT_EQ(scale->max.value, 150.0f / 64.0f * 2.1f);
  EXPECT_EQ(animator->timer.duration, 500) << "150 units at 15 m/s";
  // Bound once: a second explosion over it leaves its sprite alone.
  const tRef<eSpriteView> second = explosion();
  EXPECT_EQ(second->GetSprite()->GetAnimator(), nullptr);
}

TEST_F(DamageSeams, TheArmourConvertsItsUnitsThroughTheEnergies) {
  // One ratio explains all the rows: a unit of blast is worth four of armour or of pierce, and
  // those two are equal. So 10 of blast give 40 of armour, and 10 of pierce give 10 / 4 = 2.5 of
  // blast.
  const struct {
    int32_t from;
    float amount;
    int32_t to;
    float expected;
  } cases[] = {{Entity::eDamageValue::KindPierce, 10.0f, Entity::eDamageValue::KindArmour, 10.0f},
               {Entity::eDamageValue::KindBlast, 10.0f, Entity::eDamageValue::KindArmour, 40.0f},
               {Entity::eDamageValue::KindPierce, 10.0f, Entity::eDamageValue::KindBlast, 2.5f},
               {Entity::eDamageValue::KindArmour, 8.0f, Entity::eDamageValue::KindBlast, 2.0f}};
  for (const auto& c : cases) {
    Entity::eDamageValue value;
    value.Set(c.from, c.amount);
    EXPECT_FLOAT_EQ(value.Get(c.to), c.expected) << c.from << " -> " << c.to;
  }
}

TEST_F(DamageSeams, AStuffHoldersGrenadeDetonatesWithItsEffectsUnderItsActivatorsCause) {
  const tRef<eGameEntity> thrower = MakeEntity();
  const tRef<eGameEntity> grenade = MakeEntity(R"({game_entity {Extender "stuff" {Item "grenade" 1}}})");
  // The extenders need their owner before the refresh event reaches them, and both steps come
  // before the holder is used.
  grenade->GetExtenders().SetOwner(grenade.Get());
  grenade->SendExtenderEvent(Entity::eExtender::EventRefresh);
  Scene::eEntityIdentity activator;
  activator.Set(thrower.Get());
  // The cast is unchecked and relies on the description above naming the "stuff" extender.
  auto& holder = *static_cast<Entity::eStuffExtender*>(grenade->FindExtender(eTag("stuff")));
  holder.GetActivator().Assign(&activator);
  holder.Detonate(Vec3::UnitZ);

  // Stops the test here on a wrong count, as the two references below index the registry directly.
  // The order matters too: the blast is added before the fire.
  ASSERT_EQ(Damage::Effects().size(), 2u);
  const Damage::eEffect& blast = *Damage::Effects()[0];
  const Damage::eEffect& fire = *Damage::Effects()[1];
  EXPECT_EQ(blast.GetKind(), Damage::KindBlastwave);
  EXPECT_EQ(blast.cause.kind, Scene::kDamageBlast);
  EXPECT_EQ(fire.GetKind(), Damage::KindFire);
  EXPECT_EQ(fire.cause.kind, Scene::kDamageBurn);
  // Both effects must blame the thrower, not the grenade entity that blew up, and name the stuff
  // it held. The kind of damage differs, so it was checked for each above.
  for (const Damage::eEffect* effect : {&blast, &fire}) {
    EXPECT_EQ(effect->cause.who.GetEntity(), thrower.Get());
    EXPECT_EQ(effect->cause.firstItem, S("grenade"));
  }
}

TEST_F(DamageSeams, ACumulativeJetIsLaunchedThroughTheBulletsAtFiftyUnitsPerMs) {
  // Holds copies of what the entry receives, so the values can be checked after the calls have
  // returned.
  struct eLaunch {
    float distance;
    float damage;
    Vec3 point;
    Vec3 velocity;
    const eEntity* owner;
  };
  std::vector<eLaunch> launched;
  // Takes the place of the bullets' own entry, so the launch is recorded and no jet flies.
  Damage::BulletCalls().launchJet.Bind([&launched](const Damage::eEffectDescCumulative& desc, const Vec3& point,
                                                   const Vec3& velocity, const Scene::eDamageCause& cause) {
    launched.push_back({desc.distance, desc.damage, point, velocity, cause.who.GetEntity()});
  });
  const tRef<eGameEntity> gunner = MakeEntity();
  Scene::eDamageCause cause;
  cause.who.Set(gunner.Get());
  IoTests::eTextReader reader("cumulative {distance 2} {damage 300}");
  const std::unique_ptr<Damage::eEffectDesc> jet = Damage::CreateEffectDesc(*reader);
  // The direction has length 5 and is normalised first: (0, 3, 4) / 5 * 50 gives the velocity (0,
  // 30, 40).
  jet->Apply(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 3.0f, 4.0f), cause);
  jet->Apply(Vec3(), Vec3(), cause);  // no direction: nowhere to go
  Damage::BulletCalls().launchJet.Unbind();
  jet->Apply(Vec3(1.0f, 2.0f, 3.0f), Vec3::UnitZ, cause);  // unbound: no jet, nothing else
  // Puts the entry to the bullets back, because the table is shared with the tests that run later.
  // This lambda captures nothing, so it can outlive the test.
  Damage::BulletCalls().launchJet.Bind(
      [](const Damage::eEffectDescCumulative& desc, const Vec3& point, const Vec3& velocity,
         const Scene::eDamageCause& cause) { Actor::Bullets::LaunchJet(desc, point, velocity, cause); });

  // Of the three applications only the first got through: the second had no direction and the
  // third no entry to call.
  ASSERT_EQ(launched.size(), 1u);
  // The distance of 2 m becomes 40 units at 20 to the metre, while the damage passes through
  // unchanged.
  EXPECT_FLOAT_EQ(launched[0].distance, 40.0f);
  EXPECT_FLOAT_EQ(launched[0].damage, 300.0f);
  EXPECT_FLOAT_EQ(launched[0].point.y, 2.0f);
  EXPECT_FLOAT_EQ(launched[0].velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(launched[0].velocity.y, 30.0f);
  EXPECT_FLOAT_EQ(launched[0].velocity.z, 40.0f);
  EXPECT_EQ(launched[0].owner, gunner.Get());
  EXPECT_TRUE(Damage::Effects().empty());
}

}  // namespace
