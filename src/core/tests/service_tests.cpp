#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/service.h"

namespace {

struct eTestGroup : Core::eServiceGroup {
  eTestGroup() : eServiceGroup("Tests", "nothing happens") {}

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

TEST(ServiceThreads, ACallRunsTheFunctionItStartedWithWhileAnotherThreadRebinds) {
  eTestGroup group;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::thread caller([&] {
    while (!stop) {
      const int result = group.twice(1);
      EXPECT_TRUE(result == 0 || result == 2 || result == 3) << result;
      ++calls;
    }
  });
  for (int i = 0; i < 2000 || calls < 100; ++i) {
    if (i % 3 == 0) {
      group.twice.Unbind();
    } else {
      const int factor = 2 + i % 2;
      group.twice.Bind([factor](int value) { return factor * value; });
    }
  }
  stop = true;
  caller.join();
}

}  // namespace
