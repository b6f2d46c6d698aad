/*
 * Ties the helper event ids to those of the scene and quant control at compile time, and saves or
 * loads an object's next-check deadline through the current DDA operation.
 */
#include "mission/helpers.h"

#include "core/game_time.h"
#include "core/quant_control.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "scene/play_flag.h"
#include "scene/scene_object.h"

// The collections hear the scene's own events.
static_assert(Helper::kEventNewWorld == eScene::kEventNewWorld);
static_assert(Helper::kEventWorldGone == eScene::kEventWorldDestroyed);
static_assert(Helper::kEventInitEnding == eScene::kEventInitEnding);
static_assert(Helper::kEventDestroying == eScene::kEventDestroying);
static_assert(Helper::kEventQuant == eQuantControl::kEventAfterQuant);
static_assert(Helper::kEventMissionStart == eScene::kEventPlayStarted);

void Helper::HandleCheckSchedule(int32_t& nextCheck) {
  // A nextCheck of 0 counts as no deadline, so the condition is false for it even while play runs.
  // Operations other than Pack and Unpack do nothing here.
  switch (DDA::DeclareBlock("next_check", Scene::IsPlayRunning() && nextCheck != 0)) {
    case DDA::eOperation::Pack:
      Core::SaveDeadline(&nextCheck, DDA::CurrentOperation()->Writer());
      break;
    case DDA::eOperation::Unpack:
      Core::LoadDeadline(&nextCheck, DDA::CurrentOperation()->Reader());
      break;
    default:
      break;
  }
}
