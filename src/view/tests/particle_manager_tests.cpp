/*
 * Runs the particle manager against a double of the game world and checks the life of effect
 * particles: reading the effect list, adding, limiting, evicting, saving and loading them. A test
 * first describes its effects in the world, because the manager looks each one up while it loads
 * the list, then adds particles and steps quants. State is read back through the live list, which
 * starts at the newest particle, and through the groups, which keep their oldest member as first.
 * The last two tests cover registered particle views and the particles added for a view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/service.h"
#include "render/sprite/sprite_animation.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_view.h"
#include "view/services.h"
#include "view/tests/particle_effect_fixture.h"
#include "view/tests/particle_test_support.h"

namespace {

using ParticleSystem::eParticle;
using ViewTests::eBoundService;
using ViewTests::eEffectWorld;

// Four distinct addresses that serve as identities, so index must be 0 to 3.
eActor* ManagerTestActor(int index) {
  static int actors[4];
  return reinterpret_cast<eActor*>(&actors[index]);
}

// A sprite whose effect animator lasts `period` ms.
tRef<eSprite> AnimatedSprite(int32_t period) {
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
  // This duration is what a particle released from its group gets as its last lifetime, in ms.
  animator->timer.duration = period;
  sprite->SetAnimator(animator);
  return sprite;
}

Mat34 At(float x, float y, float z) {
  Mat34 transform = Mat34::Identity;
  transform.T = Vec3(x, y, z);
  return transform;
}

bool SamePoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The live particles, oldest first.
std::vector<eParticle*> LiveOldestFirst(const eParticleManager& manager) {
  // Pointers into the manager's list, not copies: they show later changes to a particle, but must
  // not be used once the manager has dropped it.
  std::vector<eParticle*> particles;
  for (eParticle* particle = manager.GetNewest(); particle; particle = particle->next) {
    particles.insert(particles.begin(), particle);
  }
  return particles;
}

class ParticleManagerTest : public testing::Test {
 protected:
  void SetUp() override { Core::GetQuantControl().SetQuantStep(100); }

  void Quant() {
    // The clock moves before the manager runs, so the update sees a particle 100 ms older than at
    // the quant before.
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + Core::GetQuantControl().GetQuantStep());
    manager_->Update();
  }

  const CoreTests::eRandomState randomState_;
  const CoreTests::eQuantControlState quantState_;
  eEffectWorld world_;
  // Declared after the world, so it is destroyed first, while the world's service bindings still
  // stand. It stays null until a test loads a list.
  tRef<eParticleManager> manager_;
};

TEST_F(ParticleManagerTest, ReadsGroupsLimitsAndEffectTypes) {
  world_.Describe("fx/dust").tags = {eTag("sand"), eTag("mud")};
  world_.Describe("fx/flash");
  world_.Describe("fx/mark").view->SetFlag(eView::FlagGround, true);
  world_.Describe("fx/spark").view->SetLayer(7);
  // The first name is written with capitals and an escaped backslash and still has to match
  // fx/dust: the manager lowers the case and turns the slash before it looks the entity up.
  manager_ = eEffectWorld::Manager(
      "{Group {FX \"FX\\\\Dust\"} {FX \"fx/flash\"} {TimeLimit 0.5}} {Group {FX \"fx/mark\"} {CountLimit 3}} "
      "{Group {FX \"fx/spark\"}}");
  ASSERT_EQ(manager_->GetGroups().size(), 3u);
  // Seconds in the text become ms: 0.5 gives 500. A limit that is not given stays 0, and a group
  // without either limit is not limited.
  EXPECT_EQ(manager_->GetGroups()[0].timeLimit, 500);
  EXPECT_EQ(manager_->GetGroups()[0].countLimit, 0);
  EXPECT_EQ(manager_->GetGroups()[1].countLimit, 3);
  EXPECT_FALSE(manager_->GetGroups()[2].IsLimited());

  const auto& types = manager_->GetEffectTypes();
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0].name, "fx/dust");
  // The default variant, then one per texture-modifier tag, each a private
  // copy of the sprite with that modifier applied.
  ASSERT_EQ(types[0].variants.size(), 3u);
  EXPECT_TRUE(types[0].variants[0].first.IsEmpty());
  EXPECT_EQ(types[0].variants[1].first.GetText(), "sand");
  // The world's double makes the frame 1 + tag length wide: no tag gives 1, sand 5 and mud 4.
  // Variants sharing one sprite would all show the width set last.
  EXPECT_EQ(types[0].variants[0].second->GetFrame().rect.right, 1);
  EXPECT_EQ(types[0].variants[1].second->GetFrame().rect.right, 5);
  EXPECT_EQ(types[0].variants[2].second->GetFrame().rect.right, 4);
  // A blank sprite draws with the entities; a ground view on the static
  // ground; a layer the view names stays.
  EXPECT_EQ(types[1].layer, 4);
  EXPECT_TRUE(types[2].ground);
  EXPECT_EQ(types[2].layer, 5);
  EXPECT_EQ(types[3].layer, 7);
}

TEST_F(ParticleManagerTest, AnEffectListItCannotUseIsFatal) {
  world_.Describe("fx/dust");
  world_.DescribeBare("fx/bare");
  struct Case {
    const char* text;
    const char* message;
  };
  // The path with dots is not resolved to the described fx/dust; it is looked up as written and
  // fails. The bare entity is found but has nothing to draw.
  const Case cases[] = {
      {"{Group {FX \"fx/none\"}}", "Can't load entity 'fx/none'"},
      {"{Group {FX \"fx/bare\"}}", "Entity 'fx/bare' has no sprite view"},
      {"{Group {FX \"fx/dust\"} {Mover}}", "unexpected token"},
      {"{Group {FX \"fx/../../fx/dust\"}}", "Can't load entity 'fx/../../fx/dust'"},
      {"{Particle}", "unexpected token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case loads into a manager of its own, since a fatal error abandons the load half way.
    EXPECT_EQ(CoreTests::FatalMessage([&] { eEffectWorld::Manager(c.text); }), c.message);
  }
}

TEST_F(ParticleManagerTest, AnEffectTheListDoesNotNameOnlyWarns) {
  manager_ = eEffectWorld::Manager("");
  const CoreTests::eWarnings warnings;
  manager_->Add(nullptr, "fx/dust", At(1, 2, 3), false, true);
  EXPECT_EQ(manager_->GetLiveCount(), 0);
  EXPECT_EQ(warnings.Count("Entity \"fx/dust\" must be defined in fxmanager.set before add"), 1u);
}

TEST_F(ParticleManagerTest, AddStartsAStillEffectParticleOfItsTerrainsVariant) {
  world_.Describe("fx/dust").tags = {eTag("sand")};
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/dust\"}}");
  // Positive x stands on sand, which fx/dust has a tag for; other places are rock, which it has no
  // tag for, so they fall back to variant 0, the sprite without a modifier.
  const eBoundService<decltype(View::SceneCalls().getTerrainName)> terrain(
      View::SceneCalls().getTerrainName, [](float x, float) { return x > 0 ? eTag("sand") : eTag("rock"); });
  const eBoundService<decltype(View::SceneCalls().getHazeFactor)> haze(View::SceneCalls().getHazeFactor,
                                                                       [](const Vec3&) { return 0.25f; });
  Mat34 turned = At(10, 20, 30);
  // The angle comes from the first axis: pointing along world Y it gives 90 degrees, 1.5707964.
  turned.R0 = Vec3(0.0f, 1.0f, 0.0f);
  manager_->Add(nullptr, "FX/Dust", turned, false, true);
  manager_->Add(nullptr, "fx/dust", At(-10, 0, 0), false, false);
  ASSERT_EQ(manager_->GetLiveCount(), 2);
  const std::vector<eParticle*> live = LiveOldestFirst(*manager_);
  const eParticle& sand = *live[0];
  EXPECT_TRUE(SamePoint(sand.position, Vec3(10, 20, 30)));
  EXPECT_FLOAT_EQ(sand.angle, 1.5707964f);
  EXPECT_EQ(sand.GetKind(), eParticle::KindEffect);
  EXPECT_TRUE(sand.Has(eParticle::FlagStopped));
  EXPECT_TRUE(sand.Has(eParticle::FlagVisible));
  // The group has no limit, so nothing has to track the particle: it is no member and its lifetime
  // is endless.
  EXPECT_FALSE(sand.Has(eParticle::FlagGroupMember));
  EXPECT_EQ(sand.lifetime, eParticleManager::kEndless);
  EXPECT_FLOAT_EQ(sand.edgeFade, 0.25f);
  EXPECT_EQ(sand.spriteIndex, 0);
  EXPECT_EQ(sand.sprite.Get(), manager_->GetEffectTypes()[0].variants[1].second.Get());
  EXPECT_EQ(live[1]->sprite.Get(), manager_->GetEffectTypes()[0].variants[0].second.Get());
  EXPECT_FALSE(live[1]->Has(eParticle::FlagVisible));
  // Both draw through one quad batch after the point batch.
  EXPECT_EQ(sand.GetBatch(), 1u);
  EXPECT_EQ(live[1]->GetBatch(), 1u);
}

TEST_F(ParticleManagerTest, AGroundEffectLiesOnTheGroundOrTheWater) {
  world_.Describe("fx/mark").view->SetFlag(eView::FlagGround, true);
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/mark\"}}");
  const eBoundService<decltype(View::SceneCalls().getGroundHeight)> ground(View::SceneCalls().getGroundHeight,
                                                                           [](float, float) { return 4.0f; });
  // Kind 4 takes the water level and kind 1 the ground height. The particle at x = 5 therefore
  // ends at 9, the one at x = -5 at 4, and the z of 50 passed to Add is dropped.
  const eBoundService<decltype(View::SceneCalls().getTerrainKind)> kind(View::SceneCalls().getTerrainKind,
                                                                        [](float x, float) { return x > 0 ? 4 : 1; });
  const eBoundService<decltype(View::SceneCalls().getWaterLevel)> water(View::SceneCalls().getWaterLevel,
                                                                        [] { return 9.0f; });
  manager_->Add(nullptr, "fx/mark", At(-5, 0, 50), false, true);
  manager_->Add(nullptr, "fx/mark", At(5, 0, 50), false, true);
  const std::vector<eParticle*> live = LiveOldestFirst(*manager_);
  EXPECT_FLOAT_EQ(live[0]->position.z, 4.0f);
  EXPECT_FLOAT_EQ(live[1]->position.z, 9.0f);
  EXPECT_TRUE(live[0]->Has(eParticle::FlagGround));
}

TEST_F(ParticleManagerTest, ACountLimitReleasesTheOldestForOneMoreAnimation) {
  world_.Describe("fx/mark", AnimatedSprite(300));
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/mark\"} {CountLimit 3}}");
  for (int i = 0; i < 3; ++i) manager_->Add(nullptr, "fx/mark", At(static_cast<float>(i), 0, 0), false, true);
  EXPECT_EQ(manager_->GetGroups()[0].count, 3);
  // Moves the clock on, so that the release time checked below differs from the time the particle
  // was added.
  Quant();
  manager_->Add(nullptr, "fx/mark", At(3, 0, 0), false, true);
  // One joins and the oldest leaves, so the group stays at 3 while four particles are live.
  EXPECT_EQ(manager_->GetGroups()[0].count, 3);
  std::vector<eParticle*> live = LiveOldestFirst(*manager_);
  ASSERT_EQ(live.size(), 4u);
  // Valid until the third quant below removes the particle, so it is not read after that.
  eParticle& released = *live[0];
  EXPECT_FALSE(released.Has(eParticle::FlagGroupMember));
  EXPECT_EQ(released.lifetime, 300);
  EXPECT_EQ(released.animDuration, 300);
  EXPECT_EQ(released.startTime, Core::GetQuantControl().GetTime());
  EXPECT_EQ(manager_->GetGroups()[0].first, live[1]);
  // It plays its animation once more, then goes; the members stay.
  for (int i = 0; i < 2; ++i) Quant();
  // Released at t with 300 ms left, it is still there at t + 200 and goes at t + 300.
  EXPECT_EQ(manager_->GetLiveCount(), 4);
  Quant();
  EXPECT_EQ(manager_->GetLiveCount(), 3);
  for (int i = 0; i < 20; ++i) Quant();
  EXPECT_EQ(manager_->GetLiveCount(), 3);
}

TEST_F(ParticleManagerTest, ATimeLimitEndsTheMembersOldestFirst) {
  world_.Describe("fx/mark");
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/mark\"} {TimeLimit 0.5}}");
  std::vector<int32_t> gone;  // the quant at which each one went, by x
  for (int quant = 0; quant < 12; ++quant) {
    if (quant < 3) manager_->Add(nullptr, "fx/mark", At(static_cast<float>(quant), 0, 0), false, true);
    // Counted after the add, so that a particle added in the same quant can't hide one that goes.
    const int before = manager_->GetLiveCount();
    Quant();
    // The first one is added in quant 0, reaches 5 * 100 = 500 ms in quant 4 and is gone in quant
    // 5; the other two follow one quant apart.
    if (manager_->GetLiveCount() < before) gone.push_back(quant);
  }
  // Each reaches 500 ms at its fifth quant, leaves the group then and, without
  // an animator, goes at the next quant.
  EXPECT_EQ(gone, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(manager_->GetGroups()[0].count, 0);
  EXPECT_EQ(manager_->GetGroups()[0].first, nullptr);
}

TEST_F(ParticleManagerTest, APoolFullEvictsTheNewestOrItsGroupsOldest) {
  world_.Describe("fx/dust");
  world_.Describe("fx/mark");
  // The large count limit makes the fx/mark particles tracked members without being reached here;
  // fx/dust stays ungrouped.
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/dust\"}} {Group {FX \"fx/mark\"} {CountLimit 100000}}");
  manager_->Add(nullptr, "fx/mark", At(-1, 0, 0), false, true);
  manager_->Add(nullptr, "fx/mark", At(-2, 0, 0), false, true);
  // Starts at 2 because two marks are already live; the last one added stands at x = kMaxLive - 1.
  for (int i = 2; i < eParticleManager::kMaxLive; ++i) {
    manager_->Add(nullptr, "fx/dust", At(static_cast<float>(i), 0, 0), false, true);
  }
  ASSERT_EQ(manager_->GetLiveCount(), eParticleManager::kMaxLive);
  // The newest, an ungrouped particle, makes way.
  manager_->Add(nullptr, "fx/mark", At(-3, 0, 0), false, true);
  EXPECT_EQ(manager_->GetLiveCount(), eParticleManager::kMaxLive);
  EXPECT_FLOAT_EQ(manager_->GetNewest()->position.x, -3.0f);
  EXPECT_FLOAT_EQ(manager_->GetNewest()->next->position.x, static_cast<float>(eParticleManager::kMaxLive - 2));
  // Now the newest is a member: its group's oldest goes.
  manager_->Add(nullptr, "fx/dust", At(-4, 0, 0), false, true);
  EXPECT_EQ(manager_->GetLiveCount(), eParticleManager::kMaxLive);
  // Marks -1, -2 and -3 were members; -1 goes, which leaves two with -2 in front, although it was
  // the newest particle that selected the group.
  EXPECT_EQ(manager_->GetGroups()[1].count, 2);
  EXPECT_FLOAT_EQ(manager_->GetGroups()[1].first->position.x, -2.0f);
  EXPECT_FLOAT_EQ(LiveOldestFirst(*manager_).front()->position.x, -2.0f);
}

TEST_F(ParticleManagerTest, SavedEffectsComeBackWhereTheyWere) {
  world_.Describe("fx/dust");
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/dust\"}}");
  const eBoundService<decltype(View::SceneCalls().isFogOfWarOn)> fog(View::SceneCalls().isFogOfWarOn,
                                                                     [] { return true; });
  // The first actor saves as 7. On loading, remapping turns 7 into 70, and 70 finds the second
  // actor, so an owner kept under its old id would not be found.
  const eBoundService<decltype(View::ActorCalls().getId)> id(View::ActorCalls().getId, [](const eActor* actor) {
    return actor == ManagerTestActor(0) ? 7 : actor == ManagerTestActor(1) ? 70 : 0;
  });
  const eBoundService<decltype(View::SceneCalls().findActor)> find(
      View::SceneCalls().findActor, [](int32_t actor) { return actor == 70 ? ManagerTestActor(1) : nullptr; });
  const eBoundService<decltype(View::SceneCalls().remapActorId)> remap(View::SceneCalls().remapActorId,
                                                                       [](int32_t actor) { return actor * 10; });
  const eBoundService<decltype(View::ActorCalls().getVisibilityFade)> seen(View::ActorCalls().getVisibilityFade,
                                                                           [](const eActor*) { return 1.0f; });
  manager_->Add(nullptr, "fx/dust", At(1.5f, 2, 3), false, true);
  Mat34 turned = At(4, 5, 6);
  turned.R0 = Vec3(0.0f, 1.0f, 0.0f);
  turned.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  // The particle with an owner is also turned, fogable and invisible, while the other has none of
  // these, so the optional words in the text come from this one.
  manager_->Add(ManagerTestActor(0), "fx/dust", turned, true, false);

  const auto write = [](const eParticleManager& manager) {
    return IoTests::Written([&manager](eSDLWriter& writer) { manager.WriteParticles(writer); });
  };
  const std::string text = write(*manager_);
  EXPECT_NE(text.find("Owner"), std::string::npos);
  EXPECT_NE(text.find("Fogable"), std::string::npos);
  EXPECT_NE(text.find("Invisible"), std::string::npos);
  // Once each: the still, visible particle writes neither.
  EXPECT_EQ(text.find("Angle"), text.rfind("Angle"));
  EXPECT_EQ(text.find("Invisible"), text.rfind("Invisible"));

  tRef<eParticleManager> loaded = eEffectWorld::Manager("{Group {FX \"fx/dust\"}}");
  IoTests::eTextReader reader(text);
  loaded->ReadParticles(*reader);
  // Reading only queues the particles; RestoreLoaded makes them live and empties the queue.
  EXPECT_EQ(loaded->GetPendingCount(), 2u);
  EXPECT_EQ(loaded->GetLiveCount(), 0);
  loaded->RestoreLoaded();
  EXPECT_EQ(loaded->GetPendingCount(), 0u);
  ASSERT_EQ(loaded->GetLiveCount(), 2);
  // In the order they were made (the file lists the newest first); ids are
  // remapped.
  const std::vector<eParticle*> live = LiveOldestFirst(*loaded);
  EXPECT_TRUE(SamePoint(live[0]->position, Vec3(1.5f, 2, 3)));
  EXPECT_TRUE(live[0]->Has(eParticle::FlagVisible));
  EXPECT_FALSE(live[0]->Has(eParticle::FlagFogable));
  EXPECT_EQ(live[0]->ownerId, 0);
  EXPECT_TRUE(SamePoint(live[1]->position, Vec3(4, 5, 6)));
  EXPECT_NEAR(live[1]->angle, 1.5707964f, 1e-6f);
  EXPECT_TRUE(live[1]->Has(eParticle::FlagFogable));
  EXPECT_FALSE(live[1]->Has(eParticle::FlagVisible));
  EXPECT_EQ(live[1]->ownerId, 70);
  // The particle without an owner has id 0 and adds no entry.
  EXPECT_EQ(loaded->GetOwners(), std::vector<int32_t>{70});
}

TEST_F(ParticleManagerTest, AfterALoadACountLimitedGroupStillReleasesItsOldestMark) {
  world_.Describe("fx/mark", AnimatedSprite(300));
  const char* const groups = "{Group {FX \"fx/mark\"} {CountLimit 2}}";
  manager_ = eEffectWorld::Manager(groups);
  for (int i = 0; i < 2; ++i) manager_->Add(nullptr, "fx/mark", At(static_cast<float>(i), 0, 0), false, true);
  const std::string text = IoTests::Written([this](eSDLWriter& writer) { manager_->WriteParticles(writer); });

  tRef<eParticleManager> loaded = eEffectWorld::Manager(groups);
  IoTests::eTextReader reader(text);
  loaded->ReadParticles(*reader);
  // The text lists the newest first, so restoring has to rebuild the group in the opposite order.
  // Taken as written, mark 1 would stand in front and be released instead of mark 0.
  loaded->RestoreLoaded();
  loaded->Add(nullptr, "fx/mark", At(2, 0, 0), false, true);
  // Mark 0, the oldest, leaves the group; marks 1 and 2 stay in it.
  const auto& group = loaded->GetGroups()[0];
  EXPECT_EQ(group.count, 2);
  ASSERT_NE(group.first, nullptr);
  EXPECT_FLOAT_EQ(group.first->position.x, 1.0f);
  const std::vector<eParticle*> live = LiveOldestFirst(*loaded);
  ASSERT_EQ(live.size(), 3u);
  EXPECT_FLOAT_EQ(live[0]->position.x, 0.0f);
  EXPECT_FALSE(live[0]->Has(eParticle::FlagGroupMember));
}

TEST_F(ParticleManagerTest, ASavedBlockItDoesNotKnowIsFatal) {
  manager_ = eEffectWorld::Manager("");
  for (const char* text : {"{Group}", "{Entity \"fx/dust\" {Group}}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CoreTests::FatalMessage([&] {
                IoTests::eTextReader reader(text);
                manager_->ReadParticles(*reader);
              }),
              "unexpected token");
  }
}

TEST_F(ParticleManagerTest, HideEffectsHidesOnlyTheEffectsTheTestNames) {
  world_.Describe("fx/dust");
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/dust\"}}");
  for (int i = 0; i < 3; ++i) manager_->Add(nullptr, "fx/dust", At(static_cast<float>(i), 0, 0), false, true);
  manager_->HideEffects([](const eParticle& particle) { return particle.position.x >= 1.0f; });
  std::vector<bool> visible;
  // Hiding clears the visible flag and leaves the particle in the list, so all three are still
  // found: x = 0 stays visible, x = 1 and 2 do not.
  for (const eParticle* particle : LiveOldestFirst(*manager_)) visible.push_back(particle->Has(eParticle::FlagVisible));
  EXPECT_EQ(visible, (std::vector<bool>{true, false, false}));
}

// A particle view that counts its quants and may register another.
class eCountingParticleView : public eParticleView {
 public:
  void Update() override {
    ++updates;
    // Registers the other view in the middle of the manager's own pass over the views. The kOff
    // check keeps a later quant from toggling it again.
    if (other != nullptr && other->GetIndex() == kOff) other->Toggle();
  }
  int updates = 0;
  // Not owned: the test keeps the other view alive.
  eCountingParticleView* other = nullptr;
};

TEST_F(ParticleManagerTest, EachRegisteredParticleViewRunsOncePerQuant) {
  manager_ = eEffectWorld::Manager("");
  tRef<eCountingParticleView> first(new eCountingParticleView(), kAdoptRef);
  tRef<eCountingParticleView> second(new eCountingParticleView(), kAdoptRef);
  first->other = second.Get();
  first->Toggle();
  manager_->Update();
  // The view it registered meanwhile is in a slot, and runs from the next
  // quant on.
  EXPECT_EQ(first->updates, 1);
  EXPECT_EQ(second->updates, 0);
  EXPECT_GE(second->GetIndex(), 0);
  manager_->Update();
  EXPECT_EQ(first->updates, 2);
  EXPECT_EQ(second->updates, 1);
}

// The scene's wind and whether there is a scene are the same for the whole
// quant: the step reads them once, not once per particle, and every particle
// drifts with that wind. The ground differs under each particle.
TEST_F(ParticleManagerTest, AQuantReadsTheWindAndTheSceneOnceForAllItsParticles) {
  manager_ = eEffectWorld::Manager("");
  IoTests::eTextReader reader("ParticleView {Mover {Collisions {Terrain}}}");
  reader->Next();
  const tRef<eView> view = eView::Create(*reader);
  const eBoundService<decltype(View::SceneCalls().hasScene)> scene(View::SceneCalls().hasScene, [] { return true; });
  const eBoundService<decltype(View::SceneCalls().getWind)> wind(View::SceneCalls().getWind,
                                                                 [] { return Vec3(0.01f, 0.0f, 0.0f); });
  constexpr int kParticles = 50;
  // The lifetime of 10000 ms outlasts both updates, so all 50 are still live when the calls are
  // counted.
  for (int i = 0; i < kParticles; ++i) {
    manager_->AddSystemParticle(nullptr, view.Get(), 10000, Vec3(0.0f, static_cast<float>(i), 5.0f), Vec3::Zero, 0.0f,
                                false, true);
  }
  manager_->Update();  // a new particle waits one quant before it moves
  std::vector<std::string> journal;
  // Recording starts after the first update and stops before the checks, so the journal holds the
  // calls of one quant. The callback refers to the local vector and has to be cleared before that
  // goes out of scope.
  Core::SetJournal([&journal](const std::string& entry) { journal.push_back(entry); });
  manager_->Update();
  Core::SetJournal({});
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "Scene::GetWind"), 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "eScene::GetCurrent"), 1);
  // The terrain collision asks for the ground under each of the 50 particles, one call each.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "eHeightmap::GetHeight"), kParticles);
  for (const eParticle* particle = manager_->GetNewest(); particle; particle = particle->next) {
    EXPECT_FLOAT_EQ(particle->position.x, 1.0f);  // 100 ms of wind
  }
}

}  // namespace
