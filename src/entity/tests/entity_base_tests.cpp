/*
 * Tests the base entity: scaling, debug names, placement, the fade near the camera, hiding, the
 * checksum and the end of its life. Entities that need a model with bones are parsed from text and
 * copied, the others are built bare. State bits are mostly set first and take effect in a separate
 * update call, so the tests check what that call does to views, flags and the scene. The scene,
 * the clock and the camera are shared state, which the tests replace or put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "bone/tests/bone_test_support.h"
#include "core/checksum.h"
#include "core/soft_link.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/tests/entity_test_support.h"
#include "math/rotation_scale.h"
#include "render/camera.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/fake_clock.h"

namespace {

using BoneTests::eRecordingView;
using BoneTests::MakeView;
using EntityTests::CopyOf;
using EntityTests::ParseEntity;

class eKindEntity : public eEntity {
 public:
  explicit eKindEntity(uint8_t kind) { SetKind(kind); }
  // Notes the kind before the base handles the event, so the list keeps the order of arrival.
  void HandleEvent(eEntityEvent& event) override {
    events.push_back(event.kind);
    eEntity::HandleEvent(event);
  }
  std::vector<int32_t> events;
};

TEST(EntityBase, ScaleIsClampedAndScalesTheFirstChildsSubtreeOnly) {
  tRef<eEntity> prototype = ParseEntity(R"({entity {Skeleton {Bone "body" {Bone "head"}} {Bone "flag"}}})");
  tRef<eEntity> entity = CopyOf(*prototype);
  EXPECT_EQ(entity->GetScale(), 1.0f);
  entity->SetScale(20.0f);
  // The scale is held between 0.1 and 10: 20 becomes 10 and 0.01 becomes 0.1.
  EXPECT_EQ(entity->GetScale(), 10.0f);
  entity->SetScale(0.01f);
  EXPECT_EQ(entity->GetScale(), 0.1f);
  eSkeleton* skeleton = entity->GetSkeleton();
  ASSERT_EQ(skeleton->GetChildren().size(), 2u);
  // Scaling puts a bone of its own between the skeleton and its first child. What hangs below it
  // shrinks, the head to 0.1, while "flag" is the second child and keeps its size.
  eBone* scale = skeleton->GetChildren()[0].Get();
  EXPECT_EQ(scale->GetTag().GetText(), "##scalebone##");
  EXPECT_EQ(scale->GetChildren()[0]->GetTag().GetText(), "body");
  EXPECT_EQ(skeleton->GetChildren()[1]->GetTag().GetText(), "flag");
  EXPECT_NEAR(skeleton->FindBone(eTag("head"))->GetWorldMatrix().R0.x, 0.1f, 1e-6f);
  EXPECT_EQ(skeleton->FindBone(eTag("flag"))->GetWorldMatrix().R0.x, 1.0f);
  EXPECT_EQ(prototype->GetScale(), 1.0f);  // the copy has a model of its own
}

TEST(EntityBase, DebugNamesShowKindIdAndPrototype) {
  struct eCase {
    uint8_t kind;
    uint16_t id;
    bool prototype;
    const char* name;
  };
  // The id is in hexadecimal without padding, so 5 gives 0x5. Braces and "raw" mark the prototype,
  // round brackets the entity of kind 0, and square brackets the game actor.
  const eCase cases[] = {
      {eEntity::KindGameEntity, 0x1A, true, "tank{0x1araw}"},
      {0, 5, false, "crate(0x5)"},
      {eEntity::KindGameEntity | eEntity::KindActor, 0xFFFF, false, "crate[0xffff]"},
  };
  for (const eCase& c : cases) {
    tRef<eKindEntity> entity(new eKindEntity(c.kind), kAdoptRef);
    entity->SetDescName(c.prototype ? "tank" : "crate");
    entity->SetId(c.id);
    entity->SetState(eEntity::StatePrototype, c.prototype);
    EXPECT_EQ(Entity::GetDebugName(entity.Get()), c.name);
  }
  EXPECT_EQ(Entity::GetDebugName(nullptr), "NULL!");
  EXPECT_EQ(Entity::GetName(nullptr), "NULL!");
}

// The rotation that turns x onto the direction by the shortest arc: x's row
// is the direction, the rest a proper rotation.
TEST(EntityBase, PlacingByDirectionTurnsXOntoItByTheShortestArc) {
  tRef<eEntity> entity(new eEntity(), kAdoptRef);
  const Vec3 up(0, 1, 0);
  entity->SetPlacement(nullptr, &up, eEntity::PlaceOrientation);
  // A reference into the entity, so the checks further down see each new placement without
  // fetching the matrix again.
  const Mat34& m = entity->GetWorldMatrix();
  // A quarter turn about z: x goes to (0, 1, 0), y to (-1, 0, 0), and z stays.
  const float expected[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((&m.R0.x)[i], expected[i], 1e-6f) << i;
  EXPECT_TRUE(entity->HasState(eEntity::StateOrientationGiven));

  // Straight back, each half turn across x is equally short, so the axis is a matter of choice: z
  // is the one expected.
  const Vec3 back(-1, 0, 0);
  entity->SetPlacement(nullptr, &back, eEntity::PlaceOrientation);
  EXPECT_NEAR(m.R0.x, -1.0f, 1e-6f);
  EXPECT_NEAR(m.R1.y, -1.0f, 1e-6f);
  EXPECT_NEAR(m.R2.z, 1.0f, 1e-6f);

  // A fixed seed, so that a failing direction comes up again in the next run.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 50; ++i) {
    Vec3 d(unit(random), unit(random), unit(random));
    d.ScaleToLength(1.0f);
    entity->SetPlacement(nullptr, &d, eEntity::PlaceOrientation);
    EXPECT_NEAR(m.R0.x, d.x, 1e-5f);
    EXPECT_NEAR(m.R0.y, d.y, 1e-5f);
    EXPECT_NEAR(m.R0.z, d.z, 1e-5f);
    // The triple product of the rows is 1 for a rotation and -1 for a mirror image, which a check
    // of the first row alone would let through.
    EXPECT_NEAR(DotProduct(CrossProduct(m.R0, m.R1), m.R2), 1.0f, 1e-5f);
  }
}

TEST(EntityBase, APlacementOffsetKeepsATiltWhenTheEntityMoves) {
  EntityTests::eSceneDouble scene;
  scene.height = 2.0f;
  tRef<eEntity> entity(new eEntity(), kAdoptRef);
  Mat34& world = entity->WorldMatrix();
  RotationScale tilt;
  tilt.angle1 = 0.3f;
  tilt.angle2 = 0.2f;
  world.SetRotationScale(tilt);
  world.T = Vec3(5, 5, 2.5f);
  Mat34 offset;
  entity->GetPlacementOffset(offset);
  // The offset's height is measured from the ground: 2.5 - 2 = 0.5.
  EXPECT_NEAR(offset.T.z, 0.5f, 1e-6f);
  const Mat34 before = world;
  // The z given here is not used as the height: the entity ends at the ground's 2 plus the
  // offset's 0.5, so 2.5.
  const Vec3 there(20, -4, 0);
  entity->SetPlacementOffset(offset, &there);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((&world.R0.x)[i], (&before.R0.x)[i], 1e-5f) << i;
  EXPECT_NEAR(world.T.x, 20.0f, 1e-6f);
  EXPECT_NEAR(world.T.z, 2.5f, 1e-6f);
}

// With the fade at 1000 ms, an entity that reaches past the near plane
// loses about 255 steps a second, down to a quarter of 255, and comes back
// the same way.
TEST(EntityBase, TheZNearFadeFollowsTheCounterDownToItsFloor) {
  // A copy by value of the shared camera, assigned back at the end of the test.
  const eCamera savedCamera = eCamera::Perspective();
  eCamera& camera = eCamera::Perspective();
  camera.SetViewport(Vec2(64, 64));
  camera.SetFieldOfView(0.8f);
  camera.SetLookAt(Vec3(0, -100, 50), Vec3(0, 0, 0), 0, false);
  TestSupport::eFakeClock clock;
  CoreTests::eSavedVariable hideMs(*Core::FindVariable("r_zNearClipHideMs"));

  tRef<eEntity> entity(new eEntity(), kAdoptRef);
  EXPECT_EQ(entity->GetZNearFade(nullptr), 1.0f);  // off unless asked for
  entity->SetState(eEntity::StateZNearFade, true);
  const Box3 atTheEye(Vec3(-1, -101, 49), Vec3(1, -99, 51));
  const Box3 farAway(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  clock.SetMs(5000);
  EXPECT_EQ(entity->GetZNearFade(&farAway), 1.0f);
  std::vector<int> fades;
  for (int step = 0; step < 10; ++step) {
    clock.AdvanceMs(100);
    fades.push_back(static_cast<int>(std::lround(entity->GetZNearFade(&atTheEye) * 255.0f)));
  }
  // A step of 100 ms takes 25 off (a tenth of 255, rounded down): 255, 230, 205 and so on to 80.
  // The next would give 55, so the floor of 63, a quarter of 255, holds from there.
  EXPECT_EQ(fades, (std::vector<int>{230, 205, 180, 155, 130, 105, 80, 63, 63, 63}));
  EXPECT_EQ(entity->GetZNearFade(&farAway), 63.0f / 255.0f);  // the counter has not moved
  clock.AdvanceMs(100);
  // The way back uses the same step: 63 + 25 = 88.
  EXPECT_EQ(entity->GetZNearFade(&farAway), 88.0f / 255.0f);
  // With a fade of 1 ms a single tick covers the whole range, so one step reaches the floor and
  // the next is back at full.
  Core::FindVariable("r_zNearClipHideMs")->SetInt(0);  // read as 1 ms
  clock.AdvanceMs(1);
  EXPECT_EQ(entity->GetZNearFade(&atTheEye), 63.0f / 255.0f);
  clock.AdvanceMs(1);
  EXPECT_EQ(entity->GetZNearFade(&farAway), 1.0f);
  eCamera::Perspective().Assign(savedCamera);
}

TEST(EntityBase, HidingSuspendsExactlyTheActiveViewsAndShowingResumesThem) {
  tRef<eEntity> entity(new eEntity(), kAdoptRef);
  tRef<eRecordingView> running = MakeView(eView::KindSprite, "running");
  tRef<eRecordingView> idle = MakeView(eView::KindSprite, "idle");
  // Only this view is active before hiding. The idle one shows that resuming goes by the suspended
  // flag and does not start each view.
  running->SetActive(eView::CommandActivate);
  entity->GetOrCreateSkeleton().AttachView(running.Get(), 0, true);
  entity->GetOrCreateSkeleton().AttachView(idle.Get(), 0, true);

  entity->SetState(eEntity::StateHidden, true);
  // Setting the hidden bit alone does not reach the views; the update compares it with the shown
  // state and passes the change on.
  entity->UpdateState();
  EXPECT_FALSE(entity->HasState(eEntity::StateShown));
  EXPECT_TRUE(running->HasFlag(eView::FlagSuspended));
  EXPECT_FALSE(running->HasFlag(eView::FlagActive));
  EXPECT_FALSE(idle->HasFlag(eView::FlagSuspended));

  entity->SetState(eEntity::StateHidden, false);
  entity->UpdateState();
  EXPECT_TRUE(entity->HasState(eEntity::StateShown));
  EXPECT_TRUE(running->HasFlag(eView::FlagActive));
  EXPECT_FALSE(running->HasFlag(eView::FlagSuspended));
  EXPECT_FALSE(idle->HasFlag(eView::FlagActive));
}

// The checksum against a bitwise CRC-32 of the documented bytes.
uint32_t BitwiseCrc(const void* data, size_t length, uint32_t crc) {
  // The reflected form, lowest bit first. The start value comes from the caller and the result is
  // not inverted at the end, so that one call can continue another.
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
  }
  return crc;
}

TEST(EntityBase, TheChecksumFoldsIdMatrixAndHiddenBit) {
  tRef<eEntity> entity(new eEntity(), kAdoptRef);
  entity->SetId(0x1234);
  Mat34& world = entity->WorldMatrix();
  Mat3::RotationZ(world, 0.3f);
  world.T = Vec3(10.5f, -3.25f, 7.0f);
  for (const bool hidden : {false, true}) {
    entity->SetState(eEntity::StateHidden, hidden);
    eChecksum checksum;
    entity->AddToChecksum(checksum);
    // The id goes in as two bytes, the low one first: 0x1234 gives 0x34, 0x12.
    const uint8_t id[2] = {0x34, 0x12};
    uint32_t expected = BitwiseCrc(id, 2, 0xFFFFFFFFu);
    float floats[12];
    std::memcpy(floats, &world, sizeof floats);
    // The 48 bytes of the matrix get a checksum of their own, started afresh, and only its four
    // bytes are folded into the running one. Feeding the floats in directly would give another
    // value.
    const uint32_t matrix = BitwiseCrc(floats, sizeof floats, 0xFFFFFFFFu);
    expected = BitwiseCrc(&matrix, 4, expected);
    // The hidden bit goes in as a whole 32-bit word, 0x40 or 0, so a visible entity still adds
    // four bytes.
    const uint32_t bit = hidden ? 0x40u : 0u;
    expected = BitwiseCrc(&bit, 4, expected);
    EXPECT_EQ(checksum.GetValue(), expected) << hidden;
  }
}

TEST(EntityBase, LifeEventsComeOnceAndLinksForgetADestroyedEntity) {
  tRef<eKindEntity> entity(new eKindEntity(0), kAdoptRef);
  SoftLink<eEntity> link(entity.Get());
  link.Set(entity.Get());
  entity->Shutdown();  // a prototype is let go silently
  EXPECT_TRUE(entity->events.empty());

  tRef<eKindEntity> copy(new eKindEntity(0), kAdoptRef);
  copy->SetState(eEntity::StatePrototype, false);
  // Mode 1 sets StateRemoveMode and mode 2 clears it again, and each call sends its event.
  // Shutdown differs: the second call stays silent.
  copy->Remove(1);
  EXPECT_TRUE(copy->HasState(eEntity::StateRemoved | eEntity::StateRemoveMode));
  copy->Remove(2);
  EXPECT_FALSE(copy->HasState(eEntity::StateRemoveMode));
  copy->Shutdown();
  copy->Shutdown();
  EXPECT_EQ(copy->events, (std::vector<int32_t>{eEntity::EventRemove, eEntity::EventRemove, eEntity::EventShutdown}));

  EXPECT_EQ(link.Get(), entity.Get());
  // Drops the only counted reference. The soft link does not keep the entity alive and reads null
  // from then on.
  entity.Reset();
  EXPECT_EQ(link.Get(), nullptr);
}

TEST(EntityBase, AForcedQuantableEntityJoinsTheSceneUnlessHidden) {
  EntityTests::eSceneDouble scene;
  std::vector<eEntity*> listed;
  Entity::SceneCalls().addQuantable.Bind([&](eEntity* entity) { listed.push_back(entity); });
  tRef<eKindEntity> entity(new eKindEntity(0), kAdoptRef);
  entity->SetState(eEntity::StateForceQuantable, true);
  entity->SetState(eEntity::StateHidden, true);
  // While hidden the entity stays out of the scene's list and sends no event. Once shown, the
  // first update adds it and the second finds it there, so there is one entry and one event.
  entity->UpdateQuantable();
  EXPECT_TRUE(listed.empty());
  entity->SetState(eEntity::StateHidden, false);
  entity->UpdateQuantable();
  entity->UpdateQuantable();
  EXPECT_EQ(listed, std::vector<eEntity*>{entity.Get()});
  EXPECT_EQ(entity->events, std::vector<int32_t>{eEntity::EventQuantableChanged});
  Entity::SceneCalls().addQuantable.Unbind();
}

}  // namespace
