// The sensor's half of the unmasking rules: a disguised entry's progress
// look by look, the moment its disguise is seen through, and the reveal of
// a unit noticed by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "perception/sensor.h"
#include "perception/unmask.h"
#include "platform/counted_ref.h"
#include "scene/play/fog_of_war.h"
#include "script/ables.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace UnmaskSensorTests {

namespace {

using Actor::eSensor;
using Actor::Sensor::eMemoryEntry;

// Each test starts at time 10000 with a sensor owned by an actor of player 0 and one memory entry
// for a unit 10 units away, disguised, visible and able to be unmasked. The tests then call the
// sensor's unmasking methods directly on that entry, so the elapsed time is the argument they pass
// and not the clock. The rule lists and the fog are global, which is why TearDown resets them.
class UnmaskSensor : public testing::Test {
 protected:
  void SetUp() override {
    Core::GetQuantControl().SetTime(10000);
    // The profile gives neither times nor ranges, so its rule runs on the defaults: a full 100 in
    // 1000 ms up to 20 units, and the unit stands at 10.
    IoTests::eTextReader reader(R"({unmasking {Profile "close" {Rule {True}}}})");
    // The block start and the signature word are consumed here because Read expects to begin at
    // the first profile. The closing brace is likewise left for the caller.
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Actor::Unmask::Read(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    observer_ = NewActor(Vec3(0, 0, 0));
    observer_->ChangePlayer(0);
    unit_ = NewActor(Vec3(10, 0, 0));
    unit_->SetAbility(Actor::eAbles::Unmask, true);
    sensor_ = tRef<eSensor>(new eSensor(), kAdoptRef);
    sensor_->Attach(observer_.Get());
    entry_ = sensor_->CreateEntry(unit_.Get());
    // A friend by its mask, an enemy by its true player.
    entry_->classification = eMemoryEntry::Classified | eMemoryEntry::ApparentFriend;
    entry_->position = unit_->GetPosition();
    entry_->state |= eMemoryEntry::Visible;
  }
  void TearDown() override {
    // The sensor goes first, while the actors it is attached to and remembers are still held by
    // the members below.
    sensor_ = tRef<eSensor>();
    Actor::Unmask::Clear();
    Scene::FogOfWar::Reset();
  }
  static tRef<eActor> NewActor(const Vec3& at) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    return actor;
  }
  // A count instead of a yes or no, so that a tag added twice shows up as 2.
  size_t UnmaskedTags() const {
    const eTags& tags = unit_->GetTags();
    return static_cast<size_t>(std::count(tags.begin(), tags.end(), eTag("unmasked")));
  }

  // As a member it is constructed before SetUp moves the clock and destroyed after TearDown has
  // run.
  const CoreTests::eQuantControlState time_;
  tRef<eActor> observer_;
  tRef<eActor> unit_;
  tRef<eSensor> sensor_;
  // Points into the sensor's memory, so it must not be used once sensor_ is dropped.
  eMemoryEntry* entry_ = nullptr;
};

TEST_F(UnmaskSensor, LooksAddTheRateUntilTheDisguiseIsSeenThrough) {
  sensor_->SetUnmaskProfileName("close");
  // Within 1 m the default rule unmasks in a second: 60 and 40 more.
  sensor_->AccumulateUnmask(*entry_, 600.0f);
  EXPECT_FLOAT_EQ(entry_->unmaskProgress, 60.0f);
  EXPECT_FALSE(entry_->Is(eMemoryEntry::Unmasked));
  // 60 + 40 reaches the full 100, which sets the bit and puts the progress back to zero instead of
  // leaving it at 100.
  sensor_->AccumulateUnmask(*entry_, 400.0f);
  EXPECT_TRUE(entry_->Is(eMemoryEntry::Unmasked));
  EXPECT_EQ(entry_->unmaskProgress, 0.0f);
}

TEST_F(UnmaskSensor, WithoutAGainTheProgressFallsThreeASecond) {
  sensor_->SetUnmaskProfileName("close");
  sensor_->AccumulateUnmask(*entry_, 500.0f);
  ASSERT_FLOAT_EQ(entry_->unmaskProgress, 50.0f);
  // Each change takes away one condition for a gain and leaves the others in place. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct eCase {
    const char* name;
    void (*change)(eMemoryEntry&, eActor&, eSensor&);
  };
  const eCase cases[] = {
      {"not visible", [](eMemoryEntry& entry, eActor&, eSensor&) { entry.state &= ~eMemoryEntry::Visible; }},
      {"not to be unmasked", [](eMemoryEntry&, eActor& unit, eSensor&) { unit.SetAbility(Actor::eAbles::Unmask, false); }},
      {"no profile", [](eMemoryEntry&, eActor&, eSensor& sensor) { sensor.SetUnmaskProfileName("nobody"); }},
  };
  for (const eCase& c : cases) {
    entry_->unmaskProgress = 50.0f;
    c.change(*entry_, *unit_, *sensor_);
    // Two seconds at three a second take 6 from 50.
    sensor_->AccumulateUnmask(*entry_, 2000.0f);
    EXPECT_FLOAT_EQ(entry_->unmaskProgress, 44.0f) << c.name;
    // Twenty seconds would take 60 from the remaining 44, so this checks that the progress stops
    // at zero and does not go negative.
    sensor_->AccumulateUnmask(*entry_, 20000.0f);
    EXPECT_EQ(entry_->unmaskProgress, 0.0f) << c.name;
    entry_->state |= eMemoryEntry::Visible;
    unit_->SetAbility(Actor::eAbles::Unmask, true);
    sensor_->SetUnmaskProfileName("close");
  }
  // An entry whose disguise is seen through takes no part.
  entry_->classification |= eMemoryEntry::TrueFriend;
  entry_->unmaskProgress = 50.0f;
  // Neither a gain nor the fall applies here: with the fall it would be 44.
  sensor_->AccumulateUnmask(*entry_, 2000.0f);
  EXPECT_EQ(entry_->unmaskProgress, 50.0f);
}

TEST_F(UnmaskSensor, UnmaskingSetsTheBitLogsAndTagsTheUnitOnce) {
  const CoreTests::eConsoleLines lines({"con_debugs"});
  sensor_->Unmask(*entry_);
  EXPECT_TRUE(entry_->Is(eMemoryEntry::Unmasked));
  EXPECT_EQ(UnmaskedTags(), 1u);
  ASSERT_FALSE(lines.Lines().empty());
  EXPECT_NE(lines.Lines().back().find("unit " + Entity::GetDebugName(observer_.Get()) + " detected " +
                                      Entity::GetDebugName(unit_.Get())),
            std::string::npos)
      << lines.Lines().back();
  // The unit already carries the tag, and a repeated call must not add another.
  sensor_->Unmask(*entry_);
  EXPECT_EQ(UnmaskedTags(), 1u);

  // Not disguised, or not to be unmasked: nothing.
  entry_->classification = eMemoryEntry::Classified;
  sensor_->Unmask(*entry_);
  EXPECT_FALSE(entry_->Is(eMemoryEntry::Unmasked));
  // Assigning the whole classification leaves the Unmasked bit off, so the last check would notice
  // if the call set it in spite of the missing ability.
  entry_->classification = eMemoryEntry::Classified | eMemoryEntry::ApparentFriend;
  unit_->SetAbility(Actor::eAbles::Unmask, false);
  sensor_->Unmask(*entry_);
  EXPECT_FALSE(entry_->Is(eMemoryEntry::Unmasked));
}

TEST_F(UnmaskSensor, ARevealShowsTheUnitToTheOwnersPlayerForItsTime) {
  Scene::FogOfWar::Reset();  // on
  // The soldier is a plain actor with the tag "human", so it is the tag that earns it the shorter
  // reveal time.
  eTags human;
  human.FromString("human", ' ');
  const tRef<eActor> soldier = NewActor(Vec3(0, 0, 0));
  soldier->SetTags(human);
  sensor_->Reveal(soldier.Get());
  sensor_->Reveal(unit_.Get());
  // Two seconds from 10000 for the human, and five for the untagged unit below.
  EXPECT_EQ(soldier->GetVisibility(0)->visibleUntil, 12000);
  EXPECT_EQ(unit_->GetVisibility(0)->visibleUntil, 15000);
  EXPECT_FALSE(unit_->HasState(eEntity::StateFoggedAtSpawn)) << "an AI owner spots for no player";
  sensor_->Reveal(nullptr);

  // With the fog off, or an owner of no player, nothing is shown.
  Core::GetQuantControl().SetTime(20000);
  // At time 20000 a reveal would move the end to 25000, so an unchanged 15000 proves that nothing
  // was written.
  Scene::FogOfWar::SetBase(0);
  sensor_->Reveal(unit_.Get());
  EXPECT_EQ(unit_->GetVisibility(0)->visibleUntil, 15000);
  Scene::FogOfWar::SetBase(1);
  observer_->ChangePlayer(255);
  sensor_->Reveal(unit_.Get());
  EXPECT_EQ(unit_->GetVisibility(0)->visibleUntil, 15000);

  // A user's unit marks what it notices.
  observer_->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
  // The observer is still of player 255 here, so the mark depends on the user's control and not on
  // the visibility time.
  observer_->GetBrain()->SetControl(Actor::ControlUser);
  sensor_->Reveal(unit_.Get());
  EXPECT_TRUE(unit_->HasState(eEntity::StateFoggedAtSpawn));
}

}  // namespace

}  // namespace UnmaskSensorTests
