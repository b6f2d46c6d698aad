/*
 * Tests the extender that a vehicle's game entity gets when one of its bones has a name starting
 * with "detail". Spawning decides for each such bone whether it is shown, with one draw from the
 * game's generator per bone. The fixture seeds that generator, and the tests predict the result by
 * replaying the seed in a generator of their own. They then switch the "random" property: off, the
 * drawn states stay and are written out; on, they are drawn anew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/random.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/extenders/detail_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/state_guards.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

// Four detail bones, depth first: detail_a, its child Detail_B, DETAILC under
// a plain bone, and "detail" itself.
const char* const kVehicle = R"({game_entity {Props "vehicle"}
  {Skeleton {Bone "detail_a" {Bone "Detail_B"}} {Bone "hull" {Bone "DETAILC"}} {Bone "detail"} {Bone "detai"}}})";
// In the order of the draws, so index i goes with draw i. The names are in lower case, as the
// listing and the written text give them.
const char* const kDetails[] = {"detail_a", "detail_b", "detailc", "detail"};

// FlagEnabled also falls when a bone above is hidden, so this is the state after the parents had
// their say. The bone must exist, as the result of FindBone() is used unchecked.
bool Shown(eGameEntity& entity, const char* bone) {
  return entity.GetSkeleton()->FindBone(eTag(bone))->HasFlag(eBone::FlagEnabled);
}

std::vector<bool> ShownDetails(eGameEntity& entity) {
  std::vector<bool> shown;
  for (const char* bone : kDetails) shown.push_back(Shown(entity, bone));
  return shown;
}

// What four draws from a generator at the seed show, in order.
std::vector<bool> Draws(uint32_t seed) {
  // A generator apart from the game's, so that predicting draws uses none of them up.
  eRandom random;
  random.SetSeed(seed);
  std::vector<bool> shown;
  for (size_t i = 0; i < std::size(kDetails); ++i)
    shown.push_back(static_cast<float>(random.Next()) * 0x1p-24f >= 0.5f);
  return shown;
}

std::vector<std::string> Listed(eGameEntity& entity) {
  DDA::eListing listing;
  {
    // DeclareProperties() takes no argument: the request acts by being alive, and the inner block
    // ends it before the listing is read.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    entity.GetExtenders().DeclareProperties();
  }
  std::vector<std::string> paths;
  for (const DDA::eListEntry& entry : listing) paths.push_back(entry.path.ToString());
  return paths;
}

void SetRandom(eGameEntity& entity, bool on) {
  DDA::eValue value;
  value.Set(on);
  EXPECT_TRUE(DDA::Set(entity, DDA::ePath("random"), value, &typeid(bool)));
}

class DetailExtender : public testing::Test {
 protected:
  void SetUp() override {
    // Spawning draws from the current generator, so it must be the one that is seeded and counted
    // here.
    Core::g_CurrentRandom = &Core::g_GameRandom;
    // A seed that hides detail_a and shows its child detail_b: drawn in
    // another order, the parent would hide the child after it was shown.
    Core::g_GameRandom.SetSeed(kSeed);
  }

  static constexpr uint32_t kSeed = 16;
  // Built before SetUp() seeds the generator, so its saved count is the baseline for counting
  // draws.
  const CoreTests::eRandomState random_;
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

// The first name is one letter short, the second sits on a tree, and the third matches by prefix
// whatever its case and depth.
TEST_F(DetailExtender, OnlyVehiclesWithADetailBoneGetTheExtender) {
  const struct {
    const char* text;
    bool detail;
  } cases[] = {
      {R"({game_entity {Props "vehicle"} {Skeleton {Bone "hull" {Bone "detai"}}}})", false},
      {R"({game_entity {Props "tree"} {Skeleton {Bone "detail_box"}}})", false},
      {R"({game_entity {Props "vehicle"} {Skeleton {Bone "hull" {Bone "DETAIL_box"}}}})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseGameEntity(c.text)->FindExtender(eTag("detail")) != nullptr, c.detail);
}

TEST_F(DetailExtender, TheSpawnDrawsEachDetailFromTheGameGeneratorInDepthFirstOrder) {
  const std::vector<bool> expected = Draws(kSeed);
  // With a seed that shows all or none, an extender that draws nothing could pass.
  ASSERT_NE(std::count(expected.begin(), expected.end(), true), 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), false), 0);
  const tRef<eGameEntity> prototype = ParseGameEntity(kVehicle);
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->Spawn();
  EXPECT_EQ(ShownDetails(*entity), expected);
  EXPECT_TRUE(Shown(*entity, "detai"));
  // Four draws for five candidate names: "detai" costs none.
  EXPECT_EQ(Core::g_GameRandom.GetCount() - random_.SavedGame().GetCount(), std::size(kDetails));
  // Random details are neither listed one by one nor written.
  EXPECT_EQ(Listed(*entity), std::vector<std::string>{"random"});
  EXPECT_EQ(WrittenGame(*entity, *prototype).find("Extender"), std::string::npos);
}

TEST_F(DetailExtender, RandomOffKeepsEachDetailAsASavedSwitchAndOnDrawsAgain) {
  const tRef<eGameEntity> prototype = ParseGameEntity(kVehicle);
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->Spawn();
  const std::vector<bool> drawn = ShownDetails(*entity);
  SetRandom(*entity, false);
  EXPECT_EQ(ShownDetails(*entity), drawn);
  EXPECT_EQ(Listed(*entity), (std::vector<std::string>{"random", "detail_a", "detail_b", "detailc", "detail"}));

  // Only hidden details are expected as a "{name 0}" entry; the shown ones are left out.
  const std::string written = WrittenGame(*entity, *prototype);
  EXPECT_NE(written.find("{random 0}"), std::string::npos) << written;
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(written.find(std::string("{") + kDetails[i] + " 0}") != std::string::npos, !drawn[i]) << written;
  }
  // Read back, the saved states stand whatever the generator says.
  const tRef<eGameEntity> again = GameCopyOf(*prototype, written);
  again->Spawn();
  EXPECT_EQ(ShownDetails(*again), drawn);
  EXPECT_EQ(WrittenGame(*again, *prototype), written);

  // Switched on again, the details are drawn at once.
  const std::vector<bool> next = Draws(Core::g_GameRandom.GetSeed());
  SetRandom(*again, true);
  EXPECT_EQ(ShownDetails(*again), next);
}

}  // namespace
