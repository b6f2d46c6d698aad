#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/service.h"
#include "testsupport/core/log_capture.h"

namespace {

struct eTestGroup : Core::eServiceGroup {
  eTestGroup() : eServiceGroup("Tests") {}

  Core::eCall plain{*this, "Test::Plain"};
  Core::tService<int(int)> twice{*this, "Test::Twice"};
  Core::tService<std::string()> named{*this, "Test::Named", [] { return std::string("stand-in"); }};
};

class Services : public testing::Test {
 protected:
  void SetUp() override {
    Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });
  }
  void TearDown() override { Core::SetJournal({}); }

  eTestGroup group_;
  std::vector<std::string> journal_;
};

TEST_F(Services, UnboundCallsRunTheStandInOrReturnAnEmptyResultAndAreJournalled) {
  EXPECT_FALSE(group_.AllBound());
  group_.plain();
  EXPECT_EQ(group_.twice(21), 0);
  EXPECT_EQ(group_.named(), "stand-in");
  EXPECT_EQ(journal_, (std::vector<std::string>{"Test::Plain", "Test::Twice", "Test::Named"}));
}

TEST_F(Services, BoundCallsReachTheOwnerUntilUnbound) {
  int plainCalls = 0;
  group_.plain.Bind([&] { ++plainCalls; });
  group_.twice.Bind([](int value) { return 2 * value; });
  group_.named.Bind([] { return std::string("owner"); });
  EXPECT_TRUE(group_.AllBound());
  group_.plain();
  EXPECT_EQ(plainCalls, 1);
  EXPECT_EQ(group_.twice(21), 42);
  EXPECT_EQ(group_.named(), "owner");

  group_.named.Unbind();
  EXPECT_FALSE(group_.named.IsBound());
  EXPECT_EQ(group_.named(), "stand-in");
  group_.twice.Bind({});  // an empty function unbinds too
  EXPECT_EQ(group_.twice(21), 0);
  ASSERT_EQ(group_.Services().size(), 3u);
  EXPECT_STREQ(group_.Services()[1]->Name(), "Test::Twice");
}

// Calls on one thread while two others bind, unbind and observe the journal:
// each call finishes with a whole function (the captured texts are on the
// heap, so a function freed under a call would show), and the thread checker
// finds no race.
TEST(ServiceThreads, ACallRunsTheFunctionItStartedWithWhileOtherThreadsRebind) {
  eTestGroup group;
  const std::string texts[2] = {std::string(64, 'a'), std::string(64, 'b')};
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::atomic<int> journalled{0};
  std::thread caller([&] {
    while (!stop) {
      const int twice = group.twice(1);
      EXPECT_TRUE(twice == 0 || twice == 2 || twice == 3) << twice;
      const std::string named = group.named();
      EXPECT_TRUE(named == "stand-in" || named == texts[0] || named == texts[1]) << named;
      ++calls;
    }
  });
  std::thread binder([&] {
    for (int i = 0; i < 1000 || calls < 100; ++i) {
      if (i % 3 == 0) {
        group.named.Unbind();
      } else {
        group.named.Bind([text = texts[i % 2]] { return text; });
      }
    }
  });
  for (int i = 0; i < 1000 || calls < 100; ++i) {
    if (i % 3 == 0) {
      group.twice.Unbind();
    } else {
      const int factor = 2 + i % 2;
      group.twice.Bind([factor](int value) { return factor * value; });
    }
    if (i % 100 == 0) Core::SetJournal([&journalled](const std::string&) { ++journalled; });
    if (i % 100 == 50) Core::SetJournal({});
  }
  binder.join();
  stop = true;
  caller.join();
  Core::SetJournal({});
  EXPECT_GT(calls, 0);
}

// A group of the screen's kind: entries with and without a word on what goes
// missing, and one thing handed over that is not a call.
struct eScreenGroup : Core::eServiceGroup {
  eScreenGroup() : eServiceGroup("Screen") {}

  Core::eCall present{*this, "Screen::Present", "nothing is presented"};
  Core::tService<bool(int)> supports{*this, "Screen::Supports", [](int) { return true; }};
  Core::tService<bool(const std::string&)> save{*this, "Screen::Save", "no screenshots",
                                                [](const std::string&) { return false; }};
  bool ownsGamma = true;

  std::vector<std::string> StandIns() const override {
    std::vector<std::string> standIns = eServiceGroup::StandIns();
    if (!ownsGamma) standIns.emplace_back("the gamma ramp (left as the desktop set it)");
    return standIns;
  }
};

TEST(StandInReport, NamesOnlyWhatIsStillStoodInFor) {
  struct eCase {
    bool present, supports, save, ownsGamma;
    const char* line;
  };
  const eCase cases[] = {
      {false, false, false, true,
       "Screen: unbound Screen::Present (nothing is presented), Screen::Supports, Screen::Save (no screenshots)"},
      {true, false, false, true, "Screen: unbound Screen::Supports, Screen::Save (no screenshots)"},
      {false, true, false, true,
       "Screen: unbound Screen::Present (nothing is presented), Screen::Save (no screenshots)"},
      {true, true, false, true, "Screen: unbound Screen::Save (no screenshots)"},
      {true, true, true, true, ""},
      {true, true, true, false, "Screen: unbound the gamma ramp (left as the desktop set it)"},
      {false, true, true, false,
       "Screen: unbound Screen::Present (nothing is presented), the gamma ramp (left as the desktop set it)"},
  };
  for (const eCase& c : cases) {
    eScreenGroup group;
    if (c.present) group.present.Bind([] {});
    if (c.supports) group.supports.Bind([](int) { return false; });
    if (c.save) group.save.Bind([](const std::string&) { return true; });
    group.ownsGamma = c.ownsGamma;
    EXPECT_EQ(Core::DescribeStandIns(group), c.line);
  }
}

// The lines of the console that begin with the prefix, without line ends.
std::vector<std::string> LinesOf(const CoreTests::eConsoleLines& console, const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::string line : console.Lines()) {
    if (line.rfind(prefix, 0) != 0) continue;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The start-up's report: one line per reported group that stands in for
// anything, for as long as the group is on the report.
TEST(StandInReport, LogsOneLinePerGroupStillStandingIn) {
  CoreTests::eConsoleLines console({"con_debugs"});
  eScreenGroup partly;
  partly.present.Bind([] {});
  partly.save.Bind([](const std::string&) { return true; });
  eTestGroup whole;
  whole.plain.Bind([] {});
  whole.twice.Bind([](int value) { return value; });
  whole.named.Bind([] { return std::string(); });
  {
    const Core::eReportedGroups reported{&partly, &whole, &partly};
    const std::vector<Core::eServiceGroup*> groups = Core::ReportedGroups();
    EXPECT_EQ(std::count(groups.begin(), groups.end(), &partly), 1) << "a group is reported once";
    Core::LogStandIns();
  }
  EXPECT_EQ(LinesOf(console, "Screen:"), std::vector<std::string>{"Screen: unbound Screen::Supports"});
  EXPECT_EQ(LinesOf(console, "Tests:"), std::vector<std::string>{}) << "a group with every entry bound says nothing";

  const std::vector<Core::eServiceGroup*> groups = Core::ReportedGroups();
  EXPECT_EQ(std::count(groups.begin(), groups.end(), &partly), 0) << "off the report with its reporter";
  Core::LogStandIns();
  EXPECT_EQ(LinesOf(console, "Screen:").size(), 1u);
}

TEST(StandInReport, AModuleStandInSaysEachTextOnce) {
  // A text is said once in the whole process: each run of this test (a
  // repeated run, or one after another test said the same) uses texts of
  // its own.
  static int runs = 0;
  const std::string run = std::to_string(++runs);
  const std::string first = "Tests: the first module is not built yet (" + run + ")";
  const std::string second = "Tests: the second module is not built yet (" + run + ")";
  CoreTests::eConsoleLines console({"con_debugs"});
  for (int i = 0; i < 3; ++i) {
    Core::NoteStandIn(first.c_str());
    Core::NoteStandIn(second.c_str());
  }
  EXPECT_EQ(LinesOf(console, "Tests:"), (std::vector<std::string>{first, second}));
}

}  // namespace
