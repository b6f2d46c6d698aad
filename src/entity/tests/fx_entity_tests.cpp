// The effect entity: its views started by their delays, the end of its life
// (animated sprites, running particle views, the effect editor's mark), its
// owner and fog, turning, the shock wave bound to a blast wave and its
// reading.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "device/sound/sound_manager.h"
#include "entity/extenders/fx_entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "view/particle/particle_view.h"
#include "view/sprite_view.h"

namespace FxEntityTests {

namespace {

using EntityTests::CopyOf;
using EntityTests::ParseEntity;

// Builds a view whose sprite frame is 64 wide, the width the shock wave's scale is worked out
// from. An animatedMs of 0 leaves the sprite without an animator, so the view has no animation
// time to keep an effect alive.
tRef<eSpriteView> SpriteView(const char* name, int32_t delayMs, int32_t animatedMs) {
  tRef<eSpriteView> view(new eSpriteView(), kAdoptRef);
  view->SetName(eTag(name));
  view->SetDelay(delayMs);
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->SetFrameRect(Rect(0, 0, 64, 32));
  if (animatedMs > 0) {
    tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
    animator->timer.duration = animatedMs;
    sprite->SetAnimator(animator);
  }
  view->SetSprite(sprite);
  return view;
}

// A stand-in for a blast wave of the damage effects.
struct eBlast {
  Vec3 at;
  float radius = 0.0f;
  // The search bound in SetUp returns a blast even when this is set, so turning down a bound one
  // is left to the effect.
  bool bound = false;
};

class FxEntities : public testing::Test {
 protected:
  void SetUp() override {
    // A 20 ms step from time 1000 is the base of the delays and end times the tests expect.
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    Entity::eDamageCalls& damage = Entity::DamageCalls();
    // The lambda logs the kind before searching, so asked_ counts fruitless searches too. It
    // returns the first blast whose distance is at most the limit. The result points into blasts_,
    // so that vector must not grow while an effect may still use it.
    damage.findEffect.Bind([this](int32_t kind, const Vec3& point, float distance) -> Damage::eEffect* {
      asked_.push_back(kind);
      for (eBlast& blast : blasts_) {
        const Vec3 d(blast.at.x - point.x, blast.at.y - point.y, blast.at.z - point.z);
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= distance) return reinterpret_cast<Damage::eEffect*>(&blast);
      }
      return nullptr;
    });
    // The effect pointer is really an eBlast in disguise; these three calls turn it back through
    // Of and never treat it as a real damage effect.
    damage.getRadius.Bind([](const Damage::eEffect* effect) { return Of(effect).radius; });
    damage.isBound.Bind([](const Damage::eEffect* effect) { return Of(effect).bound; });
    damage.setBound.Bind([](Damage::eEffect* effect) { Of(effect).bound = true; });
  }
  void TearDown() override {
    // The services live outside the fixture and one lambda holds this, so they must be unbound
    // before the fixture goes. Services() hands out const pointers, hence the cast.
    for (const Core::eServiceBase* service : Entity::DamageCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
  static eBlast& Of(const Damage::eEffect* effect) {
    return *reinterpret_cast<eBlast*>(const_cast<Damage::eEffect*>(effect));
  }

  // An effect of the description "boom" with a bone "fx" for the views.
  tRef<eFXEntity> Effect(const std::string& keys = "") {
    // The extra keys are placed after the skeleton, inside the fx block. The prototype goes into
    // prototypes_ and so lives as long as the test.
    prototypes_.push_back(ParseEntity(R"({fx {Skeleton {Bone "fx"}} )" + keys + "}", "boom"));
    tRef<eEntity> copy = CopyOf(*prototypes_.back());
    auto* effect = dynamic_cast<eFXEntity*>(copy.Get());
    effect->SetDescName("boom");
    // Made without kAdoptRef, this reference adds its own count, so the effect survives when the
    // local copy lets go.
    return tRef<eFXEntity>(effect);
  }
  static eBone& FxBone(eFXEntity& effect) { return *effect.GetSkeleton()->FindBone(eTag("fx")); }
  // The clock moves before the entity steps, so the step already sees the new time. Tests call
  // Refresh first, and that counts as the first step.
  static void Quant(eFXEntity& effect) {
    Core::GetQuantControl().SetTime(Core::GetTime() + Core::GetQuantControl().GetQuantStep());
    effect.NextQuant();
  }

  EntityTests::eSceneDouble scene_;
  CoreTests::eQuantControlState time_;
  std::vector<eBlast> blasts_;
  std::vector<int32_t> asked_;
  std::vector<tRef<eEntity>> prototypes_;
};

TEST_F(FxEntities, ViewsStartByTheirDelaysCountedInQuants) {
  const tRef<eFXEntity> effect = Effect();
  const tRef<eSpriteView> now = SpriteView("now", 0, 0);
  const tRef<eSpriteView> later = SpriteView("later", 50, 0);
  FxBone(*effect).AttachView(now.Get(), 0, true);
  FxBone(*effect).AttachView(later.Get(), 0, true);
  // Both views are switched off by hand, so that an active flag seen later can only come from the
  // effect starting them.
  now->SetFlag(eView::FlagActive, false);
  later->SetFlag(eView::FlagActive, false);
  effect->Refresh();  // the first step
  EXPECT_TRUE(now->HasFlag(eView::FlagActive));
  // A delay of 0 starts the view on the first step, and the counter still loses that step's 20.
  EXPECT_EQ(now->GetDelay(), -20);
  EXPECT_TRUE(effect->AreDelaysPending());
  std::vector<int32_t> counters = {later->GetDelay()};
  for (int step = 2; step <= 4; ++step) {
    EXPECT_FALSE(later->HasFlag(eView::FlagActive)) << "step " << step;
    Quant(*effect);
    counters.push_back(later->GetDelay());
  }
  // From 50 the counter goes to 30 and 10, then stops at 0 instead of falling to -10. The view
  // starts only on the step that finds 0, which leaves -20. A 50 ms delay therefore takes four
  // steps of 20 ms.
  EXPECT_EQ(counters, (std::vector<int32_t>{30, 10, 0, -20}));
  EXPECT_TRUE(later->HasFlag(eView::FlagActive)) << "started on the fourth step";
  EXPECT_FALSE(effect->AreDelaysPending());
}

TEST_F(FxEntities, AnEffectEndsAfterItsAnimatedSpritesAndRunningParticles) {
  const tRef<eFXEntity> effect = Effect();
  // The flash has the longer delay and the longer animation, so it and not the glow decides the
  // end time.
  FxBone(*effect).AttachView(SpriteView("flash", 100, 300).Get(), 0, true);
  FxBone(*effect).AttachView(SpriteView("glow", 0, 250).Get(), 0, true);
  const tRef<eParticleView> smoke(new eParticleView(), kAdoptRef);
  FxBone(*effect).AttachView(smoke.Get(), 0, true);
  effect->Refresh();
  // The flash's counter has run one quant of its delay: 300 + 80 from now.
  EXPECT_EQ(effect->GetEndTime(), 1000 + 380);
  // Marks the particle view as still running. The loop then carries the clock to 1400, past the
  // sprites' end at 1380, so only the smoke can be holding the effect.
  smoke->SetFlag(eParticleView::FlagFinished, false);
  while (Core::GetTime() < 1400) Quant(*effect);
  EXPECT_FALSE(effect->HasState(eEntity::StateRemoved)) << "the smoke still rises";
  smoke->SetFlag(eParticleView::FlagFinished, true);
  // Removal is decided within a quant, so one more step is needed after the smoke is finished.
  Quant(*effect);
  EXPECT_TRUE(effect->HasState(eEntity::StateRemoved));
}

TEST_F(FxEntities, TheEffectEditorsEffectAndAnUnnamedOneStay) {
  const tRef<eFXEntity> edited = Effect("{FromFxEditor}");
  EXPECT_TRUE(edited->IsFromFxEditor());
  const tRef<eFXEntity> unnamed = Effect();
  unnamed->SetDescName("");
  for (eFXEntity* effect : {edited.Get(), unnamed.Get()}) {
    effect->Refresh();
    // A hundred quants are 2000 ms, far beyond the single quant after which the plain effect below
    // is removed.
    for (int i = 0; i < 100; ++i) Quant(*effect);
    EXPECT_FALSE(effect->HasState(eEntity::StateRemoved));
  }
  // The control case: the same description with no views, no editor mark and its name kept, which
  // ends on its first quant.
  const tRef<eFXEntity> plain = Effect();
  plain->Refresh();
  Quant(*plain);
  EXPECT_TRUE(plain->HasState(eEntity::StateRemoved)) << "nothing keeps it";
}

TEST_F(FxEntities, TurningTurnsTheSpritesMovingDoesNot) {
  const tRef<eFXEntity> effect = Effect();
  const tRef<eSpriteView> flash = SpriteView("flash", 0, 0);
  flash->SetSprite(eSprite::CreateBlank());
  FxBone(*effect).AttachView(flash.Get(), 0, true);
  Mat34& world = effect->WorldMatrix();
  // R0 along +Y and R1 along -X make a quarter turn about Z, the 90 degrees expected below.
  world.R0 = Vec3(0.0f, 1.0f, 0.0f);
  world.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  world.T = Vec3(5.0f, 6.0f, 0.0f);
  // The matrix is already turned, but only a position change is announced, so the sprite must keep
  // angle 0. The announced flag decides, not the matrix.
  effect->OnTransformChanged(eEntity::ChangedPosition, 0);
  EXPECT_FLOAT_EQ(flash->GetTurnAngle(), 0.0f);
  effect->OnTransformChanged(eEntity::ChangedRotation, 0);
  EXPECT_NEAR(flash->GetTurnAngle(), 90.0f, 1e-3f);
  // The constraint keeps the effect's own rotation.
  Mat34 placed;
  const Vec3 along(1.0f, 0.0f, 0.0f);
  // The direction passed in is +X, yet R0 comes out along +Y as in the effect's own matrix, and
  // the position is taken over with it.
  effect->Constrain(placed, nullptr, &along);
  EXPECT_EQ(placed.R0.y, 1.0f);
  EXPECT_EQ(placed.T.x, 5.0f);
}

TEST_F(FxEntities, AShockWaveGrowsWithTheBlastWaveUnderIt) {
  // The blast lies 10 units along X, close enough to be found, and nothing has bound it yet.
  blasts_.push_back({Vec3(10.0f, 0.0f, 0.0f), 150.0f, false});
  const tRef<eFXEntity> effect = Effect();
  const tRef<eSpriteView> wave = SpriteView("shockwave", 0, 0);
  FxBone(*effect).AttachView(SpriteView("other", 0, 0).Get(), 0, true);
  FxBone(*effect).AttachView(wave.Get(), 0, true);
  effect->Refresh();
  // The effect has two views, but one search is logged: the view named "other" asks for nothing.
  EXPECT_EQ(asked_, std::vector<int32_t>{2});
  EXPECT_TRUE(blasts_[0].bound);
  const Sprite::eFXAnimator* animator = wave->GetSprite()->GetAnimator();
  ASSERT_NE(animator, nullptr);
  const Sprite::eFunctional* scale = animator->FindChannel(Sprite::ChannelScale);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->kind, Sprite::eFunctional::Linear);
  EXPECT_FLOAT_EQ(scale->min.value, 0.0f);
  // The scale is the radius over the 64 wide frame, times 2.1: 150 / 64 is 2.34375, giving about
  // 4.92.
  EXPECT_FLOAT_EQ(scale->max.value, 150.0f / 64.0f * 2.1f);
  // Covering 150 units in 500 ms is 300 units a second; at 15 m/s that is 20 units to the metre.
  EXPECT_EQ(animator->timer.duration, 500) << "150 units at 15 m/s";
  // A bound blast wave is not taken again; one too far drives nothing.
  const tRef<eFXEntity> second = Effect();
  const tRef<eSpriteView> secondWave = SpriteView("shockwave", 0, 0);
  FxBone(*second).AttachView(secondWave.Get(), 0, true);
  second->Refresh();
  // The sprite was made without an animator, so null means the effect added none for the bound
  // blast.
  EXPECT_EQ(secondWave->GetSprite()->GetAnimator(), nullptr);
  // The entry is replaced in place, unbound again but 21 units away, so distance is now the reason
  // it drives nothing.
  blasts_[0] = {Vec3(21.0f, 0.0f, 0.0f), 150.0f, false};
  second->Refresh();
  EXPECT_EQ(secondWave->GetSprite()->GetAnimator(), nullptr);
  EXPECT_FALSE(blasts_[0].bound);
}

TEST_F(FxEntities, AnOwnerGivesItsFogAndAPlainSourceGivesNone) {
  const tRef<eGameEntity> owner = EntityTests::ParseGameEntity("{game_entity}");
  const tRef<eEntity> plain = ParseEntity("{entity}");
  const tRef<eFXEntity> effect = Effect();
  EXPECT_FALSE(effect->HasState(eEntity::StateStoreable));
  EXPECT_EQ(effect->GetConstraint(), eEntity::ConstrainNone);
  // The spawn event carries the source entity as an integer, and the effect takes its owner from
  // it.
  effect->SendEvent(eEntity::EventSpawned, reinterpret_cast<intptr_t>(owner.Get()));
  EXPECT_EQ(effect->GetOwner(), owner.Get());
  EXPECT_EQ(Entity::GetFXOwner(effect.Get()), owner.Get());
  EXPECT_EQ(Entity::GetFXOwner(owner.Get()), owner.Get());
  struct eCase {
    int fogMode;
    bool ownerFogged;
    bool shown;
  };
  // FogAlways and FogNever override the owner's own state, so each is paired with the opposite
  // one. FogAuto follows that state, so it is tried both ways. Refresh carries the answer into the
  // effect's own flag.
  for (const eCase c : {eCase{eEntity::FogAlways, false, true}, eCase{eEntity::FogNever, true, false},
                        eCase{eEntity::FogAuto, true, true}, eCase{eEntity::FogAuto, false, false}}) {
    owner->SetFogMode(c.fogMode);
    owner->SetState(eEntity::StateFoggedAtSpawn, c.ownerFogged);
    effect->Refresh();
    EXPECT_EQ(effect->IsShownThroughFogByOwner(), c.shown) << c.fogMode << " " << c.ownerFogged;
    EXPECT_EQ(effect->HasState(eEntity::StateFoggedAtSpawn), c.shown);
  }
  // A plain entity is not a game entity, so it replaces the former owner with none. The last case
  // left the effect hidden, so being shown after the next Refresh proves the answer was worked out
  // anew.
  effect->SendEvent(eEntity::EventSpawned, reinterpret_cast<intptr_t>(plain.Get()));
  EXPECT_EQ(effect->GetOwner(), nullptr);
  effect->Refresh();
  EXPECT_TRUE(effect->IsShownThroughFogByOwner());
  // An owner that goes leaves no dangling link.
  tRef<eGameEntity> brief = EntityTests::ParseGameEntity("{game_entity}");
  effect->SendEvent(eEntity::EventSpawned, reinterpret_cast<intptr_t>(brief.Get()));
  ASSERT_EQ(effect->GetOwner(), brief.Get());
  // Releases the test's reference to the owner; the effect's link must not keep it alive and must
  // read as null afterwards.
  brief.Reset();
  EXPECT_EQ(effect->GetOwner(), nullptr);
}

TEST_F(FxEntities, FireMarksEveryViewOfThePrototypeAndTheSoundIsCopied) {
  // The second view sits on a bone nested in the first, and Fire comes after the skeleton in the
  // text, so the mark has to reach views already read, at both depths.
  const tRef<eEntity> prototype = ParseEntity(
      R"({fx {Skeleton {Bone "fx" {SpriteView "a"} {Bone "b" {SpriteView "c"}}}} {Fire} {Sound "fx/bang"}})", "fire");
  int views = 0;
  std::vector<eBone*> bones = {prototype->GetSkeleton()->FindBone(eTag("fx")),
                               prototype->GetSkeleton()->FindBone(eTag("b"))};
  for (eBone* bone : bones) {
    ASSERT_NE(bone, nullptr);
    for (const ViewEntry& entry : bone->GetViews()) {
      EXPECT_TRUE(entry.view->HasFlag(eView::FlagFire));
      ++views;
    }
  }
  EXPECT_EQ(views, 2);
  const tRef<eEntity> copy = CopyOf(*prototype);
  EXPECT_EQ(static_cast<eFXEntity&>(*copy).GetSound(), "fx/bang");
  // The same kind of skeleton without Fire shows that the flag is not simply on by default.
  const tRef<eEntity> cold = ParseEntity(R"({fx {Skeleton {Bone "fx" {SpriteView "a"}}}})", "cold");
  EXPECT_FALSE(cold->GetSkeleton()->FindBone(eTag("fx"))->GetViews().front().view->HasFlag(eView::FlagFire));
}

TEST_F(FxEntities, TheSoundIsPlayedOnceAtTheStartAndNoNameMeansNone) {
  IO::Repository::Clear();
  // The sound settings are put into memory before Init, so they are there when the manager starts.
  IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {loudness "default" 2 30}})");
  Device::Sound::Manager().Init();
  CoreTests::eWarnings warnings;
  const tRef<eFXEntity> silent = Effect();
  silent->Refresh();
  EXPECT_EQ(warnings.Count("unknown sound file"), 0u);
  const tRef<eFXEntity> loud = Effect(R"({Sound "fx/bang"})");
  loud->Refresh();
  // The repository was emptied and holds no such sound, so the warning is the visible trace of the
  // request to play it. A count of 1 means a single request.
  EXPECT_EQ(warnings.Count("unknown sound file 'fx/bang'"), 1u) << "asked for by name";
  // The manager and the repository are global, so both are put back to empty for the tests that
  // follow.
  Device::Sound::Manager().Shutdown();
  IO::Repository::Clear();
}

}  // namespace

}  // namespace FxEntityTests
