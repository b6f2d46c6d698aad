// The move task: plans a route to a point or into an area and follows it
// with a move order, planning again when the move failed after the actor
// made progress; an actor standing on a blocked spot is first walked out of
// it by escape moves (at most 20). Registered as "eMoveTask", but only a
// task to a point counts as registered, so a move into an area is never
// saved.
#pragma once

#include <cstdint>

#include "actor/path_task.h"
#include "actor/pather_unit.h"
#include "math/vec2.h"
#include "order/single_order.h"

namespace Order {

class eMove;

class eMoveTask : public eSingleOrder {
 public:
  // Stages.
  static constexpr int32_t StagePlanning = 0;
  static constexpr int32_t StageUnblocking = 1;
  static constexpr int32_t StageMoving = 2;
  // Escape moves allowed before the task fails.
  static constexpr int32_t kMaxUnblockTries = 20;

  // A point task (goal flag 1, maximum cost 100000); a point within
  // 0.00001 of the origin warns "Moving to zero bug!" and is used all the
  // same.
  static tRef<eMoveTask> CreateToPoint(const Vec2& point);
  // An area-inside task over a copy of the area.
  static tRef<eMoveTask> CreateToArea(const eBoundingArea& area);

  const char* GetClassName() const override { return "eMoveTask"; }
  // Only a task to a point is saved.
  bool IsRegistered() const override;
  int32_t Step(int32_t phase) override;
  // x and y of the point; a point at the origin warns "loaded zero
  // movetask".
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const Actor::ePathTask& GetTask() const { return task_; }
  int32_t GetStage() const { return stage_; }
  int32_t GetUnblockTries() const { return unblockTries_; }

 private:
  int32_t Plan(eActor& actor);

  int32_t stage_ = StagePlanning;
  Actor::ePathTask task_;
  int32_t unblockTries_ = 0;
  float startX_ = 0.0f;
  float startY_ = 0.0f;
};

// A move with flags 1 (direct) along the pather's escape route out of a
// blocked spot for the unit (tries so far, search depth 7), or null when
// there is none.
tRef<eMove> NewUnblockMove(const Actor::ePatherUnit& unit, int32_t tries);

}  // namespace Order
