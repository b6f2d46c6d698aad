// The shield extender on a gun with the volumes "shield" (whose bone carries
// a plate bone), "shield_front", "shie" (too short a name to follow) and
// "cut_parts", all made without any flag but "obstacle", and interaction
// rules that handle the effect "cut_parts".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/shield_extender.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/tag.h"
#include "dda/server.h"
#include "entity/extenders/extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_info.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace ShieldTests {

namespace {

using Entity::eShieldExtender;

// The gun with the shield block; `cutParts` adds the "cut_parts" volume.
std::string ShieldedGun(const std::string& blocks, bool cutParts = true) {
  std::string text = R"({actor
  {Skeleton {Bone "gun" {Bone "shield" {Bone "plate"}} {Bone "shield_front"} {Bone "shie"} {Bone "barrel"}}}
  {Volume "shield" {Bone "shield"} {Box 10 2 10} {able clear {obstacle}}}
  {Volume "shield_front" {Bone "shield_front"} {Box 10 2 6} {able clear {obstacle}}}
  {Volume "shie" {Bone "shie"} {Box 4 4 4} {able clear {obstacle}}})";
  if (cutParts)
    text += R"(
  {Volume "cut_parts" {Bone "barrel"} {Box 2 2 2} {able clear {obstacle}}})";
  return text + "\n  {Extender \"shield\" " + blocks + "}}";
}

constexpr uint16_t kObstacle = Entity::eVolume::kObstacle;
// The bits a raised shield adds to a volume, 0x73 together. 0x40 is the one that "no_blast"
// withholds, which leaves 0x33.
constexpr uint16_t kSolid = 0x10 | 0x20 | 0x2 | 0x40 | 0x1;

class Shield : public testing::Test {
 protected:
  void SetUp() override {
    // The rules must be loaded before Gun() runs, since it looks up the prototype's interaction
    // type from them.
    IoTests::eTextReader rules(R"({"" {on "cut_parts"}})");
    Interaction::ReadEntityBlocks(*rules);
  }
  void TearDown() override {
    // The actors are released before the entity infos are cleared, because the prototype's
    // interaction type was taken from those infos.
    gun_ = nullptr;
    prototype_ = nullptr;
    Interaction::ClearEntityInfos();
  }

  // Reads a description, spawns a gun from it and returns the gun's shield extender. The
  // interaction type is set on the prototype before the spawn, and the gun is marked spawned and
  // refreshed before anything is checked. Each call replaces `prototype_` and `gun_`, so a
  // reference from an earlier call should not be used after the next one.
  eShieldExtender& Gun(const std::string& blocks, bool cutParts = true) {
    prototype_ = ActorTests::ReadDescription(ShieldedGun(blocks, cutParts));
    prototype_->GetGeneric()->interactionType = Interaction::GetEntityInfo(eTags());
    gun_ = ActorTests::Spawn(*prototype_);
    gun_->SetState(eEntity::StateSpawned, true);
    gun_->Refresh();
    eShieldExtender* shield = eShieldExtender::Of(gun_.Get());
    EXPECT_NE(shield, nullptr);
    return *shield;
  }
  // The result is dereferenced unchecked, so the name must be a volume of the current gun;
  // "cut_parts" is absent when Gun() was told to leave it out.
  Entity::eVolume& Volume(const char* name) const { return *gun_->GetVolumeSet().Find(eTag(name)); }
  bool Shown(const char* bone) const { return gun_->GetSkeleton()->FindBone(eTag(bone))->HasFlag(eBone::FlagVisible); }
  // Every volume's flags and the shield bones' visibility, in one line.
  std::string Looks() const {
    std::string text;
    for (const char* name : {"shield", "shield_front", "shie"}) {
      const Entity::eVolume& volume = Volume(name);
      // A "*" after the number marks a volume with StateNoFlagsWritten set.
      text += std::string(name) + "=" + std::to_string(volume.flags) +
              ((volume.state & Entity::eVolume::StateNoFlagsWritten) ? "*" : "") + " ";
    }
    for (const char* bone : {"shield", "plate", "shield_front", "shie"}) text += Shown(bone) ? "+" : "-";
    return text;
  }
  // Builds the line Looks() should give, in the same order and format. With `on` and no blast,
  // both shield volumes hold kObstacle | 0x33; with `on` false they hold kObstacle alone, whatever
  // `blast` says. Their "*" is expected in either state, while "shie" keeps plain kObstacle, no
  // "*" and a visible bone. "plate" has no volume of its own, but its bone is expected to follow
  // "shield".
  static std::string Expected(bool on, bool blast) {
    const uint16_t shield = on ? static_cast<uint16_t>(kObstacle | (blast ? kSolid : (kSolid & ~0x40))) : kObstacle;
    const std::string flags = std::to_string(shield) + "*";
    return "shield=" + flags + " shield_front=" + flags + " shie=" + std::to_string(kObstacle) + " " +
           (on ? "+++" : "---") + "+";
  }

  ActorTests::eFakeWorld world_;
  tRef<eActor> prototype_;
  tRef<eActor> gun_;
};

TEST_F(Shield, BlocksSwitchTheShieldVolumesAndBonesAndTheLastOneWins) {
  struct eCase {
    const char* blocks;
    bool on;
    bool blast;
  };
  const eCase cases[] = {
      {"", false, true},
      {"{on}", true, true},
      {"{off} {on}", true, true},
      {"{on} {off}", false, true},
      {"{on} {no_blast}", true, false},
      {"{no_blast}", false, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.blocks);
    eShieldExtender& shield = Gun(c.blocks);
    EXPECT_EQ(shield.IsOn(), c.on);
    EXPECT_EQ(shield.HasNoBlast(), !c.blast);
    EXPECT_EQ(Looks(), Expected(c.on, c.blast)) << "applied at spawn";
    // Switching also exposes a remembered "no_blast": the last case starts off, where the blast
    // bit makes no difference, and only here must the raised volumes lack 0x40.
    shield.SetOn(!c.on);
    EXPECT_EQ(Looks(), Expected(!c.on, c.blast)) << "and switched";
  }
}

// The match is a case-sensitive prefix test: "shieldwall" passes, "shiel" is one letter short and
// "Shield" differs in case. A null name is accepted as input and does not follow.
TEST_F(Shield, OnlyNamesBeginningWithShieldFollow) {
  struct eCase {
    const char* name;
    bool follows;
  };
  for (const eCase& c :
       {eCase{"shield", true}, eCase{"shield_front", true}, eCase{"shieldwall", true}, eCase{"shie", false},
        eCase{"shiel", false}, eCase{"Shield", false}, eCase{"", false}, eCase{"cut_parts", false}}) {
    EXPECT_EQ(eShieldExtender::IsShieldName(c.name), c.follows) << c.name;
  }
  EXPECT_FALSE(eShieldExtender::IsShieldName(nullptr));
}

TEST_F(Shield, AnUnknownWordIsAnUnexpectedToken) {
  const std::string text = CoreTests::RaisedMessage([&] { (void)ActorTests::ReadDescription(ShieldedGun("{bogus}")); });
  EXPECT_NE(text.find("unexpected token (eactorshield, 142)"), std::string::npos) << text;
}

TEST_F(Shield, TheCutPartsEventAppliesTheShieldAgain) {
  eShieldExtender& shield = Gun("{on}");
  ASSERT_NE(shield.GetCutPartsHandler(), eShieldExtender::kNoHandler);
  // Undoes part of the raised shield by hand, so that a later match with Expected() can only come
  // from the extender applying itself again.
  Volume("shield").flags = kObstacle;
  gun_->GetSkeleton()->FindBone(eTag("shield"))->SetVisibility(false);
  Interaction::eInfo info(gun_.Get());
  info.Raise(eTag("elsewhere"));
  EXPECT_NE(Looks(), Expected(true, true)) << "another effect leaves it";
  info.Raise(eTag("cut_parts"));
  EXPECT_EQ(Looks(), Expected(true, true));
  // Refreshed again, it still applies.
  gun_->Refresh();
  EXPECT_EQ(Looks(), Expected(true, true));
}

// The handler depends on the gun having a "cut_parts" volume, not just on the rules naming the
// effect. Without it the spawn still applies the shield, but raising the effect later leaves the
// hand-reset flags as they are.
TEST_F(Shield, WithoutCutPartsItStillAppliesAtSpawn) {
  eShieldExtender& shield = Gun("{on}", false);
  EXPECT_EQ(shield.GetCutPartsHandler(), eShieldExtender::kNoHandler);
  EXPECT_EQ(Looks(), Expected(true, true));
  Volume("shield").flags = kObstacle;
  Interaction::eInfo info(gun_.Get());
  info.Raise(eTag("cut_parts"));
  EXPECT_EQ(Volume("shield").flags, kObstacle) << "the rules' effect does not reach it";
}

TEST_F(Shield, OnIsWrittenAndSavedOnlyWhileTrue) {
  eShieldExtender& shield = Gun("{on} {no_blast}");
  // Write() is given nullptr here, so there is no description to compare with, and an off shield
  // writes nothing at all.
  const auto write = [&] { return IoTests::Written([&](eSDLWriter& writer) { shield.Write(writer, nullptr); }); };
  const auto pack = [&] { return IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(shield, writer); }); };
  EXPECT_EQ(write(), "{on}");
  EXPECT_NE(pack().find("on"), std::string::npos) << pack();
  {
    IoTests::eTextReader text("{on 0}");
    // Unpacking "{on 0}" must go through to the volumes and bones, not just change the stored
    // value, which the Looks() check below confirms.
    DDA::Unpack(shield, *text);
  }
  EXPECT_FALSE(shield.IsOn());
  EXPECT_EQ(Looks(), Expected(false, false)) << "the property applies at once";
  EXPECT_EQ(write(), "") << "neither \"off\" nor \"no_blast\"";
  EXPECT_EQ(pack().find("on"), std::string::npos) << pack();
  // What is written reads back to the same shield.
  shield.SetOn(true);
  // write() runs before Gun() replaces the gun that `shield` belongs to. It yields "{on}" without
  // "no_blast", so only the on state is compared.
  eShieldExtender& copy = Gun(write());
  EXPECT_TRUE(copy.IsOn());
}

TEST_F(Shield, ASceneEntityWritesItsShieldOnlyWhileOn) {
  eShieldExtender& shield = Gun("{no_blast}");
  // The gun is written against its prototype, so the extender appears only where its on state
  // differs from the described one. Here both start off and the first text has no extender.
  const auto scene = [&] { return IoTests::Written([&](eSDLWriter& writer) { gun_->Write(writer, *prototype_); }); };
  EXPECT_EQ(scene().find("Extender"), std::string::npos) << scene();
  shield.SetOn(true);
  const std::string written = scene();
  EXPECT_NE(written.find("{Extender \"shield\" {on}}"), std::string::npos) << written;
  EXPECT_EQ(written.find("no_blast"), std::string::npos) << written;
}

// A shield its description turns on, turned off in play, stays off in the
// scene file.
TEST_F(Shield, ASceneEntityWritesOffWhereItsDescriptionSaysOn) {
  eShieldExtender& shield = Gun("{on}");
  const auto scene = [&] { return IoTests::Written([&](eSDLWriter& writer) { gun_->Write(writer, *prototype_); }); };
  EXPECT_EQ(scene().find("Extender"), std::string::npos) << "as described: " << scene();
  // Now the gun differs from a prototype that is on, so an explicit "{off}" is needed; leaving the
  // block out would bring the shield back up on loading.
  shield.SetOn(false);
  const std::string written = scene();
  EXPECT_NE(written.find("{Extender \"shield\" {off}}"), std::string::npos) << written;
  // Imitates loading the scene by placing the written block after the description's own, which
  // relies on the last block winning.
  eShieldExtender& again = Gun("{on} {off}");
  EXPECT_FALSE(again.IsOn()) << "the written block read after the description's";
}

}  // namespace

}  // namespace ShieldTests
