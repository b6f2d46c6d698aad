// The scene's diagnostic overlays on the recording back end: what a switch
// queues into the frame, what the switches nothing reads leave out, and the
// mission-id label's colour by the actor's state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/tests/render_fixture.h"
#include "render/text/text_labels.h"
#include "scene/actor_services.h"
#include "scene/draw/debug_draw.h"
#include "scene/draw/draw_services.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace {

// The tests flip console switches, draw the overlays through DrawAll and compare the operations
// queued in the context's layers, and the text label count, with what those switches should yield.
// The mission-id test instead asks for the label text directly, steering it by the entity's link
// and secondFlags_. Actor and pathfinding queries are answered by lambdas bound in SetUp, so one
// plain entity and one made-up area are enough to draw from. Switches are program-wide and outlive
// the fixture, so one left on would add to the counts of a later test.
class DebugOverlays : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    // Lines and labels compile the sample game folder's shaders.
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    IO::Repository::Clear();
    // The path mounted next is relative, so the sample folder has to be entered first. A failure
    // here leaves SetUp with nothing bound and entity_ null; the test body is then skipped, but
    // TearDown still runs.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    context_.Init(true);
    Scene::ActorCalls().getId.Bind([](const eActor*) { return uint16_t{42}; });
    // The lambda captures the fixture, not the value, so a test that changes secondFlags_ changes
    // the answer of the next call. The binding must therefore not outlive the fixture; TearDown
    // unbinds it.
    Scene::ActorDrawCalls().getSecondFlags.Bind([this](const eActor*) { return secondFlags_; });
    Scene::PathfindingDrawCalls().getSpecialAreas.Bind([] {
      Scene::eSpecialArea area;
      area.flags = 0x10;
      area.outline = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)};
      area.polygon = true;
      // The area test aims its camera at this same point, (5, 3), to bring the area in sight.
      area.centre = Vec2(5, 3);
      area.typeName = "swamp";
      return std::vector<Scene::eSpecialArea>{area};
    });
    entity_ = EntityTests::GameCopyOf(*prototype_);
  }
  void TearDown() override {
    // The tests turn these four on without saving them, so they are switched off by hand; the
    // unread switches have savers of their own.
    for (const char* name : {"v_gridArea", "v_gridAreaNames", "v_boxWorld", "v_userBoxWorld"}) Switch(name, false);
    Scene::ActorCalls().getId.Unbind();
    Scene::ActorDrawCalls().getSecondFlags.Unbind();
    Scene::PathfindingDrawCalls().getSpecialAreas.Unbind();
    context_.Destroy();
    Render::CollectTextLabels();
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    RenderTests::eRenderTest::TearDown();
  }

  // A switch on or off, whichever its type.
  static void Switch(const char* name, bool on) {
    // A failed ASSERT returns from this function only: the caller goes on with the failure
    // recorded.
    Core::eConsoleVariable* variable = Core::FindVariable(name);
    ASSERT_NE(variable, nullptr) << name;
    if (variable->Type() == Core::eConsoleVariable::eType::Bool) {
      variable->SetBool(on);
    } else {
      variable->SetInt(on ? 1 : 0);
    }
  }

  // Every overlay of the entity as an actor and of the world, drawn once;
  // the operations queued and the labels shown.
  size_t DrawAll() {
    // The entity is no real actor; the getId and getSecondFlags bound in SetUp ignore the pointer
    // they are given.
    eActor* actor = reinterpret_cast<eActor*>(entity_.Get());
    Scene::DebugDrawView(context_, *entity_);
    Scene::DebugDrawGameEntity(context_, *entity_);
    Scene::DebugDrawActor(context_, *entity_, actor);
    Scene::DebugDrawWorld(context_);
    // This sums what the layers hold, so operations left from an earlier draw count again unless
    // the layers are cleared in between.
    size_t operations = 0;
    for (const auto& layer : context_.GetLayers()) operations += layer->GetOperations().size();
    return operations;
  }

  // Taken while the fixture is constructed, before SetUp turns the caching off.
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
  Render::eContext context_;
  tRef<eGameEntity> prototype_ = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "b"}}})");
  tRef<eGameEntity> entity_;
  uint32_t secondFlags_ = 0;
};

TEST_F(DebugOverlays, TheSwitchesNothingReadsChangeNothing) {
  const char* unread[] = {
      "v_axisWorld",     "v_pnet",       "v_coverCache",    "v_gridEntity",    "v_gridView",      "v_gridShadow",
      "v_bodyContacts",  "v_pathGrid",   "v_areaTerritory", "v_pathGridSize",  "v_sensorBasic",   "v_sensorCategory",
      "v_sensorSuspect", "v_grenadeMap", "v_aiAttackers",   "v_aiRetreat",     "v_aiAccess",      "v_aiRecon",
      "v_aiAttackRate",  "v_squad",      "v_squadNames",    "v_aimPoint",      "v_aimZ",          "v_throwTrajectories",
      "v_visor",         "v_visorInfo",  "v_path",          "v_pathOffset",    "v_holdback",      "v_props",
      "v_headAltitude",  "v_fogVisor",   "v_damage",        "v_capturePoints", "v_lights",        "v_pathCollision",
      "v_airAttack",     "v_burning",    "v_mineFields",    "v_locatorZone",   "v_shadowCasters", "v_armor",
      "v_bodyParticles", "v_mapPoints"};
  // The savers live until the test returns, so a name missing from the console, which ends the
  // test early, still leaves the others restored.
  std::vector<std::unique_ptr<CoreTests::eSavedVariable>> saved;
  for (const char* name : unread) {
    Core::eConsoleVariable* variable = Core::FindVariable(name);
    ASSERT_NE(variable, nullptr) << name;
    saved.push_back(std::make_unique<CoreTests::eSavedVariable>(*variable));
  }
  // The two that keep defaults of their own although nothing reads them.
  EXPECT_EQ(Core::FindVariable("v_pathGridSize")->GetInt(), 10);
  // Both defaults have to be read before the loop below overwrites them.
  EXPECT_EQ(Core::FindVariable("v_aiRecon")->GetInt(), -1);
  const size_t labels = Render::GetTextLabelCount();
  for (const char* name : unread) Switch(name, true);
  EXPECT_EQ(DrawAll(), 0u);
  EXPECT_EQ(Render::GetTextLabelCount(), labels);
}

TEST_F(DebugOverlays, AreaNamesShowOnlyWithTheAreasThemselves) {
  // The camera looks at the area (only areas in sight are drawn).
  const eCamera savedCamera = eCamera::Perspective();
  eCamera::Perspective().SetViewport(Vec2(128, 128));
  eCamera::Perspective().SetFieldOfView(0.8f);
  eCamera::Perspective().SetLookAt(Vec3(5, -50, 60), Vec3(5, 3, 0), 0, false);
  const size_t labels = Render::GetTextLabelCount();
  Switch("v_gridAreaNames", true);
  EXPECT_EQ(DrawAll(), 0u);
  EXPECT_EQ(Render::GetTextLabelCount(), labels);
  Switch("v_gridArea", true);
  EXPECT_GT(DrawAll(), 0u);
  EXPECT_EQ(Render::GetTextLabelCount(), labels + 1);
  // A failed EXPECT does not end the test, so the shared camera is put back either way.
  eCamera::Perspective().Assign(savedCamera);
}

TEST_F(DebugOverlays, TheMissionIdIsWhiteWhenOwnMagentaWhenLinkedAndRedOtherwise) {
  const eActor* actor = reinterpret_cast<const eActor*>(entity_.Get());
  EXPECT_EQ(Scene::MissionIdLabel(*entity_, actor), "<e(shadow)s(9)c(ff0000)>42");
  const tRef<eGameEntity> carrier = EntityTests::GameCopyOf(*prototype_);
  Entity::eLinkRequest request;
  request.entity = entity_.Get();
  request.parentBone = carrier->GetSkeleton()->FindBone(eTag("b"));
  request.kind = 1;
  Entity::eLinker::Link(request);
  ASSERT_EQ(entity_->GetLinker().GetParent(), carrier.Get());
  EXPECT_EQ(Scene::MissionIdLabel(*entity_, actor), "<e(shadow)s(9)c(ff00ff)>42");
  // The link to the carrier still stands, so white here shows that this flag wins over the link.
  secondFlags_ = 0x400000;
  EXPECT_EQ(Scene::MissionIdLabel(*entity_, actor), "<e(shadow)s(9)c(ffffff)>42");
}

TEST_F(DebugOverlays, EachClipRegionSwitchDrawsFourBoxesAndThreeOutlinesOnTheDebugLayer) {
  // Twelve edges a box and one strip an outline, all on layer 18.
  const auto layerOperations = [this](int32_t id) { return context_.FindLayer(id)->GetOperations().size(); };
  Switch("v_boxWorld", true);
  EXPECT_EQ(DrawAll(), 4u * 12u + 3u);
  EXPECT_EQ(layerOperations(Render::LAYER_DEBUG), 4u * 12u + 3u);
  // Without this the next count would include the first 51 operations again: 153 instead of 102.
  context_.ClearLayers();
  Switch("v_userBoxWorld", true);
  EXPECT_EQ(DrawAll(), 2u * (4u * 12u + 3u));
}

}  // namespace
