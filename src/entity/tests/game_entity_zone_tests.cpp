/*
 * Checks how a zone keeps its bounding shape in a local and a world form, what a copy takes over
 * from its source, how Attach picks a storage, and when a missing shape is fatal. Zones are built
 * with chained setters that hand the shape over as a unique pointer. Kind and detector are set
 * before Attach, which turns them into the storage and event flags read back from the handle. The
 * fixture's service double supplies the storages these are compared with.
 */
#include <gtest/gtest.h>

#include <memory>

#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "testsupport/core/raised_errors.h"

namespace {

std::unique_ptr<eBoundingObject> Circle(float x, float y, float radius) {
  return std::make_unique<eBoundingCircle2>(Vec2(x, y), radius);
}

class GameEntityZone : public testing::Test {
 protected:
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

// The sanitizer build tells a shape freed twice or left behind.
TEST_F(GameEntityZone, AStaticZoneKeepsOneShapeAndAMovingOneASeparateClone) {
  eGameEntityZone still;
  still.SetMotion(eGameEntityZone::MotionStatic).SetCopyFlags(true, true).SetBounding(Circle(1, 2, 3));
  EXPECT_EQ(still.GetWorld(), still.GetLocal());
  EXPECT_TRUE(still.HasFlag(eGameEntityZone::FlagBoundingChanged));

  eGameEntityZone moving;
  moving.SetMotion(eGameEntityZone::MotionMove).SetCopyFlags(true, false).SetBounding(Circle(1, 2, 3));
  ASSERT_NE(moving.GetWorld(), nullptr);
  EXPECT_NE(moving.GetWorld(), moving.GetLocal());
  EXPECT_TRUE(moving.HasFlag(eGameEntityZone::FlagOwnsBounding));  // the clone is its own
  moving.SetBounding(Circle(4, 5, 6));                             // the first pair is freed
  // The cast holds because SetBounding was given a circle. No transform was applied, so the world
  // clone still has the local centre, 4.
  EXPECT_EQ(static_cast<const eBoundingCircle2*>(moving.GetWorld())->centre.x, 4.0f);
}

TEST_F(GameEntityZone, ACopyOwnsClonesOfItsSourcesShapeAndIsNotRegistered) {
  eGameEntityZone source;
  source.SetKind(eGameEntityZone::KindArea)
      .SetMotion(eGameEntityZone::MotionStatic)
      .SetCopyFlags(true, true)
      .SetDetector(true)
      .SetName(eTag("hall"))
      .SetMasks(0, eGameEntityZone::MaskSensible)
      .SetBounding(Circle(0, 0, 5))
      .Attach(nullptr);
  source.Tags().Add(eTag("hall"));
  // Registering the source first shows that registration is not copied, although storage, mask and
  // flags are.
  source.Handle().Register(-1);
  ASSERT_TRUE(source.GetHandle().IsRegistered());

  tRef<eEntity> owner(new eGameEntity(), kAdoptRef);
  auto* entity = static_cast<eGameEntity*>(owner.Get());
  {
    // The block ends the copy's life before the source is read again, so a shape shared by mistake
    // would be read after it was freed.
    eGameEntityZone copy;
    copy.CopyFrom(source, entity);
    EXPECT_NE(copy.GetLocal(), source.GetLocal());
    EXPECT_NE(copy.GetWorld(), source.GetWorld());
    // A static zone can use one shape for both forms, yet its copy gets two, so equal pointers
    // must not be inferred from the motion.
    EXPECT_NE(copy.GetWorld(), copy.GetLocal());
    EXPECT_FALSE(copy.GetHandle().IsRegistered());
    EXPECT_EQ(copy.GetHandle().GetStorage(), &services_.areas);
    EXPECT_EQ(copy.GetHandle().GetMask(), eGameEntityZone::MaskSensible);
    EXPECT_EQ(copy.GetHandle().GetFlags() & eGameEntityZone::kDetectorFlags, eGameEntityZone::kDetectorFlags);
    EXPECT_EQ(copy.GetHandle().owner, entity);
    EXPECT_EQ(copy.GetName().GetText(), "hall");
    EXPECT_TRUE(copy.GetTags().Contains(eTag("hall")));
  }
  // The source's shape outlived its copy.
  EXPECT_EQ(static_cast<const eBoundingCircle2*>(source.GetWorld())->radius, 5.0f);
}

TEST_F(GameEntityZone, AttachChoosesTheStorageOfItsKindAndTheDetectorsWishes) {
  struct eCase {
    int32_t kind;
    bool detector;
    eSpatialStorage* storage;
    uint32_t flags;
  };
  const eCase cases[] = {
      {eGameEntityZone::KindArea, true, &services_.areas, eGameEntityZone::kDetectorFlags},
      {eGameEntityZone::KindObstacle, false, &services_.obstacles, 0},
      {eGameEntityZone::KindNone, false, nullptr, 0},
  };
  for (const eCase& c : cases) {
    eGameEntityZone zone;
    zone.Handle().SetEventFlags(0x8);  // a wish of its own goes
    zone.SetKind(c.kind).SetDetector(c.detector).Attach(nullptr);
    EXPECT_EQ(zone.GetHandle().GetStorage(), c.storage) << c.kind;
    // The mask 0x2F includes the bit 0x8 set above, so the expected 0 of the obstacle case shows
    // that Attach replaces earlier wishes.
    EXPECT_EQ(zone.GetHandle().GetFlags() & 0x2F, c.flags) << c.kind;
    EXPECT_TRUE(zone.IsEnabled());
  }
}

TEST_F(GameEntityZone, AZoneWithoutAShapeIsFatalExceptTheBody) {
  eGameEntityZone area;
  area.SetKind(eGameEntityZone::KindArea);
  EXPECT_EQ(CoreTests::FatalMessage([&] { area.SetBoundingChecked(nullptr); }), "null volume for area");
  eGameEntityZone body;
  // The body flag lifts the check: the same null shape is accepted and the world shape stays null.
  body.SetFlag(eGameEntityZone::FlagBody, true);
  body.SetBoundingChecked(nullptr);
  EXPECT_EQ(body.GetWorld(), nullptr);
}

}  // namespace
