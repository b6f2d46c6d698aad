// The fog of war's entries in the scene, the frame, the views, the
// entities, the actors, the interaction rules and the mission commands: the
// quant's update, the frame's draw, the point, sphere and entity questions,
// whether the fog is in force, and the zones the fog_in_zone command opens
// and closes.
#include <cmath>

#include "actor/actor.h"
#include "actor/services.h"
#include "bone/skeleton.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/bounding_volume.h"
#include "math/vec3.h"
#include "mission/commands/services.h"
#include "perception/fog_manager.h"
#include "rules/services.h"
#include "scene/draw/draw_services.h"
#include "scene/play/fog_of_war.h"
#include "scene/play_flag.h"
#include "scene/services.h"
#include "view/services.h"

namespace {

// The sphere round the actor's skeleton box (its position without one), as
// the entities ask it.
bool IsActorSphereFogged(const eActor* actor) {
  if (!actor) return false;
  Vec3 centre = actor->GetPosition();
  float radius = 0.0f;
  if (const eSkeleton* skeleton = actor->eEntity::GetSkeleton()) {
    const eBoundingBox3& box = skeleton->GetBounds();
    centre = Vec3((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    radius = std::sqrt(Vec3::DistanceSquared(box.min, box.max)) * 0.5f;
  }
  return Visibility::IsSphereFogged(centre, radius);
}

const Core::tBinding g_updateSectorFog(Scene::PerceptionCalls().updateSectorFog,
                                       [] { Visibility::GetFogManager().Tick(); });
const Core::tBinding g_drawFog(Scene::PerceptionDrawCalls().drawFog,
                               [](Render::eContext& context) { Visibility::GetFogManager().Draw(context); });
// The fog hides things only while play runs (in the game or the editor's
// simulation), as the fog-of-war layer draws only then: the map editor shows
// every unit and every particle whatever the player's units see.
const Core::tBinding g_isPointFogged(View::PerceptionCalls().isPointFogged, [](const Vec3& point) {
  return Scene::IsPlayRunning() && Visibility::IsPointFogged(point);
});
const Core::tBinding g_isSphereFogged(Entity::VisibilityCalls().isSphereFogged, [](const Vec3& centre, float radius) {
  return Visibility::IsSphereFogged(centre, radius);
});
const Core::tBinding g_isFogOfWarOn(Entity::VisibilityCalls().isFogOfWarOn,
                                    [] { return Scene::FogOfWar::IsOn() && Scene::IsPlayRunning(); });
const Core::tBinding g_isHiddenByOccluder(Actor::SensorCalls().isHiddenByOccluder, &IsActorSphereFogged);
const Core::tBinding g_isPointUnseen(Rules::PerceptionCalls().isPointUnseen,
                                     [](eGameEntity* entity, const Vec3& point) {
                                       return entity != nullptr && Visibility::IsEntityFogged(*entity, point);
                                     });
const Core::tBinding g_setZoneOpen(Helper::VisibilityCalls().setZoneOpen,
                                   [](const eBoundingArea& area, const Helper::eRemapableId& zone, bool open) {
                                     Visibility::GetFogManager().SetZoneOpen(area, zone, open);
                                   });

}  // namespace
