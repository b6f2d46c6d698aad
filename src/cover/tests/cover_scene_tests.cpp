// The scene's covers: the Covers block read and written, duplicates and
// lost links, the editor's rebuild and store, and the queries of orders and
// cover searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tag.h"
#include "editor/mission/cover_record.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

// Fills the scene's one shared list of covers from text or from hand-built records, then checks
// the list, the text written from it and the warnings logged on the way. Each read or set replaces
// the whole list, so a test can load several times in a row. Because the list outlives a test, the
// fixture empties it afterwards.
void ReadCovers(const std::string& body) {
  IoTests::eTextReader reader("{Covers " + body + "}");
  // The opening brace and the word Covers are consumed here, so the reader under test starts at
  // the first sector and must stop just before the closing brace.
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Cover::ReadSceneCovers(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

// Gives the sectors without the surrounding Covers block, so the text can go straight back into
// ReadCovers.
std::string WrittenCovers() {
  return IoTests::Written([](eSDLWriter& writer) { Cover::WriteSceneCovers(writer); });
}

Cover::eRecord Placed(const char* name, int32_t kind, float x, float y) {
  Cover::eRecord record;
  if (*name) record.name = eTag(name);
  record.SetKind(kind);
  record.x = x;
  record.y = y;
  return record;
}

// Leaves x and y alone, since an automatic cover is tied to an entity and an offset from it; tests
// that depend on distance set x themselves.
Cover::eRecord Automatic(const char* name, uint16_t entity) {
  Cover::eRecord record;
  if (*name) record.name = eTag(name);
  record.flags = Cover::eRecord::kAutomatic;
  record.entity = entity;
  record.offsetX = 4.0f;
  record.offsetY = -2.5f;
  return record;
}

class SceneCovers : public testing::Test {
 protected:
  void TearDown() override { Cover::ClearSceneCovers(); }
};

TEST_F(SceneCovers, TheBlockReadsEveryFieldAndWritesBackTheSame) {
  ReadCovers(R"({Sector {Name "gate"} {Type "LOOK_LEFT"} {Position 120.5 -40} {Orientation 1.25} {Priority 3}}
{Sector {Type "bush_lie"} {Position 10 20} {Off}}
{Sector {Name "unknown kind"} {Type "shrub"} {Position 1 2}})");
  const std::vector<Cover::eRecord>& covers = Cover::GetSceneCovers();
  ASSERT_EQ(covers.size(), 3u);
  EXPECT_EQ(covers[0].name, eTag("Gate"));
  EXPECT_EQ(covers[0].GetKind(), Cover::KindLookLeft);
  EXPECT_FLOAT_EQ(covers[0].x, 120.5f);
  EXPECT_FLOAT_EQ(covers[0].y, -40.0f);
  EXPECT_FLOAT_EQ(covers[0].direction, 1.25f);
  EXPECT_EQ(covers[0].priority, 3);
  EXPECT_FALSE(covers[0].IsOff());
  EXPECT_TRUE(covers[1].IsOff());
  EXPECT_TRUE(covers[1].name.IsEmpty());
  // An unknown type does not drop the sector: it stays in the list with no kind.
  EXPECT_EQ(covers[2].GetKind(), Cover::KindNone);
  // The second writing is compared with the first, not with the source text, because writing
  // normalises spelling: LOOK_LEFT comes back as look_left. The count staying at 3 rather than 6
  // shows that reading replaces the list.
  const std::string once = WrittenCovers();
  ReadCovers(once);
  EXPECT_EQ(Cover::GetSceneCovers().size(), 3u);
  EXPECT_EQ(WrittenCovers(), once);
  EXPECT_NE(once.find("look_left"), std::string::npos) << once;
}

TEST_F(SceneCovers, DuplicateNamesAreDroppedWithAWarning) {
  CoreTests::eWarnings warnings;
  // "hut" falls to "Hut" because names ignore case. The explicit empty name collides with the
  // unnamed third sector, which leaves the covers at 1, 3 and 5.
  ReadCovers(R"({Sector {Name "Hut"} {Position 1 1}}
{Sector {Name "hut"} {Position 2 2}}
{Sector {Position 3 3}}
{Sector {Name ""} {Position 4 4}}
{Sector {Position 5 5}})");
  const std::vector<Cover::eRecord>& covers = Cover::GetSceneCovers();
  ASSERT_EQ(covers.size(), 3u);
  EXPECT_FLOAT_EQ(covers[0].x, 1.0f);
  EXPECT_FLOAT_EQ(covers[1].x, 3.0f);
  // Only an explicit Name makes a duplicate: the last unnamed one stays.
  EXPECT_FLOAT_EQ(covers[2].x, 5.0f);
  EXPECT_EQ(warnings.Count("duplicate cover \"hut\""), 1u);
  EXPECT_EQ(warnings.Count("duplicate cover \"\""), 1u);
}

TEST_F(SceneCovers, BadKeywordsAreFatal) {
  // One bad key for each position: directly in the block, first in a sector, and after a valid
  // field.
  for (const char* text : {"{Name \"x\"}", "{Sector {Covers 1}}", "{Sector {Name \"a\"} {Bogus}}"}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { ReadCovers(text); }), "unexpected token") << text;
    // A read broken off by the error may leave sectors behind, so the list is emptied before the
    // next text.
    Cover::ClearSceneCovers();
  }
}

TEST_F(SceneCovers, AnAutomaticCoverWhoseEntityIsGoneIsKeptButNotWritten) {
  CoreTests::eWarnings warnings;
  // 4660 is 0x1234, the form in which the warning below prints the link.
  ReadCovers(R"({Sector {Automatic 4660 4 -2.5} {Name "lost"} {Priority 2}} {Sector {Name "kept"} {Position 1 2}})");
  ASSERT_EQ(Cover::GetSceneCovers().size(), 2u);
  const Cover::eRecord& lost = Cover::GetSceneCovers()[0];
  EXPECT_TRUE(lost.IsAutomatic());
  EXPECT_EQ(lost.entity, 4660);
  EXPECT_FLOAT_EQ(lost.offsetY, -2.5f);
  // Resolving only warns about the missing entity; the record stays in the list, and it is the
  // saving test that keeps it out of the written text.
  Cover::ResolveSceneLinks();
  EXPECT_EQ(warnings.Count("cover \"lost\" lost due to link 0x1234"), 1u);
  EXPECT_EQ(Cover::GetSceneCovers().size(), 2u);
  EXPECT_FALSE(Cover::IsSaved(Cover::GetSceneCovers()[0]));
  const std::string written = WrittenCovers();
  EXPECT_EQ(written.find("lost"), std::string::npos) << written;
  EXPECT_NE(written.find("kept"), std::string::npos) << written;
  // The editor's rebuild drops it for good.
  std::vector<Cover::eRecord> list;
  Cover::RebuildSceneCovers(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, eTag("kept"));
  EXPECT_EQ(warnings.Count("cover \"lost\" lost due to entity kill"), 1u);
}

TEST_F(SceneCovers, TheEditorStoresOnlyCoversWorthKeeping) {
  // Each of these three has exactly one reason to be kept: a name, a priority or being switched
  // off. The bare one has none and is dropped, while the placed cover needs no reason.
  Cover::eRecord named = Automatic("door", 9);
  Cover::eRecord prioritised = Automatic("", 9);
  prioritised.priority = 5;
  Cover::eRecord off = Automatic("", 9);
  off.SetOff(true);
  const Cover::eRecord bare = Automatic("", 9);
  Cover::SetSceneCovers({Placed("", Cover::KindOpenLie, 1, 1), bare, named, prioritised, off});
  const std::vector<Cover::eRecord>& covers = Cover::GetSceneCovers();
  ASSERT_EQ(covers.size(), 4u);
  EXPECT_FALSE(covers[0].IsAutomatic());
  EXPECT_EQ(covers[1].name, eTag("door"));
  EXPECT_EQ(covers[2].priority, 5);
  EXPECT_TRUE(covers[3].IsOff());
  EXPECT_TRUE(Cover::GetSceneCovers()[1].IsWorthStoring());
}

TEST_F(SceneCovers, QueriesSkipAutomaticAndSwitchedOffCovers) {
  Cover::eRecord off = Placed("off", Cover::KindHideStand, 10, 0);
  off.SetOff(true);
  Cover::eRecord automatic = Automatic("auto", 3);
  automatic.x = 5.0f;
  Cover::SetSceneCovers({Placed("near", Cover::KindHideStand, 0, 0), off, automatic,
                         Placed("edge", Cover::KindHideStand, 50, 0), Placed("Near", Cover::KindOpenLie, 1, 0)});
  std::vector<Cover::eRecord> found;
  // The radius is exclusive: the cover at exactly 50 is left out. With those at 10 (off) and 5
  // (automatic) skipped, 0 and 1 remain. Both are called "near", since setting the list, unlike
  // reading it, keeps duplicate names.
  Cover::CollectSceneCovers(Vec2(0, 0), 50.0f, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, eTag("near"));
  EXPECT_FLOAT_EQ(found[1].x, 1.0f);
  // The first of a name; names are case-insensitive.
  const Cover::eRecord* first = Cover::FindSceneCover(eTag("NEAR"));
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->x, 0.0f);
  EXPECT_EQ(Cover::FindSceneCover(eTag("nowhere")), nullptr);
}

TEST_F(SceneCovers, AnEdgeSpotFindsTheNearestUnmatchedRecordOfItsLink) {
  Cover::eRecord far = Automatic("far", 6);
  far.x = 40.0f;
  Cover::eRecord close = Automatic("close", 6);
  close.x = 12.0f;
  Cover::eRecord other = Automatic("other", 7);
  other.x = 10.0f;
  // Seen from the spot at x = 10, "other" is nearest at 0 but belongs to entity 7. Of the two on
  // entity 6, "close" at 2 beats "far" at 30.
  Cover::SetSceneCovers({far, close, other});
  Cover::eSpot spot;
  spot.Init(Vec2(10.0f, 0.0f), Cover::KindHideStand);
  spot.link.entity = 6;
  spot.link.offset = Vec2(4.0f + 0.5f * Cover::kMetre, -2.5f);
  const Cover::eRecord* found = Cover::FindMatchingSceneCover(spot);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, eTag("close"));
  // Both records of entity 6 have the offset (4, -2.5), so half a metre of difference still
  // matches and 0.6 m does not.
  spot.link.offset = Vec2(4.0f + 0.6f * Cover::kMetre, -2.5f);
  EXPECT_EQ(Cover::FindMatchingSceneCover(spot), nullptr);
  Cover::eRecord record;
  // Directions count from the y axis, so a cover oriented along +y has the angle 0.
  Cover::SetOrientation(record, Vec2(0.0f, 1.0f));
  EXPECT_NEAR(record.direction, 0.0f, 1e-6f);
}

}  // namespace
