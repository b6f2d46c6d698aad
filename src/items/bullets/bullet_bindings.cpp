// The scene's entries for the bullets: set-up, quant and tear-down, the
// saved game's "Bullets" block and the frame's projectiles.
#include "core/service.h"
#include "items/bullets/bullets.h"
#include "scene/draw/draw_services.h"
#include "scene/files/scene_file.h"
#include "scene/services.h"

namespace Actor::Bullets {

namespace {

const Core::tBinding g_reset(Scene::ItemCalls().resetBullets, &ResetLists);
const Core::tBinding g_update(Scene::ItemCalls().updateBullets, &Update);
const Core::tBinding g_clear(Scene::ItemCalls().releaseBullets, &Clear);
const Core::tBinding g_load(Scene::SceneFileCalls().readBullets, &Load);
const Core::tBinding g_save(Scene::SceneFileCalls().writeBullets, &Save);
const Core::tBinding g_draw(Scene::ItemDrawCalls().drawProjectiles, &DrawTraces);

}  // namespace

}  // namespace Actor::Bullets
