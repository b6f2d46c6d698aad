// Grenade marks: their durations and radii after a throw and after an
// attack decision, which grenades they stop, their expiry in game time and
// the scene's entries that expire and clear them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/game_time.h"
#include "core/service.h"
#include "core/random.h"
#include "items/services.h"
#include "items/stuff.h"
#include "perception/grenade_marks.h"
#include "platform/counted_ref.h"
#include "scene/files/scene_manager.h"
#include "scene/play/difficulty.h"
#include "scene/players.h"
#include "scene/services.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace {

using Actor::eGrenadeMarks;

// Puts grenade marks through their whole life: making them from throws and attack decisions,
// asking whether one holds a unit back, expiring and clearing them. The marks sit in one list
// behind static functions, so the fixture empties it before and after a test. Lifetimes hang on
// two more shared things, the game clock, which the tests set by hand, and the game's random
// generator, which they peek at through a copy to work out the expected value. A peek therefore
// has to come before the call that makes the mark. A second fixture repeats the throw with a
// loaded difficulty that scales its lifetime.
class GrenadeMarks : public testing::Test {
 protected:
  // The clock starts at 10000, so a mark of 0.2 s falls due at 10200. The thrower and the ally
  // share player 2 while the other unit has player 3, which lets the tests tell a match by player
  // from a match by unit.
  void SetUp() override {
    eGrenadeMarks::Clear();
    Core::GetQuantControl().SetTime(10000);
    thrower_->SetPlayer(2);
    other_->SetPlayer(3);
    ally_->SetPlayer(2);
    plain_.AddAllTags(Tags("grenade"));
    fg_.AddAllTags(Tags("grenade fg"));
    rock_.AddAllTags(Tags("fg"));
  }
  void TearDown() override { eGrenadeMarks::Clear(); }

  static eTags Tags(const char* names) {
    eTags tags;
    tags.FromString(names, ' ');
    return tags;
  }
  // The unit draw the next mark will make from the game generator.
  static float NextDraw() {
    // Drawing from a copy leaves the game generator where it was, so the next mark gets this same
    // number. The factor is 2 to the power of -24: a raw 4194304 becomes 0.25.
    eRandom copy = *Core::g_CurrentRandom;
    return static_cast<float>(copy.Next()) * (1.0f / 16777216.0f);
  }
  // Reads the newest mark as the last in the list, so the list must not be empty, and it gives the
  // full lifetime only while the clock still stands where the mark was made.
  static int32_t LastLifetime() { return eGrenadeMarks::GetMarks().back().expiry - Core::GetTime(); }

  // Members are built in this order and destroyed in reverse, so the clock and generator guards
  // exist before the units and items and outlast them.
  const CoreTests::eQuantControlState time_;
  const CoreTests::eFreshRandom random_{};
  tRef<eActor> thrower_{new eActor(), kAdoptRef};
  tRef<eActor> other_{new eActor(), kAdoptRef};
  tRef<eActor> ally_{new eActor(), kAdoptRef};
  tRef<eStuff> plainItem_{new eStuff(), kAdoptRef};
  tRef<eStuff> fgItem_{new eStuff(), kAdoptRef};
  tRef<eStuff> rockItem_{new eStuff(), kAdoptRef};
  // These bind to the objects held by the references above and so must stay declared after them.
  eStuff& plain_ = *plainItem_;
  eStuff& fg_ = *fgItem_;
  eStuff& rock_ = *rockItem_;
};

TEST_F(GrenadeMarks, DurationsAndRadiiFollowTheKindAndTheOccasion) {
  struct eRow {
    bool throwing;
    const eStuff* item;
    float radius;
    float lowest, highest;  // seconds
  };
  const eRow rows[] = {
      {true, &plain_, 80.0f, 0.25f, 0.75f},
      {false, &plain_, 80.0f, 0.1f, 0.25f},
      {true, &fg_, 140.0f, 8.0f, 17.0f},
      {false, &fg_, 80.0f, 3.0f, 5.0f},
  };
  for (const eRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.throwing << " " << row.radius << " " << row.highest);
    for (int i = 0; i < 40; ++i) {
      // Peeked before the mark is made; afterwards the generator has moved on and the value would
      // belong to the next mark.
      const float r = NextDraw();
      const uint32_t drawn = Core::g_CurrentRandom->GetCount();
      if (row.throwing) {
        eGrenadeMarks::MarkThrow(thrower_.Get(), Vec3(1, 2, 3), row.item);
      } else {
        eGrenadeMarks::MarkAttack(thrower_.Get(), Vec3(1, 2, 3), row.item);
      }
      // One draw for each mark, whatever the kind or occasion; a second one would shift the random
      // numbers of whatever draws next.
      EXPECT_EQ(Core::g_CurrentRandom->GetCount(), drawn + 1);
      const Actor::eGrenadeMark& mark = eGrenadeMarks::GetMarks().back();
      EXPECT_EQ(mark.player, 2);
      EXPECT_EQ(mark.radius, row.radius);
      EXPECT_EQ(mark.fg, row.item == &fg_);
      const int32_t lifetime = LastLifetime();
      EXPECT_GE(lifetime, Core::SecondsToMs(row.lowest));
      EXPECT_LE(lifetime, Core::SecondsToMs(row.highest));
      // The exact formulas, the difficulty factor being 1 without a level.
      float expected = 0.0f;
      if (row.item == &plain_) {
        // With r = 0.5 a throw lasts 0.5 s and an attack decision 0.175 s.
        expected = row.throwing ? 0.25f + 0.5f * r : 0.1f + 0.15f * r;
      } else {
        // With r = 0.4 a throw lasts 11.6 s, while the attack decision's 4.2 is cut to 4 s.
        expected = row.throwing ? 8.0f + 9.0f * r : std::trunc(3.0f * (r + 1.0f));
      }
      EXPECT_EQ(lifetime, Core::SecondsToMs(expected));
    }
  }
  // The long attack decision gives whole seconds 3, 4 or 5 only.
  for (const Actor::eGrenadeMark& mark : eGrenadeMarks::GetMarks()) {
    const int32_t ms = mark.expiry - Core::GetTime();
    // Among the `fg` marks the radius tells the occasions apart: 80 for an attack decision, 140
    // for a throw.
    if (mark.fg && mark.radius == 80.0f) {
      EXPECT_TRUE(ms == 3000 || ms == 4000 || ms == 5000) << ms;
    }
  }
}

// The tag has to be checked before the random draw, and a null item counts as untagged. The
// generator's count shows that a refused mark costs no number.
TEST_F(GrenadeMarks, ItemsWithoutTheGrenadeTagLeaveNoMarkAndDrawNothing) {
  const uint32_t drawn = Core::g_CurrentRandom->GetCount();
  eGrenadeMarks::MarkThrow(thrower_.Get(), Vec3(), &rock_);
  eGrenadeMarks::MarkAttack(thrower_.Get(), Vec3(), &rock_);
  eGrenadeMarks::MarkThrow(thrower_.Get(), Vec3(), nullptr);
  eGrenadeMarks::MarkAttack(thrower_.Get(), Vec3(), nullptr);
  EXPECT_TRUE(eGrenadeMarks::GetMarks().empty());
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), drawn);
}

TEST_F(GrenadeMarks, AMarkStopsOnlyItsOwnKindOfItsOwnPlayerInsideItsRadius) {
  // The centres lie about 283 apart, more than the two radii together, so no point is inside both
  // marks and each row below tests one of them.
  eGrenadeMarks::Add(thrower_.Get(), Vec3(100, 100, 0), 80.0f, 5.0f, true);
  eGrenadeMarks::Add(thrower_.Get(), Vec3(-100, -100, 0), 80.0f, 5.0f, false);
  struct eRow {
    const eActor* unit;
    Vec3 point;
    const eStuff* item;
    bool marked;
  };
  // The unit asking is mostly the ally, not the thrower, so a match rests on the player. The last
  // point is 48 and 64 away from the first mark, which is exactly 80, and again counts as outside.
  const eRow rows[] = {
      {ally_.Get(), Vec3(100, 100, 0), &fg_, true},
      {ally_.Get(), Vec3(100, 100, 0), &plain_, false},   // a plain grenade is not held by a long mark
      {ally_.Get(), Vec3(-100, -100, 0), &plain_, true},
      {ally_.Get(), Vec3(-100, -100, 0), &fg_, false},    // nor the reverse
      {ally_.Get(), Vec3(100, 100, 0), &rock_, false},    // `fg` without `grenade` is the plain kind
      {ally_.Get(), Vec3(-100, -100, 0), &rock_, true},
      {other_.Get(), Vec3(100, 100, 0), &fg_, false},     // another player's mark
      {ally_.Get(), Vec3(100, 100, 79.9f), &fg_, true},   // the distance is in 3D
      {ally_.Get(), Vec3(100, 100, 80.0f), &fg_, false},  // on the radius is outside
      {ally_.Get(), Vec3(148, 164, 0), &fg_, false},
  };
  for (const eRow& row : rows) {
    EXPECT_EQ(eGrenadeMarks::IsMarked(row.unit, row.point, row.item), row.marked)
        << row.point.x << " " << row.point.z << " " << (row.item == &fg_);
  }
}

TEST_F(GrenadeMarks, AMarkExpiresInTheQuantWhoseTimeReachesItAndTheOthersKeepTheirOrder) {
  // The three fall due at 10500, 10200 and 10300, so the middle entry is the first to go.
  eGrenadeMarks::Add(thrower_.Get(), Vec3(1, 0, 0), 80.0f, 0.5f, false);
  eGrenadeMarks::Add(thrower_.Get(), Vec3(2, 0, 0), 80.0f, 0.2f, false);
  eGrenadeMarks::Add(thrower_.Get(), Vec3(3, 0, 0), 80.0f, 0.3f, false);
  Core::GetQuantControl().SetTime(10199);
  eGrenadeMarks::Expire();
  EXPECT_EQ(eGrenadeMarks::GetMarks().size(), 3u);
  Core::GetQuantControl().SetTime(10200);
  eGrenadeMarks::Expire();
  ASSERT_EQ(eGrenadeMarks::GetMarks().size(), 2u);
  EXPECT_EQ(eGrenadeMarks::GetMarks()[0].position.x, 1.0f);
  EXPECT_EQ(eGrenadeMarks::GetMarks()[1].position.x, 3.0f);
  // Across the wrap of game time a mark due after it is kept.
  eGrenadeMarks::Clear();
  // 500 ms from here ends 400 ms past TimeInfinity, so comparing the two times as plain numbers
  // could take the mark for overdue.
  Core::GetQuantControl().SetTime(Core::TimeInfinity - 100);
  eGrenadeMarks::Add(thrower_.Get(), Vec3(), 80.0f, 0.5f, false);
  eGrenadeMarks::Expire();
  EXPECT_EQ(eGrenadeMarks::GetMarks().size(), 1u);
}

TEST_F(GrenadeMarks, TheEntriesMarkExpireAndClear) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name : {"Marks::Expire", "Marks::Clear", "Actor::eGrenadeMarks::MarkAttack", "Actor::Danger::Announce"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name;
  }
  // For a plain grenade both occasions give radius 80, so the lifetime identifies this one as an
  // attack decision: at most 250 ms, where a throw lasts at least that long.
  Actor::SensorCalls().addGrenadeMark(thrower_.Get(), Vec3(5, 5, 0), &plain_);
  Actor::Weapon::ShotActorCalls().announceDanger(thrower_.Get(), Vec3(6, 6, 0), &fg_);
  ASSERT_EQ(eGrenadeMarks::GetMarks().size(), 2u);
  EXPECT_EQ(eGrenadeMarks::GetMarks()[0].radius, 80.0f);
  EXPECT_LE(eGrenadeMarks::GetMarks()[0].expiry - Core::GetTime(), 250);
  EXPECT_EQ(eGrenadeMarks::GetMarks()[1].radius, 140.0f);
  // 250 ms is the longest an attack decision's plain mark can last, so the first mark is due
  // whatever was drawn; the `fg` throw has at least 8 s and stays.
  Core::GetQuantControl().SetTime(10000 + 250);
  Scene::PerceptionCalls().expireMarks();
  EXPECT_EQ(eGrenadeMarks::GetMarks().size(), 1u);
  // No mark outlives the scene.
  Scene::PerceptionCalls().clearMarks();
  EXPECT_TRUE(eGrenadeMarks::GetMarks().empty());
}

// A difficulty whose grenade timeout factor is 2 for every side.
class GrenadeMarksDifficulty : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Scene::ResetPlayers();
    Scene::SetCurrentPlayer(Scene::ePlayerId(0));
    Scene::CreateManager("default", true);
    // The order matters from here: the file has to exist before the folder is mounted and the
    // difficulties are loaded, and "hard" can be chosen only after that.
    Write("set/difficulty/hard.dl", "{difficulty {any {grenade_timeout 2}}}\n");
    IO::MountResources("", -1);
    Scene::Difficulty::LoadAll("");
    Scene::GetManager()->SetDifficulty(eTag("hard"));
    Core::GetQuantControl().SetTime(10000);
    thrower_->SetPlayer(2);
    fg_->AddAllTags(Tags("grenade fg"));
    Actor::eGrenadeMarks::Clear();
  }
  void TearDown() override {
    Actor::eGrenadeMarks::Clear();
    // The manager that holds the chosen difficulty goes before the difficulties are cleared, and
    // the game folder goes last.
    Scene::SetManager(nullptr);
    Scene::Difficulty::Clear();
    Scene::ResetPlayers();
    IoTests::GameFolderTest::TearDown();
  }
  static eTags Tags(const char* names) {
    eTags tags;
    tags.FromString(names, ' ');
    return tags;
  }

  const CoreTests::eQuantControlState time_;
  const CoreTests::eFreshRandom random_{};
  tRef<eActor> thrower_{new eActor(), kAdoptRef};
  tRef<eStuff> fg_{new eStuff(), kAdoptRef};
};

TEST_F(GrenadeMarksDifficulty, ALongThrowMarkPassesThroughTheGrenadeTimeoutFactor) {
  eRandom copy = *Core::g_CurrentRandom;
  const float r = static_cast<float>(copy.Next()) * (1.0f / 16777216.0f);
  Actor::eGrenadeMarks::MarkThrow(thrower_.Get(), Vec3(), fg_.Get());
  ASSERT_EQ(Actor::eGrenadeMarks::GetMarks().size(), 1u);
  // The factor multiplies the seconds before they become milliseconds: r = 0.5 gives 12.5 s,
  // doubled to 25000 ms.
  EXPECT_EQ(Actor::eGrenadeMarks::GetMarks()[0].expiry - Core::GetTime(), Core::SecondsToMs((8.0f + 9.0f * r) * 2.0f));
  // An attack decision's mark is not scaled.
  copy = *Core::g_CurrentRandom;
  const float q = static_cast<float>(copy.Next()) * (1.0f / 16777216.0f);
  Actor::eGrenadeMarks::MarkAttack(thrower_.Get(), Vec3(), fg_.Get());
  // The throw's mark is still at index 0, so this one is at 1. With q = 0.5 it lasts 4000 ms, not
  // 8000.
  EXPECT_EQ(Actor::eGrenadeMarks::GetMarks()[1].expiry - Core::GetTime(), Core::SecondsToMs(std::trunc(3.0f * (q + 1.0f))));
}

}  // namespace
