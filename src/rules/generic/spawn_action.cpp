/*
 * Creates an entity from a description in reaction to an event, then runs the nested actions on
 * it. Parse stores the bone, axis and options; Execute combines them with the context into one
 * spawn request. It gives up before spawning when there is no reacting entity, the named bone is
 * missing or a crater is in the way. The nested actions get a copy of the context that names the
 * new entity, and the terrain texture is applied after them.
 */
#include "rules/generic/spawn_action.h"

#include <cmath>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/spawn.h"
#include "geometry/bounding_volume.h"
#include "geometry/interaction_info.h"
#include "geometry/spatial_storage.h"
#include "io/sdl_reader.h"
#include "items/bullets/bullet.h"
#include "math/mat34.h"
#include "scene/scene_storage.h"
#include "scene/terrain/terrain_types.h"

namespace Interaction {

namespace {

// The category of the craters' areas in the entities' spatial storage.
constexpr uint32_t kCraterCategory = 16;

// Three separate statements fix the reading order as x, y, z; as arguments of a single call the
// reads could happen in any order.
Vec3 ReadVector(eSDLReader& reader) {
  Vec3 v;
  v.x = reader.GetFloat();
  v.y = reader.GetFloat();
  v.z = reader.GetFloat();
  return v;
}

// Works on the description's prototype, so nothing has to be spawned to learn the radius and
// whether it has the "crater" property. A description without a game entity prototype never blocks
// the spawn.
bool CraterAlreadyThere(const std::string& description, const Vec3& point) {
  eEntity* prototype = Entity::Raw::GetPrototype(description);
  if (!prototype || !(prototype->GetKind() & eEntity::KindGameEntity)) return false;
  auto* game = static_cast<eGameEntity*>(prototype);
  if (!game->GetGeneric() || !game->GetGeneric()->props.Contains(eTag("crater"))) return false;
  eBoundingSphere3 sphere(game->GetRadius(), point);
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), &sphere, 0, kCraterCategory);
  std::vector<eSpatialStorage::eHandle*> found;
  query.Query(found);
  return !found.empty();
}

// The bullet owner's fog mode set to "never" while the spawn runs, when its
// view entity is not fogable, and put back however the spawn ends.
class eFogSwap {
 public:
  eFogSwap(eEntity* owner, const eEntity* view) {
    // On this early return owner_ stays null, which tells the destructor that there is nothing to
    // restore.
    if (!owner || !view || view->IsFogable()) return;
    owner_ = owner;
    mode_ = owner->GetFogMode();
    owner->SetFogMode(eEntity::FogNever);
  }
  ~eFogSwap() {
    if (owner_) owner_->SetFogMode(mode_);
  }
  eFogSwap(const eFogSwap&) = delete;
  eFogSwap& operator=(const eFogSwap&) = delete;

 private:
  eEntity* owner_ = nullptr;
  int mode_ = 0;
};

}  // namespace

void eAction_Spawn::Parse(eSDLReader& reader) {
  description_ = reader.GetString();
  if (reader.Peek(eSDLToken::String)) {
    bone_ = eTag(reader.GetString());
    if (reader.Peek(eSDLToken::Ident)) {
      const std::string axis = reader.GetIdent(true);
      if (axis == "x") {
        axis_ = 1;
      } else if (axis == "y") {
        axis_ = 2;
      } else if (axis == "z") {
        axis_ = 3;
      } else {
        // The identifier was no axis but the first option, so it goes back for the loop below to
        // read.
        reader.PutBack();
      }
    }
  }
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string option = reader.GetIdent(true);
    if (option == "no_normal") {
      useNormal_ = false;
    } else if (option == "inv_normal") {
      invertNormal_ = true;
    } else if (option == "dir_velocity") {
      directionFromVelocity_ = true;
      // The normal is tried first in Execute, so it has to be switched off here for the velocity
      // to count when the context carries a normal.
      useNormal_ = false;
    } else if (option == "no_position") {
      usePosition_ = false;
    } else if (option == "terrain_texmod") {
      terrainTexture_ = true;
    } else if (option == "offset") {
      offset_ = ReadVector(reader);
    } else if (option == "local_offset") {
      localOffset_ = ReadVector(reader);
    } else if (option == "scale") {
      scaleGiven_ = true;
      // The number is optional. Without it the factor stays 1, and Execute uses the context's data
      // alone as the scale; with {scale 2} and data of 3 the result is 6.
      if (reader.Peek(eSDLToken::Number)) scale_ = reader.GetFloat();
    } else {
      ERROR_REPORT("invalid parameter");
    }
  }
  eComplexAction::Parse(reader);
}

// The local offset counts only when the context's position is not used; the plain offset is added
// either way, along the world axes. A position of (100, 50, 0) with offset 0 0 10 gives (100, 50,
// 10).
Vec3 eAction_Spawn::SpawnPoint(const eInfo& info, const eGameEntity& entity) const {
  Vec3 point;
  if (usePosition_ && info.HasPosition()) {
    point = info.GetPosition();
  } else {
    TransformPoint(point, localOffset_, entity.GetWorldMatrix());
  }
  point.x += offset_.x;
  point.y += offset_.y;
  point.z += offset_.z;
  return point;
}

void eAction_Spawn::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  eBone* bone = nullptr;
  if (!bone_.IsEmpty()) {
    bone = entity->GetSkeleton() ? entity->GetSkeleton()->FindBone(bone_) : nullptr;
    if (!bone) return;
  }
  const Vec3 point = SpawnPoint(info, *entity);
  if (CraterAlreadyThere(description_, point)) return;

  Entity::eSpawn request;
  request.SetName(description_).SetPosition(point);
  // Both stay null without a bullet, and the fog swap below then does nothing.
  eEntity* owner = nullptr;
  const eEntity* view = nullptr;
  if (info.GetBullet()) {
    owner = info.GetBullet()->GetOwner();
    view = info.GetBullet()->GetViewEntity();
    request.SetSource(owner, false);
  } else {
    request.SetSource(entity, false);
  }
  if (bone) request.SetBone(bone, axis_);

  if (useNormal_ && info.Has(eInfo::FlagNormal)) {
    Vec3 normal = info.GetNormal();
    if (invertNormal_) normal.Negated(normal);
    request.SetDirection(normal);
  } else if (directionFromVelocity_) {
    const Vec3 velocity = entity->GetVelocity();
    const float least = 0.00001f;
    // A velocity this close to zero has no usable direction to scale to length 1, so the request
    // is left without one.
    if (std::abs(velocity.x) > least || std::abs(velocity.y) > least || std::abs(velocity.z) > least) {
      Vec3 direction;
      ScaleToLength(direction, velocity, 1.0f);
      request.SetDirection(direction);
    }
  }
  if (scaleGiven_) request.SetScale(info.Has(eInfo::FlagData) ? scale_ * info.GetData() : scale_);

  tRef<eEntity> spawned;
  {
    // The inner scope ends the swap right after the spawn, so the nested actions already see the
    // owner's own fog mode.
    const eFogSwap fog(owner, view);
    spawned = request.SpawnEntity();
  }
  // An entity of another kind stays spawned but gets neither the nested actions nor the terrain
  // texture.
  if (!spawned || !(spawned->GetKind() & eEntity::KindGameEntity)) return;
  auto* game = static_cast<eGameEntity*>(spawned.Get());
  // The entity is changed in a copy, so the caller's context still names the reacting entity for
  // whatever runs after this word.
  eInfo copy(info);
  copy.SetEntity(game);
  eComplexAction::Execute(copy);

  if (terrainTexture_ && game->GetSkeleton()) {
    Scene::eTerrainKind kind;
    Scene::GetTerrainPPAt(kind, game->GetPosition());
    const eTag name = Scene::GetTerrainFXName(kind);
    if (!name.IsEmpty()) game->GetSkeleton()->SetTexMod(name, true);
  }
}

namespace {

const tActionRegistrar<eAction_Spawn> g_spawn("spawn");

}  // namespace

}  // namespace Interaction
