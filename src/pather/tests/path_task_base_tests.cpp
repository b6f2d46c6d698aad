// The base of the path requests: its defaults, the default acceptance of
// any point, and a copy through Clone that keeps the base's fields.
#include <gtest/gtest.h>

#include <memory>

#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/task.h"
#include "pather/unit.h"

namespace PathTaskBaseTests {

namespace {

// A request whose answer is the straight two points from the start.
class eStraightRequest : public Pather::Task::eGeneric {
 public:
  explicit eStraightRequest(const Vec2& goal) : goal_(goal) {}
  void GetGoal(Vec2& goal) const override { goal = goal_; }
  bool FindPath(const Pather::eUnit& unit, Pather::ePathBuffer& path, const Vec2& start) override {
    path.Clear();
    path.unit = unit;
    path.points = {Vec3(goal_.x, goal_.y, 1.0f), Vec3(start.x, start.y, 0.0f)};
    path.cost = 1.0f;
    path.valid = true;
    return path.valid;
  }
  std::unique_ptr<Pather::Task::eGeneric> Clone() const override { return std::make_unique<eStraightRequest>(*this); }

 private:
  Vec2 goal_;
};

TEST(PathTaskBase, ARequestStartsOptimisedUpToTheImpassableCostAndAcceptsAnyPoint) {
  eStraightRequest request(Vec2(5, 6));
  EXPECT_TRUE(request.optimize);
  EXPECT_EQ(request.costLimit, Pather::kImpassableCost);
  EXPECT_TRUE(request.Accepts(Vec2(-1e6f, 3)));
  request.optimize = false;
  request.costLimit = 250.0f;
  const std::unique_ptr<Pather::Task::eGeneric> copy = request.Clone();
  EXPECT_FALSE(copy->optimize);
  EXPECT_EQ(copy->costLimit, 250.0f);
  Vec2 goal;
  copy->GetGoal(goal);
  EXPECT_EQ(goal.x, 5.0f);
  EXPECT_EQ(goal.y, 6.0f);
  Pather::eUnit unit;
  unit.Init(Pather::kNoProfile);
  Pather::ePathBuffer path;
  EXPECT_TRUE(copy->FindPath(unit, path, Vec2(1, 2)));
  EXPECT_EQ(path.points.back().x, 1.0f);
  EXPECT_EQ(path.points.front().y, 6.0f);
}

}  // namespace

}  // namespace PathTaskBaseTests
