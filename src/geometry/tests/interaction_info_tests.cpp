// The names an interaction context carries (the event's name, the volume's
// and the component's): empty until given, kept when the volume or the
// component is cleared, and carried (or dropped) by copies and assignment
// exactly as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/tag.h"
#include "geometry/interaction_info.h"
#include "geometry/volume_record.h"

namespace {

// A record named like an entity's hit volume.
class eNamedVolume : public Physics::eVolumeRecord {
 public:
  explicit eNamedVolume(const char* name) : name_(name) {}
  const eTag& GetName() const override { return name_; }

 private:
  eTag name_;
};

TEST(InteractionInfoNames, AreEmptyUntilGivenAndOutliveTheirVolumeAndComponent) {
  Interaction::eInfo info(nullptr);
  EXPECT_TRUE(info.GetName().IsEmpty());
  EXPECT_TRUE(info.GetVolumeName().IsEmpty());
  EXPECT_TRUE(info.GetComponentName().IsEmpty());
  EXPECT_EQ(info.GetFlags(), 0u);

  eNamedVolume hull("Hull");
  info.SetVolume(&hull);
  info.SetName(eTag("pierce"));
  info.SetComponent(nullptr, eTag("turret"));
  EXPECT_EQ(info.GetVolumeName(), eTag("hull"));
  EXPECT_EQ(info.GetName(), eTag("pierce"));
  EXPECT_EQ(info.GetComponentName(), eTag("turret"));
  EXPECT_TRUE(info.Has(Interaction::eInfo::FlagVolume | Interaction::eInfo::FlagName));
  EXPECT_FALSE(info.Has(Interaction::eInfo::FlagComponent));

  // A cleared volume keeps its name to be found again; a nameless record
  // gives the empty name.
  info.SetVolume(nullptr);
  EXPECT_EQ(info.GetVolume(), nullptr);
  EXPECT_EQ(info.GetVolumeName(), eTag("hull"));
  Physics::eVolumeRecord bare;
  info.SetVolume(&bare);
  EXPECT_TRUE(info.GetVolumeName().IsEmpty());
  info.SetVolumeName(eTag("deck"));
  EXPECT_EQ(info.GetVolumeName(), eTag("deck"));
  info.SetName(eTag::Empty());
  EXPECT_TRUE(info.GetName().IsEmpty());
}

TEST(InteractionInfoNames, TravelWithCopiesAndAreDroppedByAssigningAContextWithout) {
  const eTag blast("blast");
  const int32_t before = blast.UseCount();
  {
    Interaction::eInfo named(nullptr);
    named.SetName(blast);
    named.SetVolumeName(blast);
    named.SetComponent(nullptr, blast);
    EXPECT_EQ(blast.UseCount(), before + 3);
    Interaction::eInfo copy(named);
    EXPECT_EQ(copy.GetName(), blast);
    EXPECT_EQ(copy.GetVolumeName(), blast);
    EXPECT_EQ(copy.GetComponentName(), blast);
    EXPECT_EQ(blast.UseCount(), before + 6);

    const Interaction::eInfo plain(nullptr);
    copy = plain;
    EXPECT_TRUE(copy.GetName().IsEmpty());
    EXPECT_TRUE(copy.GetVolumeName().IsEmpty());
    EXPECT_TRUE(copy.GetComponentName().IsEmpty());
    EXPECT_EQ(blast.UseCount(), before + 3);

    Interaction::eInfo other(nullptr);
    other.SetName(eTag("splash"));
    other = named;
    EXPECT_EQ(other.GetName(), blast);
    EXPECT_EQ(blast.UseCount(), before + 6);
  }
  // Every handle a context held is given back.
  EXPECT_EQ(blast.UseCount(), before);
}

// A lent name reads as a given one through any run of giving, lending,
// copying and assigning; it counts no use, and a copy counts its own (so a
// kept context outlives the lent tag). Two contexts walk the same random
// steps, one given every name and one lent it where lending is allowed.
TEST(InteractionInfoNames, ALentNameReadsAsAGivenOneAndCopiesOwnIt) {
  const std::vector<eTag> names = {eTag("pierce"), eTag("blast"), eTag(""), eTag("water")};
  std::vector<int32_t> before;
  for (const eTag& name : names) before.push_back(name.UseCount());
  std::mt19937 random(1021);
  for (int run = 0; run < 200; ++run) {
    Interaction::eInfo given(nullptr);
    Interaction::eInfo lent(nullptr);
    std::vector<std::unique_ptr<Interaction::eInfo>> kept;
    std::vector<eTag> keptNames;
    for (int step = 0; step < 12; ++step) {
      const eTag& name = names[random() % names.size()];
      switch (random() % 5) {
        case 0:
          given.SetName(name);
          lent.SetName(name);
          break;
        case 1:
        case 2:
          given.SetName(name);
          lent.LendName(name);
          break;
        case 3: {
          // A kept copy owns its name: it survives the lender's next name.
          kept.push_back(std::make_unique<Interaction::eInfo>(lent));
          keptNames.push_back(given.GetName());
          EXPECT_EQ(kept.back()->GetName(), given.GetName());
          break;
        }
        default: {
          Interaction::eInfo other(nullptr);
          if (random() % 2) other.LendName(names[random() % names.size()]);
          other = lent;
          EXPECT_EQ(other.GetName(), given.GetName());
          break;
        }
      }
      ASSERT_EQ(lent.GetName(), given.GetName()) << "run " << run << " step " << step;
      ASSERT_EQ(lent.GetFlags(), given.GetFlags());
    }
    // Kept copies still read the names they were made with.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->GetName(), keptNames[i]);
  }
  // Every use counted along the way is given back.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].UseCount(), before[i]);
}

TEST(InteractionInfoNames, ALentNameCountsNoUseAndACopyCountsOne) {
  const eTag pierce("pierce");
  const int32_t before = pierce.UseCount();
  Interaction::eInfo info(nullptr);
  info.LendName(pierce);
  EXPECT_EQ(info.GetName(), pierce);
  EXPECT_NE(info.GetFlags() & Interaction::eInfo::FlagName, 0u);
  EXPECT_EQ(pierce.UseCount(), before);
  {
    const Interaction::eInfo copy(info);
    EXPECT_EQ(pierce.UseCount(), before + 1);
    Interaction::eInfo assigned(nullptr);
    assigned = info;
    EXPECT_EQ(pierce.UseCount(), before + 2);
    EXPECT_EQ(assigned.GetName(), pierce);
  }
  EXPECT_EQ(pierce.UseCount(), before);
  // Giving a name after lending one replaces it, and the other way round.
  const eTag blast("blast");
  info.SetName(blast);
  EXPECT_EQ(info.GetName(), blast);
  info.LendName(pierce);
  EXPECT_EQ(info.GetName(), pierce);
  EXPECT_EQ(pierce.UseCount(), before);
}

// A lent volume answers as a set one (the volume, its name, the flags)
// without counting a use of the name; a copy counts its own and keeps the
// name once the volume is cleared.
TEST(InteractionInfoNames, ALentVolumeAnswersAsASetOne) {
  eNamedVolume hull("Hull");
  const int32_t before = hull.GetName().UseCount();
  Interaction::eInfo set(nullptr);
  Interaction::eInfo lent(nullptr);
  for (Physics::eVolumeRecord* volume :
       {static_cast<Physics::eVolumeRecord*>(&hull), static_cast<Physics::eVolumeRecord*>(nullptr)}) {
    set.SetVolume(volume);
    lent.LendVolume(volume);
    EXPECT_EQ(lent.GetVolume(), set.GetVolume());
    EXPECT_EQ(lent.GetVolumeName(), set.GetVolumeName());
    EXPECT_EQ(lent.GetFlags(), set.GetFlags());
  }
  EXPECT_EQ(hull.GetName().UseCount(), before + 1);
  {
    const Interaction::eInfo copy(lent);
    EXPECT_EQ(copy.GetVolumeName(), hull.GetName());
    EXPECT_EQ(hull.GetName().UseCount(), before + 2);
  }
  EXPECT_EQ(hull.GetName().UseCount(), before + 1);
}

}  // namespace
