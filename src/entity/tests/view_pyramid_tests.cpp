#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "entity/drawing/view_pyramid.h"
#include "entity/entity.h"
#include "entity/entity_queries.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

using SpatialPyramid::eViewPyramid;
using SpatialPyramid::View::eNodeHalf;

// The scene's pyramid over a 6400 x 6400 rectangle whose corner is off the
// origin, filled by entities whose models take their boxes there.
class ViewPyramid : public testing::Test {
 protected:
  static constexpr float kOriginX = 100.0f;
  static constexpr float kOriginY = -200.0f;
  static constexpr float kSide = 6400.0f;

  void SetUp() override { Pyramid().Build(7, Vec2(kOriginX, kOriginY), Vec2(kOriginX + kSide, kOriginY + kSide)); }
  void TearDown() override {
    models_.clear();
    Pyramid().ReleaseLevels();
  }
  static eViewPyramid& Pyramid() { return eViewPyramid::Get(); }

  // An entity standing at the position whose model's box reaches `extent`
  // around it (and 2 up), in the pyramid.
  eEntity& Place(const Vec3& position, float extent = 2.0f) {
    char text[256];
    std::snprintf(text, sizeof text, "{entity {Skeleton {Bone \"b\"} {ViewVolume {Center 0 0 1} {Extent %g %g 1}}}}",
                  extent, extent);
    tRef<eEntity> prototype = EntityTests::ParseEntity(text);
    tRef<eEntity> entity = EntityTests::CopyOf(*prototype);
    entity->SetConstraint(eEntity::ConstrainNone);
    MoveEntity(*entity, position);
    entity->GetSkeleton()->UpdateVolumes(true);
    models_.push_back(entity);
    return *entity;
  }
  // As a frame would between moves, the model's transforms are brought up
  // to date first, so that the move is a change of a new round.
  static void MoveEntity(eEntity& entity, const Vec3& position) {
    if (entity.GetSkeleton()) (void)entity.GetSkeleton()->GetWorldMatrix();
    entity.SetPlacement(&position, nullptr, eEntity::PlacePosition);
    entity.NotifyTransform();
  }
  static const eNodeHalf& Half(int level, int x, int y, int half = 0) {
    return Pyramid().NodeAt(level, x, y).halves[half];
  }
  static std::vector<eSkeleton*> Leaf(int x, int y) {
    std::vector<eSkeleton*> skeletons;
    for (const SpatialPyramid::View::eLeafEntry& entry : Pyramid().LeafAt(x, y).entries) {
      skeletons.push_back(entry.skeleton);
    }
    return skeletons;
  }

  EntityTests::eSceneDouble scene_;
  std::vector<tRef<eEntity>> models_;
};

TEST_F(ViewPyramid, CellsAreAHundredUnitsAndOutsidePositionsFallIntoTheBorderCells) {
  EXPECT_EQ(Pyramid().GetNodeCount(), 5461u);
  EXPECT_EQ(Pyramid().Finest(), 6);
  struct eCase {
    float x;
    int cell;
  };
  const eCase cases[] = {
      {kOriginX, 0},
      {kOriginX + 99.9f, 0},
      {kOriginX + 100.0f, 1},
      {kOriginX + 150.0f, 1},
      {kOriginX + 6399.0f, 63},
      {kOriginX + kSide, 63},
      {kOriginX + 9000.0f, 63},
      {kOriginX - 50.0f, 0},
      {kOriginX - 5000.0f, 0},
      {NAN, 0},
  };
  for (const eCase& c : cases) EXPECT_EQ(Pyramid().CellX(c.x), c.cell) << c.x;
  EXPECT_EQ(Pyramid().CellY(kOriginY + 250.0f), 2);

  eEntity& edge = Place(Vec3(kOriginX + kSide, kOriginY + 50.0f, 0));
  eEntity& left = Place(Vec3(kOriginX - 30.0f, kOriginY + 350.0f, 0));
  EXPECT_EQ(Leaf(63, 0), std::vector<eSkeleton*>{edge.GetSkeleton()});
  EXPECT_EQ(Leaf(0, 3), std::vector<eSkeleton*>{left.GetSkeleton()});
  // An empty node keeps its cell centre; the root holds both.
  EXPECT_EQ(Half(6, 5, 5).count, 0);
  EXPECT_EQ(Half(6, 5, 5).box.min.x, kOriginX + 550.0f);
  EXPECT_EQ(Half(0, 0, 0).count, 2);
  EXPECT_EQ(Half(0, 0, 0).box.min.x, kOriginX - 32.0f);
  EXPECT_EQ(Half(0, 0, 0).box.max.x, kOriginX + kSide + 2.0f);
  EXPECT_EQ(Half(1, 0, 1).count, 0) << "a node whose children are empty";
}

TEST_F(ViewPyramid, RemovingOneOfTwoKeepsTheOtherAndAMoveWithinTheCellRefreshesTheBoxesToTheRoot) {
  eEntity& first = Place(Vec3(kOriginX + 10.0f, kOriginY + 10.0f, 0));
  eEntity& second = Place(Vec3(kOriginX + 60.0f, kOriginY + 60.0f, 0));
  ASSERT_EQ(Leaf(0, 0).size(), 2u);
  // Taken out with a position that is not its own: its leaf is known.
  Pyramid().Remove(first.GetSkeleton(), Vec3(kOriginX + 5000.0f, kOriginY, 0));
  EXPECT_EQ(Leaf(0, 0), std::vector<eSkeleton*>{second.GetSkeleton()});
  EXPECT_EQ(Half(6, 0, 0).count, 1);
  EXPECT_EQ(Half(0, 0, 0).count, 1);
  EXPECT_EQ(first.GetSkeleton()->GetPyramidLeaf(), -1);
  Pyramid().Remove(first.GetSkeleton(), Vec3());  // not in: nothing
  EXPECT_EQ(Half(0, 0, 0).count, 1);

  MoveEntity(second, Vec3(kOriginX + 80.0f, kOriginY + 70.0f, 0));
  const std::deque<eSkeleton*>& moved = Pyramid().GetMoved();
  ASSERT_NE(std::find(moved.begin(), moved.end(), second.GetSkeleton()), moved.end());
  Pyramid().ProcessMoved(true);
  EXPECT_TRUE(Pyramid().GetMoved().empty());
  EXPECT_FALSE(second.GetSkeleton()->GetSkeletonFlags() & eSkeleton::Moving);
  EXPECT_EQ(Leaf(0, 0), std::vector<eSkeleton*>{second.GetSkeleton()});
  for (int level = 0; level <= 6; ++level) {
    EXPECT_EQ(Half(level, 0, 0).box.max.x, kOriginX + 82.0f) << level;
    EXPECT_EQ(Half(level, 0, 0).box.max.y, kOriginY + 72.0f) << level;
  }
  // Across cells: the old cell empties.
  MoveEntity(second, Vec3(kOriginX + 3000.0f, kOriginY + 10.0f, 0));
  Pyramid().ProcessMoved(true);
  EXPECT_TRUE(Leaf(0, 0).empty());
  EXPECT_EQ(Half(6, 0, 0).count, 0);
  EXPECT_EQ(Leaf(30, 0), std::vector<eSkeleton*>{second.GetSkeleton()});
  EXPECT_EQ(Half(0, 0, 0).count, 1);
}

// The moving list against a vector kept the plain way (a skeleton added at
// the end once, taken out where it stands), over random runs that take
// skeletons off the front, the back and the middle, add them again, and walk
// the list now and then (the walk lets every one go).
TEST_F(ViewPyramid, TheMovingListKeepsTheOrderOfAPlainListThroughAddsAndRemoves) {
  std::vector<eSkeleton*> skeletons;
  for (int i = 0; i < 40; ++i) {
    skeletons.push_back(Place(Vec3(kOriginX + 150.0f * static_cast<float>(i), kOriginY + 10.0f, 0)).GetSkeleton());
  }
  Pyramid().ProcessMoved(true);
  ASSERT_TRUE(Pyramid().GetMoved().empty());
  // Listed here without moving, they would not take themselves off when
  // they go: the list is emptied on the way out, however the test ends.
  struct eUnlist {
    const std::vector<eSkeleton*>& skeletons;
    ~eUnlist() {
      for (eSkeleton* skeleton : skeletons) eViewPyramid::Get().RemoveMoved(skeleton);
    }
  } unlist{skeletons};
  std::mt19937 random(91);
  std::vector<eSkeleton*> plain;
  for (int step = 0; step < 4000; ++step) {
    const unsigned kind = random() % 10;
    eSkeleton* skeleton = skeletons[random() % skeletons.size()];
    if (kind < 4) {
      Pyramid().AddMoved(skeleton);
      if (std::find(plain.begin(), plain.end(), skeleton) == plain.end()) plain.push_back(skeleton);
    } else if (kind < 9) {
      // Mostly the first or the last listed, as a scene's end and an undo
      // take them off.
      if (!plain.empty() && kind < 7) skeleton = kind < 6 ? plain.front() : plain.back();
      Pyramid().RemoveMoved(skeleton);
      std::erase(plain, skeleton);
    } else if (step % 50 == 9) {
      Pyramid().ProcessMoved(true);
      plain.clear();
    }
    const std::deque<eSkeleton*>& moved = Pyramid().GetMoved();
    ASSERT_TRUE(std::equal(moved.begin(), moved.end(), plain.begin(), plain.end())) << step;
    for (eSkeleton* each : skeletons) {
      ASSERT_EQ(each->IsListedMoving(), std::find(plain.begin(), plain.end(), each) != plain.end()) << step;
    }
  }
}

TEST_F(ViewPyramid, AbsurdBoxesAreRefusedAndAFlatRectangleIsWidened) {
  const CoreTests::eWarnings warnings;
  eEntity& huge = Place(Vec3(kOriginX, kOriginY, 0), 500000.0f);
  EXPECT_EQ(warnings.Count("eViewPyramid::Insert failed: invalid bounding box"), 1u);
  EXPECT_EQ(huge.GetSkeleton()->GetPyramidLeaf(), -1);
  EXPECT_EQ(Half(0, 0, 0).count, 0);
  Place(Vec3(kOriginX, kOriginY, 0), 499999.0f);
  EXPECT_EQ(Half(0, 0, 0).count, 1);

  Pyramid().Build(3, Vec2(0, 0), Vec2(0, 400));
  EXPECT_EQ(Pyramid().Size().x, 1.0f);
  EXPECT_EQ(Pyramid().CellX(0.5f), 2);
  EXPECT_EQ(Pyramid().CellY(150.0f), 1);
  EXPECT_EQ(models_.back()->GetSkeleton()->GetPyramidLeaf(), -1) << "a new build lets go of the old skeletons";
}

TEST_F(ViewPyramid, TheEntitiesInABoxAreFoundOnceAndWalkedInOrder) {
  eEntity& near = Place(Vec3(kOriginX + 100.0f, kOriginY + 100.0f, 0), 10.0f);
  eEntity& wide = Place(Vec3(kOriginX + 400.0f, kOriginY + 100.0f, 0), 290.0f);
  Place(Vec3(kOriginX + 3000.0f, kOriginY + 3000.0f, 0), 10.0f);
  std::vector<eEntity*> found;
  Entity::CollectInBox(
      Box3(Vec3(kOriginX + 105.0f, kOriginY + 90.0f, -1e30f), Vec3(kOriginX + 120.0f, kOriginY + 95.0f, 1e30f)), found);
  EXPECT_EQ(found, (std::vector<eEntity*>{&near, &wide}));
  found.clear();
  Entity::CollectInBox(Box3(Vec3(kOriginX + 200.0f, kOriginY, 5.0f), Vec3(kOriginX + 300.0f, kOriginY + 300.0f, 6.0f)),
                       found);
  EXPECT_TRUE(found.empty()) << "above every model";

  Entity::eIterator walk({&near, &wide});
  EXPECT_EQ(walk.Next(), &near);
  EXPECT_EQ(walk.Next(), &wide);
  EXPECT_EQ(walk.Next(), nullptr);
  EXPECT_EQ(walk.Next(), nullptr);
}

// Random places, moves (across cells, out of the rectangle, within a cell)
// and removals, checked after each round against every node recomputed by
// brute force from where the models stand.
TEST_F(ViewPyramid, EveryNodeEqualsABruteForceRecount) {
  std::mt19937 random(57);
  std::uniform_real_distribution<float> coordinate(-300.0f, kSide + 300.0f);
  std::uniform_real_distribution<float> size(0.5f, 150.0f);
  std::vector<eEntity*> live;
  for (int i = 0; i < 300; ++i) {
    live.push_back(&Place(Vec3(kOriginX + coordinate(random), kOriginY + coordinate(random), 0), size(random)));
  }
  for (int round = 0; round < 6; ++round) {
    for (eEntity* entity : live) {
      switch (random() % 4) {
        case 0:  // a small step, mostly within its cell
          MoveEntity(*entity, Vec3(entity->GetPosition().x + 3.0f, entity->GetPosition().y - 2.0f, 0));
          break;
        case 1:
          MoveEntity(*entity, Vec3(kOriginX + coordinate(random), kOriginY + coordinate(random), 0));
          break;
        default:
          break;
      }
    }
    // Some leave: they stay hidden from then on.
    for (size_t i = 0; i < live.size(); i += 17) live[i]->GetSkeleton()->LeaveViewPyramid();
    std::erase_if(live, [](eEntity* entity) { return entity->GetSkeleton()->GetPyramidLeaf() < 0; });
    Pyramid().ProcessMoved(true);

    struct eExpected {
      int count = 0;
      Box3 box;
    };
    std::vector<std::vector<eExpected>> expected(7);
    for (int level = 0; level < 7; ++level) expected[level].resize(size_t{1} << (2 * level));
    for (eEntity* entity : live) {
      const Box3& box = entity->GetSkeleton()->GetViewVolume();
      const double centreX = (static_cast<double>(box.min.x) + box.max.x) / 2.0;
      const double centreY = (static_cast<double>(box.min.y) + box.max.y) / 2.0;
      const int x = static_cast<int>(std::clamp(std::trunc((centreX - kOriginX) * 64.0 / kSide), 0.0, 63.0));
      const int y = static_cast<int>(std::clamp(std::trunc((centreY - kOriginY) * 64.0 / kSide), 0.0, 63.0));
      for (int level = 6; level >= 0; --level) {
        eExpected& node = expected[level][static_cast<size_t>((x >> (6 - level)) + ((y >> (6 - level)) << level))];
        node.box = node.count++ == 0 ? box : node.box.Merge(box);
      }
    }
    for (int level = 0; level < 7; ++level) {
      for (int y = 0; y < (1 << level); ++y) {
        for (int x = 0; x < (1 << level); ++x) {
          const eExpected& want = expected[level][static_cast<size_t>(x + (y << level))];
          const eNodeHalf& got = Half(level, x, y);
          ASSERT_EQ(got.count, want.count) << round << " " << level << " " << x << " " << y;
          EXPECT_EQ(Half(level, x, y, 1).count, 0) << "no model here hides others";
          if (want.count == 0) continue;
          ASSERT_EQ(got.box.min.x, want.box.min.x) << round << " " << level << " " << x << " " << y;
          ASSERT_EQ(got.box.min.y, want.box.min.y);
          ASSERT_EQ(got.box.max.x, want.box.max.x);
          ASSERT_EQ(got.box.max.y, want.box.max.y);
          ASSERT_EQ(got.box.max.z, want.box.max.z);
        }
      }
    }
  }
}

// Models placed, grown and shrunk in place, stepped, moved away and taken
// out one at a time, outside the moving list's walk (as a load places them),
// with a walk now and then: after every change each node equals the recount
// of the leaves below it (each leaf folding its entries' boxes in order).
TEST_F(ViewPyramid, NodesGrownOnInsertEqualARecountOfTheLeavesAfterEveryChange) {
  std::mt19937 random(85);
  std::uniform_real_distribution<float> coordinate(-300.0f, kSide + 300.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto somewhere = [&] {
    // Most in a few crowded cells near the corner. (Each draw in a statement
    // of its own: the order of a call's arguments is the compiler's.)
    if (unit(random) < 0.6f) {
      const float x = unit(random) * 250.0f;
      const float y = unit(random) * 250.0f;
      return Vec3(kOriginX + x, kOriginY + y, 0);
    }
    const float x = coordinate(random);
    const float y = coordinate(random);
    return Vec3(kOriginX + x, kOriginY + y, 0);
  };
  std::vector<eEntity*> models;
  std::vector<float> extents;
  for (int i = 0; i < 150; ++i) {
    extents.push_back(1.0f + unit(random) * 40.0f);
    const Vec3 at = somewhere();
    models.push_back(&Place(at, extents.back()));
  }
  const auto resize = [&](size_t i, float extent) {
    extents[i] = extent;
    models[i]->GetSkeleton()->SetExplicitVolume(Vec3(-extent, -extent, 0), Vec3(extent, extent, 2));
  };
  for (int step = 0; step < 2000; ++step) {
    const size_t i = random() % models.size();
    eSkeleton& skeleton = *models[i]->GetSkeleton();
    const float roll = unit(random);
    if (skeleton.GetPyramidLeaf() < 0) {
      (void)skeleton.UpdateVolumes(true);
    } else if (roll < 0.1f) {
      skeleton.LeaveViewPyramid();
    } else if (roll < 0.4f) {
      resize(i, extents[i] * (1.0f + unit(random)));
      (void)skeleton.UpdateVolumes(true);
    } else if (roll < 0.55f) {
      resize(i, extents[i] * 0.5f);
      (void)skeleton.UpdateVolumes(true);
    } else if (roll < 0.75f) {
      MoveEntity(*models[i], Vec3(models[i]->GetPosition().x + 3.0f, models[i]->GetPosition().y - 2.0f, 0));
      (void)skeleton.UpdateVolumes(true);
    } else {
      MoveEntity(*models[i], somewhere());
      (void)skeleton.UpdateVolumes(true);
    }
    if (step % 200 == 199) Pyramid().ProcessMoved(true);

    struct eRecount {
      int count = 0;
      Box3 box;
    };
    std::vector<std::vector<eRecount>> want(7);
    for (int level = 6; level >= 0; --level) {
      const int side = 1 << level;
      want[level].resize(static_cast<size_t>(side * side));
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          eRecount& node = want[level][static_cast<size_t>(x + y * side)];
          if (level == 6) {
            for (const SpatialPyramid::View::eLeafEntry& entry : Pyramid().LeafAt(x, y).entries) {
              node.box = node.count++ == 0 ? entry.box : node.box.Merge(entry.box);
            }
            continue;
          }
          for (int k = 0; k < 4; ++k) {
            const eRecount& child =
                want[level + 1][static_cast<size_t>(2 * x + (k & 1) + (2 * y + (k >> 1)) * side * 2)];
            if (child.count == 0) continue;
            node.box = node.count == 0 ? child.box : node.box.Merge(child.box);
            node.count += child.count;
          }
        }
      }
    }
    for (int level = 0; level < 7; ++level) {
      for (int y = 0; y < (1 << level); ++y) {
        for (int x = 0; x < (1 << level); ++x) {
          const eRecount& expected = want[level][static_cast<size_t>(x + (y << level))];
          const eNodeHalf& got = Half(level, x, y);
          ASSERT_EQ(got.count, expected.count) << "step " << step << " level " << level << " " << x << " " << y;
          ASSERT_EQ(Half(level, x, y, 1).count, 0) << "no model here hides others";
          if (expected.count == 0) continue;
          ASSERT_EQ(got.box.min.x, expected.box.min.x) << "step " << step << " level " << level << " " << x << " " << y;
          ASSERT_EQ(got.box.min.y, expected.box.min.y) << "step " << step << " level " << level;
          ASSERT_EQ(got.box.min.z, expected.box.min.z) << "step " << step << " level " << level;
          ASSERT_EQ(got.box.max.x, expected.box.max.x) << "step " << step << " level " << level;
          ASSERT_EQ(got.box.max.y, expected.box.max.y) << "step " << step << " level " << level;
          ASSERT_EQ(got.box.max.z, expected.box.max.z) << "step " << step << " level " << level;
        }
      }
    }
  }
}

// Models that hide others count in the occluders' half too: placed, grown
// and shrunk in place, turned into ground models and back (so that they
// stop and start hiding others where they stand), moved and taken out one
// at a time; after every change both halves of every node equal the recount
// of the leaves below them.
TEST_F(ViewPyramid, BothHalvesGrownOnInsertEqualARecountOfTheLeaves) {
  // Every game entity with a visible volume gets an occluder record.
  Entity::eVisibilityCalls& visibility = Entity::VisibilityCalls();
  static int record = 0;
  visibility.createOccluder.Bind([](eGameEntity*) { return reinterpret_cast<Visibility::eOccluder*>(&record); });
  visibility.deleteOccluder.Bind([](Visibility::eOccluder*) {});
  struct eUnbind {
    ~eUnbind() {
      Entity::VisibilityCalls().createOccluder.Unbind();
      Entity::VisibilityCalls().deleteOccluder.Unbind();
    }
  } unbind;

  std::mt19937 random(86);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto somewhere = [&] {
    const float x = unit(random) * 450.0f;
    const float y = unit(random) * 450.0f;
    return Vec3(kOriginX + x, kOriginY + y, 0);
  };
  std::vector<eEntity*> models;
  std::vector<float> extents;
  for (int i = 0; i < 60; ++i) {
    extents.push_back(1.0f + unit(random) * 30.0f);
    char text[256];
    std::snprintf(text, sizeof text,
                  "{game_entity {Skeleton {Bone \"b\"} {ViewVolume {Center 0 0 1} {Extent %g %g 1}}} "
                  "{Volume \"hull\" {Bone \"b\"} {Box 1 1 1}}}",
                  extents.back(), extents.back());
    tRef<eEntity> entity = EntityTests::CopyOf(*EntityTests::ParseEntity(text));
    entity->SetConstraint(eEntity::ConstrainNone);
    if (i % 3 != 0) {
      ASSERT_NE(static_cast<eGameEntity*>(entity.Get())->CreateOccluder(), nullptr);
    }
    MoveEntity(*entity, somewhere());
    entity->GetSkeleton()->UpdateVolumes(true);
    models_.push_back(entity);
    models.push_back(entity.Get());
  }
  ASSERT_GT(Half(0, 0, 0, 1).count, 0) << "some models hide others";
  for (int step = 0; step < 1500; ++step) {
    const size_t i = random() % models.size();
    eSkeleton& skeleton = *models[i]->GetSkeleton();
    const float roll = unit(random);
    const auto resize = [&](float extent) {
      extents[i] = extent;
      skeleton.SetExplicitVolume(Vec3(-extent, -extent, 0), Vec3(extent, extent, 2));
    };
    if (skeleton.GetPyramidLeaf() < 0) {
      // back in
    } else if (roll < 0.1f) {
      skeleton.LeaveViewPyramid();
      continue;
    } else if (roll < 0.35f) {
      resize(extents[i] * (1.0f + unit(random)));
    } else if (roll < 0.5f) {
      resize(extents[i] * 0.5f);
    } else if (roll < 0.7f) {
      // A ground model hides nothing; its box grows as it changes, or is
      // set again as it was, so that the change reaches the pyramid.
      skeleton.SetSkeletonFlag(eSkeleton::GroundViews, !(skeleton.GetSkeletonFlags() & eSkeleton::GroundViews));
      resize(unit(random) < 0.5f ? extents[i] * 1.25f : extents[i]);
    } else if (roll < 0.85f) {
      MoveEntity(*models[i], Vec3(models[i]->GetPosition().x + 3.0f, models[i]->GetPosition().y - 2.0f, 0));
    } else {
      MoveEntity(*models[i], somewhere());
    }
    (void)skeleton.UpdateVolumes(true);

    struct eRecount {
      int count = 0;
      Box3 box;
    };
    std::vector<std::vector<eRecount>> want[2] = {std::vector<std::vector<eRecount>>(7),
                                                  std::vector<std::vector<eRecount>>(7)};
    for (int half = 0; half < 2; ++half) {
      for (int level = 6; level >= 0; --level) {
        const int side = 1 << level;
        want[half][level].resize(static_cast<size_t>(side * side));
        for (int y = 0; y < side; ++y) {
          for (int x = 0; x < side; ++x) {
            eRecount& node = want[half][level][static_cast<size_t>(x + y * side)];
            if (level == 6) {
              for (const SpatialPyramid::View::eLeafEntry& entry : Pyramid().LeafAt(x, y).entries) {
                ASSERT_EQ(entry.occluding, eViewPyramid::IsOccluding(*entry.skeleton)) << "step " << step;
                if (half == 1 && !entry.occluding) continue;
                node.box = node.count++ == 0 ? entry.box : node.box.Merge(entry.box);
              }
              continue;
            }
            for (int k = 0; k < 4; ++k) {
              const eRecount& child =
                  want[half][level + 1][static_cast<size_t>(2 * x + (k & 1) + (2 * y + (k >> 1)) * side * 2)];
              if (child.count == 0) continue;
              node.box = node.count == 0 ? child.box : node.box.Merge(child.box);
              node.count += child.count;
            }
          }
        }
      }
    }
    for (int half = 0; half < 2; ++half) {
      for (int level = 0; level < 7; ++level) {
        for (int y = 0; y < (1 << level); ++y) {
          for (int x = 0; x < (1 << level); ++x) {
            const eRecount& expected = want[half][level][static_cast<size_t>(x + (y << level))];
            const eNodeHalf& got = Half(level, x, y, half);
            const auto where = [&] {
              return "step " + std::to_string(step) + " half " + std::to_string(half) + " level " +
                     std::to_string(level) + " " + std::to_string(x) + " " + std::to_string(y);
            };
            ASSERT_EQ(got.count, expected.count) << where();
            if (expected.count == 0) continue;
            ASSERT_TRUE(got.box.min.x == expected.box.min.x && got.box.min.y == expected.box.min.y &&
                        got.box.min.z == expected.box.min.z && got.box.max.x == expected.box.max.x &&
                        got.box.max.y == expected.box.max.y && got.box.max.z == expected.box.max.z)
                << where();
          }
        }
      }
    }
  }
}

}  // namespace
