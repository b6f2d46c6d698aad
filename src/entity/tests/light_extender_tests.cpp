/*
 * Checks how an entity's lamps shine, go dark and break as the light extender decides. Make parses
 * a prototype with two lamps, copies it with optional scene keys, hangs the light and shadow views
 * on its bones and sends the refresh event. After that a test changes the night flag or raises a
 * handler by number, and reads the result from view flags, bone flags, volumes and the extender's
 * lamp records. Handler slots and event names in the service double are filled before Make,
 * because the refresh binds the handlers. The fixture keeps spawned effects and recorded bindings
 * for the checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/eventable.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/class_registry.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/light_extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "view/light_view.h"
#include "view/services.h"

namespace {

using Entity::eLightExtender;

// Numbers the tests enter in the service double under a slot or an event name and later pass to
// RunExtenderBinding. They differ so that each one selects a single reaction.
constexpr int kHitHandler = 4;
constexpr int kBreakHandler = 5;
constexpr int kOnHandler = 6;
constexpr int kOffHandler = 7;

// An actor kind, for the operatable check.
class eLampActor : public eGameEntity {
 public:
  eLampActor() { SetKind(KindGameEntity | KindActor); }
  // Makes another object of this same class, so its constructor sets the actor bit again.
  tRef<eResource> New() const override { return tRef<eResource>(new eLampActor(), kAdoptRef); }
};
tRef<eEntity> CreateLampActor() { return tRef<eEntity>(new eLampActor(), kAdoptRef); }
// Registered during static initialisation, before any test runs, so that Make can use
// "lamp_test_actor" as the class word of its text.
const Entity::eClassRegistration g_lampActorClass("lamp_test_actor", &CreateLampActor);

// Two lamps ("1" and "2") with their glass and light bones, the common
// light and shadow bones, a hit volume per lamp and one for the hull.
class Lamps : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override {
    DescriptionTest::SetUp();
    // The tests name these later: glass_break as the break effect, and the lampfx pair through the
    // shared beginning "lampfx", to which the endings "_plafond" and "_point" belong.
    Write("entity/glass_break.def", R"({entity {Skeleton {Bone "shard"}}})");
    Write("entity/lampfx_plafond.def", R"({entity {Skeleton {Bone "glow"}}})");
    Write("entity/lampfx_point.def", R"({entity {Skeleton {Bone "glow"}}})");
    Describe();
    // Reads the member at each call, so a test can turn day into night after Make without binding
    // again.
    View::SceneCalls().isNight.Bind([this] { return night_; });
    // The spawned effects, kept alive for the test to look at.
    Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) { spawned_.emplace_back(entity); });
    // Keeps only the handler number and the extender's position, which is what the bullet test
    // compares.
    Entity::InteractionCalls().bindExtender.Bind([this](Interaction::eEntityHandler*, int32_t index, int32_t position) {
      bound_.push_back({index, position});
    });
  }
  // The isNight binding captures this fixture and must not outlive it. The entities and the
  // spawned effects are let go before the base class takes its own setup down.
  void TearDown() override {
    View::SceneCalls().isNight.Unbind();
    entity_.Reset();
    prototype_.Reset();
    spawned_.clear();
    DescriptionTest::TearDown();
  }

  // The entity with the extender text, its views attached and refreshed.
  // Without `hang` the lamps' own light views come only from the effect
  // descriptions.
  void Make(const std::string& extender, const std::string& sceneKeys = "", const std::string& kind = "game_entity",
            bool hang = true) {
    // The two glass bones differ in x, 0 against 3, so the place of a spawned effect tells which
    // lamp broke. Each lamp volume hangs on its own glass bone.
    prototype_ = EntityTests::ParseGameEntity(
        "{" + kind + R"( {Skeleton {Bone "lamp_glass1" {Position 0 0 5}} {Bone "lamp_light_point1"}
              {Bone "lamp_glass2" {Position 3 0 5}} {Bone "lamp_light_point2"} {Bone "common"} {Bone "light_point"}}
            {Volume "lamp1" {Bone "lamp_glass1"} {Box 1 1 1}} {Volume "lamp2" {Bone "lamp_glass2"} {Box 1 1 1}}
            {Volume "hull" {Bone "common"} {Box 2 2 2}}
            {Extender "light" )" +
        extender + "}}");
    // A failed ASSERT returns from Make only; the calling test would carry on with the old entity.
    ASSERT_TRUE(prototype_);
    // The scene keys go into the copy alone. The prototype keeps the description's values and
    // later serves as the writer's reference.
    entity_ = EntityTests::GameCopyOf(*prototype_, sceneKeys);
    entity_->SetState(eEntity::StatePrototype, false);
    eSkeleton& skeleton = *entity_->GetSkeleton();
    for (const char* lamp : {"1", "2"}) {
      if (!hang) break;
      Attach(skeleton, std::string("lamp_light_point") + lamp, std::string("light") + lamp);
    }
    // These two hang even when `hang` is false, so the effect test looks for the copied common
    // light on "light_point" and not here.
    Attach(skeleton, "common", "light_view");
    Attach(skeleton, "common", "shadow");
    // Comes last, once the views hang on their bones. If night_ was set before Make, the lamps
    // that may shine are already lit when it returns.
    entity_->SendExtenderEvent(Entity::eExtender::EventRefresh);
  }
  // The bone must exist, as the result of FindBone is used unchecked.
  static void Attach(eSkeleton& skeleton, const std::string& bone, const std::string& name) {
    tRef<eLightView> view(new eLightView(), kAdoptRef);
    view->SetName(eTag(name));
    skeleton.FindBone(eTag(bone))->AttachView(view.Get(), 0, true);
  }
  eLightExtender& Light() { return *static_cast<eLightExtender*>(entity_->FindExtender(eTag("light"))); }
  // Gives the first view of that name on the bone, or null. Lit and ShadowShown use the result
  // unchecked, so they suit only views that Make has hung.
  eView* View(const std::string& bone, const std::string& name) {
    for (const ViewEntry& entry : entity_->GetSkeleton()->FindBone(eTag(bone))->GetViews()) {
      if (entry.view->GetName() == eTag(name)) return entry.view.Get();
    }
    return nullptr;
  }
  // Reads what the view shows and not the lamp's `on` field: a lamp can be on and still dark, by
  // day or when broken.
  bool Lit(const std::string& lamp) {
    return View("lamp_light_point" + lamp, "light" + lamp)->HasFlag(eView::FlagActive);
  }
  bool ShadowShown() { return !View("common", "shadow")->HasFlag(eView::FlagHidden); }
  // Glass is shown or hidden through its bone's flag, whereas a lamp's light is read from the flag
  // of its view.
  bool GlassShown(const std::string& lamp) {
    return entity_->GetSkeleton()->FindBone(eTag("lamp_glass" + lamp))->HasFlag(eBone::FlagVisible);
  }
  Entity::eVolume* Volume(const std::string& name) { return entity_->GetVolumeSet().Find(eTag(name)); }
  // A bullet on the named volume, as the rules run the hit handler.
  void Hit(const std::string& volume) {
    Interaction::eInfo info(entity_.Get());
    info.SetVolume(Volume(volume));
    entity_->RunExtenderBinding(0, kHitHandler, info);
  }
  // Position 0 is the entity's only extender. No volume is set here, unlike in Hit, so the event
  // concerns the whole entity and not one lamp.
  void Raise(int handler) { entity_->RunExtenderBinding(0, handler, Interaction::eInfo(entity_.Get())); }
  // Broadcasts the event without naming an entity; the extender has to be listening for it.
  static void PresetApplied() {
    eEvent event;
    event.id = eLightExtender::kEnvironmentApplied;
    eEvent::Send(event);
  }
  // Entities other than ours that the spawner made.
  size_t Spawned() const { return spawned_.size(); }

  EntityTests::eGameServices services_;
  bool night_ = false;
  std::vector<std::pair<int32_t, int32_t>> bound_;
  std::vector<tRef<eEntity>> spawned_;
  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> entity_;
};

// Lamp 1 is on but made by day, so the dark view comes from the hour and not from its switch.
// Changing night_ is not enough by itself; the preset event makes the extender look again.
TEST_F(Lamps, ByDayEveryLampIsDarkAndANightPresetLightsTheWholeLampsThatAreOn) {
  Make(R"({lamp "1"} {lamp "2" off})");
  EXPECT_FALSE(Lit("1"));
  EXPECT_FALSE(Lit("2"));
  EXPECT_FALSE(View("common", "light_view")->HasFlag(eView::FlagActive));
  EXPECT_TRUE(ShadowShown());
  EXPECT_FALSE(entity_->GetSkeleton()->FindBone(eTag("lamp_light_point1"))->HasFlag(eBone::FlagVisible));

  night_ = true;
  PresetApplied();
  EXPECT_TRUE(Lit("1"));
  EXPECT_FALSE(Lit("2"));
  // One shining lamp is enough for the common light, as lamp 2 is still off. The shadow goes the
  // opposite way and hides while the common light is active.
  EXPECT_TRUE(View("common", "light_view")->HasFlag(eView::FlagActive));
  EXPECT_FALSE(ShadowShown());
  EXPECT_TRUE(entity_->GetSkeleton()->FindBone(eTag("lamp_light_point1"))->HasFlag(eBone::FlagVisible));
  EXPECT_FALSE(entity_->GetSkeleton()->FindBone(eTag("lamp_light_point2"))->HasFlag(eBone::FlagVisible));

  night_ = false;
  PresetApplied();
  EXPECT_FALSE(Lit("1"));
  EXPECT_TRUE(ShadowShown());
}

TEST_F(Lamps, ABulletOnALampsVolumeBreaksThatLampOnceWithItsEffectAtTheGlass) {
  services_.slots[Entity::eInteractionCalls::SlotBulletHit] = kHitHandler;
  night_ = true;
  Make(R"({lamp "1"} {lamp "2"} {breakfx "glass_break"})");
  // The refresh bound the hit handler to the extender's position and made
  // the lamp volumes bullet-only volumes whose flags are not written.
  EXPECT_EQ(bound_, (std::vector<std::pair<int32_t, int32_t>>{{kHitHandler, 0}}));
  EXPECT_EQ(Volume("lamp1")->flags, Entity::eVolume::kBullet);
  EXPECT_TRUE(Volume("lamp1")->state & Entity::eVolume::StateNoFlagsWritten);

  // Counted after Make, so that only effects caused by the hits are compared.
  const size_t before = Spawned();
  // The hull belongs to no lamp, so a hit there must neither spawn nor darken anything.
  Hit("hull");
  EXPECT_EQ(Spawned(), before);
  EXPECT_TRUE(Lit("1"));

  Hit("lamp2");
  ASSERT_EQ(Spawned(), before + 1);
  const eEntity* shards = spawned_.back().Get();
  EXPECT_EQ(shards->GetPosition().x, 3.0f);  // at the second glass
  EXPECT_EQ(shards->GetPosition().z, 5.0f);
  // A lamp broken by a hit also loses its `on` flag, unlike one that was read as broken from the
  // scene text.
  EXPECT_TRUE(Light().GetLamps()[1].broken);
  EXPECT_FALSE(Light().GetLamps()[1].on);
  EXPECT_FALSE(Lit("2"));
  EXPECT_FALSE(GlassShown("2"));
  EXPECT_FALSE(Volume("lamp2")->flags & Entity::eVolume::kBullet);
  EXPECT_TRUE(Lit("1"));
  EXPECT_FALSE(Light().GetLamps()[0].broken);

  // Hit runs the handler directly, so the volume's cleared bullet flag does not hold this call
  // back; the extender itself has to ignore it.
  Hit("lamp2");  // broken already: no second effect
  EXPECT_EQ(Spawned(), before + 1);
}

TEST_F(Lamps, NamedEventsSwitchOrBreakEveryLamp) {
  services_.events["light_on"] = kOnHandler;
  services_.events["light_off"] = kOffHandler;
  services_.events["light_break"] = kBreakHandler;
  night_ = true;
  Make(R"({lamp "1" off} {lamp "2" off})");
  EXPECT_EQ(Light().GetHandlers()[2], kOnHandler);
  // Both lamps were read as off, and the one event turns on both.
  Raise(kOnHandler);
  EXPECT_TRUE(Lit("1"));
  EXPECT_TRUE(Lit("2"));
  Raise(kOffHandler);
  EXPECT_FALSE(Lit("1"));
  EXPECT_TRUE(ShadowShown());
  // Switched on again first, because after the off event `on` is already false and the check below
  // could not show that breaking clears it.
  Raise(kOnHandler);
  Raise(kBreakHandler);
  for (const eLightExtender::eLamp& lamp : Light().GetLamps()) EXPECT_TRUE(lamp.broken && !lamp.on) << lamp.name;
  EXPECT_FALSE(Lit("1"));
  EXPECT_FALSE(GlassShown("1"));
  EXPECT_TRUE(ShadowShown());
}

TEST_F(Lamps, AReadBrokenWordBreaksWithoutEffectAndKeepsTheOnFlag) {
  night_ = true;
  const size_t before = Spawned();
  Make(R"({lamp "1"} {lamp "2"} {breakfx "glass_break"})", R"({Extender "light" {lamp "2" broken}})");
  EXPECT_EQ(Spawned(), before);
  // The scene's lamp "2" was merged into the description's lamp of that name; appending it would
  // give three.
  ASSERT_EQ(Light().GetLamps().size(), 2u);
  EXPECT_TRUE(Light().GetLamps()[1].on);
  EXPECT_TRUE(Light().GetLamps()[1].broken);
  EXPECT_FALSE(Lit("2"));  // on but broken: dark
  EXPECT_TRUE(Lit("1"));
  // Mended through its property group, the lamp shines again.
  DDA::eValue value;
  // The path is "lamp" plus the lamp's name, then the property. No refresh or preset event
  // follows, so the store itself must bring the light and the glass back.
  DDA::eValueTraits<bool>::Store(value, false);
  ASSERT_TRUE(DDA::Set(Light(), DDA::ePath("lamp2/broken"), value, &typeid(bool)));
  EXPECT_TRUE(Lit("2"));
  EXPECT_TRUE(GlassShown("2"));
}

TEST_F(Lamps, AMissingGlassBoneBreaksWithoutTheEffectAndWarns) {
  services_.events["light_break"] = kBreakHandler;
  // No bone or volume exists for lamp "9". It is second in the list, hence index 1 below, and
  // still ends up broken.
  Make(R"({lamp "1"} {lamp "9"} {breakfx "glass_break"})");
  const size_t before = Spawned();
  CoreTests::eWarnings warnings;
  Raise(kBreakHandler);
  EXPECT_EQ(warnings.Count("Light extender : lamp_glass9 bone not found in entity"), 1u);
  EXPECT_TRUE(Light().GetLamps()[1].broken);
  EXPECT_EQ(Spawned(), before + 1);  // the first lamp's glass exists
}

TEST_F(Lamps, AnInoperableActorsLampsStayDarkWhileTheyCheck) {
  night_ = true;
  bool operatable = false;
  Entity::ActorCalls().isOperatable.Bind([&](const eGameEntity*) { return operatable; });
  services_.slots[Entity::eInteractionCalls::SlotOperatableOn] = 8;
  // night_ is set and the lamp is on, so the actor check is all that keeps it dark.
  Make(R"({lamp "1"} {check_operatable})", "", "lamp_test_actor");
  EXPECT_FALSE(Lit("1"));
  EXPECT_TRUE(ShadowShown());
  operatable = true;
  // Changing the local alone does nothing visible; the event in the operatable slot makes the
  // extender ask again.
  Raise(8);
  EXPECT_TRUE(Lit("1"));
  // The binding refers to a local variable, so it has to go before the test returns.
  Entity::ActorCalls().isOperatable.Unbind();
}

TEST_F(Lamps, TheLightEffectsViewsAreCopiedOntoTheLampAndCommonBonesAndFollowTheLamps) {
  // Each effect description's model carries one light view.
  for (const char* effect : {"lampfx_plafond", "lampfx_point"}) {
    // The views go onto the shared effect prototypes before Make, since its refresh copies from
    // them. They get no name here; the copies are found under the lamp's and the common light's
    // names.
    eSkeleton* model = Entity::Raw::GetPrototype(effect)->GetSkeleton();
    ASSERT_NE(model, nullptr) << effect;
    tRef<eLightView> view(new eLightView(), kAdoptRef);
    model->FindBone(eTag("glow"))->AttachView(view.Get(), 0, true);
  }
  night_ = true;
  Make(R"({lightfx "lampfx"} {lamp "1"} {lamp "2" off})", "", "game_entity", false);
  // Collects each match, where View stops at the first, so a doubled copy would show up as a size
  // of 2.
  const auto copies = [&](const char* bone, const char* name) {
    std::vector<eView*> out;
    for (const ViewEntry& entry : entity_->GetSkeleton()->FindBone(eTag(bone))->GetViews()) {
      if (entry.view->GetName() == eTag(name) && entry.view->GetKind() == eView::KindLight)
        out.push_back(entry.view.Get());
    }
    return out;
  };
  // The refresh copied the "_plafond" view onto each lamp and the "_point"
  // view as the common light; no "_spot" or "_dir" description exists. A
  // second refresh adds nothing.
  entity_->SendExtenderEvent(Entity::eExtender::EventRefresh);
  ASSERT_EQ(copies("lamp_light_point1", "light1").size(), 1u);
  ASSERT_EQ(copies("lamp_light_point2", "light2").size(), 1u);
  ASSERT_EQ(copies("light_point", "light_view").size(), 1u);
  EXPECT_TRUE(copies("lamp_light_point1", "light1")[0]->HasFlag(eView::FlagActive));
  EXPECT_FALSE(copies("lamp_light_point2", "light2")[0]->HasFlag(eView::FlagActive));
  EXPECT_TRUE(copies("light_point", "light_view")[0]->HasFlag(eView::FlagActive));
}

TEST_F(Lamps, TheWriterEmitsALampBlockPerLampWithTheWordsThatDiffer) {
  Make(R"({lamp "1"} {lamp "2"} {lightfx "lampfx"})");
  // Points into prototype_, so it is good only until the next Make replaces that.
  const Entity::eExtender* reference = prototype_->FindExtender(eTag("light"));
  Light().GetLamps()[1].on = false;
  // Lamp 1 equals the reference and is written as a bare name, lamp 2 differs only in "off", and
  // the unchanged effect is left out.
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { Light().Write(writer, reference); }),
            R"({lamp "1"}{lamp "2" off})");
  // Without a reference every word is written, the effect too.
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { Light().Write(writer, nullptr); }),
            R"({lightfx "lampfx"}{lamp "1" on work}{lamp "2" off work})");
  // What was written reads back into the description's lamps.
  Make(R"({lamp "1"} {lamp "2"} {lightfx "lampfx"})", R"({Extender "light" {lamp "1"}{lamp "2" off}})");
  EXPECT_FALSE(Light().GetLamps()[1].on);
  EXPECT_TRUE(Light().GetLamps()[0].on);
}

TEST_F(Lamps, UnknownWordsAreFatal) {
  CoreTests::eErrorFlagsCleared cleared;
  // The first text has an unknown word inside a lamp block, the second an unknown block in the
  // extender; both must stop with the same message.
  for (const char* text : {R"({lamp "1" dim})", R"({lamps "1"})"}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { Make(text); }), "unexpected token") << text;
  }
}

}  // namespace
