#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "math/math_constants.h"
#include "render/camera.h"
#include "render/light_constants.h"
#include "render/light_selection.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/tests/render_fixture.h"
#include "render/video_settings.h"
#include "testsupport/math_near.h"

namespace {

using Render::eLightList;
using Render::eLightSource;
using TestSupport::Near;

Vec3 Vector(const D3D9::eVector& v) { return Vec3(v.x, v.y, v.z); }
Vec3 Rgb(const D3D9::eColorValue& c) { return Vec3(c.r, c.g, c.b); }

// An owner whose light takes part while `on`.
struct eSwitchedOwner final : Render::eLightSourceOwner {
  bool on = true;
  bool TakesPart() override { return on; }
};

// Puts back what the lights tests change: the slots, the registry and the
// active list, the daylight flag, the light limit and the shadow-map
// camera's angles.
class eLightsTest : public testing::Test {
 protected:
  void SetUp() override {
    Render::InitLights();
    Render::SetDaylight(false);
  }
  void TearDown() override {
    sources_.clear();
    Render::ClearLightRegistry();
    Render::RebuildActiveLights();
    Render::InitLights();
    Render::SetDaylight(true);
    Render::VideoSettings().lightLimit = savedLimit_;
    eCamera& camera = eCamera::ShadowMap();
    camera.SetViewAngle(savedViewAngle_);
    camera.SetYawAngle(savedYaw_);
  }

  // A registered point light at the position whose owner takes part; the
  // active list is rebuilt.
  eLightSource& AddPointLight(const Vec3& position, float range, int32_t priority = 0, float sortKey = 0.0f) {
    sources_.push_back(std::make_unique<eLightSource>());
    eLightSource& source = *sources_.back();
    source.owner = &owner_;
    source.light.type = D3D9::LIGHT_POINT;
    source.light.position = {position.x, position.y, position.z};
    source.light.range = range;
    source.light.attenuation0 = 1.0f;
    source.light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    source.rangeSquared = range * range;
    source.priority = priority;
    source.sortKey = sortKey;
    source.SetRegistered(true);
    Render::RebuildActiveLights();
    return source;
  }

  eSwitchedOwner owner_;
  std::vector<std::unique_ptr<eLightSource>> sources_;
  const int32_t savedLimit_ = Render::VideoSettings().lightLimit;
  const float savedViewAngle_ = eCamera::ShadowMap().GetViewAngle();
  const float savedYaw_ = eCamera::ShadowMap().GetYawAngle();
};

TEST_F(eLightsTest, TheStartUpLightAndItsHighlightSlots) {
  const D3D9::eLight& main = Render::GetLightSlot(2);
  EXPECT_EQ(main.type, D3D9::LIGHT_DIRECTIONAL);
  EXPECT_TRUE(
      Near(Vector(main.direction), Vec3(-1.0f / std::sqrt(4.25f), -1.0f / std::sqrt(4.25f), -1.5f / std::sqrt(4.25f))));
  EXPECT_TRUE(Near(Rgb(main.diffuse), Vec3(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(Near(Rgb(main.ambient), Vec3(0.29f, 0.29f, 0.29f)));
  EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(0).ambient), Vec3(0.58f, 0.58f, 0.58f)));
  EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(1).ambient), Vec3(0.58f, 0.29f, 0.29f)));
  EXPECT_EQ(Render::GetLightSlot(0).ambient.a, 1.0f);
  // A stray slot number is the main light's slot.
  EXPECT_EQ(&Render::GetLightSlot(3), &main);
  EXPECT_EQ(&Render::GetLightSlot(-1), &main);

  // The ambient colour refreshes the highlights; diffuse and specular go
  // into every slot as they are, the diffuse always opaque.
  Render::SetLightAmbient(0x80FF3366);
  Render::SetLightDiffuse(0x00FFFFFF);
  Render::SetLightSpecular(0x40102030);
  const Vec3 ambient(1.0f, 0x33 / 255.0f, 0x66 / 255.0f);
  EXPECT_TRUE(Near(Rgb(main.ambient), ambient));
  EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(0).ambient), Vec3(2.0f * ambient.x, 2.0f * ambient.y, 2.0f * ambient.z)));
  EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(1).ambient), Vec3(2.0f, ambient.y, ambient.z)));
  EXPECT_NEAR(Render::GetLightSlot(1).ambient.a, 0x80 / 255.0f, 1e-6f);
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(slot).diffuse), Vec3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(Render::GetLightSlot(slot).diffuse.a, 1.0f);
    EXPECT_NEAR(Render::GetLightSlot(slot).specular.a, 0x40 / 255.0f, 1e-6f);
  }
  EXPECT_EQ(Render::GetMainLightDiffuse(), 0xFFFFFFFFu);
}

TEST_F(eLightsTest, TheMainLightDirectionGoesIntoEverySlotAndAimsTheShadowMapCamera) {
  struct eCase {
    Vec3 direction;
    Vec3 unit;
    float viewAngle;
    float yaw;
  };
  const float half = std::sqrt(0.5f);
  const eCase cases[] = {
      {Vec3(2.0f, 0.0f, -2.0f), Vec3(half, 0.0f, -half), MATH_PI / 4.0f, -MATH_HALF_PI},
      {Vec3(0.0f, 3.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), 0.0f, -MATH_PI},
      {Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), -MATH_HALF_PI, -MATH_HALF_PI},  // too short: up
  };
  for (const eCase& c : cases) {
    Render::SetMainLightDirection(c.direction);
    for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(Near(Vector(Render::GetLightSlot(slot).direction), c.unit));
    EXPECT_TRUE(Near(Render::GetMainLightDirection(), c.unit));
    EXPECT_NEAR(eCamera::ShadowMap().GetViewAngle(), c.viewAngle, 1e-5f);
    EXPECT_NEAR(eCamera::ShadowMap().GetYawAngle(), c.yaw, 1e-5f);
  }
}

TEST_F(eLightsTest, RegistrationReusesTheMostRecentlyFreedIndex) {
  eLightSource a, b, c, d, e;
  EXPECT_EQ(a.registryIndex, -1);
  a.SetRegistered(true);
  b.SetRegistered(true);
  c.SetRegistered(true);
  b.SetRegistered(false);
  a.SetRegistered(false);
  a.SetRegistered(false);  // already out: nothing
  EXPECT_EQ(Render::GetRegisteredLight(0), nullptr);
  d.SetRegistered(true);
  EXPECT_EQ(d.registryIndex, 0);
  e.SetRegistered(true);
  EXPECT_EQ(e.registryIndex, 1);
  a.SetRegistered(true);
  EXPECT_EQ(a.registryIndex, 3);
  EXPECT_EQ(Render::GetRegisteredLight(3), &a);
  EXPECT_EQ(Render::GetLightRegistrySize(), 4);

  Render::ClearLightRegistry();
  EXPECT_EQ(Render::GetLightRegistrySize(), 0);
  EXPECT_EQ(a.registryIndex, -1);
  b.SetRegistered(true);
  EXPECT_EQ(b.registryIndex, 0);
}

TEST_F(eLightsTest, TheActiveListHoldsTheLightsThatTakePartByPriorityThenSortKey) {
  eSwitchedOwner off;
  off.on = false;
  eLightSource& low = AddPointLight(Vec3::Zero, 1.0f, 1, 0.0f);
  eLightSource& highFar = AddPointLight(Vec3::Zero, 1.0f, 5, 2.0f);
  eLightSource& highNear = AddPointLight(Vec3::Zero, 1.0f, 5, 1.0f);
  eLightSource& silent = AddPointLight(Vec3::Zero, 1.0f, 9, 0.0f);
  silent.owner = &off;
  Render::RebuildActiveLights();
  ASSERT_EQ(Render::GetActiveLightCount(), 3);
  EXPECT_EQ(Render::GetActiveLight(0), &highNear);
  EXPECT_EQ(Render::GetActiveLight(1), &highFar);
  EXPECT_EQ(Render::GetActiveLight(2), &low);
  EXPECT_EQ(Render::GetActiveLight(3), nullptr);
  EXPECT_EQ(Render::GetActiveLight(-1), nullptr);

  // A source that goes leaves the active list with it.
  sources_.erase(sources_.begin() + 1);
  EXPECT_EQ(Render::GetActiveLightCount(), 2);
}

TEST_F(eLightsTest, SelectionListsTheLightsInRangeByTheQualityLimit) {
  // An object: the unit box at the origin, its sphere around it.
  const Box3 box(Vec3(-1.0f, -1.0f, -1.0f), Vec3(1.0f, 1.0f, 1.0f));
  const Vec3 centre = Vec3::Zero;
  const float radius = std::sqrt(3.0f);
  AddPointLight(Vec3(5.0f, 0.0f, 0.0f), 10.0f, 3);  // 16 from the box: id 0
  AddPointLight(Vec3(3.0f, 0.0f, 0.0f), 2.0f, 2);   // exactly at its range (4): never listed
  AddPointLight(Vec3(0.0f, 2.0f, 0.0f), 5.0f, 1);   // 1 from the box: id 2
  // A spot light in range whose narrow cone looks away from the object.
  eLightSource& spot = AddPointLight(Vec3(0.0f, 0.0f, 3.0f), 10.0f, 0);
  spot.light.type = D3D9::LIGHT_SPOT;
  spot.light.direction = {0.0f, 0.0f, 1.0f};
  spot.light.phi = 0.5f;
  Render::RebuildActiveLights();

  struct eCase {
    int32_t limit;
    int32_t maximum;
    std::vector<uint16_t> ids;
  };
  const eCase cases[] = {
      {-1, -1, {0, 2}},  // "full": everything in range, in active-list order
      {2, -1, {0, 2}},   // "medium": no more than two anyway
      {1, -1, {2}},      // the nearest
      {0, -1, {}},       // "off": every list empty
      {0, 5, {}},        // even when the caller asks for lights
      {-1, 1, {2}},      // the caller's maximum wins over "full"
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", maximum " << c.maximum);
    Render::VideoSettings().lightLimit = c.limit;
    eLightList list;
    list.count = 7;
    EXPECT_EQ(Render::SelectLights(box, centre, radius, list, c.maximum), static_cast<int32_t>(c.ids.size()));
    ASSERT_EQ(list.count, c.ids.size());
    EXPECT_EQ(std::vector<uint16_t>(list.ids.begin(), list.ids.begin() + list.count), c.ids);
  }

  // The spot light turned towards the object is listed.
  spot.light.direction = {0.0f, 0.0f, -1.0f};
  Render::VideoSettings().lightLimit = -1;
  eLightList list;
  Render::SelectLights(box, centre, radius, list);
  EXPECT_EQ(std::vector<uint16_t>(list.ids.begin(), list.ids.begin() + list.count), (std::vector<uint16_t>{0, 2, 3}));
}

TEST(LightChecksum, TheTagIsTheCrcOfTheIdsWithoutInversionAndZeroWhenEmpty) {
  struct eCase {
    std::vector<uint16_t> ids;
    uint32_t tag;
  };
  const eCase cases[] = {{{}, 0u}, {{0}, 0xBE26ED00u}, {{1, 2}, 0x54312504u}, {{3, 0, 7}, 0x87E8BA35u}};
  for (const eCase& c : cases) {
    eLightList list;
    list.ids = c.ids;
    list.ids.push_back(99);  // beyond the count: not part of the tag
    list.count = static_cast<uint16_t>(c.ids.size());
    EXPECT_EQ(Render::LightListChecksum(list), c.tag) << c.ids.size() << " ids";
  }
}

TEST(LightGeometry, ASphereMeetsAConeWhenItTouchesIt) {
  const Vec3 apex = Vec3::Zero;
  const Vec3 axis = Vec3::UnitX;
  const float quarter = MATH_PI / 4.0f;  // a 90-degree cone
  struct eCase {
    const char* what;
    Vec3 centre;
    float radius;
    bool meets;
  };
  const eCase cases[] = {
      {"around the apex", Vec3(-0.5f, 0.0f, 0.0f), 1.0f, true},
      {"on the axis", Vec3(10.0f, 0.0f, 0.0f), 0.1f, true},
      {"inside, off the axis", Vec3(10.0f, 9.0f, 0.0f), 0.1f, true},
      {"outside, touching the side", Vec3(10.0f, 11.0f, 0.0f), 1.0f, true},
      {"outside, clear of the side", Vec3(10.0f, 12.0f, 0.0f), 1.0f, false},
      {"behind the apex", Vec3(-5.0f, 0.0f, 0.0f), 1.0f, false},
      {"beside the apex, just reaching the cone", Vec3(0.0f, 2.0f, 0.0f), 1.5f, true},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Render::SphereIntersectsCone(c.centre, c.radius, apex, axis, quarter), c.meets) << c.what;
  }
}

TEST(LightGeometry, IntensityFallsOffWithDistanceAndOutsideTheSpotCones) {
  eLightSource source;
  source.light.position = {0.0f, 0.0f, 0.0f};
  source.light.range = 10.0f;
  struct eCase {
    const char* what;
    D3D9::eLightType type;
    float a0, a1, a2;
    Vec3 point;
    float intensity;
  };
  // The spot light looks along +x: outer cone 90 degrees (cos 45 deg
  // 0.7071), inner 60 degrees (cos 30 deg 0.8660), falloff 2.
  const eCase cases[] = {
      {"point, constant", D3D9::LIGHT_POINT, 0.5f, 0, 0, Vec3(3, 0, 0), 2.0f},
      {"point, linear", D3D9::LIGHT_POINT, 0, 1, 0, Vec3(0, 4, 0), 0.25f},
      {"point, quadratic", D3D9::LIGHT_POINT, 1, 0, 1, Vec3(0, 0, 2), 0.2f},
      {"point, beyond the range", D3D9::LIGHT_POINT, 1, 0, 0, Vec3(10.5f, 0, 0), 0.0f},
      {"point, at the range", D3D9::LIGHT_POINT, 1, 0, 0, Vec3(10, 0, 0), 1.0f},
      {"no attenuation at all", D3D9::LIGHT_POINT, 0, 0, 0, Vec3(1, 0, 0), 0.0f},
      {"negative attenuation", D3D9::LIGHT_POINT, -1, 0, 0, Vec3(1, 0, 0), 0.0f},
      {"spot, on the axis", D3D9::LIGHT_SPOT, 1, 0, 0, Vec3(5, 0, 0), 1.0f},
      {"spot, outside the outer cone", D3D9::LIGHT_SPOT, 1, 0, 0, Vec3(1, 2, 0), 0.0f},
      // rho = cos 40 deg = 0.7660: ((0.7660 - 0.7071) / (0.8660 - 0.7071))^2.
      {"spot, between the cones", D3D9::LIGHT_SPOT, 1, 0, 0, Vec3(std::cos(0.6981317f), std::sin(0.6981317f), 0),
       0.13754f},
  };
  for (const eCase& c : cases) {
    source.light.type = c.type;
    source.light.attenuation0 = c.a0;
    source.light.attenuation1 = c.a1;
    source.light.attenuation2 = c.a2;
    source.light.direction = {1.0f, 0.0f, 0.0f};
    source.light.phi = MATH_HALF_PI;
    source.light.theta = MATH_PI / 3.0f;
    source.light.falloff = 2.0f;
    // The spot light shines from its position along its direction, so the
    // direction from a lit point to the light is opposite to it.
    if (c.type == D3D9::LIGHT_SPOT) source.light.direction = {1.0f, 0.0f, 0.0f};
    EXPECT_NEAR(source.IntensityAt(c.point), c.intensity, 1e-4f) << c.what;
  }
}

TEST_F(eLightsTest, APointIsLitAtNightNearARegisteredLightAboveTheThreshold) {
  eLightSource& light = AddPointLight(Vec3(0.0f, 0.0f, 0.0f), 4.0f);
  light.light.attenuation0 = 0.0f;
  light.light.attenuation1 = 1.0f;  // 1 / d
  light.owner = nullptr;            // registered, not active: it counts all the same
  Render::RebuildActiveLights();
  ASSERT_EQ(Render::GetActiveLightCount(), 0);
  struct eCase {
    bool daylight;
    Vec3 point;
    float threshold;
    bool lit;
  };
  const eCase cases[] = {
      {false, Vec3(1, 0, 0), 0.5f, true},   // intensity 1
      {false, Vec3(3, 0, 0), 0.5f, false},  // intensity 1/3
      {false, Vec3(3, 0, 0), 0.3f, true},   //
      {false, Vec3(4, 0, 0), 0.0f, false},  // at the range: not within it
      {true, Vec3(1, 0, 0), 0.0f, false},   // daylight
  };
  for (const eCase& c : cases) {
    Render::SetDaylight(c.daylight);
    EXPECT_EQ(Render::IsLitAt(c.point, c.threshold), c.lit) << c.point.x << " " << c.threshold;
  }
}

TEST_F(eLightsTest, AColourIsLitByTheMainLightAndTheActiveLightsAndGetsTheAmbient) {
  // Main light straight down, diffuse 0.5, ambient 0x10 each.
  Render::SetMainLightDirection(Vec3(0.0f, 0.0f, -1.0f));
  Render::SetLightDiffuse(0xFF808080);
  Render::SetLightAmbient(0xFF101010);
  // A red point light 2 above the point that lights the ground, and a
  // green one beside it that does not.
  eLightSource& red = AddPointLight(Vec3(0.0f, 0.0f, 2.0f), 10.0f);
  red.light.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
  red.light.attenuation0 = 2.0f;  // intensity 0.5
  red.effectOnGround = 1;
  eLightSource& green = AddPointLight(Vec3(2.0f, 0.0f, 0.0f), 10.0f);
  green.light.diffuse = {0.0f, 1.0f, 0.0f, 1.0f};  // along the ground: k = 0 for an upward normal

  struct eCase {
    const char* what;
    uint32_t colour;
    Vec3 normal;
    bool groundOnly;
    bool withPointLights;
    uint32_t lit;
  };
  // Main light k = 1: 0x80 * (128/255) = 64 (0x40), + 0x10 ambient.
  // The red light adds 0.5: 0x80 * (128/255 + 0.5) = 128, + 0x10.
  const eCase cases[] = {
      {"main light only", 0x7F808080, Vec3(0, 0, 1), false, false, 0x7F505050},
      {"with the red point light", 0x7F808080, Vec3(0, 0, 1), true, true, 0x7F905050},
      {"facing away: ambient only", 0x11808080, Vec3(0, 0, -1), false, true, 0x11101010},
      {"saturated", 0xFFFFFFFF, Vec3(0, 0, 1), false, true, 0xFFFF9090},
  };
  for (const eCase& c : cases) {
    uint32_t colour = c.colour;
    EXPECT_EQ(Render::LightColourAt(colour, Vec3::Zero, c.normal, c.groundOnly, c.withPointLights), c.lit) << c.what;
    EXPECT_EQ(colour, c.lit) << c.what;
  }
}

TEST_F(eLightsTest, ThePreviewSwitchSetsTheSceneLightsAsideAndBringsThemBack) {
  eLightSource& scene = AddPointLight(Vec3::Zero, 1.0f);
  Render::SetLightDiffuse(0xFF336699);
  const D3D9::eLight main = Render::GetLightSlot(2);

  Render::SwitchSceneLights(true);  // unpaired: nothing
  EXPECT_EQ(Render::GetActiveLightCount(), 1);
  Render::SwitchSceneLights(false);
  EXPECT_EQ(Render::GetActiveLightCount(), 0);
  EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(2).diffuse), Vec3::Zero));
  EXPECT_TRUE(Near(Vector(Render::GetLightSlot(2).direction), Vec3(0, 0, -1)));
  D3D9::eLight preview;
  preview.range = 3.0f;
  eLightSource* added = Render::AddPreviewLight(preview);
  ASSERT_EQ(Render::GetActiveLightCount(), 1);
  EXPECT_EQ(Render::GetActiveLight(0), added);
  EXPECT_EQ(added->light.range, 3.0f);
  EXPECT_EQ(added->registryIndex, -1);

  Render::SwitchSceneLights(true);
  ASSERT_EQ(Render::GetActiveLightCount(), 1);
  EXPECT_EQ(Render::GetActiveLight(0), &scene);
  EXPECT_TRUE(Near(Rgb(Render::GetLightSlot(2).diffuse), Rgb(main.diffuse)));
}

// The light constants on a recording device, read back from its call log.
class eLightConstantsTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    Render::InitLights();
    RenderTests::Variable("r_stateOptimize").SetInt(0);
  }
  void TearDown() override {
    // The lights' indices go with them: the next test's first light is 0.
    sources_.clear();
    Render::ClearLightRegistry();
    Render::RebuildActiveLights();
    Render::InitLights();
    eRenderTest::TearDown();
  }

  // The four floats the last call wrote into a vertex shader register, or
  // nothing when none did.
  std::vector<float> Register(uint32_t index) {
    std::vector<float> value;
    for (const D3D9::eCall& call : Log().Calls()) {
      if (call.method != "SetVertexShaderConstantF") continue;
      const uint64_t first = call.args[0], count = call.args[1];
      if (index < first || index >= first + count) continue;
      value.clear();
      for (size_t i = 0; i < 4; ++i) {
        const uint32_t bits = static_cast<uint32_t>(call.args[2 + (index - first) * 4 + i]);
        float f;
        std::memcpy(&f, &bits, 4);
        value.push_back(f);
      }
    }
    return value;
  }

  eLightSource& AddActiveLight(D3D9::eLightType type) {
    sources_.push_back(std::make_unique<eLightSource>());
    eLightSource& source = *sources_.back();
    source.owner = &owner_;
    source.light.type = type;
    source.SetRegistered(true);
    Render::RebuildActiveLights();
    return source;
  }

  eSwitchedOwner owner_;
  std::vector<std::unique_ptr<eLightSource>> sources_;
};

TEST_F(eLightConstantsTest, TheLightsGoToTheirRegisters) {
  eLightSource& point = AddActiveLight(D3D9::LIGHT_POINT);
  point.light.diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
  point.light.position = {1.0f, 2.0f, 3.0f};
  point.light.direction = {0.0f, 0.0f, -1.0f};
  point.light.range = 50.0f;
  point.light.attenuation0 = 1.0f;
  point.light.attenuation1 = 0.5f;
  point.light.attenuation2 = 0.25f;
  eLightSource& spot = AddActiveLight(D3D9::LIGHT_SPOT);
  spot.light.theta = spot.light.phi = 1.0f;  // equal cones: a finite reciprocal all the same
  spot.light.falloff = 3.0f;
  spot.light.direction = {0.0f, 1.0f, 0.0f};
  const tRef<RenderTests::eTestMaterial> material = RenderTests::MakeMaterial();
  std::unique_ptr<Render::ePrimitive> primitive(RenderTests::MakePrimitive(1, material.Get()));
  eLightList list;
  list.ids = {0, 1, 7};  // 7: no such light, the default light
  list.count = 3;
  primitive->lights = &list;
  primitive->colour = 0x80FFFFFF;
  Render::SetMainLightDirection(Vec3(0.0f, 0.0f, -1.0f));

  Log().Clear();
  Render::UploadLightConstants(*primitive, Render::LIGHTS_PARALLEL, 0, 3);
  EXPECT_EQ(Register(1), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(Register(2), (std::vector<float>{0.29f, 0.29f, 0.29f, 1}));
  EXPECT_EQ(Register(3), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(Register(19), (std::vector<float>{0.25f, 0.5f, 0.75f, 0}));
  EXPECT_EQ(Register(20), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(Register(21), (std::vector<float>{50, 1, 0.5f, 0.25f}));
  EXPECT_EQ(Register(22), (std::vector<float>{0, 0, -1, 1}));
  const std::vector<float> spotCones = Register(23), spotPosition = Register(24);
  ASSERT_EQ(spotPosition.size(), 4u);
  EXPECT_TRUE(std::isfinite(spotPosition[3]));
  EXPECT_NEAR(spotCones[3], std::cos(0.5f) - 0.00002f, 1e-6f);
  EXPECT_EQ(Register(26), (std::vector<float>{0, 1, 0, 3}));
  EXPECT_EQ(Register(30), (std::vector<float>{0, 0, -1, 1}));  // the default light's direction and falloff

  // A skinned material's point lights start at c88; a DECAL material's
  // diffuse alpha is the primitive's; a range past the list stops at its end.
  material->SetVertexMode(Render::eMaterial::VertexSkin);
  Log().Clear();
  Render::UploadLightConstants(*primitive, 0, 2, 4);
  EXPECT_TRUE(Register(1).empty());
  EXPECT_EQ(Register(91), (std::vector<float>{0, 0, -1, 1}));
  EXPECT_TRUE(Register(92).empty());
  material->SetVertexMode(Render::eMaterial::VertexDecal);
  Render::UploadLightConstants(*primitive, Render::LIGHTS_PARALLEL, 0, 0);
  EXPECT_NEAR(Register(3)[3], 128.0f / 255.0f, 1e-6f);

  // An object drawn in its own frame gets the lights in that frame: turned
  // a quarter about z and moved by (10, 0, 0).
  primitive->flags |= Render::ePrimitive::ObjectSpace;
  primitive->world.R0 = Vec3(0, 1, 0);
  primitive->world.R1 = Vec3(-1, 0, 0);
  primitive->world.T = Vec3(10, 0, 0);
  material->SetVertexMode(Render::eMaterial::VertexNone);
  Render::SetMainLightDirection(Vec3(-1.0f, 0.0f, 0.0f));
  Log().Clear();
  Render::UploadLightConstants(*primitive, Render::LIGHTS_PARALLEL, 0, 1);
  const std::vector<float> direction = Register(1), position = Register(20);
  EXPECT_TRUE(Near(Vec3(direction[0], direction[1], direction[2]), Vec3(0, -1, 0)));
  EXPECT_TRUE(Near(Vec3(position[0], position[1], position[2]), Vec3(2, 9, 3)));

  // Nothing in a depth-only pass.
  const bool was = Render::SetDepthOnlyPass(true);
  Log().Clear();
  Render::UploadLightConstants(*primitive, Render::LIGHTS_PARALLEL, 0, 3);
  Render::SetDepthOnlyPass(was);
  EXPECT_EQ(Log().Count("SetVertexShaderConstantF"), 0u);
}

}  // namespace
