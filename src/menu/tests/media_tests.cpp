// The menus' media sequences over a recording double of the media manager
// (it hands out handles, refuses the files it is told to, sending 114 with
// -1 as the manager does) and a fake clock for the durations and delays:
// the tree format, what plays on which channel with which fade, children
// after a duration or a refused file, replaying the current tree, and
// delayed starts that a stop or a rebuild cancels.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/timer_queue.h"
#include "gamecontrol/interface_events.h"
#include "io/sdl_reader.h"
#include "menu/media.h"
#include "menu/tests/media_double.h"
#include "platform/clock.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/text_data.h"

namespace MediaTests {

using GUI::eMedia;
using GUI::eMediaEntry;
using MenuTests::eMediaDouble;

class Media : public testing::Test {
 protected:
  void SetUp() override {
    eTimerQueue::Clear();
    eTimerQueue::Start();
    eMedia::SetCallsForTests(&media_);
  }
  void TearDown() override {
    eMedia::Stop(true);
    eMedia::SetCallsForTests(nullptr);
    eTimerQueue::Clear();
  }
  // A tree read from the text, kept until the player has let go of it.
  eMediaEntry* ReadTree(const std::string& text) {
    trees_.push_back(std::make_unique<eMediaEntry>());
    IoTests::eTextReader reader(text);
    trees_.back()->Read(*reader);
    return trees_.back().get();
  }
  // The clock on by the milliseconds, the timers ticking every 10 ms.
  void RunMs(int ms) {
    const int64_t period = Platform::QueryPerformanceFrequency() / 100;
    for (int t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      eTimerQueue::Tick(clock_.Counter(), period);
    }
  }

  TestSupport::eFakeClock clock_;
  eMediaDouble media_;
  std::vector<std::unique_ptr<eMediaEntry>> trees_;
};

TEST_F(Media, TheTreeFormatReadsEntriesWithDurationFlagsAndChildren) {
  eMediaEntry* tree = ReadTree(R"("x" { file "a" 5 loop { file "b" } } {file "C.MP3" nofade delay narrator odd})");
  EXPECT_TRUE(tree->file.empty());
  ASSERT_EQ(tree->children.size(), 2u);
  const eMediaEntry& a = *tree->children[0];
  EXPECT_EQ(a.file, "a");
  EXPECT_EQ(a.duration, 5);
  EXPECT_EQ(a.flags, eMediaEntry::kLoop);
  EXPECT_EQ(a.handle, -1);
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0]->file, "b");
  EXPECT_EQ(a.children[0]->flags, 0);
  const eMediaEntry& c = *tree->children[1];
  EXPECT_EQ(c.flags, eMediaEntry::kNoFade | eMediaEntry::kDelay | eMediaEntry::kNarrator) << "an unknown word is skipped";
}

TEST_F(Media, ABlockThatIsNoFileOrTooDeepIsAnErrorOfTheReader) {
  std::string deep;
  for (int level = 0; level < eMediaEntry::kMaxDepth + 1; ++level) deep += "{file \"a\" ";
  deep += std::string(eMediaEntry::kMaxDepth + 1, '}');
  std::string deepest;
  for (int level = 0; level < eMediaEntry::kMaxDepth; ++level) deepest += "{file \"a\" ";
  deepest += std::string(eMediaEntry::kMaxDepth, '}');
  const struct {
    std::string text;
    const char* said;
  } cases[] = {
      {R"({ sound "a" })", "unexpected token"},
      {R"({ 5 })", "unexpected token"},
      {deep, "media tree too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string message = CoreTests::RaisedMessage([&] { (void)ReadTree(c.text); });
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
  }
  EXPECT_EQ(ReadTree(deepest)->children.size(), 1u) << "32 levels are read";
}

TEST_F(Media, TheEntriesAtTheTopPlayTogetherOnTheirChannelsWithTheirFades) {
  eMediaEntry* tree =
      ReadTree(R"({file "Music\Theme.MP3"} {file "b" loop} {file "talk" narrator} {file "cut" nofade})");
  eMedia::Play(tree);
  EXPECT_EQ(eMedia::GetCurrent(), tree);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"play music/theme.mp3 2 2.0", "play b 2 2.0 loop",
                                                      "play talk 1 2.0", "play cut 2 0.0"}));
  EXPECT_EQ(tree->children[0]->handle, 0);
  EXPECT_EQ(tree->children[3]->handle, 3);
  media_.Clear();
  eMedia::Play(tree);
  EXPECT_TRUE(media_.Calls().empty()) << "the current tree is not started again";
  eMedia::Stop(true);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop music/theme.mp3 0.0", "stop b 0.0", "stop talk 0.0",
                                                      "stop cut 0.0"}));
  EXPECT_EQ(eMedia::GetCurrent(), nullptr);
  EXPECT_EQ(tree->children[0]->handle, -1);
}

TEST_F(Media, AChildStartsWhenItsEntrysDurationHasPassedOrItsFileEnds) {
  eMediaEntry* tree = ReadTree(R"({file "a" 5 {file "b"}} {file "c" {file "d"}})");
  eMedia::Play(tree);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"play a 2 2.0", "play c 2 2.0"}));
  media_.Clear();
  RunMs(4990);
  EXPECT_TRUE(media_.Calls().empty());
  RunMs(20);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop a 2.0", "play b 2 2.0"}))
      << "5000 ms after it began: the entry fades out over two seconds and its child starts";
  media_.Clear();
  // c's stream ends (114 with its handle): d follows.
  media_.End(tree->children[1]->handle);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop c 2.0", "play d 2 2.0"}));
  media_.Clear();
  eEvent ended{.id = GameControl::kEventMediaEnded, .data = tree->children[0]->children[0]->handle};
  eEvent::Send(ended);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop b 2.0"})) << "112 ends a file as 114 does";
}

TEST_F(Media, AFileThatCannotBePlayedStartsItsChildrenAtOnce) {
  media_.Refuse("missing");
  eMediaEntry* tree = ReadTree(R"({file "missing" 5 {file "next"}})");
  eMedia::Play(tree);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"play missing 2 2.0 refused", "play next 2 2.0"}));
  EXPECT_EQ(tree->children[0]->handle, -1);
}

TEST_F(Media, ADelayedEntryStartsTwoSecondsLaterUnlessItIsStoppedOrItsTreeRebuilt) {
  eMediaEntry* tree = ReadTree(R"({file "late" delay})");
  eMedia::Play(tree);
  EXPECT_TRUE(media_.Calls().empty());
  RunMs(2000);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"play late 2 2.0"}));
  media_.Clear();

  // Stopped while it waits: it never plays.
  eMediaEntry* waiting = ReadTree(R"({file "never" delay})");
  eMedia::Play(waiting);
  EXPECT_EQ(media_.Calls(), (std::vector<std::string>{"stop late 2.0"})) << "the tree before is stopped";
  media_.Clear();
  RunMs(1000);
  eMedia::Stop(false);
  RunMs(3000);
  EXPECT_TRUE(media_.Calls().empty());

  // A start event left from a tree that was replaced: its entry is in no
  // current tree, so nothing plays.
  const uint32_t stale = waiting->children[0]->serial;
  eMediaEntry* rebuilt = ReadTree(R"({file "other"})");
  eMedia::Play(rebuilt);
  media_.Clear();
  eEvent start{.id = eMedia::GetStartEventId(), .data = static_cast<intptr_t>(stale)};
  eEvent::Send(start, &eMedia::Get());
  EXPECT_TRUE(media_.Calls().empty());
}

}  // namespace MediaTests
