#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/quantable.h"

namespace {

// Per-quant registries. Each test uses its own class, so each has a fresh
// registry.
template <int N>
class Hook : public eQuantable<Hook<N>> {
 public:
  explicit Hook(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void Update() override {
    log_->push_back(name_);
    if (onUpdate) onUpdate();
  }
  std::function<void()> onUpdate;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(Quantable, ToggleMovesBetweenOffWaitingAndASlot) {
  using H = Hook<1>;
  std::vector<std::string> log;
  H a("a", &log), b("b", &log), c("c", &log);
  EXPECT_EQ(a.GetIndex(), -1);

  a.Toggle();
  EXPECT_EQ(a.GetIndex(), -2);
  a.Toggle();  // back off before it was registered
  EXPECT_EQ(a.GetIndex(), -1);
  EXPECT_EQ(H::GetWaitingCount(), 0u);

  b.Toggle();
  a.Toggle();
  c.Toggle();
  H::Flush();  // slots in the order they began waiting
  EXPECT_EQ(b.GetIndex(), 0);
  EXPECT_EQ(a.GetIndex(), 1);
  EXPECT_EQ(c.GetIndex(), 2);
  EXPECT_EQ(H::GetWaitingCount(), 0u);
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));

  // Freed slots are reused, the most recently freed first.
  a.Toggle();
  b.Toggle();
  EXPECT_EQ(a.GetIndex(), -1);
  EXPECT_EQ(b.GetIndex(), -1);
  a.Toggle();
  b.Toggle();
  H::Flush();
  EXPECT_EQ(a.GetIndex(), 0);
  EXPECT_EQ(b.GetIndex(), 1);
  EXPECT_EQ(H::GetSlotCount(), 3u);

  // A copy starts off and leaves the original's slot alone.
  H copy(a);
  EXPECT_EQ(copy.GetIndex(), -1);
  EXPECT_EQ(a.GetIndex(), 0);
}

TEST(Quantable, DestroyedObjectsLeaveTheRegistryFromAnyState) {
  using H = Hook<2>;
  std::vector<std::string> log;
  H keep("keep", &log);
  keep.Toggle();
  {
    H registered("registered", &log), waiting("waiting", &log);
    registered.Toggle();
    H::Flush();
    waiting.Toggle();
  }
  EXPECT_EQ(H::GetWaitingCount(), 0u);
  H::Flush();
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"keep"}));

  // The slot freed by the destroyed object is taken by the next one.
  H next("next", &log);
  next.Toggle();
  H::Flush();
  EXPECT_EQ(next.GetIndex(), 1);
}

TEST(Quantable, UpdatesMaySwitchObjectsOffAndOnDuringARun) {
  using H = Hook<3>;
  std::vector<std::string> log;
  H first("first", &log), second("second", &log), late("late", &log);
  auto* doomed = new H("doomed", &log);
  first.Toggle();
  doomed->Toggle();
  second.Toggle();
  H::Flush();
  // first switches second off and late on, and destroys doomed.
  first.onUpdate = [&] {
    second.Toggle();
    late.Toggle();
    delete doomed;
  };
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  EXPECT_EQ(late.GetIndex(), -2);
  first.onUpdate = nullptr;
  H::Flush();  // late takes the most recently freed slot (doomed's)
  EXPECT_EQ(late.GetIndex(), 1);
  log.clear();
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

}  // namespace
