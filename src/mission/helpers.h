// The common base of the ten mission collections (waypoints, zones, triggers,
// events, buildings, camera paths, tasks, variables, named functions,
// modifier files). Each collection is one program-wide object made by a
// static initialiser and kept for the whole run; a new scene reuses it. It
// subscribes in its constructor to the events it reacts to:
//
//   event                 collections and what they do
//   1008 kEventNewWorld   events: every event's state back to 0, and they start hearing 1023
//   1010 kEventWorldGone  triggers, buildings, tasks, variables, functions, modifier files, events,
//                         waypoints: delete every item (events stop hearing 1023, tasks set their
//                         current index to -1, waypoints forget their groups); camera paths their own way
//   1012 kEventInitEnding waypoints and zones: every object put back on the ground
//   1013 kEventDestroying zones: delete every zone and drop the shared zone view
//   1023 kEventQuant      events: due delayed events; buildings: the interior check
//   1055 kEventMissionStart  triggers, on the second of the two (argument 1): the mission start
//
// The zones go on 1013, before the rest of the scene is destroyed; every
// other collection empties itself after the scene is gone. Deleting items
// releases their names; whoever else still holds a name keeps its record
// alive but finds nothing under it.
//
//   class eTasks : public Helper::eHelpers, public DDA::eNamedVector<eTask> {
//    public:
//     eTasks() { Subscribe(Helper::kEventWorldGone); }
//     void HandleEvent(eEvent& event) override { if (event.id == Helper::kEventWorldGone) Clear(); }
//     const char* GetName() const override { return Helper::BlockKeyword(Helper::kBlockTasks); }
//   };
//
// Main thread (the quant step).
#pragma once

#include <cstdint>

#include "core/eventable.h"

namespace Helper {

// The events the collections hear (the scene's ids).
inline constexpr int kEventNewWorld = 1008;
inline constexpr int kEventWorldGone = 1010;
inline constexpr int kEventInitEnding = 1012;
inline constexpr int kEventDestroying = 1013;
inline constexpr int kEventQuant = 1023;
inline constexpr int kEventMissionStart = 1055;

class eHelpers : public eEventable {
 public:
  eHelpers() = default;
  ~eHelpers() override = default;
  eHelpers(const eHelpers&) = delete;
  eHelpers& operator=(const eHelpers&) = delete;

  // The keyword of the collection's block in the helper block
  // (helper_block.h), or null. The waypoints, zones and events write their
  // blocks under it.
  virtual const char* GetName() const { return nullptr; }
};

// Declares the "next_check" block of an object checked on a schedule (a
// trigger, a building). While play runs a saved game keeps the seconds to
// the next check, so a loaded game checks in the same quanta and draws no
// new phase from the shared generator; editor saves leave the block out.
void HandleCheckSchedule(int32_t& nextCheck);

}  // namespace Helper
