/*
 * Raises events on units with a three-row table, then checks which handlers ran, what the trace
 * logged and what a context keeps through freezing and saving. Marks read text@row, with rows
 * counted from the most general block: 0 for "", 1 for "generic", 2 for "unit". The freezing tests
 * use a unit with a real volume, because a frozen context holds its volume by name and has to find
 * it again in an entity.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "interaction/context.h"
#include "interaction/rules.h"
#include "interaction/tests/interaction_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Interaction::eInfo;
using InteractionTests::Marks;
using Strings = std::vector<std::string>;

// Three rows for a unit: every entity's, the generic block, the unit's.
const char* const kRows = R"({entities
  {"" {on "hit" {mark "base"}} {on "solo" {run_inherited} {mark "solo"}} {on bullet_hit {mark "shot"}}}
  {"generic"}
  {"unit" {on "hit" overload {mark "top"} {run_inherited} {run_inherited} {mark "top again"}}}
})";

// A unit with a hit volume "hull" on its body bone.
const char* const kHulled = R"({game_entity {Skeleton {Bone "body"}} {Volume "hull" {Bone "body"} {Box 1 1 1}}})";

class Raising : public InteractionTests::RulesTest {};

TEST_F(Raising, AnInheritedRunGoesToTheNearestRowAboveAndPutsTheRunningRowBack) {
  Load(kRows);
  const tRef<eGameEntity> unit = Make("unit");
  eInfo info(unit.Get());
  info.Raise(eTag("hit"));
  // Row 1 has no "hit" handler: row 0 runs, twice, and the list goes on at
  // its own row.
  EXPECT_EQ(Marks(), (Strings{"top@2", "base@0", "base@0", "top again@2"}));
  // A run that moved to row 0 and did not come back would leave 0 here, and the last mark would
  // read "top again@0".
  EXPECT_EQ(info.GetRow(), 2);

  Marks().clear();
  // Only row 0 handles solo, so the unit's event starts there. Its run_inherited finds no row
  // above, and the list still goes on to its mark.
  eInfo(unit.Get()).Raise(eTag("solo"));
  EXPECT_EQ(Marks(), Strings{"solo@0"}) << "nothing is above row 0";

  Marks().clear();
  // Four ways to have nothing to run: an event no row handles, a context without an entity, the
  // no-handler value and a column past the table's end.
  eInfo(unit.Get()).Raise(eTag("unknown"));
  eInfo(nullptr).Raise(eTag("hit"));
  eInfo(unit.Get()).RunIfValid(eInfo::kNoHandler);
  eInfo(unit.Get()).RunHandler(200);  // a column the table does not have
  EXPECT_TRUE(Marks().empty()) << "an unhandled event runs nothing";
}

TEST_F(Raising, UnloadingClearsEveryTypesTableAndLoadingGivesItsNewOne) {
  Load(kRows);
  const tRef<eGameEntity> unit = Make("unit");
  const Interaction::eEntityInfo* before = Table(*unit);
  ASSERT_NE(before, nullptr);
  Interaction::Deinit();
  EXPECT_EQ(Table(*unit), nullptr) << "no type keeps a table that is gone";
  eInfo(unit.Get()).Raise(eTag("hit"));
  // Asks for a column directly, without the lookup by event name, so the null table is met on this
  // path too.
  Entity::InteractionCalls().runHandler(unit.Get(), 0);
  EXPECT_TRUE(Marks().empty());

  // A level loaded later raises on the entities of descriptions loaded
  // before it.
  Interaction::Init();
  // The unit is not made again: Init gave the kept type data it shares a new table.
  ASSERT_NE(Table(*unit), nullptr);
  eInfo(unit.Get()).Raise(eTag("solo"));
  EXPECT_EQ(Marks(), Strings{"solo@0"});
}

TEST_F(Raising, TheEventTraceLogsTheWatchedEntitysEventsAndItsContext) {
  Load(kRows);
  const tRef<eGameEntity> unit = Make("unit");
  const tRef<eGameEntity> other = Make("unit");
  CoreTests::eSavedVariable trace(*Core::FindVariable("dbg_interactionEvent"));
  CoreTests::eSavedVariable info(*Core::FindVariable("dbg_interactionEventInfo"));
  const CoreTests::eConsoleLines lines({"con_debugs"});
  // Makes unit the watched entity. The other one has the same table and handler, so only the
  // selection can tell their events apart.
  Entity::EditorCalls().getSelection.Bind([&] { return std::vector<eEntity*>{unit.Get()}; });

  RunSlot(*unit, Interaction::EventBulletHit);
  EXPECT_EQ(lines.Count("EVENT:"), 0u) << "off by default";
  Core::FindVariable("dbg_interactionEvent")->SetInt(1);
  RunSlot(*other, Interaction::EventBulletHit);
  EXPECT_EQ(lines.Count("EVENT:"), 0u) << "only the watched entity's";
  RunSlot(*unit, Interaction::EventBulletHit);
  EXPECT_EQ(lines.Count("EVENT: bullet_hit"), 1u);
  EXPECT_EQ(lines.Count("Info entity:"), 0u);
  Core::FindVariable("dbg_interactionEventInfo")->SetInt(1);
  eInfo named(unit.Get());
  named.SetName(eTag("left"));
  named.Raise(eTag("solo"));
  EXPECT_EQ(lines.Count("EVENT: effect \"solo\""), 1u);
  EXPECT_EQ(lines.Count("Info entity: \"unit{"), 1u);
  EXPECT_EQ(lines.Count("  Name: left"), 1u);
  // The bound function refers to the local unit, so it must be gone before the test returns.
  Entity::EditorCalls().getSelection.Unbind();
}

TEST_F(Raising, AFrozenContextIsSavedWithoutWhatCannotBeFoundAgainAndReadBackByName) {
  Load(kRows);
  const tRef<eGameEntity> unit = Make("unit", kHulled);
  const tRef<eGameEntity> other = Make("unit", kHulled);
  Entity::eVolume* hull = unit->GetVolumeSet().Find(eTag("hull"));
  ASSERT_NE(hull, nullptr);
  eInfo kept(unit.Get());
  kept.SetVolume(hull);
  kept.SetName(eTag("Left"));
  kept.SetPosition(Vec3(1.5f, -2.0f, 3.0f));
  kept.SetData(7.0f);
  kept.SetEffector(other.Get());
  kept.SetBone(unit->GetSkeleton());
  kept.Freeze(true);
  EXPECT_FALSE(kept.Has(eInfo::FlagEffector)) << "a frozen context trusts no effector";

  const std::string text = IoTests::Written([&](eSDLWriter& writer) { kept.Write(writer); });
  // Effector, bone and data are set above but not saved. Data does survive a freeze in memory, as
  // the next test shows; it is only left out of the text.
  const uint32_t saved = eInfo::FlagFrozen | eInfo::FlagPosition | eInfo::FlagVolume | eInfo::FlagName;
  EXPECT_EQ(text, std::to_string(saved) + R"( {Name "left"}{Position 1.5 -2 3}{Volume "hull"})");

  // Read for the other entity: its own volume of that name is found.
  eInfo back(other.Get());
  IoTests::eTextReader reader(text);
  back.Read(*reader);
  EXPECT_EQ(back.GetFlags(), saved);
  EXPECT_EQ(back.GetName(), eTag("left"));
  EXPECT_EQ(back.GetPosition().y, -2.0f);
  // A pointer to the first unit's volume would fail here: the name is looked up in the entity that
  // back was made for.
  EXPECT_EQ(back.GetVolume(), other->GetVolumeSet().Find(eTag("hull")));
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { back.Write(writer); }), text);

  // Flag bits whose blocks are missing are cleared; no bits at all is its
  // flag word alone.
  eInfo claimed(unit.Get());
  IoTests::eTextReader claims(std::to_string(eInfo::FlagVolume | eInfo::FlagData | eInfo::FlagName));
  claimed.Read(*claims);
  EXPECT_EQ(claimed.GetFlags(), 0u);
  const eInfo empty(unit.Get());
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { empty.Write(writer); }), "0");
}

TEST_F(Raising, UnfreezingFindsTheVolumeAgainForgetsBoneAndBulletAndKeepsTheRest) {
  Load(kRows);
  const tRef<eGameEntity> unit = Make("unit", kHulled);
  Entity::eVolume* hull = unit->GetVolumeSet().Find(eTag("hull"));
  eInfo kept(unit.Get());
  kept.SetVolume(hull);
  kept.SetBone(unit->GetSkeleton());
  // Only a non-null address is needed to see the bullet forgotten; it is no real bullet and must
  // not be read through.
  kept.SetBullet(reinterpret_cast<Actor::eBullet*>(hull), nullptr);
  kept.SetData(2.0f);
  kept.Freeze(true);
  kept.Freeze(false);
  EXPECT_EQ(kept.GetVolume(), hull);
  EXPECT_EQ(kept.GetFlags(), eInfo::FlagVolume | eInfo::FlagData | eInfo::FlagStuff);
  EXPECT_EQ(kept.GetBone(), nullptr);
  EXPECT_EQ(kept.GetBullet(), nullptr);

  eInfo nameless(unit.Get());
  // The flags are set by hand, so the context claims a frozen volume without ever having stored a
  // name.
  nameless.SetFlags(eInfo::FlagVolume | eInfo::FlagFrozen);
  nameless.Freeze(false);
  EXPECT_FALSE(nameless.Has(eInfo::FlagVolume)) << "an empty volume name finds nothing";
}

}  // namespace
