/*
 * Burns a fire through its life: each Update follows the owner if asked, keeps the path obstacle
 * in step, heats nearby entities and then decides whether to go out. Returning false makes the
 * registry free the fire, and the destructor takes the obstacle away. The sphere and the obstacle
 * are derived from the position and must follow its moves. A loaded fire gets its timer and owner
 * position from ReadBlock instead of Start.
 */
#include "items/damage/fire.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/quant_control.h"
#include "entity/extenders/burning.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/spatial_storage.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/services.h"
#include "scene/players.h"
#include "scene/scene_storage.h"
#include "scene/terrain/terrain_types.h"

namespace Damage {

namespace {

// A path obstacle reaches this far beyond the flames (world units).
constexpr float kObstacleMargin = 10.0f;
// The share of the heat an ally of the cause gets.
constexpr float kAllyHeat = 0.2f;

int32_t FireNow() { return Core::GetQuantControl().GetTime(); }

// Each axis gives 0 inside the box's span, else the gap to the nearer face. For a box with x from
// 10 to 20 and a point at x = 7, dx is 3; with y and z inside, the result is 9.
float SquaredDistanceToBox(const Vec3& p, const Box3& box) {
  const float dx = std::max({box.min.x - p.x, 0.0f, p.x - box.max.x});
  const float dy = std::max({box.min.y - p.y, 0.0f, p.y - box.max.y});
  const float dz = std::max({box.min.z - p.z, 0.0f, p.z - box.max.z});
  return dx * dx + dy * dy + dz * dz;
}

eGameEntity* AsGameEntity(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

}  // namespace

eEffectFire::~eEffectFire() { RemoveObstacle(); }

void eEffectFire::Start() {
  sphere_ = eBoundingSphere3(desc_.radius, position);
  if (eEntity* owner = cause.who.GetEntity()) lastOwnerPosition_ = owner->GetPosition();
  // Summed in 64 bits and capped, so a very long time cannot overflow. Started at 5000 with time
  // 10000, the fire expires at 15000.
  const int64_t expiry = static_cast<int64_t>(FireNow()) + desc_.time;
  expiry_ = static_cast<int32_t>(std::min<int64_t>(expiry, INT32_MAX));
  hasExpiry_ = true;
}

bool eEffectFire::OwnerLost() const {
  const eEntity* owner = cause.who.GetEntity();
  return !owner || owner->HasState(eEntity::StateShutDown);
}

void eEffectFire::MoveBy(const Vec3& offset) {
  position.x += offset.x;
  position.y += offset.y;
  position.z += offset.z;
  sphere_.SetCenter(position);
  if (obstacle_ >= 0) {
    // UpdateObstacle leaves a standing obstacle alone, so the old one must go first for a new one
    // to be placed at the moved position.
    RemoveObstacle();
    UpdateObstacle();
  }
}

void eEffectFire::UpdateObstacle() {
  eGameEntity* owner = AsGameEntity(cause.who.GetEntity());
  const Entity::eBurning* burning = owner ? Entity::eBurning::Find(owner, false) : nullptr;
  // A fixed fire always wants an obstacle; one that follows its owner wants it only while that
  // owner is burning.
  const bool wanted = !desc_.followOwner || (burning && burning->IsBurning());
  if (!wanted) {
    RemoveObstacle();
    return;
  }
  if (obstacle_ >= 0) return;
  obstacle_ = PatherCalls().addFireObstacle(Vec3(position.x, position.y, 0.0f), desc_.radius + kObstacleMargin);
}

void eEffectFire::RemoveObstacle() {
  if (obstacle_ < 0) return;
  PatherCalls().removeFireObstacle(obstacle_);
  obstacle_ = -1;
}

void eEffectFire::HeatAround() const {
  if (!Scene::GetSpatialStorage(0).HasWorld()) return;
  eBoundingSphere3 sphere(desc_.radius, position);
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), &sphere, 0, eGameEntityZone::MaskBody);
  std::vector<eSpatialStorage::eHandle*> handles;
  query.Query(handles);
  // Gathered first, each once, by weak link: heating may set fires and
  // remove entities.
  std::vector<SoftLink<eEntity>> heated;
  for (eSpatialStorage::eHandle* handle : handles) {
    eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    const eBoundingObject* world = owner ? owner->GetBodyZone().GetWorld() : nullptr;
    if (!world) continue;
    eBoundingBox3 box;
    world->GetBoundingBox(box);
    // Measures to the nearest point of the body's box, not its centre; a box at exactly the radius
    // is still heated.
    if (SquaredDistanceToBox(position, Box3(box.min, box.max)) > desc_.radius * desc_.radius) continue;
    if (std::none_of(heated.begin(), heated.end(), [owner](const SoftLink<eEntity>& l) { return l.Get() == owner; }))
      heated.emplace_back(owner);
  }
  for (const SoftLink<eEntity>& link : heated) {
    eGameEntity* entity = AsGameEntity(link.Get());
    // The link is empty when heating an earlier entity destroyed this one.
    if (!entity) continue;
    float factor = 1.0f;
    Scene::eEntityIdentity identity;
    identity.Set(entity);
    // Both sides need an actor id, so heat with no actor behind it is not reduced. An ally whose
    // fireFactor is 0.5 gets 0.2 * 0.5 = 0.1 of the heating.
    if (cause.who.GetActorId() != 0 && identity.GetActorId() != 0 &&
        Scene::GetPlayerRelation(identity.GetPlayer(), cause.who.GetPlayer()) == 2)
      factor = kAllyHeat;
    factor *= ActorCalls().fireFactor(entity);
    if (Entity::eBurning* burning = Entity::eBurning::Find(entity, true))
      burning->Heat(desc_.heating * factor, sphere_.radius, sphere_.centre, &cause.who);
  }
}

bool eEffectFire::Update() {
  if (!started_) {
    sphere_ = eBoundingSphere3(desc_.radius, position);
    started_ = true;
  }
  if (desc_.followOwner) {
    // Must come before the owner is dereferenced below, as the link may be empty.
    if (OwnerLost()) return false;
    const Vec3& now = cause.who.GetEntity()->GetPosition();
    if (now.x != lastOwnerPosition_.x || now.y != lastOwnerPosition_.y || now.z != lastOwnerPosition_.z) {
      Vec3 offset;
      // The fire moves by the owner's step and keeps its offset: when the owner goes from x = 10
      // to 13, a fire at 12 goes to 15.
      now.Minus(offset, lastOwnerPosition_);
      lastOwnerPosition_ = now;
      MoveBy(offset);
    }
  }
  UpdateObstacle();
  // Comes before the tests for going out, so even a fire with time 0 heats once.
  HeatAround();

  Scene::eTerrainKind kind;
  const uint8_t pp = Scene::GetTerrainPPAt(kind, position).pp;
  if (pp >= 3 && pp <= 5) return false;
  if (!hasExpiry_) return true;
  if (FireNow() >= expiry_) {
    hasExpiry_ = false;
    return false;
  }
  return true;
}

void eEffectFire::Write(eSDLWriter& writer) const {
  eEffect::Write(writer);
  eSDLWriter::eWriteStream& out = writer.Stream();
  writer.PushKeywordList(Keywords());
  writer.OpenBlock(KeyLastOwnerPosition);
  out.WriteFloat(lastOwnerPosition_.x);
  out.WriteFloat(lastOwnerPosition_.y);
  out.WriteFloat(lastOwnerPosition_.z);
  writer << eSDLWriter::EndBlock;
  writer.OpenBlock(KeyTimer);
  // Written as seconds left, not as a game time: an expiry of 15000 saved at 12000 gives 3. A fire
  // without a timer writes -1.
  out.WriteFloat(hasExpiry_ ? static_cast<float>(expiry_ - FireNow()) / 1000.0f : -1.0f);
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

bool eEffectFire::ReadBlock(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case KeyLastOwnerPosition:
      lastOwnerPosition_.x = reader.GetFloat();
      lastOwnerPosition_.y = reader.GetFloat();
      lastOwnerPosition_.z = reader.GetFloat();
      return true;
    case KeyTimer: {
      const float left = reader.GetFloat();
      // A negative value means no timer, matching Write; 2.5 seconds becomes 2500 ms from the
      // current game time.
      hasExpiry_ = left >= 0.0f;
      // At most a day ahead: the time stays a valid game time.
      const float ms = std::min(left * 1000.0f, 86400000.0f);
      expiry_ = hasExpiry_ ? FireNow() + static_cast<int32_t>(std::lround(ms)) : 0;
      return true;
    }
    default:
      return eEffect::ReadBlock(keyword, reader);
  }
}

// The sphere is not saved, so it is rebuilt from the loaded position and the description's radius.
void eEffectFire::EndRead() { sphere_ = eBoundingSphere3(desc_.radius, position); }

}  // namespace Damage
