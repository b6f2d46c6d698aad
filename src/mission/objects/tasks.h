// Tasks: the mission's objectives as the player sees them. Each names the
// key of its localised description, whether it is primary, its state ("-"
// active, "hidden", "completed", "failed"), an optional point (the tags of
// the entities it points at, separated by blanks) and team, and the game
// time at which it last became active. The collection also keeps the index
// of the current objective (-1 none), which the scene files save in a saved
// game's CurrentObjective block.
//
// The mission command "task" changes a state and calls Notify, which stamps
// the time of activation and tells every listener (event 119).
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "math/vec3.h"
#include "mission/helpers.h"

namespace Helper {

class eTask : public DDA::eServer {
 public:
  enum eState : int32_t { StateActive = 0, StateHidden = 1, StateCompleted = 2, StateFailed = 3 };
  static const char* const kStateNames[];  // "-", "hidden", "completed", "failed", then null

  // Sent to every subscriber by Notify: param the task, data its state.
  static constexpr int kEventTaskChanged = 119;

  const char* GetServerName() const override { return "task"; }
  // "desc", "primary", "state", "point", "team", "status", each written
  // only when it differs from a new task's.
  void DDA_Handle() override;

  // After a state change: an active task's status becomes now; then event
  // 119.
  virtual void Notify();

  const std::string& GetName() const { return name_.GetText(); }
  const eTag& GetTag() const { return name_; }
  void SetName(const char* text) { name_ = eTag(text ? text : ""); }

  std::string desc;
  std::string point;
  std::string team;
  bool primary = false;
  int32_t state = StateActive;
  int32_t status = 0;  // game time in milliseconds

 private:
  eTag name_;
};

class eTasks : public eHelpers, public DDA::eNamedVector<eTask> {
 public:
  // Subscribes to the scene's tear-down.
  eTasks();
  ~eTasks() override;

  const char* GetServerName() const override { return "tasks"; }
  const char* GetName() const override;
  // 1010: every task deleted, no current task.
  void HandleEvent(eEvent& event) override;

  // Names are stored lower case; the name asked is lower-cased first.
  int FindByName(const char* name) override;

  // With tasks and an index of 0 or more, the index limited to the last
  // task; otherwise -1.
  virtual void ClampCurrent();
  int32_t GetCurrent() const { return current_; }
  // The index as given, then clamped.
  void SetCurrent(int32_t index);
  // The current task, or null.
  eTask* CurrentTask() const;

 private:
  int32_t current_ = -1;
};

// The one collection.
eTasks& Tasks();

}  // namespace Helper

namespace Scene {

// The mean position of the live game entities (not removed) that carry any
// of the tags in the current task's point; false, the position untouched,
// without a current task or a match.
bool GetObjectivePosition(Vec3& position);

}  // namespace Scene
