// The names an interaction context carries (the event's name, the volume's
// and the component's): empty until given, kept when the volume or the
// component is cleared, and carried (or dropped) by copies and assignment
// exactly as given.
#include <gtest/gtest.h>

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

}  // namespace
