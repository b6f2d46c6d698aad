// Target selection: the selectors file with its errors and term ids, the
// selection over fake sensor records (range prefilter, groups, ignore
// rules, selector choice, ranks, terms, keys), a selector of more terms
// than a cache word holds, and which sensed units are candidates at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/target_select.h"
#include "actor/target_selector.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/stuff.h"
#include "scene/draw/draw_services.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace TargetSelectTests {

namespace {

using Actor::Sensor::eEntry;
using ActorTests::eBlocksFixtures;
using ActorTests::eFakeWorld;

// These five bits go into a record's relation word and the two after them into its status word.
// Record takes status first and relation second, and both are plain integers, so swapped arguments
// would compile.
constexpr uint32_t kRecognised = 0x1;
constexpr uint32_t kHostile = 0x2;
constexpr uint32_t kThreatening = 0x80;
constexpr uint32_t kAttacking = 0x100;
constexpr uint32_t kFiredAtOwner = 0x400;
constexpr uint32_t kPositionKnown = 0x10000000;
constexpr uint32_t kVisible = 0x20000000;

// A brain whose engagement range is chosen.
class eRangeBrain : public Actor::eBrain {
 public:
  explicit eRangeBrain(float range) : range_(range) {}
  // The brain keeps a cached copy of this range, which is why a test that installs this brain has
  // to call Update before it selects.
  float GetAttackRange() const override { return range_; }

 private:
  float range_;
};

class TargetSelection : public testing::Test {
 protected:
  TargetSelection() {
    IO::Repository::MountFolder(std::string(KESTRAND_TEST_DATA) + "/target/", "resource/set/target/");
    shooter_ = world_.NewActor();
  }
  // Loaded selectors are shared by the whole process, so they are cleared here to keep one test's
  // types and tags from answering in the next.
  ~TargetSelection() override {
    Target::ClearSelection();
    IO::Repository::Remove(eResourceName("/set/target/"));
  }

  static void LoadFile(const std::string& file) {
    eSDLReader reader(eResourceName("/set/target/" + file), "selectors");
    Target::LoadSelectors(reader);
    reader.Close();
  }
  // Reads selectors from inline text instead of a mounted file, so a test can show its rules
  // beside its expectations. Errors that should name a file need LoadFile.
  static void LoadText(const std::string& body) {
    IoTests::eTextReader reader(body);
    Target::LoadSelectors(*reader);
  }
  // Goes through the block reader, as a description would. Calling it again on the same actor
  // replaces the type, which the tests that loop over cases depend on.
  void SetSelectorType(eActor& actor, const char* type) {
    eBlocksFixtures::ReadText(actor, std::string("{TargetSelector \"") + type + "\"}");
  }
  // A record of a unit (null: none) at the point.
  static eEntry Record(eActor* unit, float x, uint32_t status = kPositionKnown | kVisible,
                       uint32_t relation = kRecognised | kHostile) {
    // With a null unit the tests steer the outcome by the two words and the distance alone. The
    // default record is recognised, hostile, visible and of known position.
    eEntry entry;
    entry.unit = unit;
    entry.entity = unit;
    entry.point = Vec3(x, 0.0f, 0.0f);
    entry.status = status;
    entry.relation = relation;
    return entry;
  }
  static std::vector<eEntry*> Pointers(std::vector<eEntry>& records) {
    std::vector<eEntry*> list;
    // The pointers refer to the caller's elements, so the vector must not grow or be destroyed
    // while the list, or a run built on it, is in use.
    for (eEntry& record : records) list.push_back(&record);
    return list;
  }
  // The selection of the shooter as indices into the records.
  std::vector<size_t> Selected(std::vector<eEntry>& records) {
    std::vector<eEntry*> list = Pointers(records);
    // Select rewrites the list in place, dropping and reordering pointers, and also writes ranks
    // into the records. Subtracting the start of the vector turns each remaining pointer back into
    // an index, which works because they all point into this one vector.
    Target::Select(list, *shooter_);
    std::vector<size_t> out;
    for (const eEntry* entry : list) out.push_back(static_cast<size_t>(entry - records.data()));
    return out;
  }

  eFakeWorld world_;
  tRef<eActor> shooter_;
};

using Ids = std::vector<int32_t>;
// Gives a rule's term ids in their order. Equal ids mean a shared cached answer, so comparing ids
// shows which terms were recognised as the same.
Ids IdsOf(const eTargetSelectRule& rule) {
  Ids ids;
  for (const eTargetSelectTerm& term : rule) ids.push_back(term.id);
  return ids;
}

TEST_F(TargetSelection, TheFileGivesEqualTermsOneIdAndCriteriaPerSortBlock) {
  LoadFile("select.set");
  const auto& selectors = Target::GetSelectors();
  ASSERT_EQ(selectors.size(), 3u);
  const eTargetSelector& infantry = *selectors[0];
  EXPECT_EQ(infantry.GetType(), eTag("infantry")) << "the type is lower-cased";
  ASSERT_EQ(infantry.GetGroups().size(), 3u);
  const eTargetSelector::eGroup& first = *infantry.GetGroups()[0];
  ASSERT_EQ(first.select.size(), 1u);
  // A rule is a list of terms that must all hold, and a group may have several rules. The second
  // term here is a negated one and has an id of its own.
  EXPECT_EQ(IdsOf(first.select[0]), (Ids{2, 3})) << "ids start at 2";
  ASSERT_EQ(first.ignore.size(), 2u);
  EXPECT_EQ(IdsOf(first.ignore[0]), (Ids{2})) << "class \"tank\" and class tank are one term";
  // The factor is twenty units to the metre: 50 becomes 1000.
  EXPECT_EQ(first.ignore[1][0].range, 1000.0f) << "in_range 50 is kept in world units";
  EXPECT_TRUE(first.select[0][1].negated);

  const eTargetSelector::eSort& one = infantry.GetGroups()[1]->sort;
  ASSERT_EQ(one.criteria.size(), 1u) << "one sort block, one criterion of both terms";
  EXPECT_EQ(one.criteria[0].size(), 2u);
  EXPECT_EQ(one.criteria[0][0].kind, eTargetSelectTerm::KindAttacking);
  EXPECT_EQ(one.key, eTargetSelector::KeyNone);
  const eTargetSelector::eSort& two = infantry.GetGroups()[2]->sort;
  ASSERT_EQ(two.criteria.size(), 2u) << "two blocks with terms, two criteria";
  EXPECT_EQ(two.criteria[0][0].kind, eTargetSelectTerm::KindAttacking) << "in file order";
  EXPECT_EQ(two.criteria[1][0].kind, eTargetSelectTerm::KindThreating);
  EXPECT_EQ(two.key, eTargetSelector::KeyDistance) << "a later key replaces time_to_aim";
  // The ids run on across groups: the first group uses 2, 3 and 4, so `attacking` in the second is
  // 5, and the third group finds that same id again. An answer cached for one group thus serves
  // the next.
  EXPECT_EQ(IdsOf(two.criteria[0]), (Ids{5})) << "the same term as the group before";
  // The five terms have ids 2 to 6 and the two keys take up the bits below them, which makes 7 in
  // all.
  EXPECT_EQ(infantry.GetCacheBits(), 7) << "five distinct terms and the two keys";

  const eTargetSelector& tagged = *selectors[1];
  EXPECT_EQ(tagged.GetUnitTags().ToString(' '), "soldier elite");
  EXPECT_EQ(tagged.GetWeaponTags().ToString(' '), "rifle");
  EXPECT_EQ(IdsOf(selectors[2]->GetGroups()[0]->select[0]), (Ids{2})) << "each selector interns its own terms";
}

TEST_F(TargetSelection, FormatErrorsAreFatalWithTheirSourceAndTheFilesLine) {
  struct eCase {
    const char* file;
    const char* message;
    const char* source;
    const char* line;
  };
  const eCase cases[] = {
      {"select_group_at_body.set", "unexpected token", "etargetselector", "3"},
      {"select_bad_word.set", "unexpected token", "etargetselector", "2"},
      {"select_bad_key.set", "Invalid term name", "etargetselectterm", "3"},
      {"select_bad_term.set", "Invalid term name", "etargetselectterm", "3"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = CoreTests::RaisedMessage([&] { LoadFile(c.file); });
    // The first line holds the message and its source, while the following text names the file and
    // shows the line. The parts are checked separately, so that the rest of the layout may change.
    const std::string first = text.substr(0, text.find('\n'));
    // The last " (" is searched for, so a message that itself contained a bracket would still be
    // cut at the source location.
    EXPECT_EQ(first.substr(0, first.rfind(" (")), c.message);
    EXPECT_NE(first.find(std::string(" (") + c.source + ", "), std::string::npos) << first;
    EXPECT_NE(text.find(std::string("file \"/set/target/") + c.file + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\n") + c.line + ":\t"), std::string::npos) << "the line shown: " << text;
    // Drops whatever was read before the error, so each bad file starts from an empty table.
    Target::ClearSelection();
  }
}

TEST_F(TargetSelection, TheEngagementRangeKeepsOnlyNearSubjectsWhenThereAreAny) {
  LoadText("{selector {type \"gunner\"} {group {sort distance}}}");
  SetSelectorType(*shooter_, "gunner");
  struct eCase {
    float range;
    std::vector<size_t> selected;
  };
  // The subjects stand at 10 and 50. A range of 30 keeps the first; a range of 5 would keep
  // neither, so the filter steps aside and both remain; the last range covers both.
  const eCase cases[] = {{30.0f, {0}}, {5.0f, {0, 1}}, {1e38f, {0, 1}}};
  for (const eCase& c : cases) {
    shooter_->SetBrain(tRef<Actor::eBrain>(new eRangeBrain(c.range), kAdoptRef));
    // Without this call the selection would still see the range cached before, not the one of the
    // brain just installed.
    shooter_->GetBrain()->Update();  // refreshes the cached range
    std::vector<eEntry> records = {Record(nullptr, 10.0f), Record(nullptr, 50.0f)};
    EXPECT_EQ(Selected(records), c.selected) << c.range;
  }
}

TEST_F(TargetSelection, GroupsTakeFromOnePool) {
  LoadText(
      "{selector {type \"all\"} {group} {group {select {attacking}}}}"
      "{selector {type \"ignoring\"} {group {ignore {attacking}} {select {threating}}} {group}}"
      "{selector {type \"ignore_only\"} {group {ignore {attacking}}} {group {select {attacking}}}}"
      "{selector {type \"ik\"} {group {select {in_ik_range}}}}"
      "{selector {type \"not_ik\"} {group {select {not in_ik_range}}}}"
      "{selector {type \"unknown\"} {group {select {class \"unknown\"}}}}"
      "{selector {type \"nearest\"} {group {sort distance}}}"
      "{selector {type \"first_attacking\"} {group {sort {attacking}}}}");
  // In "ignoring", the first group discards record 0, takes 1, and leaves 2, 3 and 4 to the
  // second. In "ignore_only", record 0 is discarded by the first group, so the second finds no
  // attacker although its rule would fit it.
  struct eCase {
    const char* type;
    std::vector<size_t> selected;
    const char* why;
  };
  // Records: 0 attacking and threatening at 40, 1 threatening at 30, 2
  // neither at 20, 3 unrecognised with a known position at 10, 4
  // unrecognised without one at 5.
  const eCase cases[] = {
      {"all", {0, 1, 2, 3, 4}, "a group without rules takes all; the next gets nothing"},
      {"ignoring", {1, 2, 3, 4}, "what group 1 ignores is lost to group 2"},
      {"ignore_only", {1, 2, 3, 4}, "ignore rules alone take the rest"},
      {"ik", {}, "in_ik_range never holds"},
      {"not_ik", {0, 1, 2, 3, 4}, "its negation always holds"},
      {"unknown", {3}, "\"unknown\" is the class of an unrecognised subject with a known position"},
      {"nearest", {4, 3, 2, 1, 0}, "distance orders nearest first"},
      {"nobody", {}, "no applicable selector"},
  };
  for (const eCase& c : cases) {
    SetSelectorType(*shooter_, c.type);
    // The records are made anew for each case, because a selection writes ranks into their status
    // words.
    std::vector<eEntry> records = {Record(nullptr, 40.0f, kPositionKnown, kRecognised | kAttacking | kThreatening),
                                   Record(nullptr, 30.0f, kPositionKnown, kRecognised | kThreatening),
                                   Record(nullptr, 20.0f, kPositionKnown, kRecognised),
                                   Record(nullptr, 10.0f, kPositionKnown, 0), Record(nullptr, 5.0f, 0, 0)};
    EXPECT_EQ(Selected(records), c.selected) << c.why;
  }
  // A criterion puts those for which it holds first (20 of them: the sort
  // leaves insertion sort; equal ones keep no promised order).
  SetSelectorType(*shooter_, "first_attacking");
  std::vector<eEntry> many;
  for (int i = 0; i < 20; ++i) {
    // Every third record attacks: 0, 3, 6, 9, 12, 15 and 18, seven in all. That is the 7 in the
    // check below, which asks only that attackers fill the first seven places.
    many.push_back(Record(nullptr, static_cast<float>(i), kPositionKnown, i % 3 == 0 ? kAttacking : 0u));
  }
  const std::vector<size_t> sorted = Selected(many);
  ASSERT_EQ(sorted.size(), 20u);
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i] % 3 == 0, i < 7) << i;
}

TEST_F(TargetSelection, RanksCountDownInTheStatusWordsSecondByte) {
  LoadText("{selector {type \"nearest\"} {group {sort distance}}}");
  SetSelectorType(*shooter_, "nearest");
  // The first record starts with all bits of the rank byte set. If the new rank were merely or-ed
  // in, the byte would stay 0xFF, so this record shows that the old value is cleared.
  std::vector<eEntry> records = {Record(nullptr, 30.0f, kPositionKnown | 0xFF00u), Record(nullptr, 10.0f),
                                 Record(nullptr, 20.0f)};
  EXPECT_EQ(Selected(records), (std::vector<size_t>{1, 2, 0}));
  // With three selected, the best gets 3 and the last gets 1, so a higher number means a better
  // target. Here 3 in the second byte adds 0x300 to the status.
  EXPECT_EQ(records[1].status, kPositionKnown | kVisible | (3u << 8));
  EXPECT_EQ(records[2].status, kPositionKnown | kVisible | (2u << 8));
  EXPECT_EQ(records[0].status, kPositionKnown | (1u << 8)) << "the old rank is replaced, the other bits kept";
}

TEST_F(TargetSelection, UnitTagsChooseByTheEntityAndTheTypeOnlyWithout) {
  LoadText(
      "{selector {type \"a\"} {unit \"elite\"} {group {select {attacking}}}}"
      "{selector {type \"b\"} {unit \"elite\" \"rifle\"} {group}}"
      "{selector {type \"a\"} {group}}");
  const auto& selectors = Target::GetSelectors();
  tRef<eActor> plain = world_.NewActor();
  SetSelectorType(*plain, "a");
  // The first selector also has type "a", but it asks for a unit tagged elite, which this actor is
  // not; the search passes on to the one without unit tags.
  EXPECT_EQ(Target::FindSelector(*plain), selectors[2].get()) << "without unit tags the type decides";
  tRef<eActor> elite = world_.NewActor();
  eTags tags;
  tags.FromString("elite soldier", ' ');
  elite->SetTags(tags);
  // No selector has the type "z", so a match can come from the unit tags alone.
  SetSelectorType(*elite, "z");
  EXPECT_EQ(Target::FindSelector(*elite), selectors[0].get()) << "with unit tags the type is not looked at";
  EXPECT_FALSE(selectors[1]->Applies(*elite)) << "weapon tags need a current weapon carrying them";
  SetSelectorType(*elite, "b");
  // The type now equals that of the second selector, which also wants an elite unit. The first
  // still wins: it comes earlier, and the second fails on its weapon tags anyway.
  EXPECT_EQ(Target::FindSelector(*elite), selectors[0].get());
}

TEST_F(TargetSelection, KeysAreCachedAndAPlainBrainNeverAims) {
  LoadText("{selector {type \"aim\"} {group {sort time_to_aim}}}");
  SetSelectorType(*shooter_, "aim");
  std::vector<eEntry> records = {Record(nullptr, 30.0f), Record(nullptr, 10.0f), Record(nullptr, 20.0f)};
  const std::vector<eEntry*> list = Pointers(records);
  // Building the run directly, instead of calling Select, gives access to its keys and its
  // evaluation counter. The list and records must outlive it.
  Target::eSelectRun run(*shooter_, *Target::GetSelectors()[0], list, 1e38f);
  for (size_t i = 0; i < run.Size(); ++i) EXPECT_EQ(run.Key(i, eTargetSelector::KeyTimeToAim), 1e38f);
  (void)run.Key(1, eTargetSelector::KeyTimeToAim);
  EXPECT_EQ(run.Key(2, eTargetSelector::KeyDistance), 400.0f) << "the squared distance";
  // The loop asks for three keys and the repeated request for candidate 1 is answered from the
  // cache. The distance asked for last adds nothing either, so the count stays at 3.
  EXPECT_EQ(run.GetEvaluations(), 3u) << "time to aim once per candidate; the distance came with the range test";
  EXPECT_EQ(Selected(records).size(), 3u) << "equal keys: all kept, in no promised order";
}

TEST_F(TargetSelection, FortyTermsKeepTheirAnswersApartAndAreEachEvaluatedOnce) {
  LoadFile("select_many_terms.set");
  const eTargetSelector& many = *Target::GetSelectors()[0];
  EXPECT_EQ(many.GetCacheBits(), 42);
  // The lone term of the first rule has id 2 and the second rule begins at 3, so its index 31 has
  // id 34. That is 32 above `attacking`: a shift wrapping at 32 bits would make these two opposite
  // terms share one answer.
  EXPECT_EQ(many.GetGroups()[0]->select[1][31].id, 34) << "not attacking";
  SetSelectorType(*shooter_, "many");
  std::vector<eEntry> records = {Record(nullptr, 20.0f, kPositionKnown, kRecognised),
                                 Record(nullptr, 10.0f, kPositionKnown, kRecognised | kAttacking)};
  std::vector<eEntry*> list = Pointers(records);
  {
    Target::eSelectRun run(*shooter_, many, list, 1e38f);
    many.Run(run);
    // The first rule takes record 1 and the second takes record 0, so the order of the rules shows
    // in the result ahead of the order of the records.
    EXPECT_EQ(run.Result(), (std::vector<size_t>{1, 0}))
        << "the unit that does not attack passes `not attacking`: its answer is not that of `attacking`";
    // The attacker: `attacking` once; the other: all 40 terms once each.
    EXPECT_EQ(run.GetEvaluations(), 41u);
  }
  // The same answer must come through Select, which looks up the selector by the shooter's type
  // and builds a run of its own.
  EXPECT_EQ(Selected(records), (std::vector<size_t>{1, 0}));
}

TEST_F(TargetSelection, TermsPastTheFirstCacheWordKeepTheirAnswers) {
  // 70 distinct terms: `attacking` has id 2, `not attacking` id 66 and
  // `threating` id 71, in the second cache word.
  std::string fill;
  // Each different distance is a separate term, so this makes 63 of them, with ids 3 to 65. They
  // all hold for records at 10 to 30 units, so evaluation gets past them to the terms that matter.
  for (int r = 1001; r < 1064; ++r) fill += "{in_range " + std::to_string(r) + "} ";
  LoadText("{selector {type \"wide\"} {group {select {attacking}} {select " + fill +
           "{not attacking} {in_range 2000} {in_range 2001} {in_range 2002} {in_range 2003} {threating}}}}");
  const eTargetSelector& wide = *Target::GetSelectors()[0];
  // The count is 1 for `attacking`, 63 fillers, 1 for its negation, 4 more ranges and 1 for
  // `threating`, which is 70, plus the two keys.
  EXPECT_EQ(wide.GetCacheBits(), 72);
  SetSelectorType(*shooter_, "wide");
  std::vector<eEntry> records = {Record(nullptr, 20.0f, kPositionKnown, kRecognised | kThreatening),
                                 Record(nullptr, 10.0f, kPositionKnown, kRecognised | kAttacking),
                                 Record(nullptr, 30.0f, kPositionKnown, kRecognised)};
  std::vector<eEntry*> list = Pointers(records);
  Target::eSelectRun run(*shooter_, wide, list, 1e38f);
  wide.Run(run);
  EXPECT_EQ(run.Result(), (std::vector<size_t>{1, 0})) << "the one that neither attacks nor threatens is left";
  EXPECT_TRUE(run.IsEvaluated(0, 71));
  EXPECT_TRUE(run.GetResult(0, 71));
  // This record passes every term but the last, so the whole second rule is evaluated for it and
  // the false answer has to be stored in the second word as carefully as a true one.
  EXPECT_TRUE(run.IsEvaluated(2, 71));
  EXPECT_FALSE(run.GetResult(2, 71));
  EXPECT_FALSE(run.IsEvaluated(1, 66)) << "the attacker was taken by the first rule";
  // The first rule tests one term on three candidates. The two left over go through all 69 terms
  // of the second rule: 3 + 138 = 141.
  EXPECT_EQ(run.GetEvaluations(), 3u + 2u * 69u);
}

TEST_F(TargetSelection, RulesOverManyCandidatesEvaluateAsCandidateByCandidate) {
  // Rules of several bit tests, of one term, and a sort criterion, over every
  // combination of the four bits they test: the cache and the count of
  // evaluations must be those of testing each candidate's rules in order,
  // term by term, up to the first term that fails.
  LoadText(
      "{selector {type \"bits\"}"
      " {group {ignore {out_of_range} {invisible}} {select {attacking} {not invisible} {threating}}"
      "        {sort {not attacking} {threating} distance}}"
      " {group {select {threating}}}}");
  const eTargetSelector& bits = *Target::GetSelectors()[0];
  const eTargetSelector::eGroup& first = *bits.GetGroups()[0];
  const eTargetSelector::eGroup& second = *bits.GetGroups()[1];
  // The status bit that the range terms read. It is set or left clear by hand, independently of
  // the actual distance in the record.
  constexpr uint32_t kInRange = 0x40000;
  std::vector<eEntry> records;
  for (uint32_t combination = 0; combination < 16; ++combination) {
    // Bit 0 of the number stands for in range, bit 1 for visible, bit 2 for attacking and bit 3
    // for threatening, so 0 to 15 covers each combination once. Number 13, for instance, is in
    // range, attacking and threatening but not visible.
    const uint32_t status = kPositionKnown | (combination & 1 ? kInRange : 0u) | (combination & 2 ? kVisible : 0u);
    const uint32_t relation = kRecognised | (combination & 4 ? kAttacking : 0u) | (combination & 8 ? kThreatening : 0u);
    // The distances all differ, so no two candidates tie on the distance key.
    records.push_back(Record(nullptr, 10.0f + static_cast<float>(combination), status, relation));
  }
  const std::vector<eEntry*> list = Pointers(records);
  Target::eSelectRun run(*shooter_, bits, list, 1e38f);
  bits.Run(run);

  // A second run over the same list has its own cache and counter. It is never run; its rules are
  // asked by hand, which makes its cache the model for the first.
  Target::eSelectRun reference(*shooter_, bits, list, 1e38f);
  std::vector<size_t> pool, taken, takenLater;
  for (size_t c = 0; c < records.size(); ++c) {
    // Records 0, 4, 8 and 12 are neither in range nor visible and drop out here. They must not be
    // asked any later rule, or the model would hold answers that the real run never needed.
    if (!AllHold(first.ignore[0], reference, c)) pool.push_back(c);
  }
  std::vector<size_t> rest;
  // Attacking, visible and threatening together leave 14 and 15. The other ten go on to the second
  // group, which takes those that threaten: 9, 10, 11 and 13.
  for (size_t c : pool) (AllHold(first.select[0], reference, c) ? taken : rest).push_back(c);
  // The result is thrown away; the call is made for its effect on the cache. Sorting evaluates the
  // criterion for the candidates taken, and without this step the model would lack `not attacking`
  // for 14 and 15.
  for (size_t c : taken) (void)AllHold(first.sort.criteria[0], reference, c);
  for (size_t c : rest) {
    if (AllHold(second.select[0], reference, c)) takenLater.push_back(c);
  }
  // Both groups must take something, otherwise the comparisons below could pass on empty lists and
  // prove nothing.
  ASSERT_FALSE(taken.empty());
  ASSERT_FALSE(takenLater.empty());

  EXPECT_EQ(run.GetEvaluations(), reference.GetEvaluations());
  for (size_t c = 0; c < records.size(); ++c) {
    // Ids start at 0 here so that the bits below the first term are compared as well. An answer
    // stored under a wrong id shows up even when the selection itself comes out right.
    for (int32_t id = 0; id < bits.GetCacheBits(); ++id) {
      EXPECT_EQ(run.IsEvaluated(c, id), reference.IsEvaluated(c, id)) << "candidate " << c << ", id " << id;
      EXPECT_EQ(run.GetResult(c, id), reference.GetResult(c, id)) << "candidate " << c << ", id " << id;
    }
  }
  const std::vector<size_t>& result = run.Result();
  ASSERT_EQ(result.size(), taken.size() + takenLater.size());
  std::vector<size_t> firstTake(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(taken.size()));
  // The first group has a sort of its own, so its part of the result is brought back to index
  // order and compared for membership only.
  std::sort(firstTake.begin(), firstTake.end());
  EXPECT_EQ(firstTake, taken);
  EXPECT_EQ(std::vector<size_t>(result.begin() + static_cast<std::ptrdiff_t>(taken.size()), result.end()), takenLater)
      << "the later group keeps the pool's order";
}

TEST_F(TargetSelection, ANestedRunKeepsItsOwnLists) {
  LoadText("{selector {type \"nearest\"} {group {sort distance}}}");
  SetSelectorType(*shooter_, "nearest");
  std::vector<eEntry> outer = {Record(nullptr, 30.0f), Record(nullptr, 10.0f)};
  const std::vector<eEntry*> list = Pointers(outer);
  Target::eSelectRun run(*shooter_, *Target::GetSelectors()[0], list, 1e38f);
  std::vector<eEntry> inner = {Record(nullptr, 5.0f), Record(nullptr, 1.0f), Record(nullptr, 3.0f)};
  // This selection is made while the outer run is still alive. Working lists shared between runs
  // would leave the outer one with three candidates or with this order.
  EXPECT_EQ(Selected(inner), (std::vector<size_t>{1, 2, 0}));
  EXPECT_EQ(run.Size(), 2u);
  EXPECT_EQ(run.Pool(), (std::vector<size_t>{0, 1})) << "the nested selection left the outer run alone";
  // The run hands out the caller's record itself, not a copy.
  EXPECT_EQ(&run.Subject(1), &outer[1]);
}

TEST_F(TargetSelection, TheClassTextNamesTheTags) {
  tRef<eActor> tank = world_.NewActor();
  eBlocksFixtures::ReadText(*tank, "{TargetClass \"Tank\" \"heavy tracked\"}");
  std::string text = "class: ";
  // The text is appended, so the prefix already in the string stays. The class name comes out in
  // lower case although the block spells it "Tank".
  Target::GetClassText(text, *tank);
  EXPECT_EQ(text, "class: tank (heavy tracked)");
  EXPECT_EQ(Scene::ActorDrawCalls().getTargetClass(tank.Get()), "tank (heavy tracked)")
      << "the scene's overlay shows the tags too";
}

TEST_F(TargetSelection, CandidatesByTimeRecognitionAndArmedEvents) {
  tRef<eActor> unit = world_.NewActor();
  tRef<ActorTests::eFakeSensor> sensor = world_.GiveSensor(*shooter_);
  Actor::eBrain& brain = *shooter_->GetBrain();
  // The clock is set well above the largest age used, so that the times computed by subtraction
  // stay positive.
  world_.SetTime(100000);
  const int32_t now = 100000;
  struct eCase {
    int32_t control;
    int32_t updatedAgo;
    uint32_t relation;
    uint32_t status;
    bool armed;
    int32_t eventAgo;
    bool candidate;
    const char* why;
  };
  // The cases sit close around the limits. A user-controlled brain accepts a subject updated 10 s
  // ago and refuses one of 15 s; an AI brain accepts 15 s and refuses 21 s. A seen weapon counts
  // at 4.9 s and no longer at 5.1 s.
  const eCase cases[] = {
      {0, 15000, kRecognised | kHostile, kPositionKnown, false, 0, true, "15 s: an AI brain still engages"},
      {1, 15000, kRecognised | kHostile, kPositionKnown, false, 0, false, "15 s: not under user control"},
      {1, 10000, kRecognised | kHostile, kPositionKnown, false, 0, true, "10 s exactly: still"},
      {0, 21000, kRecognised | kHostile, kPositionKnown, false, 0, false, "21 s: for neither"},
      {0, 0, kRecognised, kPositionKnown, false, 0, false, "recognised and not hostile"},
      {0, 0, 0, 0, true, 0, false, "unrecognised, position unknown"},
      {0, 0, kFiredAtOwner, kPositionKnown, false, 0, true, "it fired at the owner"},
      {0, 0, 0, kPositionKnown, true, 4900, true, "a weapon seen 4.9 s ago"},
      {0, 0, 0, kPositionKnown, true, 5100, false, "a weapon seen 5.1 s ago"},
      {0, 0, 0, kPositionKnown, false, 100, false, "no weapon seen"},
  };
  // The record holds a plain pointer, so this reference keeps the weapon alive through the loop.
  // Its content does not matter; the test needs a weapon that is not null.
  tRef<eStuff> rifle(new eStuff(), kAdoptRef);
  for (const eCase& c : cases) {
    brain.SetControl(c.control);
    eEntry record = Record(unit.Get(), 10.0f, c.status, c.relation);
    record.updated = now - c.updatedAgo;
    record.event = now - c.eventAgo;
    record.weapon = c.armed ? rifle.Get() : nullptr;
    EXPECT_EQ(brain.IsTargetCandidate(record), c.candidate) << c.why;
  }
  // This record is unrecognised, of unknown position, a minute old and judged under user control,
  // so it fails the ordinary rules. Being the sensor's external subject is what lets it through.
  eEntry external = Record(nullptr, 10.0f, 0, 0);
  external.updated = now - 60000;
  sensor->external = &external;
  brain.SetControl(1);
  EXPECT_TRUE(brain.IsTargetCandidate(external)) << "the external subject always";
  // The sensor holds the address of a local variable, so the pointer is taken back before that
  // variable goes out of scope.
  sensor->external = nullptr;
}

}  // namespace

}  // namespace TargetSelectTests
