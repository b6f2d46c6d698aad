/*
 * Checks how a target (nothing, a point, or an entity with an optional volume name) is stored,
 * compared and resolved to a position. The fixture builds one tank and binds the scene's entity
 * lookup to it, so identifiers read from a record lead back to that tank. Small helpers push a
 * target through its binary or text form, and the tests compare the result with the target they
 * began with. Later tests move a bone, drop the tank or feed damaged records, and look at what the
 * target falls back to.
 */
#include <gtest/gtest.h>

#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/target_point.h"
#include "entity/placement/placement_services.h"
#include "entity/tests/entity_test_support.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Entity::eTargetPoint;

class TargetPoint : public testing::Test {
 protected:
  TargetPoint() {
    // The lookup reads tank_ at call time, so it can be bound before the tank exists, and it
    // answers null once a test has reset tank_.
    Entity::SceneCalls().findEntity.Bind(
        [this](uint16_t id) -> eEntity* { return tank_ && tank_->GetId() == id ? tank_.Get() : nullptr; });
    Entity::PlacementSceneCalls().remapEntityId.Bind([](uint16_t id) { return static_cast<uint16_t>(id + 1); });
    tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "turret" {Position 0 0 30}}} {Volume "Turret" {Bone "turret"} {Box 1 1 1}}})");
    tank_ = EntityTests::GameCopyOf(*prototype);
    tank_->SetId(0x2a);
    const Vec3 at(100, 50, 0);
    tank_->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    tank_->NotifyTransform();
  }
  // Both bindings outlive a single test unless undone, and the lookup captures this, so they are
  // unbound before the members go.
  ~TargetPoint() override {
    Entity::SceneCalls().findEntity.Unbind();
    Entity::PlacementSceneCalls().remapEntityId.Unbind();
  }

  // Exact on purpose: no tolerance, so a position that was recomputed instead of copied may fail
  // here.
  static bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  static std::string Binary(const eTargetPoint& target) {
    IO::eMemoryStream stream;
    target.Write(stream);
    // The length is passed along because records contain zero bytes, which would end a plain C
    // string.
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
  }
  static bool FromBinary(eTargetPoint& target, std::string bytes) {
    IO::eMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the stream at its end; without going back to the start, Read would find
    // nothing.
    stream.Seek(0);
    return target.Read(stream);
  }
  static std::string Text(const eTargetPoint& target) {
    return IoTests::Written([&](eSDLWriter& writer) { target.WriteSDL(writer); });
  }
  static void FromText(eTargetPoint& target, const std::string& text) {
    IoTests::eTextReader reader(text);
    target.ReadSDL(*reader);
    reader->Close();
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  tRef<eGameEntity> tank_;
};

TEST_F(TargetPoint, BothFormsRoundTripEveryKind) {
  eTargetPoint none;
  eTargetPoint point;
  point.SetPoint(Vec3(1.5f, -2.25f, 1e-7f));
  eTargetPoint entity;
  entity.SetEntityAt(Vec3(3, 4, 5), tank_.Get(), eTag("Turret"));
  for (const eTargetPoint* target : {&none, &point, &entity}) {
    eTargetPoint copy;
    // Filled beforehand, so that reading the empty target has to clear an old point and not merely
    // leave defaults alone.
    copy.SetPoint(Vec3(9, 9, 9));
    ASSERT_TRUE(FromBinary(copy, Binary(*target)));
    EXPECT_EQ(copy, *target);
    EXPECT_EQ(Binary(copy), Binary(*target));
  }
  // One kind byte and three four-byte floats make 13.
  EXPECT_EQ(Binary(none), std::string(13, '\0'));
  const std::string bytes = Binary(entity);
  // Kind 2, then identifier 0x002a in two bytes, low byte first. The name follows as a length byte
  // and lower-case text.
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x02\x2a\x00", 3));
  EXPECT_EQ(bytes.substr(3, 7), std::string("\x06turret", 7));

  // The text form's identifier is hexadecimal and goes through the loaded
  // game's remapping (0x29 is 0x2a now).
  EXPECT_EQ(Text(entity), "2 0x2a \"turret\" 3 4 5");
  EXPECT_EQ(Text(point), "1 1.5 -2.25 1e-07");
  eTargetPoint read;
  // The fixture's remapping adds one, so 0x29 finds the tank. Feeding back Text(entity) would look
  // for 0x2b, which no entity has.
  FromText(read, "2 0x29 \"TURRET\" 3 4 5");
  EXPECT_EQ(read, entity);
  FromText(read, Text(point));
  EXPECT_EQ(read, point);
  EXPECT_NE(CoreTests::FatalMessage([&] { FromText(read, "3 1 2 3"); }).find("Invalid target kind 3"),
            std::string::npos);
}

TEST_F(TargetPoint, EqualityTakesKindEntityVolumeAndTheExactPoint) {
  eTargetPoint a;
  eTargetPoint b;
  EXPECT_EQ(a, b);
  a.SetPoint(Vec3(1, 2, 3));
  b.SetPoint(Vec3(1, 2, 3));
  EXPECT_EQ(a, b);
  // Floats near 3 lie about 2.4e-7 apart, so this is two steps above 3 and still counts as
  // different.
  b.SetPoint(Vec3(1, 2, 3.0000005f));
  EXPECT_NE(a, b);
  b.SetEntityAt(Vec3(1, 2, 3), tank_.Get(), eTag::Empty());
  EXPECT_NE(a, b);
  a.SetEntityAt(Vec3(1, 2, 3), tank_.Get(), eTag("turret"));
  EXPECT_NE(a, b);
  a.SetEntityAt(Vec3(1, 2, 3), tank_.Get(), eTag::Empty());
  EXPECT_EQ(a, b);
}

TEST_F(TargetPoint, ANamedVolumeFollowsItsBoneRecomputedOnlyOnANewRevision) {
  eTargetPoint target;
  // With no point given, the target stores the entity's own position, here (100, 50, 0), while
  // GetPosition goes through the volume to the bone 30 higher.
  target.SetEntity(tank_.Get(), eTag("turret"));
  EXPECT_TRUE(Same(target.GetPoint(), tank_->GetPosition()));
  Entity::eVolume* volume = target.FindVolume();
  ASSERT_NE(volume, nullptr);
  EXPECT_NEAR(target.GetPosition().z, 30.0f, 1e-4f);
  EXPECT_NEAR(target.GetPosition().x, 100.0f, 1e-4f);
  // Nothing moved: the cached matrix stands, whatever it says.
  volume->world.T = Vec3(-7, -7, -7);
  EXPECT_TRUE(Same(target.GetPosition(), Vec3(-7, -7, -7)));
  eBone* turret = tank_->GetSkeleton()->FindBone(eTag("turret"));
  // This is a copy; the bone changes only at SetLocalMatrix, after which the planted -7 values
  // must give way to a height of 40.
  Mat34 local = turret->GetLocalMatrix();
  local.T.z = 40.0f;
  turret->SetLocalMatrix(local);
  EXPECT_NEAR(target.GetPosition().z, 40.0f, 1e-4f);
  // A name the entity lacks answers the entity's position.
  target.SetEntity(tank_.Get(), eTag("hull"));
  EXPECT_TRUE(Same(target.GetPosition(), tank_->GetPosition()));
}

TEST_F(TargetPoint, AGoneEntityLeavesItsPointAndTravelsWithoutIt) {
  eTargetPoint target;
  target.SetEntityAt(Vec3(7, 8, 9), tank_.Get(), eTag("turret"));
  // The target does not keep the tank alive: it stays an entity target, but its position falls
  // back to the stored point.
  tank_.Reset();
  EXPECT_EQ(target.GetKind(), eTargetPoint::KindEntity);
  EXPECT_EQ(target.GetEntity(), nullptr);
  EXPECT_TRUE(Same(target.GetPosition(), Vec3(7, 8, 9)));
  const std::string bytes = Binary(target);
  // 0xffff stands for no entity, and reading it back succeeds with a null entity.
  EXPECT_EQ(bytes.substr(1, 2), "\xff\xff");
  eTargetPoint read;
  ASSERT_TRUE(FromBinary(read, bytes));
  EXPECT_EQ(read.GetKind(), eTargetPoint::KindEntity);
  EXPECT_EQ(read.GetEntity(), nullptr);
  EXPECT_TRUE(Same(read.GetPosition(), Vec3(7, 8, 9)));
  EXPECT_EQ(read, target);
}

TEST_F(TargetPoint, APointReadOverAnEntityTargetNoLongerFollowsIt) {
  eTargetPoint target;
  target.SetEntity(tank_.Get(), eTag("turret"));
  FromText(target, "1 5 6 7");
  EXPECT_EQ(target.GetEntity(), nullptr);
  EXPECT_TRUE(target.GetVolumeName().IsEmpty());
  EXPECT_TRUE(Same(target.GetPosition(), Vec3(5, 6, 7)));
}

TEST_F(TargetPoint, BadStreamRecordsAreRefusedAndResetTheTarget) {
  eTargetPoint target;
  target.SetEntity(tank_.Get(), eTag("turret"));
  // The record has its full 13 bytes, so only the unknown kind 3 can be the reason for refusal.
  EXPECT_FALSE(FromBinary(target, std::string("\x03", 1) + std::string(12, '\0')));
  EXPECT_EQ(target.GetKind(), eTargetPoint::KindNone);
  EXPECT_EQ(target.GetEntity(), nullptr);
  // A volume name of 256 bytes (the long string form).
  target.SetEntity(tank_.Get(), eTag("turret"));
  // The two length bytes hold 0xc0 plus the high part, then the low part: c1 00 is 256, and c0 ff
  // below is 255.
  std::string longName =
      std::string("\x02\x2a\x00", 3) + std::string("\xc1\x00", 2) + std::string(256, 'v') + std::string(12, '\0');
  EXPECT_FALSE(FromBinary(target, longName));
  EXPECT_EQ(target.GetKind(), eTargetPoint::KindNone);
  // 255 bytes are fine.
  longName =
      std::string("\x02\x2a\x00", 3) + std::string("\xc0\xff", 2) + std::string(255, 'v') + std::string(12, '\0');
  EXPECT_TRUE(FromBinary(target, longName));
  EXPECT_EQ(target.GetEntity(), tank_.Get());
  // A name is cut at a zero byte, as writing would cut it.
  ASSERT_TRUE(FromBinary(target, std::string("\x02\x2a\x00\x04"
                                             "Ab\x00x",
                                             8) +
                                     std::string(12, '\0')));
  // The stored length counts all four bytes, "Ab", the zero and "x", so the point after them is
  // still read from the right place.
  EXPECT_EQ(target.GetVolumeName(), eTag("ab"));
  // A record cut short is no target (a stream that does not raise).
  char shortRecord[3] = {1, 0, 0};
  // Kind 1 needs twelve bytes of point and only two follow; the target still holds the tank from
  // before, so KindNone shows a real reset.
  IO::eBufferStream stream(shortRecord, 3);
  EXPECT_FALSE(target.Read(stream));
  EXPECT_EQ(target.GetKind(), eTargetPoint::KindNone);
}

}  // namespace
