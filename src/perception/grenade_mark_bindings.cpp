// The grenade marks' entries: the attack orders' and the shooters' marks,
// and the scene's per-quant expiry and its clearing when the scene goes.
#include "actor/actor.h"
#include "actor/services.h"
#include "core/service.h"
#include "items/services.h"
#include "perception/grenade_marks.h"
#include "scene/services.h"

namespace {

const Core::tBinding g_addGrenadeMark(Actor::SensorCalls().addGrenadeMark,
                                      [](eActor* actor, const Vec3& point, const eStuff* item) {
                                        Actor::eGrenadeMarks::MarkAttack(actor, point, item);
                                      });
const Core::tBinding g_announceDanger(Actor::Weapon::ShotActorCalls().announceDanger,
                                      [](eGameEntity* actor, const Vec3& point, const eStuff* item) {
                                        Actor::eGrenadeMarks::MarkThrow(actor, point, item);
                                      });
const Core::tBinding g_expireMarks(Scene::PerceptionCalls().expireMarks, &Actor::eGrenadeMarks::Expire);
const Core::tBinding g_clearMarks(Scene::PerceptionCalls().clearMarks, &Actor::eGrenadeMarks::Clear);

}  // namespace
