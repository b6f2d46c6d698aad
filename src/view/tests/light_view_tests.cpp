/*
 * Checks light views made from short texts: how keywords become settings, how an instance differs
 * from its template, and how activation, pulses, water, the camera and a spot light's cone change
 * the record handed to the renderer. LightOf loads a template, InstanceOf copies it, and the tests
 * then switch the light on, call Evaluate or Prepare, and read the record. The scene, bone, time
 * and random services are shared by the whole program, so tests bind their own answers and unbind
 * them at the end; an answer left bound would reach later tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/game_time.h"
#include "core/random.h"
#include "render/camera.h"
#include "render/light_sources.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/light_view.h"
#include "view/services.h"

namespace {

constexpr float kLightTestPi = 3.1415927f;

// The light view a text makes (its first word is the kind word).
tRef<eLightView> LightOf(const std::string& text) {
  // The reader is moved on once before Create gets it, so that it stands on the kind word.
  IoTests::eTextReader reader(text);
  reader->Next();
  tRef<eView> view = eView::Create(*reader);
  auto* light = dynamic_cast<eLightView*>(view.Get());
  // EXPECT_NE records a failure and goes on, so a text that makes some other view gives the caller
  // a null reference.
  EXPECT_NE(light, nullptr) << text;
  // The second reference is made while view still holds the object, so the light outlives the
  // local variable.
  return tRef<eLightView>(light);
}

// A model instance of the template, as a bone gets it.
tRef<eLightView> InstanceOf(eLightView& light) {
  // The flag asks for a copy. The result comes back as a plain resource and has to be cast down; a
  // failed cast would give a null reference, which is not checked here.
  const tRef<eResource> copy = light.Instance(eResource::CopyFlag);
  return tRef<eLightView>(dynamic_cast<eLightView*>(copy.Get()));
}

// Loads the text for its error alone: FatalMessage runs the load and returns the message, which
// the caller compares in full.
std::string LightError(const std::string& text) {
  return CoreTests::FatalMessage([&text] { LightOf(text); });
}

// Bone doubles: each bone is an address with a world matrix of its own.
class eLightBones {
 public:
  // The bound function captures this and looks the bone up at each call, so a bone placed later,
  // or moved, is seen at the next evaluation. A bone that was not placed stands at the origin with
  // identity axes.
  eLightBones() {
    View::BoneCalls().getWorldMatrix.Bind([this](eBone* bone) {
      const auto it = worlds_.find(bone);
      return it == worlds_.end() ? Mat34::Identity : it->second;
    });
  }
  ~eLightBones() { View::BoneCalls().getWorldMatrix.Unbind(); }
  // Copying is ruled out because the bound function points at this one object, and a copy's
  // destructor would unbind it too early.
  eLightBones(const eLightBones&) = delete;
  eLightBones& operator=(const eLightBones&) = delete;

  // The bone of that number, standing at the point with its x axis along
  // the direction.
  eBone* Place(int number, const Vec3& at, const Vec3& xAxis = Vec3::UnitX) {
    // The address of an array element serves as the bone's identity and as the map key; nothing
    // here reads through it as a bone. The number must be 0 to 7, and using a number again moves
    // that bone for each light that has it as owner.
    eBone* bone = reinterpret_cast<eBone*>(&addresses_[number]);
    Mat34 world = Mat34::Identity;
    // Only the x row is replaced. With (0, 1, 0) it equals the y row, so the matrix is no longer a
    // rotation; that does for tests that look at the position and the x axis.
    world.R0 = xAxis;
    world.T = at;
    worlds_[bone] = world;
    return bone;
  }

 private:
  int addresses_[8] = {};
  std::map<eBone*, Mat34> worlds_;
};

// The main camera looking from the eye at the target, put back afterwards.
class eLightCamera {
 public:
  eLightCamera(const Vec3& eye, const Vec3& target) {
    eCamera& camera = eCamera::Perspective();
    camera.SetFieldOfView(1.0f);
    camera.SetLookAt(eye, target, 0.0f, false);
  }
  ~eLightCamera() { eCamera::Perspective().Assign(saved_); }
  eLightCamera(const eLightCamera&) = delete;
  eLightCamera& operator=(const eLightCamera&) = delete;

 private:
  // Member initialisers run before the constructor's body, so this copy is taken before the body
  // moves the camera. Setting it in the body after SetLookAt would save the wrong state.
  const eCamera saved_ = eCamera::Perspective();
};

TEST(LightView, ReadsItsKeywordsAndTurnsALinearAttenuationAtTheRadiusIntoAQuadraticOne) {
  // The attenuation of 5 is meant at the radius. With a constant part of 1 and a radius of 10, the
  // quadratic factor 0.04 gives 1 + 0.04 x 10 x 10 = 5 there, and the linear factor drops to 0.
  const tRef<eLightView> light = LightOf(
      "LightView lamp {Type SPOT} {Offset 1 2 3} {Radius 10} {Attenuation0 1} {Attenuation1 5} {Falloff 2}"
      " {Phi 180} {Theta 90} {PulsePeriod 2 0.5} {EffectOnGround} {Priority 7} {Layer alpha}");
  EXPECT_EQ(light->GetKind(), eView::KindLight);
  EXPECT_EQ(light->GetType(), eLightView::TypeSpot);
  EXPECT_FLOAT_EQ(light->GetAttenuation1(), 0.0f);
  EXPECT_FLOAT_EQ(light->GetAttenuation2(), 0.04f);
  EXPECT_EQ(light->GetPhi(), kLightTestPi);  // 180 degrees is accepted
  EXPECT_FLOAT_EQ(light->GetTheta(), kLightTestPi / 2.0f);
  EXPECT_FLOAT_EQ(light->GetFalloff(), 2.0f);
  EXPECT_EQ(light->GetOffset().z, 3.0f);
  EXPECT_EQ(light->GetPulsePeriod().y, 0.5f);
  EXPECT_EQ(light->GetLayer(), 12);
  EXPECT_FALSE(light->HasFlag(eView::FlagKind));
  // Every loaded light has an animator, and its record answers to it with
  // what it read, so that the template itself can be switched on.
  EXPECT_NE(light->GetAnimator(), nullptr);
  // The text has no Animator keyword, so the flags stay 0 although an animator exists. The test of
  // instances below gives the keyword and finds TimerHasAnimator set.
  EXPECT_EQ(light->GetTimerFlags(), 0);
  EXPECT_EQ(light->GetRecord().priority, 7);
  EXPECT_EQ(light->GetRecord().effectOnGround, 1);
  EXPECT_NE(light->GetRecord().owner, nullptr);

  // "PulsePeriod" starts again from (0, 0); an unconverted attenuation stays.
  const tRef<eLightView> plain = LightOf("LightView {PulsePeriod 2 1} {PulsePeriod 3} {Attenuation2 0.5}");
  EXPECT_EQ(plain->GetPulsePeriod().x, 3.0f);
  EXPECT_EQ(plain->GetPulsePeriod().y, 0.0f);
  EXPECT_EQ(plain->GetAttenuation2(), 0.5f);
  EXPECT_EQ(plain->GetType(), eLightView::TypePoint);
}

TEST(LightView, AnAttenuationAtNoRadiusIsLeftAsItIsWithAWarning) {
  // The collector has to exist before the light is loaded, as the warning is raised during
  // loading.
  const CoreTests::eWarnings warnings;
  const tRef<eLightView> light = LightOf("LightView {Attenuation1 5} {Radius 0}");
  // No quadratic factor can give 5 at distance 0, so the linear value is kept as read and the
  // quadratic one stays 0.
  EXPECT_EQ(light->GetAttenuation1(), 5.0f);
  EXPECT_EQ(light->GetAttenuation2(), 0.0f);
  EXPECT_EQ(warnings.Count("Attenuation1 needs a positive radius"), 1u);
}

TEST(LightView, RefusesWhatTheLightTypeDoesNotAllow) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Keywords are checked against the type known when they are read: Falloff before {Type spot} is
  // refused, and Phi without a type is refused because a light starts as a point light. The type
  // must be a word, not a number. Phi is refused at 0, below 0 and at 190, while the first test
  // shows that 180 passes.
  const Case cases[] = {
      {"LightView {Type sun}", "Invalid light type"},
      {"LightView {Type 1}", "Invalid light type"},
      {"LightView {Falloff 2} {Type spot}", "Can't apply parameter falloff for non-spot lights"},
      {"LightView {Phi 30}", "Can't apply parameter phi for non-spot lights"},
      {"LightView {Type point} {Theta 30}", "Can't apply parameter theta for non-spot lights"},
      {"LightView {Type spot} {Phi 0}", "Phi must be greater than 0 and less than 180 degrees"},
      {"LightView {Type spot} {Phi 190}", "Phi must be greater than 0 and less than 180 degrees"},
      {"LightView {Type spot} {Phi -10}", "Phi must be greater than 0 and less than 180 degrees"},
      {"LightView {Brightness 2}", "unexpected token"},
  };
  for (const Case& c : cases) EXPECT_EQ(LightError(c.text), c.message) << c.text;
}

TEST(LightView, AnInstanceSharesTheAnimatorAndDrawsASeedOfItsOwn) {
  const CoreTests::eRandomState random;
  const tRef<eLightView> light =
      LightOf("LightView {Type spot} {Phi 60} {Priority 3} {EffectOnGround} {Animator {light 2}}");
  // This is a copy of the program's generator. Advancing the copy tells which number the instance
  // will draw without using that number up. It is taken after the template is loaded, so draws
  // made by loading cannot upset the forecast.
  eRandom expected = *Core::g_CurrentRandom;
  const uint32_t seed = expected.Next();
  const tRef<eLightView> copy = InstanceOf(*light);
  EXPECT_EQ(copy->GetAnimator(), light->GetAnimator());
  EXPECT_EQ(copy->GetSeed(), seed);
  EXPECT_EQ(copy->GetTimerFlags(), eLightView::TimerHasAnimator);
  EXPECT_EQ(copy->GetPhi(), light->GetPhi());
  EXPECT_EQ(copy->GetRecord().priority, 3);
  EXPECT_EQ(copy->GetRecord().effectOnGround, 1);
  EXPECT_NE(copy->GetRecord().owner, nullptr);
  // Each record has an owner of its own although the animator is shared, so the instance's record
  // must not keep the template's owner.
  EXPECT_NE(copy->GetRecord().owner, light->GetRecord().owner);
  // An index of -1 means that the renderer does not list the light; a fresh copy starts that way.
  EXPECT_EQ(copy->GetRecord().registryIndex, -1);
}

TEST(LightView, IsRegisteredWithTheRendererOnlyWhileActive) {
  const tRef<eLightView> light = InstanceOf(*LightOf("LightView {NightOnly}"));
  // By day a night-only light stays out of the list.
  light->SetActive(eView::CommandActivate);
  EXPECT_EQ(light->GetRecord().registryIndex, -1);

  // Activation by day left the light out without barring it: once the scene answers that it is
  // night, a second activation registers it. The restart flag is what the running timer below
  // depends on.
  View::SceneCalls().isNight.Bind([] { return true; });
  light->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
  // The index is kept in a local variable because deactivation sets the record's own back to -1,
  // and the freed slot is still to be looked up.
  const int32_t index = light->GetRecord().registryIndex;
  ASSERT_GE(index, 0);
  EXPECT_EQ(Render::GetRegisteredLight(index), &light->GetRecord());
  EXPECT_TRUE(light->GetTimer().IsRunning());
  light->SetActive(eView::CommandDeactivate);
  View::SceneCalls().isNight.Unbind();
  EXPECT_EQ(light->GetRecord().registryIndex, -1);
  EXPECT_EQ(Render::GetRegisteredLight(index), nullptr);
  EXPECT_FALSE(light->GetTimer().IsRunning());
}

TEST(LightView, ColoursScaleWithTheEnvironmentsBrightnessAndSaturate) {
  eLightBones bones;
  const tRef<eLightView> light =
      InstanceOf(*LightOf("LightView {Radius 50} {Attenuation0 2} {Animator {redlight 0.5} {scale 2}}"));
  // The light takes its place and direction from the bone: the y of 20 and the x axis (0, 1, 0)
  // come back in the record's position and direction below.
  light->SetOwner(bones.Place(0, Vec3(10, 20, 30), Vec3(0, 1, 0)));
  struct Case {
    float intensity;
    int red;    // 127.5 truncated, then scaled by intensity x 255 / 512
    int green;  // 255 scaled likewise
  };
  // At intensity 1 red is 127 x 255 / 512 = 63.25, cut to 63, and green 255 x 255 / 512 = 127. At
  // 3 green would be 381 and stops at 255, while red is 189. A negative intensity gives 0, not a
  // negative colour.
  const Case cases[] = {{1.0f, 63, 127}, {2.0f, 126, 254}, {3.0f, 189, 255}, {8.0f, 255, 255}, {-1.0f, 0, 0}};
  for (const Case& c : cases) {
    // Each turn binds a new answer, and Evaluate has to ask for it afresh: the same light is used
    // for the whole table.
    View::SceneCalls().getLightsIntensity.Bind([&c] { return c.intensity; });
    (void)light->Evaluate();
    const D3D9::eLight& d3d = light->GetRecord().light;
    EXPECT_EQ(std::lround(d3d.diffuse.r * 255.0f), c.red) << c.intensity;
    EXPECT_EQ(std::lround(d3d.diffuse.g * 255.0f), c.green) << c.intensity;
    EXPECT_EQ(d3d.diffuse.a, 1.0f);
  }
  View::SceneCalls().getLightsIntensity.Unbind();
  const eLightView::LightRecord& record = light->GetRecord();
  EXPECT_EQ(record.light.type, D3D9::LIGHT_POINT);
  EXPECT_EQ(record.light.range, 100.0f);  // the animator's scale times the radius
  EXPECT_EQ(record.rangeSquared, 10000.0f);
  EXPECT_EQ(record.light.position.y, 20.0f);
  EXPECT_EQ(record.light.direction.y, 1.0f);
  EXPECT_EQ(record.light.attenuation0, 2.0f);
  EXPECT_EQ(record.light.phi, 0.0f);
}

TEST(LightView, APulsingLightRestartsAtIntervalsAroundItsPeriod) {
  const CoreTests::eRandomState random;
  const CoreTests::eQuantControlState time;
  // A set seed makes the 200 intervals the same on every run, so the check on their spread below
  // does not depend on luck.
  Core::g_CurrentRandom->SetSeed(12345);
  // The shortest and longest of 200 intervals between pulses, in ms.
  auto intervals = [](const char* text) {
    const tRef<eLightView> light = InstanceOf(*LightOf(text));
    // The light was not activated. The first Prepare, at 5000 ms, counts as a pulse, puts it in
    // the renderer's list and sets the time of the next one.
    Core::GetQuantControl().SetTime(5000);
    (void)light->Prepare();
    EXPECT_GE(light->GetRecord().registryIndex, 0) << "a pulse switches the light on";
    // Starts above any interval expected here, so the first one measured replaces it.
    int32_t shortest = 1 << 30;
    int32_t longest = 0;
    for (int i = 0; i < 200; ++i) {
      const int32_t due = light->GetNextPulse();
      // The clock is set one millisecond before the pulse and then exactly on it. As Prepare runs
      // at the due time itself, the new due time less the old one is the whole interval: with
      // {PulsePeriod 2 0}, a pulse due at 7000 leaves 6999 without effect and moves on to 9000.
      Core::GetQuantControl().SetTime(due - 1);
      (void)light->Prepare();
      EXPECT_EQ(light->GetNextPulse(), due) << "no pulse before it is due";
      Core::GetQuantControl().SetTime(due);
      (void)light->Prepare();
      const int32_t interval = light->GetNextPulse() - due;
      shortest = std::min(shortest, interval);
      longest = std::max(longest, interval);
    }
    return std::pair(shortest, longest);
  };
  const auto [shortest, longest] = intervals("LightView {PulsePeriod 2 1}");
  // The first number is the period and the second the most it may vary either way, both in
  // seconds: 2 and 1 give intervals between 1000 and 3000 ms. Without a spread each interval is
  // exactly 2000.
  EXPECT_GT(shortest, 1000);
  EXPECT_LT(longest, 3000);
  EXPECT_GT(longest - shortest, 1000) << "the spread is used";
  EXPECT_EQ(intervals("LightView {PulsePeriod 2 0}"), std::pair(2000, 2000));
}

TEST(LightView, AFireLightUnderWaterGoesOut) {
  eLightBones bones;
  // It is night throughout, so daylight cannot be the reason for a light missing from the list.
  View::SceneCalls().isNight.Bind([] { return true; });
  View::SceneCalls().getWaterLevel.Bind([] { return 10.0f; });
  struct Case {
    int32_t terrainKind;
    float z;
    bool stays;
  };
  // The water stands at 10. Terrain kinds 3, 4 and 5 put the fire out and kinds 2 and 6 do not.
  // Height counts as well: on those kinds 10.99 still goes out, just above the water, while 11.5
  // stays lit.
  const Case cases[] = {{4, 10.5f, false}, {3, 0.0f, false}, {5, 10.99f, false},
                        {4, 11.5f, true},  {2, 0.0f, true},  {6, 0.0f, true}};
  for (const Case& c : cases) {
    View::SceneCalls().getTerrainKind.Bind([&c](float, float) { return c.terrainKind; });
    const tRef<eLightView> light = InstanceOf(*LightOf("LightView {Fire}"));
    light->SetOwner(bones.Place(1, Vec3(0, 0, c.z)));
    light->SetActive(eView::CommandActivate);
    // Shows that the light was on before Prepare, so that a cleared flag afterwards is Prepare's
    // doing.
    ASSERT_TRUE(light->HasFlag(eView::FlagActive));
    const bool kept = light->Prepare();
    EXPECT_EQ(light->HasFlag(eView::FlagActive), c.stays) << c.terrainKind << " " << c.z;
    EXPECT_EQ(light->GetRecord().registryIndex >= 0, c.stays) << c.terrainKind << " " << c.z;
    if (!c.stays) {
      EXPECT_FALSE(kept);
    }
  }
  // Without the fire keyword water does not matter.
  View::SceneCalls().getTerrainKind.Bind([](float, float) { return 4; });
  const tRef<eLightView> lamp = InstanceOf(*LightOf("LightView"));
  lamp->SetActive(eView::CommandActivate);
  (void)lamp->Prepare();
  EXPECT_TRUE(lamp->HasFlag(eView::FlagActive));
  View::SceneCalls().getTerrainKind.Unbind();
  View::SceneCalls().getWaterLevel.Unbind();
  View::SceneCalls().isNight.Unbind();
}

TEST(LightView, AFinishedAnimationSwitchesOffALightThatDoesNotPulse) {
  const CoreTests::eQuantControlState time;
  Core::GetQuantControl().SetTime(1000);
  const tRef<eLightView> once =
      InstanceOf(*LightOf("LightView {Animator {light {linear {min 0} {max 1}}} {timer {duration 1}}}"));
  once->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
  // The animation runs from 1000 to 2000 ms, so 1500 is its middle. At 2500 it is over: Evaluate
  // returns false, clears the active flag and takes the light off the renderer's list.
  Core::GetQuantControl().SetTime(1500);
  EXPECT_TRUE(once->Evaluate());
  EXPECT_EQ(std::lround(once->GetRecord().light.diffuse.r * 255.0f), 63);  // half of 255, halved again
  Core::GetQuantControl().SetTime(2500);
  EXPECT_FALSE(once->Evaluate());
  EXPECT_FALSE(once->HasFlag(eView::FlagActive));
  EXPECT_EQ(once->GetRecord().registryIndex, -1);

  // A pulsing light waits dark for its next pulse instead.
  const tRef<eLightView> pulse =
      InstanceOf(*LightOf("LightView {PulsePeriod 5} {Animator {light 1} {timer {duration 1}}}"));
  // Nothing activates this light; its first evaluation is its first pulse. The animation ends at
  // 2000, so at 2500 the light is dark but still active. The next pulse is due at 1000 + 5000 =
  // 6000 ms, where Evaluate returns true again.
  Core::GetQuantControl().SetTime(1000);
  EXPECT_TRUE(pulse->Evaluate());
  Core::GetQuantControl().SetTime(2500);
  EXPECT_FALSE(pulse->Evaluate());
  EXPECT_TRUE(pulse->HasFlag(eView::FlagActive));
  Core::GetQuantControl().SetTime(6000);
  EXPECT_TRUE(pulse->Evaluate());
}

TEST(LightView, AnimatorRandomnessRepeatsWithinAPulseAndDiffersBetweenInstances) {
  const CoreTests::eRandomState random;
  const tRef<eLightView> light = LightOf("LightView {Animator {redlight 0.5 0.5}}");
  const tRef<eLightView> first = InstanceOf(*light);
  const tRef<eLightView> second = InstanceOf(*light);
  // Taken after both instances are made, since each draws its seed from this generator. From here
  // on, evaluating must not move it.
  const uint32_t before = Core::g_CurrentRandom->GetSeed();
  (void)first->Evaluate();
  const float red = first->GetRecord().light.diffuse.r;
  (void)first->Evaluate();
  // Each evaluation starts again from the instance's own seed, so the random part does not flicker
  // from frame to frame.
  EXPECT_EQ(first->GetRecord().light.diffuse.r, red);
  EXPECT_EQ(Core::g_CurrentRandom->GetSeed(), before) << "the program's generator is left alone";
  (void)second->Evaluate();
  EXPECT_NE(second->GetRecord().light.diffuse.r, red);
}

TEST(LightView, EqualPrioritiesSortByDistanceToWhatTheCameraLooksAt) {
  eLightBones bones;
  const eLightCamera camera(Vec3(0, -400, 300), Vec3(0, 0, 0));
  // Near the eye but far from the target, and the other way round.
  const tRef<eLightView> byEye = InstanceOf(*LightOf("LightView {Radius 20}"));
  const tRef<eLightView> byTarget = InstanceOf(*LightOf("LightView {Radius 20}"));
  const tRef<eLightView> important = InstanceOf(*LightOf("LightView {Radius 20} {Priority 1}"));
  // Measured from the target, the squared distances are 98600 for byEye, 3600 for byTarget and
  // 65600 for important. Measured from the eye, byEye would come before byTarget (34600 against
  // 253600), so the order tells the two rules apart. The important light lies between them and
  // comes first by priority alone.
  byEye->SetOwner(bones.Place(2, Vec3(0, -250, 190)));
  byTarget->SetOwner(bones.Place(3, Vec3(60, 0, 0)));
  important->SetOwner(bones.Place(4, Vec3(0, -200, 160)));
  for (eLightView* light : {byEye.Get(), byTarget.Get(), important.Get()}) light->SetActive(eView::CommandActivate);

  Render::RebuildActiveLights();
  ASSERT_EQ(Render::GetActiveLightCount(), 3);
  EXPECT_EQ(Render::GetActiveLight(0), &important->GetRecord());
  EXPECT_EQ(Render::GetActiveLight(1), &byTarget->GetRecord());
  EXPECT_EQ(Render::GetActiveLight(2), &byEye->GetRecord());
  EXPECT_FLOAT_EQ(byTarget->GetRecord().sortKey, 3600.0f);

  // A light whose reach is out of view takes no part.
  byTarget->SetOwner(bones.Place(5, Vec3(0, -2000, 0)));
  // The light now stands behind the eye, far beyond its radius of 20. It is still registered, but
  // the rebuild leaves it out of the active lights.
  Render::RebuildActiveLights();
  EXPECT_EQ(Render::GetActiveLightCount(), 2);
  // The active list holds pointers to these lights' records. Deactivating and then rebuilding
  // empties it before the lights are destroyed.
  for (eLightView* light : {byEye.Get(), byTarget.Get(), important.Get()}) light->SetActive(eView::CommandDeactivate);
  Render::RebuildActiveLights();
}

TEST(LightView, ASpotLightIsBoundedByTheBoxAroundItsCone) {
  SpotCone cone;
  cone.apex = Vec3(1, 2, 3);
  cone.axis = Vec3::UnitX;
  cone.range = 10.0f;
  cone.halfAngle = kLightTestPi / 4.0f;
  // The cone ends in a cap of radius 10 around the apex. Its rim lies 10 x sin 45 degrees, about
  // 7.07, from the axis, which sets the reach across the axis.
  const float rim = 10.0f * std::sin(kLightTestPi / 4.0f);
  struct Case {
    Vec3 axis;
    float least;
    float most;
  };
  const Case cases[] = {
      {Vec3::UnitX, 1.0f, 11.0f},             // the apex behind, the cap ahead
      {Vec3::UnitY, 2.0f - rim, 2.0f + rim},  // the rim on both sides
      {Vec3::UnitZ, 3.0f - rim, 3.0f + rim},
  };
  for (const Case& c : cases) {
    const tRange<float> extent = cone.Extent(c.axis);
    EXPECT_NEAR(extent.min, c.least, 1e-4f);
    EXPECT_NEAR(extent.max, c.most, 1e-4f);
  }
  // Within the cone the cap is reached; past the rim by a quarter turn only
  // the apex.
  const Vec3 along = cone.Support(Vec3::UnitX);
  EXPECT_NEAR(along.x, 11.0f, 1e-5f);
  const Vec3 behind = cone.Support(Vec3::NegUnitX);
  EXPECT_EQ(behind.x, 1.0f);

  eLightBones bones;
  const eLightCamera camera(Vec3(0, -400, 300), Vec3(0, 0, 0));
  // Phi is the whole opening angle, so 90 degrees and a radius of 10 make the same cone as above
  // once the bone stands at (1, 2, 3).
  const tRef<eLightView> spot = InstanceOf(*LightOf("LightView {Type spot} {Phi 90} {Radius 10}"));
  spot->SetOwner(bones.Place(6, Vec3(1, 2, 3)));
  EXPECT_TRUE(spot->Evaluate());
  EXPECT_EQ(spot->GetRecord().light.type, D3D9::LIGHT_SPOT);
  // The sort key is the distance to the middle of that box.
  const float middleX = 6.0f;
  EXPECT_NEAR(spot->GetRecord().sortKey, middleX * middleX + 4.0f + 9.0f, 1e-3f);
  spot->SetOwner(bones.Place(7, Vec3(0, -1000, 0)));
  EXPECT_FALSE(spot->Evaluate());
}

TEST(LightView, ASpotLightPointingAtTheCameraDazzlesIt) {
  eLightBones bones;
  const Vec3 eye(0, -400, 300);
  const eLightCamera camera(eye, Vec3(0, 0, 0));
  std::vector<uint32_t> flashes;
  View::SceneCalls().flashBlind.Bind([&flashes](uint32_t argb) { flashes.push_back(argb); });
  const Vec3 at(0, -100, 75);  // on the line of sight, 375 from the eye
  // The difference is (0, -300, 225), of length 375, so a radius of 500 reaches the eye and one of
  // 300 does not.
  Vec3 towardEye = Difference(eye, at);
  towardEye.SetLength(towardEye, 1.0f);
  const tRef<eLightView> spot =
      InstanceOf(*LightOf("LightView {Type spot} {Phi 60} {Radius 500} {Animator {light 0.25}}"));
  spot->SetOwner(bones.Place(0, at, towardEye));
  EXPECT_TRUE(spot->Prepare());
  // 63 scaled to 31, then four times brighter; alpha saturates.
  ASSERT_EQ(flashes.size(), 1u);
  // 0.25 x 255 is cut to 63, and 63 x 255 / 512 to 31. Four times 31 is 124, or 0x7C, in each
  // colour.
  EXPECT_EQ(flashes[0], 0xFF7C7C7Cu);

  // Not quite at the camera, out of range, or a point light: nothing.
  Vec3 aside(towardEye.x + 0.3f, towardEye.y, towardEye.z);
  // This turns the beam about 17 degrees away. The eye is still inside the 30 degree half angle,
  // so being lit is not enough for a flash; the light must point almost straight at the eye.
  aside.SetLength(aside, 1.0f);
  spot->SetOwner(bones.Place(1, at, aside));
  EXPECT_TRUE(spot->Prepare());
  const tRef<eLightView> near = InstanceOf(*LightOf("LightView {Type spot} {Phi 60} {Radius 300}"));
  near->SetOwner(bones.Place(0, at, towardEye));
  EXPECT_TRUE(near->Prepare());
  const tRef<eLightView> point = InstanceOf(*LightOf("LightView {Radius 500}"));
  point->SetOwner(bones.Place(0, at, towardEye));
  EXPECT_TRUE(point->Prepare());
  // The count is still that of the first light. The three others returned true from Prepare, so
  // they do shine, but without a flash.
  EXPECT_EQ(flashes.size(), 1u);
  View::SceneCalls().flashBlind.Unbind();
}

}  // namespace
