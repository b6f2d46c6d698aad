// The game entity's reflected properties, its functions (AniPlay, AniStop,
// Clone with the free-place search behind it) and the entity type tags.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "bone/tests/animation_test_support.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/entity_api.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_functions.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/bounding_object.h"
#include "geometry/bounding_volume.h"

namespace {

using DDA::ePath;
using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

TEST(EntityTypeTags, ThirtyFiveDistinctHandlesEachTheInternedNameEverywhere) {
  const Entity::eTypeTags& tags = Entity::TypeTags();
  EXPECT_EQ(&tags, &Entity::TypeTags());
  std::set<std::string> names;
  for (const eTag* tag : tags.All()) {
    // The same record as the name interned anywhere else, as a description's
    // "Props" or a test of another area makes it.
    EXPECT_EQ(*tag, eTag(tag->GetText()));
    EXPECT_EQ(*tag, eTag(std::string(tag->GetText()).insert(0, "")));
    names.insert(tag->GetText());
  }
  EXPECT_EQ(names.size(), 35u);
  EXPECT_TRUE(names.count("antitank_hedgehog") && names.count("no_target") && names.count("ram"));
  EXPECT_EQ(tags.vehicle, eTag("VEHICLE"));  // data files write them in any case
}

class GameEntityProperties : public testing::Test {
 protected:
  tRef<eGameEntity> Entity(const std::string& keys = "") {
    prototypes_.push_back(ParseGameEntity(R"({game_entity {Skeleton {Bone "hull"}} )" + keys + "}"));
    return GameCopyOf(*prototypes_.back());
  }

  template <class T>
  static T Read(eGameEntity& entity, const char* path) {
    DDA::eValue value;
    EXPECT_TRUE(DDA::Get(entity, ePath(path), value, &typeid(T))) << path;
    T out{};
    DDA::eValueTraits<T>::Take(value, out);
    return out;
  }
  template <class T>
  static bool Write(eGameEntity& entity, const char* path, const T& field) {
    DDA::eValue value;
    DDA::eValueTraits<T>::Store(value, field);
    return DDA::Set(entity, ePath(path), value, &typeid(T));
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  std::vector<tRef<eGameEntity>> prototypes_;
};

TEST_F(GameEntityProperties, MassIsOwnPlusCarriedAndCannotBeWritten) {
  const tRef<eGameEntity> entity = Entity("{Mass 30}");
  services_.carried[entity.Get()] = 12.5f;
  entity->UpdateCarriedMass();
  EXPECT_FLOAT_EQ(Read<float>(*entity, "mass"), 42.5f);
  Write<float>(*entity, "mass", 7.0f);
  EXPECT_FLOAT_EQ(entity->GetOwnMass(), 30.0f);
  EXPECT_FLOAT_EQ(Read<float>(*entity, "mass"), 42.5f);
}

TEST_F(GameEntityProperties, FlagsImpregnabilityAndTagsAreWrittenThrough) {
  const tRef<eGameEntity> entity = Entity();
  struct eCase {
    int written;
    int stored;
  };
  // Outside the list the value is clamped, never left as the unknown 3.
  for (const eCase c : {eCase{1, 1}, eCase{2, 2}, eCase{0, 0}, eCase{5, 2}, eCase{-1, 0}, eCase{3, 2}}) {
    Write<int>(*entity, "impregnability", c.written);
    EXPECT_EQ(entity->GetImpregnability(), c.stored) << c.written;
    EXPECT_EQ(Read<int>(*entity, "impregnability"), c.stored);
  }
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagDiscovered));
  Write<bool>(*entity, "discovered", false);
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagDiscovered));
  EXPECT_FALSE(Read<bool>(*entity, "discovered"));
  Write<bool>(*entity, "simulation_able", true);
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagSimulationAble));

  // Tags go through the entity, so that the tagged search finds it.
  Write<std::vector<eStringKey>>(*entity, "tags", {eStringKey("sniping"), eStringKey("hidden")});
  EXPECT_EQ(entity->GetTags().ToString(' '), "sniping hidden");
  EXPECT_EQ(eGameEntity::FindTagged(Entity::TypeTags().sniping), std::vector<eGameEntity*>{entity.Get()});
  const std::vector<eStringKey> read = Read<std::vector<eStringKey>>(*entity, "tags");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1], Entity::TypeTags().hidden);
  Write<std::vector<eStringKey>>(*entity, "tags", {});
  EXPECT_TRUE(eGameEntity::FindTagged(Entity::TypeTags().sniping).empty());
}

// --- Functions ------------------------------------------------------------------------------

using GameEntityFunctions = BoneTests::tAnimationTest<GameEntityProperties>;

DDA::eArgument TextArgument(const std::string& text) {
  DDA::eArgument argument;
  DDA::eValueTraits<std::string>::Store(argument.value, text);
  argument.type = &typeid(std::string);
  return argument;
}

TEST_F(GameEntityFunctions, AniPlayWithoutSpeedPlaysAtOneAndAniStopStopsIt) {
  PutAnimation("open", BoneTests::SlidingBone(30, "hull"));
  PutAnimation("close", BoneTests::SlidingBone(30, "hull"));
  const tRef<eGameEntity> entity =
      Entity(R"({Skeleton {Bone "hull"} {Animation {sequence "open" {file "/anim/open.anm"}}
                                                   {sequence "close" {file "/anim/close.anm"}}}})");
  Bone::eAnimationSystem& player = entity->GetAnimationSystem();

  // A call with the name only.
  std::vector<DDA::eArgument> nameOnly = {TextArgument("open")};
  ASSERT_TRUE(DDA::Call(*entity, ePath("AniPlay"), nullptr, &nameOnly, nullptr));
  ASSERT_NE(player.FindAnimator(eTag("open")), nullptr);
  EXPECT_FLOAT_EQ(player.FindAnimator(eTag("open"))->GetSpeed(), 1.0f);

  // A stored function object made by its registration, its speed untouched.
  const DDA::eFunctionNode* node = DDA::FindFunction("aniplay");
  ASSERT_NE(node, nullptr);
  std::unique_ptr<DDA::eFunction> play(node->factory(*node));
  static_cast<eFunctionAniPlay&>(*play).name = "close";
  ASSERT_TRUE(DDA::ExecuteFunction(*entity, play.get()));
  ASSERT_NE(player.FindAnimator(eTag("close")), nullptr);
  EXPECT_FLOAT_EQ(player.FindAnimator(eTag("close"))->GetSpeed(), 1.0f);
  EXPECT_TRUE(player.FindAnimator(eTag("close"))->IsActive());

  ASSERT_TRUE(DDA::Call(*entity, ePath("AniStop"), nullptr, &nameOnly, nullptr));
  const Bone::eAnimator* open = player.FindAnimator(eTag("open"));
  EXPECT_TRUE(open == nullptr || !open->IsActive());

  // The editor's choices: the model's animations in the set's order.
  DDA::eListing listing;
  ASSERT_TRUE(DDA::DescribeFunction(*entity, ePath("AniPlay"), listing));
  ASSERT_EQ(listing.size(), 2u);
}

// --- The free-place search and Clone ----------------------------------------------------------

class FreePlace : public GameEntityProperties {
 protected:
  // A crate of a 40 x 20 x 10 box volume standing at the point.
  tRef<eGameEntity> Crate(const Vec3& at) {
    prototypes_.push_back(
        ParseGameEntity(R"({game_entity {Skeleton {Bone "hull" {Position 0 0 30}}} {Volume "hull" {Bone "hull"} )"
                        R"({Box 40 20 10}}})"));
    tRef<eGameEntity> entity = GameCopyOf(*prototypes_.back());
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    entity->Refresh();
    return entity;
  }

  // The body's world box centre of each shape asked about; occupied where
  // the predicate says.
  void Occupy(std::function<bool(const Vec3& centre)> occupied) {
    Entity::SceneCalls().isShapeOccupied.Bind([this, occupied](const eGameEntity*, const eBoundingObject& shape) {
      eBoundingBox3 box;
      shape.GetBoundingBox(box);
      const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, 0.0f);
      asked.push_back(centre);
      return occupied(centre);
    });
  }
  void TearDown() override { Entity::SceneCalls().isShapeOccupied.Unbind(); }

  // The half diagonal of the body's box: the grid step.
  static float Step(eGameEntity& entity) {
    eBoundingBox3 box;
    entity.GetBodyZone().GetWorld()->GetBoundingBox(box);
    const Vec3 size = Difference(box.max, box.min);
    return 0.5f * size.Length();
  }

  std::vector<Vec3> asked;
};

TEST_F(FreePlace, AFreePointStaysWhereItIsAndRadiusZeroKeepsNothingOut) {
  const tRef<eGameEntity> crate = Crate(Vec3(100, 50, 0));
  ASSERT_NE(crate->GetBodyZone().GetWorld(), nullptr);
  Vec3 point(100, 50, 7);
  EXPECT_TRUE(Entity::FindFreePlace(*crate, point, 0.0f));
  EXPECT_EQ(point.x, 100.0f);
  EXPECT_EQ(point.y, 50.0f);
  EXPECT_EQ(point.z, 7.0f);

  // A keep-out circle around the point itself pushes the place onto a ring
  // beyond it, at height 0.
  EXPECT_TRUE(Entity::FindFreePlace(*crate, point, 30.0f));
  const float g = Step(*crate);
  EXPECT_EQ(point.z, 0.0f);
  EXPECT_GE(std::fmax(std::fabs(point.x - 100.0f), std::fabs(point.y - 50.0f)), g - 1e-3f);
}

TEST_F(FreePlace, RingsAreWalkedColumnsFirstAndTheSearchGivesUpAfterFifty) {
  const tRef<eGameEntity> crate = Crate(Vec3::Zero);
  const float g = Step(*crate);
  // Free only two steps to the right: the first ring has none, the second
  // tests its left and right columns from the bottom up first.
  Occupy([g](const Vec3& centre) { return centre.x < 1.5f * g; });
  Vec3 point = Vec3::Zero;
  ASSERT_TRUE(Entity::FindFreePlace(*crate, point, 0.0f));
  EXPECT_NEAR(point.x, 2 * g, 1e-3f);
  EXPECT_NEAR(point.y, -g, 1e-3f);
  const std::vector<Vec3> firstRing = {Vec3(-g, 0, 0), Vec3(g, 0, 0),  Vec3(-g, -g, 0),
                                       Vec3(-g, g, 0), Vec3(0, -g, 0), Vec3(0, g, 0),
                                       Vec3(g, -g, 0), Vec3(g, g, 0),  Vec3(-2 * g, -g, 0)};
  ASSERT_GE(asked.size(), 1 + firstRing.size());
  for (size_t i = 0; i < firstRing.size(); ++i) {
    EXPECT_NEAR(asked[i + 1].x, firstRing[i].x, 1e-3f) << i;
    EXPECT_NEAR(asked[i + 1].y, firstRing[i].y, 1e-3f) << i;
  }

  asked.clear();
  Occupy([](const Vec3&) { return true; });
  point = Vec3(5, 5, 5);
  EXPECT_FALSE(Entity::FindFreePlace(*crate, point, 0.0f));
  EXPECT_EQ(asked.size(), 1u + 8u * (50u * 51u / 2u));  // the point, then 8k a ring
  EXPECT_NEAR(point.x, 5 + 50 * g, 1e-2f);              // the last: the top right corner
  EXPECT_NEAR(point.y, 5 + 50 * g, 1e-2f);
}

TEST_F(FreePlace, CloneMakesACopyAtAFreePlaceAndNothingWithoutOne) {
  const tRef<eGameEntity> crate = Crate(Vec3(100, 0, 0));
  // The scene keeps what it registers.
  std::vector<tRef<eEntity>> kept;
  Entity::SceneCalls().registerEntity.Bind([&kept](eEntity* entity, bool) { kept.emplace_back(entity); });
  Occupy([](const Vec3&) { return true; });
  ASSERT_TRUE(DDA::Call(*crate, ePath("Clone"), nullptr, nullptr, nullptr));
  EXPECT_TRUE(kept.empty());

  Occupy([](const Vec3& centre) { return centre.x < 101.0f; });
  ASSERT_TRUE(DDA::Call(*crate, ePath("Clone"), nullptr, nullptr, nullptr));
  ASSERT_EQ(kept.size(), 1u);
  auto* copy = dynamic_cast<eGameEntity*>(kept.back().Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, crate.Get());
  EXPECT_GT(copy->GetPosition().x, 101.0f);
  EXPECT_EQ(copy->GetDescName(), crate->GetDescName());
}

}  // namespace
