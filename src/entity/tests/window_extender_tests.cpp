/*
 * Builds small models from text and checks the "window" extender: which models get it, which
 * switches it offers, and what a switch does to bones, volume flags and saved text. The helpers
 * reach the switches as DDA properties under "window/", while bone flags are read straight from
 * the skeleton. The fixture describes one house, and its test takes a copy through intact, broken,
 * saved, reloaded and mended, so each stage relies on the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/extenders/window_extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/tests/entity_test_support.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

// The paths of the entity's properties in its "window" group.
std::vector<std::string> WindowProperties(eGameEntity& entity) {
  // The listing is declared outside the inner block because it is read after the request, which
  // only points at it, has gone out of scope.
  DDA::eListing listing;
  {
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    entity.DDA_Handle();
  }
  std::vector<std::string> paths;
  for (const DDA::eListEntry& entry : listing) {
    const std::string path = entry.path.ToString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "window/window01" passes, "a/window/b" does not.
    if (path.rfind("window/", 0) == 0) paths.push_back(path);
  }
  return paths;
}

void SetWindow(eGameEntity& entity, const char* window, bool intact) {
  DDA::eValue value;
  value.Set(intact);
  EXPECT_TRUE(DDA::Set(entity, DDA::ePath(std::string("window/") + window), value, &typeid(bool)));
}

bool Visible(eGameEntity& entity, const char* bone) {
  // The bone must exist, since the search result is used without a null test; names are given in
  // lower case here.
  return entity.GetSkeleton()->FindBone(eTag(bone))->HasFlag(eBone::FlagVisible);
}

TEST(WindowHook, OnlyWindowedModelsWithAWindowBoneGetTheExtender) {
  const EntityTests::eSceneDouble scene;
  // Each of the first three cases lacks one condition: the "windowed" prop, a window bone, or a
  // skeleton at all. The last meets them with a second prop, a nested bone and a capital letter,
  // none of which may matter.
  const struct {
    const char* body;
    bool window;
  } cases[] = {
      {R"({Skeleton {Bone "window01"}})", false},
      {R"({Props "windowed"} {Skeleton {Bone "door"}})", false},
      {R"({Props "windowed"})", false},
      {R"({Props "windowed" "stone"} {Skeleton {Bone "frame" {Bone "Window01"}}})", true},
  };
  for (const auto& c : cases) {
    const tRef<eGameEntity> entity = ParseGameEntity(std::string("{game_entity ") + c.body + "}");
    EXPECT_EQ(entity->FindExtender(eTag("window")) != nullptr, c.window) << c.body;
  }
}

class WindowExtender : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override {
    EntityTests::DescriptionTest::SetUp();
    // The bones cover the pairings: window01 has a broken look and a child, window03 has no broken
    // look, and window02_x has no intact partner and so must yield no switch. The volume shares
    // window01's name and bone.
    Write("entity/house.def", R"({game_entity {Props "windowed"}
      {Skeleton {Bone "Window01" {Bone "pane"}} {Bone "window01_x"} {Bone "frame" {Bone "window03"} {Bone "WINDOW02_X"}}}
      {Volume "window01" {Bone "window01"} {Box 1 1 1} {able clear {bullet} {overlap}}}})");
    Describe();
    prototype_ = dynamic_cast<eGameEntity*>(Entity::Raw::GetPrototype("house"));
    ASSERT_NE(prototype_, nullptr);
  }

  EntityTests::eGameServices services_;
  eGameEntity* prototype_ = nullptr;
};

TEST_F(WindowExtender, EachWindowIsOneSwitchThatShowsItsBrokenLookAndEmptiesItsVolume) {
  const tRef<eGameEntity> entity = GameCopyOf(*prototype_);
  // "_x" bones are broken looks, whatever case the file gave them: names are
  // interned in lower case.
  EXPECT_EQ(WindowProperties(*entity), (std::vector<std::string>{"window/window01", "window/window03"}));
  EXPECT_TRUE(Visible(*entity, "window01"));
  EXPECT_FALSE(Visible(*entity, "window01_x"));
  // An intact window leaves no trace.
  EXPECT_EQ(WrittenGame(*entity, *prototype_).find("window"), std::string::npos) << WrittenGame(*entity, *prototype_);

  Entity::eVolume* glass = entity->GetVolumeSet().Find(eTag("window01"));
  ASSERT_NE(glass, nullptr);
  const uint16_t whole = Entity::eVolume::kBullet | Entity::eVolume::kOverlap;
  EXPECT_EQ(glass->flags, whole);
  SetWindow(*entity, "window01", false);
  EXPECT_FALSE(Visible(*entity, "window01"));
  // The child bone is tested for FlagEnabled, not FlagVisible: breaking a window must also switch
  // off what hangs below it.
  EXPECT_FALSE(entity->GetSkeleton()->FindBone(eTag("pane"))->HasFlag(eBone::FlagEnabled));
  EXPECT_TRUE(Visible(*entity, "window01_x"));
  EXPECT_EQ(glass->flags, 0);
  EXPECT_TRUE(Visible(*entity, "window03"));

  // The broken window is written as its switch, and the volume's flags,
  // which follow it, are not written.
  const std::string written = WrittenGame(*entity, *prototype_);
  EXPECT_NE(written.find("{Extender \"window\"\r\n\t{window01 0}\r\n}"), std::string::npos) << written;
  EXPECT_EQ(written.find("able"), std::string::npos) << written;
  const tRef<eGameEntity> again = GameCopyOf(*prototype_, written);
  EXPECT_FALSE(Visible(*again, "window01"));
  EXPECT_TRUE(Visible(*again, "window01_x"));
  EXPECT_EQ(again->GetVolumeSet().Find(eTag("window01"))->flags, 0);
  // Saving the reloaded copy must give the same text, so repeated saves do not drift.
  EXPECT_EQ(WrittenGame(*again, *prototype_), written);

  // Mended, the glass takes the description's flags again.
  SetWindow(*again, "window01", true);
  EXPECT_TRUE(Visible(*again, "window01"));
  EXPECT_FALSE(Visible(*again, "window01_x"));
  EXPECT_EQ(again->GetVolumeSet().Find(eTag("window01"))->flags, whole);
}

}  // namespace
