/*
 * Exercises the waypoint collection from text to route choice. Most tests load a helper block into
 * the shared collection and then look waypoints up by name, so a name or identifier taken earlier
 * in a test still counts later in it. Covered are saving and reloading, numeric names, the
 * weighted and filtered choice of the next waypoint, the walk that finds a predecessor, property
 * access and the editor's link repairs. Draws are checked against a second generator with the same
 * seed, and the table of link targets by slot against a plain lookup by name after each random
 * edit.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/tags.h"
#include "dda/server.h"
#include "dda/value.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/search.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/waypoints/waypoints.h"
#include "scene/files/load_progress.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eRemapableId;
using Helper::eWaypoint;
using Helper::eWaypointLink;
using Helper::eWaypoints;

class Waypoints : public MissionTests::eMissionWorld {
 protected:
  // Reads a helper block's content (one or more "waypoints" blocks).
  static void Load(const std::string& text) { MissionTests::LoadHelperBlock(text); }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { eWaypoints::Instance().Save(writer); });
  }
  // The name must already be loaded: a missing one is reported, but the expectation does not stop
  // the test before the pointer is used.
  static eWaypoint& Waypoint(const char* name) {
    eWaypoint* waypoint = eWaypoint::Find(eRemapableId(name));
    EXPECT_NE(waypoint, nullptr) << name;
    return *waypoint;
  }
  static eRemapableId Name(const char* text) { return eRemapableId(text); }
};

TEST_F(Waypoints, GroupsLinksAndFiltersRoundTripInNameOrder) {
  const MissionTests::eTestCommands commands;
  Load(R"({waypoints "North" {"b" {position 1 2 3} {radius 50} {offsetz 0.4}}
                             {"a" {position 4 5 6} {transition "b" {weight 3} {filter {tag "Tank"} {mids 7 8} {inverse}}}
                                                   {transition "c"} {transition "b" {filter {inverse}}}}}
          {waypoints {"c" {offsetz -2} {transition "a" {weight 0}} {commands {delay {time 2}} {test_log {value 3}}}}}
          {waypoints "empty"})");
  // The unnamed group is not listed, while "empty" is listed although it holds no waypoint.
  EXPECT_EQ(eWaypoints::Instance().GetGroups(), (std::vector<eRemapableId>{Name("north"), Name("empty")}));
  EXPECT_EQ(Waypoint("b").offsetz, 0.4f);
  EXPECT_EQ(Waypoint("A").GetGroup(), Name("north"));
  // Saving normalises the text: names come out in lower case, the unnamed group comes first, "a"
  // precedes "b", a filter's ids precede its tag, and the group without waypoints is left out. A
  // weight is written when it was given as 3 or 0, and not for a link that gave none.
  const std::string saved = Saved();
  EXPECT_EQ(saved,
            "{waypoints\r\n"
            "\t{\"c\" {position 0 0 0}{offsetz -2}{transition \"a\" {weight 0}}{commands\r\n"
            "\t\t\t{delay\r\n\t\t\t\t{time 2}\r\n\t\t\t}\r\n"
            "\t\t\t{test_log\r\n\t\t\t\t{value 3}\r\n\t\t\t}\r\n\t\t}}}\r\n"
            "{waypoints \"north\"\r\n"
            "\t{\"a\" {position 4 5 6}{transition \"b\" {weight 3}{filter {mids 7 8}{tag \"tank\"}{inverse}}}"
            "{transition \"c\"}{transition \"b\" {filter {inverse}}}}\r\n"
            "\t{\"b\" {position 1 2 3}{radius 50}{offsetz 0.4}}}\r\n");

  // The names must be free again before the saved text is loaded, or its waypoints would be
  // refused as duplicates.
  MissionTests::SendSceneEvent(Helper::kEventWorldGone);
  EXPECT_TRUE(eWaypoints::Instance().GetWaypoints().empty());
  EXPECT_TRUE(eWaypoints::Instance().GetGroups().empty());
  Load(saved);
  EXPECT_EQ(Saved(), saved);

  // The arrival commands report their references inside the command
  // context.
  struct eVisitor : Helper::eSearch {
    // Each command is noted with the innermost context at that moment, so the expected "@2" shows
    // that the block and both its commands are visited between one push and its pop.
    void VisitCommand(std::string_view name) override {
      seen += std::string(name) + "@" + std::to_string(contexts.back()) + " ";
    }
    void PushContext(int32_t context) override { contexts.push_back(context); }
    void PopContext() override { contexts.pop_back(); }
    // Starts with an outer context of 0, so back() is valid before any push; finding just that 0
    // at the end proves pushes and pops were balanced.
    std::vector<int32_t> contexts{0};
    std::string seen;
  } visitor;
  Waypoint("c").Search(visitor);
  EXPECT_EQ(visitor.seen, "(block)@2 delay@2 test_log@2 ");
  EXPECT_EQ(visitor.contexts, std::vector<int32_t>{0});
}

TEST_F(Waypoints, NumericNamesHoldTheirIdentifierAndBadEntriesAreFatal) {
  const CoreTests::eFreshLog log;
  Load(R"({waypoints {"17"} {"0"} {"4096"} {"99999999999"}})");
  // A numeric name within range reserves its number. 4096 is just out of range and 99999999999
  // does not even fit 32 bits; both get -1 but can still be found as plain names.
  EXPECT_EQ(Waypoint("17").GetReservedId(), 17);
  EXPECT_EQ(Waypoint("0").GetReservedId(), 0);
  EXPECT_EQ(Waypoint("4096").GetReservedId(), -1);
  EXPECT_EQ(Waypoint("99999999999").GetReservedId(), -1);
  EXPECT_NE(log.Content().find("Waypoint id 4096 out of range, used as a name"), std::string::npos);
  EXPECT_NE(log.Content().find("Waypoint id 99999999999 out of range, used as a name"), std::string::npos);

  // The rows build on the waypoints loaded above. "017" is a different text from "17" but the same
  // number, so it clashes on the identifier. "4096" holds no identifier, so it clashes on the name
  // instead. "x" and "X" are one name.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({waypoints {"17"}})", "Can't use waypoint id, it already used"},
      {R"({waypoints {"017"}})", "Can't use waypoint id, it already used"},
      {R"({waypoints {"4096"}})", "waypoint ID must be unique"},
      {R"({waypoints {"x"} {"X"}})", "waypoint ID must be unique"},
      {R"({waypoints {"5" {radius 0}}})", "radius is zero!"},
      {R"({waypoints {"6" {transition "a" {wait 1}}}})", "unexpected token"},
      {R"({waypoints {"7" {transition "a" {filter {weight 1}}}}})", "unexpected token"},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreTests::FatalMessage([&] { Load(c.text); }), c.message) << c.text;

  // A waypoint that failed gave its identifier back; fresh names avoid the
  // identifiers numeric names hold.
  Load(R"({waypoints {"5"} {"6"} {"7"}})");
  // The load above would have been fatal had 5, 6 or 7 stayed reserved. Now 0, 5, 6, 7 and 17 are
  // held, so the lowest free numbers are 1 and then 2.
  EXPECT_EQ(eWaypoints::Instance().Create()->GetWaypointName(), Name("1"));
  EXPECT_EQ(eWaypoints::Instance().Create()->GetWaypointName(), Name("2"));

  // The world's end frees every identifier.
  MissionTests::SendSceneEvent(Helper::kEventWorldGone);
  // Both names were in use a moment ago, 17 from the text and 1 from Create(), so loading them
  // shows that the reservations went with the world.
  Load(R"({waypoints {"17"} {"1"}})");
  EXPECT_EQ(Waypoint("17").GetReservedId(), 17);
}

TEST_F(Waypoints, MissionIdsAreRemappedOnReading) {
  // A unit of the file's id 5 was given another id because 5 was taken.
  Unit(5);
  // The second unit asks for the same id and has to be given another, which sets up the mapping
  // that the filter below must follow.
  MissionTests::eActorEntity* moved = Unit(5);
  const uint16_t remapped = moved->record.id;
  ASSERT_NE(remapped, 5);
  Load(R"({waypoints {"a" {transition "b" {filter {mids 5 9}}}}})");
  // The 5 in the filter follows the unit to its new id, while 9, for which no unit was made, stays
  // as written.
  EXPECT_EQ(Waypoint("a").GetLinks()[0].mids, (std::vector<uint16_t>{remapped, 9}));
}

TEST_F(Waypoints, WeightsShareTheDrawsAndAWeightOfZeroIsNeverChosen) {
  Load(R"({waypoints {"hub" {transition "b" {weight 1}} {transition "c" {weight 3}} {transition "d" {weight 0}}}})");
  const eWaypoint& hub = Waypoint("hub");
  random_.SetSeed(2024);
  // A second generator with the same seed predicts each draw without touching the one under test.
  eRandom reference;
  reference.SetSeed(2024);
  std::map<std::string, int> counts;
  for (int i = 0; i < 4000; ++i) {
    const std::string chosen = hub.ChooseNext(nullptr, eRemapableId()).GetText();
    ++counts[chosen];
    // One draw per choice: (value >> 8) mod the sum of the weights, walked
    // in link order.
    const uint32_t d = reference.Next() % 4;
    // The weights add up to 1 + 3 + 0 = 4, so a remainder of 0 picks "b" and 1, 2 or 3 pick "c".
    // "d" adds nothing to the sum and no remainder reaches it.
    ASSERT_EQ(chosen, d < 1 ? "b" : "c") << i;
  }
  EXPECT_EQ(random_.GetCount(), 4000u);
  EXPECT_EQ(counts.count("d"), 0u);
  // With 4000 draws the standard deviation of a share of 0.25 is about 0.007, so 0.02 leaves
  // nearly three of them; the fixed seed makes the outcome repeatable anyway.
  EXPECT_NEAR(counts["b"] / 4000.0, 0.25, 0.02);
  EXPECT_NEAR(counts["c"] / 4000.0, 0.75, 0.02);
}

TEST_F(Waypoints, ABackLinkIsTakenOnlyWhenNothingElseIs) {
  Load(R"({waypoints {"end"} {"turn" {transition "from"}} {"zero" {transition "from"} {transition "x" {weight 0}}}
                     {"fork" {transition "from"} {transition "on"}}})");
  random_.SetSeed(1);
  EXPECT_EQ(Waypoint("end").ChooseNext(nullptr, Name("from")), eRemapableId());
  EXPECT_EQ(random_.GetCount(), 0u) << "no links: no draw";
  EXPECT_EQ(Waypoint("turn").ChooseNext(nullptr, Name("from")), Name("from"));
  // The other link has weight 0 and cannot be drawn, so going back is the only way on.
  EXPECT_EQ(Waypoint("zero").ChooseNext(nullptr, Name("from")), Name("from"));
  EXPECT_EQ(Waypoint("fork").ChooseNext(nullptr, Name("from")), Name("on"));
  // Coming from another waypoint, the same link is an ordinary one and not a way back.
  EXPECT_EQ(Waypoint("turn").ChooseNext(nullptr, Name("elsewhere")), Name("from"));
}

TEST_F(Waypoints, FiltersAcceptUnitsByTagOrMissionIdAndInverseNegates) {
  MissionTests::eActorEntity* tank = Unit(7);
  eTags tags;
  tags.AddName("tank");
  tank->SetTags(tags);
  MissionTests::eActorEntity* soldier = Unit(8);

  // Builds a link with nothing but its filter set, since the cases below ask Accepts() directly
  // and need neither a target nor a weight.
  const auto link = [](std::vector<uint16_t> mids, const char* tag, bool inverse) {
    eWaypointLink result;
    result.mids = std::move(mids);
    result.tag = eTag(tag);
    result.inverse = inverse;
    return result;
  };
  // A tag, when given, decides alone: the soldier has the listed id 8 and is still refused, while
  // the tank, id 7, passes on its tag. The inverse flag flips the result for a filter with
  // content, but an empty filter accepts everybody even when inverted.
  const struct {
    eWaypointLink link;
    eActor* actor;
    bool accepts;
  } cases[] = {
      {link({8}, "", false), nullptr, true},                  // no actor: every link
      {link({8}, "", false), soldier->AsActor(), true},       // its mission id
      {link({8}, "", false), tank->AsActor(), false},         //
      {link({8}, "", true), soldier->AsActor(), false},       // inverted
      {link({}, "", true), tank->AsActor(), true},            // empty and inverted: everybody
      {link({8}, "tank", false), soldier->AsActor(), false},  // the tag only, not the ids
      {link({8}, "tank", false), tank->AsActor(), true},
      {link({}, "TANK", true), tank->AsActor(), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].link.Accepts(cases[i].actor), cases[i].accepts) << i;

  // A filtered-out link is no candidate; the others share the draw.
  Load(R"({waypoints {"gate" {transition "tanks" {filter {tag "tank"}}} {transition "road"}}})");
  // Both links have the same default weight, so if the filtered one were still drawn, twenty right
  // answers in a row would come about by chance only once in about a million runs.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Waypoint("gate").ChooseNext(soldier->AsActor(), Name("")), Name("road"));
}

TEST_F(Waypoints, ThePredecessorIsFoundOnADepthFirstWalkFromTheFirst) {
  Load(R"({waypoints {"a" {transition "gone"} {transition "b"}} {"b" {transition "c"} {transition "d"}} {"c"}
                     {"d" {transition "a"} {transition "b"}}})");
  // From "a" the target "gone" does not exist and is passed over; the walk goes on to "b", whose
  // first link is "c", so "b" is the answer. To get back to "a" it goes through "b", finds "c" a
  // dead end, and reaches "a" from "d".
  EXPECT_EQ(Waypoint("c").FindPredecessor(nullptr, Name("a")), Name("b"));
  EXPECT_EQ(Waypoint("a").FindPredecessor(nullptr, Name("a")), Name("d"));
  // From d the walk enters a (d's first link) before it tries d's own link.
  EXPECT_EQ(Waypoint("b").FindPredecessor(nullptr, Name("d")), Name("a"));
  EXPECT_EQ(Waypoint("a").FindPredecessor(nullptr, Name("c")), eRemapableId()) << "c leads nowhere";
  // A start that does not exist gives an empty name rather than an error.
  EXPECT_EQ(Waypoint("c").FindPredecessor(nullptr, Name("nowhere")), eRemapableId());
}

// A chain far deeper than the thread's stack: the walk must not recurse
// once per waypoint.
TEST_F(Waypoints, ThePredecessorIsFoundAtTheEndOfAVeryLongChain) {
  constexpr int kChain = 100000;
  std::string text = "{waypoints";
  for (int i = 0; i < kChain; ++i) {
    text += " {\"w" + std::to_string(i) + "\"";
    // The last waypoint gets no link, so the chain is open. That makes the search for w0 below run
    // through all 100000 waypoints and come back empty.
    if (i + 1 < kChain) text += " {transition \"w" + std::to_string(i + 1) + "\"}";
    text += "}";
  }
  Load(text + "}");
  EXPECT_EQ(Waypoint("w99999").FindPredecessor(nullptr, Name("w0")), Name("w99998"));
  EXPECT_EQ(Waypoint("w0").FindPredecessor(nullptr, Name("w0")), eRemapableId()) << "nothing leads back";
}

TEST_F(Waypoints, ThePropertiesShowTheNameWithoutRenamingAndSavingReportsItsProgress) {
  Load(R"({waypoints {"gate" {position 1 2 50} {radius 60} {offsetz 7}} {"hill"} {"road"}})");
  eWaypoint& gate = Waypoint("gate");
  DDA::eValue value;
  ASSERT_TRUE(DDA::Get(gate, DDA::ePath("radius"), value, &typeid(float)));
  float radius = 0.0f;
  ASSERT_TRUE(value.Get(radius));
  EXPECT_EQ(radius, 60.0f);
  // The property is called "offset" here, although the text form and the field say offsetz.
  value.Set(2.5f);
  ASSERT_TRUE(DDA::Set(gate, DDA::ePath("offset"), value, &typeid(float)));
  EXPECT_EQ(gate.offsetz, 2.5f);
  // The name is shown but a set does not rename.
  DDA::eValue name;
  name.PackStr("other", &typeid(eTag));
  // The result is ignored on purpose: what matters is that the name and the lookup are unchanged
  // afterwards.
  DDA::Set(gate, DDA::ePath("uid"), name, nullptr);
  EXPECT_EQ(gate.GetWaypointName(), Name("gate"));
  EXPECT_EQ(eWaypoint::Find(Name("gate")), &gate);
  // A new position lands on the ground.
  value.Set(Vec3(9.0f, 8.0f, 70.0f));
  ASSERT_TRUE(DDA::Set(gate, DDA::ePath("position"), value, &typeid(Vec3)));
  // The height of 70 is dropped for that of the ground, which is 0 in this world.
  EXPECT_EQ(gate.GetPosition().z, 0.0f);

  // Half a step of the saving progress per waypoint.
  Scene::LoadProgress::BeginSave();
  Saved();
  // Three waypoints at half a step each make 1.5.
  EXPECT_EQ(Scene::LoadProgress::GetRecord().done, 1.5f);
  Scene::LoadProgress::End();
}

TEST_F(Waypoints, TheEditorDropsDanglingLinksAndRemapsPastedOnes) {
  Load(R"({waypoints {"a" {transition "gone"} {transition "b"} {transition "lost"}} {"b" {transition "a"}}})");
  eWaypoints::Instance().RemoveDanglingLinks();
  // "gone" and "lost" name no waypoint. They stand on both sides of the good link, so the removal
  // must neither skip an entry nor take the one between.
  ASSERT_EQ(Waypoint("a").GetLinks().size(), 1u);
  EXPECT_EQ(Waypoint("a").GetLinks()[0].target, Name("b"));

  // Pasted waypoints take fresh names, and their links follow the table.
  std::map<eRemapableId, eRemapableId> renames;
  IoTests::eTextReader reader(R"({"a" {transition "b"}} {"b" {transition "a"}})");
  // Both names are taken, which would be fatal in a normal load. With the table passed in, each
  // waypoint gets a fresh name and the old and new names are recorded as a pair.
  std::vector<eWaypoint*> pasted;
  while (reader->Peek(eSDLToken::BlockStart)) {
    reader->ExpectBlockStart();
    pasted.push_back(eWaypoints::Instance().LoadWaypoint(*reader, &renames));
    reader->ExpectBlockEnd();
  }
  reader->Close();
  // Links are remapped after the whole paste is read: "a" links to "b" before "b" has its new
  // name, so doing it inside the loop would miss that link.
  for (eWaypoint* waypoint : pasted) waypoint->RemapLinks(renames);
  EXPECT_EQ(renames[Name("a")], Name("0"));
  EXPECT_EQ(renames[Name("b")], Name("1"));
  EXPECT_EQ(Waypoint("0").GetLinks()[0].target, Name("1"));
  EXPECT_EQ(Waypoint("1").GetLinks()[0].target, Name("0"));
  EXPECT_EQ(Waypoint("a").GetLinks()[0].target, Name("b")) << "the originals keep theirs";
}

// Emptied, the collection forgets the highlighted link with its waypoints:
// the next waypoints under the same names show no highlight.
TEST_F(Waypoints, ClearingForgetsTheHighlightedLink) {
  Load(R"({waypoints {"a" {transition "b"}} {"b"}})");
  // Clear() is called directly here, without the event that ends the world, so the highlight must
  // be dropped by the collection itself.
  eWaypoints::Instance().SetHighlightedLink(Name("a"), Name("b"));
  eWaypoints::Instance().Clear();
  EXPECT_TRUE(eWaypoints::Instance().GetHighlightedFrom().IsEmpty());
  EXPECT_TRUE(eWaypoints::Instance().GetHighlightedTo().IsEmpty());
}

// The table of link targets by slot against the links resolved by name,
// after every step of a random run of edits: waypoints made, loaded under a
// name links wait for, removed (slots move); links added, removed, cleared,
// retargeted and dropped as dangling.
TEST_F(Waypoints, TheLinkTargetsBySlotFollowEveryEdit) {
  eWaypoints& collection = eWaypoints::Instance();
  // The fixed seed makes a failing run repeat exactly, and the step number in the trace tells
  // where it broke.
  std::mt19937 random(93);
  // Picks an existing waypoint by slot, or null while the collection is empty, so the edits below
  // must check for null.
  const auto any = [&]() -> eWaypoint* {
    if (collection.GetSlotCount() == 0) return nullptr;
    return collection.GetSlotWaypoint(static_cast<int32_t>(random() % collection.GetSlotCount()));
  };
  // About three times in four the name of an existing waypoint; otherwise one of n0 to n7, which
  // may not exist yet. That gives the run dangling links that a later load can bring to life.
  const auto someName = [&]() {
    eWaypoint* target = any();
    return target != nullptr && random() % 4 != 0 ? target->GetWaypointName()
                                                  : eRemapableId("n" + std::to_string(random() % 8));
  };
  int loaded = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    eWaypoint* at = any();
    switch (random() % 9) {
      case 0:
        (void)collection.Create();
        break;
      case 1:
        // Under a name links may already lead to.
        if (collection.Find(eRemapableId("n" + std::to_string(loaded % 8))) == nullptr) {
          Load("{waypoints {\"n" + std::to_string(loaded % 8) + "\"}}");
        }
        // Counted even when the name was taken and nothing was loaded, so that the next attempt
        // moves on to the next of the eight names.
        ++loaded;
        break;
      case 2:
        if (at != nullptr) collection.Remove(at);
        break;
      case 3:
      case 4:
        if (at != nullptr) {
          eWaypointLink link;
          link.target = someName();
          at->AddLink(link);
        }
        break;
      case 5:
        if (at != nullptr && !at->GetLinks().empty()) {
          // The name is copied first, because the link it comes from is itself among those
          // removed.
          const eRemapableId gone = at->GetLinks()[random() % at->GetLinks().size()].target;
          (void)at->RemoveLinksIf([&](const eWaypointLink& link) { return link.target == gone; });
        }
        break;
      case 6:
        if (at != nullptr && !at->GetLinks().empty()) {
          std::map<eRemapableId, eRemapableId> renames{{at->GetLinks().front().target, someName()}};
          at->RemapLinks(renames);
        }
        break;
      case 7:
        if (at != nullptr && random() % 3 == 0) at->ClearLinks();
        break;
      default:
        if (random() % 4 == 0) collection.RemoveDanglingLinks();
        break;
    }
    const eWaypoints::eLinkSlots& table = collection.GetLinkSlots();
    // One offset more than there are slots: the targets of slot s run from offsets[s] up to
    // offsets[s + 1]. Waypoints with 2, 0 and 1 links give offsets 0, 2, 2, 3, so the slot without
    // links is an empty range.
    ASSERT_EQ(table.offsets.size(), collection.GetSlotCount() + 1);
    for (size_t slot = 0; slot < collection.GetSlotCount(); ++slot) {
      const eWaypoint* from = collection.GetSlotWaypoint(static_cast<int32_t>(slot));
      // Removing a waypoint can move another to a different slot, so the number a waypoint keeps
      // must agree with the place it is found at.
      ASSERT_EQ(from->GetSlot(), static_cast<int32_t>(slot));
      std::vector<int32_t> expected;
      for (const eWaypointLink& link : from->GetLinks()) {
        const eWaypoint* target = collection.Find(link.target);
        // A link whose name leads nowhere keeps its place in the table as -1, so the targets stay
        // in step with the waypoint's links.
        expected.push_back(target != nullptr ? target->GetSlot() : -1);
      }
      const std::vector<int32_t> actual(table.targets.begin() + table.offsets[slot],
                                        table.targets.begin() + table.offsets[slot + 1]);
      ASSERT_EQ(actual, expected) << "slot " << slot;
    }
  }
}

}  // namespace
