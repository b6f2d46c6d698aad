#include "mission/helpers.h"

#include "core/quant_control.h"
#include "scene/scene_object.h"

// The collections hear the scene's own events.
static_assert(Helper::kEventNewWorld == eScene::kEventNewWorld);
static_assert(Helper::kEventWorldGone == eScene::kEventWorldDestroyed);
static_assert(Helper::kEventInitEnding == eScene::kEventInitEnding);
static_assert(Helper::kEventDestroying == eScene::kEventDestroying);
static_assert(Helper::kEventQuant == eQuantControl::kEventAfterQuant);
static_assert(Helper::kEventMissionStart == eScene::kEventPlayStarted);
