// The actors' named flags: the registry's start-up names and its bound,
// the set's text forms, the written differences and the reflected property.
#include <gtest/gtest.h>

#include <string>

#include "core/tags.h"
#include "dda/parameter_accessor.h"
#include "dda/server.h"
#include "script/ables.h"
#include "script/tagged_flags.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace AblesTests {

namespace {

using Actor::eAbles;

// The names live as long as the program: a test that registers names takes
// them out again on every way out, so it finds them new when it runs again
// and the tests after it, in any order, find room.
struct eAblesPutBack {
  eTags saved = eAbles::Names();
  ~eAblesPutBack() { eAbles::RestoreNamesForTests(saved); }
};

TEST(Ables, TheStartUpNamesComeFirstAndANewNameTakesTheNextNumber) {
  eAblesPutBack putBack;
  EXPECT_EQ(eAbles::Find(eTag("crew")), eAbles::Crew);
  EXPECT_EQ(eAbles::Find(eTag("CREW")), 0);
  EXPECT_EQ(eAbles::Find(eTag("ally_crew")), eAbles::AllyCrew);
  EXPECT_EQ(eAbles::Find(eTag("select")), eAbles::Select);
  EXPECT_EQ(eAbles::Find(eTag("unmask")), 9);
  const size_t before = eAbles::Names().Size();
  EXPECT_GE(before, 10u);
  // The expected number is the list's size before the call, since numbers are positions. The mixed
  // case here and the lower case below must meet in one entry.
  EXPECT_EQ(eAbles::Register(eTag("Swim_Across")), static_cast<int>(before));
  EXPECT_EQ(eAbles::Register(eTag("swim_across")), static_cast<int>(before)) << "once";
  EXPECT_EQ(eTaggedFlags::Find(eTag("swim_across")), -1) << "the scripts' names are another list";
}

TEST(Ables, TheTextFormsSetOnlyRegisteredNames) {
  eAbles set;
  EXPECT_EQ(set.ToText(' '), "");
  set.Set(eAbles::Crew);
  const size_t before = eAbles::Names().Size();
  // The text replaces the whole set, so the crew flag set above is gone. The double space gives no
  // empty name, Talk matches whatever its case and the unregistered bogus is dropped.
  set.FromText("select  Talk bogus");
  // Names come out in index order, not in the order of the text.
  EXPECT_EQ(set.ToText(','), "talk,select");
  EXPECT_FALSE(set.Test(eAbles::Crew));
  EXPECT_EQ(eAbles::Find(eTag("bogus")), -1);
  EXPECT_EQ(eAbles::Names().Size(), before);
  // The search starts just above the given index, so -1 asks for the first set flag; a result of
  // -1 ends the walk.
  EXPECT_EQ(set.NextSet(-1), eAbles::Talk);
  EXPECT_EQ(set.NextSet(eAbles::Talk), eAbles::Select);
  EXPECT_EQ(set.NextSet(eAbles::Select), -1);
  // An index past the 32 flags: setting it is no error and testing it still gives false.
  set.Set(40);
  EXPECT_FALSE(set.Test(40));
}

TEST(Ables, DifferencesNameFlagsSetOnlyHereAndMarkThoseSetOnlyInThePrototype) {
  eAbles prototype;
  prototype.Set(eAbles::Select);
  prototype.Set(eAbles::Unmask);
  eAbles set;
  set.Set(eAbles::Unmask);
  set.Set(eAbles::Crew);
  const std::string against = IoTests::Written([&](eSDLWriter& writer) { set.WriteDifferences(writer, &prototype); });
  // Crew is set only here and select only in the prototype, which gives crew and -select; unmask
  // is set in both and is left out.
  EXPECT_NE(against.find("\"crew\""), std::string::npos) << against;
  EXPECT_NE(against.find("\"-select\""), std::string::npos) << against;
  EXPECT_EQ(against.find("unmask"), std::string::npos) << against;
  // Without a prototype there is nothing to leave out, so unmask appears too.
  const std::string alone = IoTests::Written([&](eSDLWriter& writer) { set.WriteDifferences(writer, nullptr); });
  EXPECT_NE(alone.find("\"crew\""), std::string::npos) << alone;
  EXPECT_NE(alone.find("\"unmask\""), std::string::npos) << alone;
}

class eAblesHolder : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "ables holder"; }
  // Publishes the set as a property under the name by which the test below opens it.
  void DDA_Handle() override { eAbles::DDA_Handle("ables", ables); }
  eAbles ables;
};

TEST(Ables, ThePropertyReadsAndWritesTheTextWithoutRegistering) {
  eAblesHolder holder;
  holder.ables.Set(eAbles::Fight);
  DDA::eParameter<std::string> property(&holder, "ables");
  EXPECT_EQ(property.Get(), "fight");
  const size_t before = eAbles::Names().Size();
  // Writing replaces fight and drops never_seen without giving it a number, so text written to the
  // property cannot use up the 32 places.
  property.Set("repair never_seen recruit");
  EXPECT_EQ(holder.ables.ToText(' '), "repair recruit");
  EXPECT_EQ(eAbles::Names().Size(), before);
}

TEST(Ables, TheThirtyThirdNameIsFatal) {
  eAblesPutBack putBack;
  // Starts from the current size, whatever is registered already; each filler carries its own
  // number, so the last one is filler_31.
  for (int i = static_cast<int>(eAbles::Names().Size()); i < eAbles::kMaxFlags; ++i) {
    eAbles::Register(eTag("filler_" + std::to_string(i)));
  }
  EXPECT_EQ(eAbles::Names().Size(), 32u);
  EXPECT_EQ(eAbles::Register(eTag("filler_31")), 31);
  EXPECT_EQ(CoreTests::FatalMessage([] { eAbles::Register(eTag("one_too_many")); }),
            "Number of tagged flags overflow (32 is maximum)");
}

}  // namespace

}  // namespace AblesTests
