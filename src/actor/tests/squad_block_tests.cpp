// The scene block `Squads`: reading the fixtures and their errors, what each
// selector writes, and the round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/squad.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "core/tag.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

// Feeds squad text to the reader, compares the resulting squads with it, and compares what the
// writer puts out with stored files byte by byte. Members are given by id, so the fixture first
// registers ten actors with the ids 1 to 10. The squads live in a list shared by the whole
// process, so tests empty it before reading again and the fixture empties it at the end. Files are
// read in binary mode, which keeps line ends as they are for the comparison.
std::string Fixture(const std::string& name) {
  const std::string path = std::string(KESTRAND_TEST_DATA) + "/squads/" + name;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  std::string text;
  if (!file) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

class SquadsBlock : public testing::Test {
 protected:
  SquadsBlock() {
    for (uint16_t id = 1; id <= 10; ++id) {
      tRef<eActor> actor = world_.NewActor();
      actor->SetMid(id);
      actor->SetActorState(eActor::StateOperatable, true);
      Scene::RegisterActor(actor.Get(), true);
      actors_.push_back(actor);
    }
  }
  ~SquadsBlock() override {
    // The squads go before their members are taken out of the registry.
    Actor::DeleteAllSquads();
    for (const tRef<eActor>& actor : actors_) Scene::RegisterActor(actor.Get(), false);
  }
  static void Read(const std::string& text) {
    IoTests::eTextReader reader(text);
    Actor::ReadSquads(*reader);
  }
  static std::string Write(int32_t selector) {
    return IoTests::Written([selector](eSDLWriter& writer) { Actor::WriteSquads(writer, selector); });
  }
  static std::vector<uint16_t> Ids(const Actor::eSquad& squad) {
    std::vector<uint16_t> ids;
    for (const eActor* member : squad.GetMembers()) ids.push_back(member->GetMid());
    return ids;
  }

  ActorTests::eFakeWorld world_;
  // A mission's save: no running state.
  const ActorTests::eSaveFlags mission_{0xF};
  // Keeps the registered actors alive for the whole test, as the squads and the checks use plain
  // pointers to them.
  std::vector<tRef<eActor>> actors_;
};

TEST_F(SquadsBlock, TheFixtureReadsEverySquadField) {
  Read(Fixture("squads.txt"));
  ASSERT_EQ(Actor::GetSquadCount(), 4u);
  const Actor::eSquad* patrol = Actor::FindSquad(eTag("patrol"));
  ASSERT_NE(patrol, nullptr);
  EXPECT_EQ(patrol->GetId(), 4);
  EXPECT_EQ(patrol->GetUserId(), 2);
  EXPECT_EQ(Ids(*patrol), (std::vector<uint16_t>{1, 2, 3}));
  ASSERT_NE(patrol->GetCommander(), nullptr);
  EXPECT_EQ(patrol->GetCommander()->GetMid(), 2);
  EXPECT_FLOAT_EQ(patrol->distanceMin, 1.7f);
  EXPECT_FLOAT_EQ(patrol->distanceMax, 4.5f);
  EXPECT_FLOAT_EQ(patrol->GetRadiusMetres(), 9.0f);
  EXPECT_FALSE(patrol->autoPlacer);
  EXPECT_TRUE(patrol->IsMoving());
  EXPECT_EQ(patrol->GetMovePosition().y, 200.0f);
  const Actor::eSquad* unnamed = Actor::FindSquadById(9);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_FLOAT_EQ(unnamed->distanceMin, 2.0f);
  EXPECT_FLOAT_EQ(unnamed->distanceMax, 6.0f);
  EXPECT_FLOAT_EQ(unnamed->commanderAhead, 1.5f);
  EXPECT_EQ(unnamed->GetCommander(), nullptr);

  // The next squad counts on from the largest Id read.
  const Actor::eSquad next;
  // The fixture's largest id is 11, that of the empty unnamed squad, so the next one is 12.
  EXPECT_EQ(next.GetId(), 12);
}

TEST_F(SquadsBlock, RangeSetsBothDistances) {
  Read("{Squad {Id 1} {Actors} {Placer {Range 2.5 8}}}");
  const Actor::eSquad* squad = Actor::FindSquadById(1);
  ASSERT_NE(squad, nullptr);
  EXPECT_FLOAT_EQ(squad->distanceMin, 2.5f);
  EXPECT_FLOAT_EQ(squad->distanceMax, 8.0f);
}

TEST_F(SquadsBlock, EachSelectorWritesItsSquadsAndTheRoundTripKeepsTheBytes) {
  Read(Fixture("squads.txt"));
  // Selector 1 writes the named squads, 2 the unnamed ones.
  const std::string named = Write(1);
  const std::string unnamed = Write(2);
  EXPECT_EQ(named, Fixture("named.txt")) << named;
  EXPECT_EQ(unnamed, Fixture("unnamed.txt")) << unnamed;
  EXPECT_EQ(named.find("{Id 11}"), std::string::npos) << "an empty unnamed squad is never written";
  EXPECT_EQ(unnamed.find("{Id 11}"), std::string::npos);

  // Read back, written again: the same bytes.
  Actor::DeleteAllSquads();
  // Both texts are read in one go, so two blocks in a row must work as well as one.
  Read(named + unnamed);
  EXPECT_EQ(Write(1), named);
  EXPECT_EQ(Write(2), unnamed);
}

TEST_F(SquadsBlock, ASavedGameKeepsTheRunningChecksAndTheReference) {
  Read(Fixture("squads.txt"));
  Actor::eSquad* patrol = Actor::FindSquad(eTag("patrol"));
  ASSERT_NE(patrol, nullptr);
  world_.SetTime(5000);
  // Due times are saved relative to the clock: 5120 - 5000 gives 120, and 4900 - 5000 gives -100.
  patrol->SetAnchorCheckDue(5120);
  patrol->SetStrayCheckDue(4900);
  // Stands in for the fixture's mission flags from here on, so that the running checks are written
  // as well.
  const ActorTests::eSaveFlags game(0x12F);
  const std::string saved = Write(1);
  EXPECT_NE(saved.find("{AnchorCheck 120}"), std::string::npos) << saved;
  EXPECT_NE(saved.find("{StrayCheck -100}"), std::string::npos) << "behind: due at once after loading";
  Actor::DeleteAllSquads();
  // Loading at another time shows that the offsets are added to the new clock: 9000 + 120 = 9120
  // and 9000 - 100 = 8900.
  world_.SetTime(9000);
  Read(saved);
  patrol = Actor::FindSquad(eTag("patrol"));
  ASSERT_NE(patrol, nullptr);
  EXPECT_EQ(patrol->GetAnchorCheckDue(), 9120);
  EXPECT_EQ(patrol->GetStrayCheckDue(), 8900);
  EXPECT_EQ(Write(1), saved);
}

TEST_F(SquadsBlock, UnknownAndInvalidActorIdsAreSkipped) {
  const CoreTests::eWarnings warnings;
  Read(Fixture("bad_ids.txt"));
  const Actor::eSquad* squad = Actor::FindSquadById(3);
  ASSERT_NE(squad, nullptr);
  EXPECT_EQ(Ids(*squad), (std::vector<uint16_t>{4, 5}));
  EXPECT_EQ(squad->GetCommander(), nullptr);
  EXPECT_EQ(warnings.Count("Invalid actor id \"12x\" in Actors"), 1u);
  // 70000 is a number but does not fit a 16-bit id, whose largest value is 65535.
  EXPECT_EQ(warnings.Count("Invalid actor id \"70000\" in Actors"), 1u);
  // The shorter text matches both warnings above, so a total of 2 rules out a third.
  EXPECT_EQ(warnings.Count("Invalid actor id"), 2u) << "an unknown id and 65535 (none) pass quietly";
}

TEST_F(SquadsBlock, AWordOutOfPlaceIsAnUnexpectedToken) {
  // Among the ids only words and numbers may stand: a block, a byte that
  // begins no token or the text's end is an error, not an endless read.
  for (const char* file : {"task.txt", "placer_name.txt", "placer_bogus.txt", "not_squad.txt", "actors_block.txt",
                           "actors_byte.txt", "actors_open.txt"}) {
    const std::string text = Fixture(file);
    EXPECT_EQ(CoreTests::FatalMessage([&text] { Read(text); }), "unexpected token") << file;
    // Squads read before the error may still be in the list and must not reach the next file's
    // round.
    Actor::DeleteAllSquads();
  }
}

}  // namespace
