/*
 * Collects what a caller knows about a new entity as values plus flag bits, then turns them into
 * one placed entity or one particle effect. The setters only record, and a flag bit tells a given
 * value from a default. Spawn picks the model, works out position, direction and a placement mask,
 * and then branches on the model's layer. The source, bone and entity are kept as raw pointers and
 * used at execution, so they must outlive the request.
 */
#include "entity/spawn.h"

#include "bone/bone.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "view/particle/particle_manager.h"

namespace Entity {

namespace {

// Engine event: an entity was spawned while the scene is edited (parameter:
// the entity).
constexpr int kEventSpawnedInEditor = 1000;
constexpr int kEffectLayer = 3;

}  // namespace

eSpawn& eSpawn::SetName(const std::string& name) {
  name_ = name;
  return *this;
}

eSpawn& eSpawn::SetPosition(const Vec3& position) {
  position_ = position;
  flags_ |= PositionGiven | ExactPosition;
  return *this;
}

eSpawn& eSpawn::SetDirection(const Vec3& direction) {
  direction_ = direction;
  flags_ |= DirectionGiven;
  return *this;
}

eSpawn& eSpawn::SetSource(eEntity* source, bool copyPosition) {
  if (!source) return *this;
  source_ = source;
  flags_ |= SourceGiven;
  // A position already given wins: SetPosition followed by this call keeps the exact one. In the
  // other order SetPosition overwrites the source's position and adds ExactPosition.
  if (copyPosition && !(flags_ & PositionGiven)) {
    position_ = source->GetPosition();
    flags_ |= PositionGiven;
  }
  return *this;
}

eSpawn& eSpawn::SetBone(eBone* bone, int32_t axis) {
  bone_ = bone;
  flags_ |= FromBone;
  if (axis != 0) {
    axis_ = axis;
    flags_ |= BoneAxis;
  }
  return *this;
}

eSpawn& eSpawn::SetScale(float scale) {
  scale_ = scale;
  flags_ |= ScaleGiven;
  return *this;
}

eSpawn& eSpawn::SetLayer(int32_t layer) {
  layer_ = layer;
  flags_ |= LayerGiven;
  return *this;
}

eSpawn& eSpawn::SetCreateOnly() {
  flags_ |= CreateOnly;
  return *this;
}

// The entity takes precedence over any name, which then serves only the warning texts.
eSpawn& eSpawn::SetEntity(eEntity* entity) {
  entity_ = entity;
  flags_ |= CopyEntity;
  return *this;
}

eSpawn& eSpawn::SetHumanModel(const eTag& breed) {
  flags_ |= HumanModel;
  name_ = eResourceName(eRegistry::eKey("editor/human_model").GetNode()->value).str();
  breed_ = breed;
  return *this;
}

// Checks the model's kind before executing, so a refused model creates nothing and leaves the
// request unexecuted. A missing model passes through to Spawn, which reports it.
tRef<eEntity> eSpawn::SpawnGameEntity() {
  if (flags_ & Executed) return nullptr;
  const eEntity* model = (flags_ & CopyEntity) ? entity_ : Raw::GetPrototype(name_);
  if (model && !(model->GetKind() & eEntity::KindGameEntity)) {
    ERROR_WARNING_FMT(eFormat("can't spawn entity %1%: not a game entity") << name_);
    return nullptr;
  }
  tRef<eEntity> entity = Spawn();
  if (entity && !(entity->GetKind() & eEntity::KindGameEntity)) return nullptr;
  return entity;
}

tRef<eEntity> eSpawn::Spawn() {
  if (flags_ & Executed) return nullptr;
  eEntity* model = (flags_ & CopyEntity) ? entity_ : Raw::GetPrototype(name_);
  if (!model) {
    ERROR_WARNING_FMT(eFormat("can't spawn entity %1%") << name_);
    return nullptr;
  }
  // Marked only once a model is found: a failed lookup can be retried, while an effect uses the
  // request up even though it returns null.
  flags_ |= Executed;
  Vec3 direction = Vec3::UnitX;
  Vec3 position;
  // The mask tells SetPlacement which values count. A direction plus a source's position gives
  // PlaceOrientation | PlacePosition; SetPosition would add PlaceExactHeight.
  int mask = 0;
  if (flags_ & DirectionGiven) {
    direction = direction_;
    mask = eEntity::PlaceOrientation;
  }
  if (flags_ & PositionGiven) {
    position = position_;
    mask |= eEntity::PlacePosition;
    if (flags_ & ExactPosition) mask |= eEntity::PlaceExactHeight;
  }
  // Comes last so that a bone overrides both the given position and the given direction. Axis 2
  // faces along R1; with no axis, or one outside 1 to 3, the direction is UnitX.
  if ((flags_ & FromBone) && bone_) {
    const Mat34& world = bone_->GetWorldMatrix();
    position = world.T;
    mask |= eEntity::PlacePosition | eEntity::PlaceExactHeight | eEntity::PlaceOrientation;
    direction = Vec3::UnitX;
    if (flags_ & BoneAxis) {
      if (axis_ == 1) direction = world.R0;
      if (axis_ == 2) direction = world.R1;
      if (axis_ == 3) direction = world.R2;
    }
  }
  eEntity* source = (flags_ & SourceGiven) ? source_ : nullptr;

  // The model's own layer decides, not one set with SetLayer. The request's scale and layer play
  // no part in an effect.
  if (model->GetLayer() == kEffectLayer) {
    Mat34 frame;
    BuildUprightBasis(frame, direction, Vec3::UnitZ);
    frame.T = position;
    // Effects owned by an actor follow it; actors come with their own class.
    if (eParticleManager* particles = eParticleManager::Current()) {
      particles->Add(nullptr, model->GetDescName(), frame, source && source->IsFogable(), true);
    }
    return nullptr;
  }

  tRef<eEntity> entity;
  if (model->WantsCopy(eResource::CopyFlag)) {
    tRef<eResource> copy = model->Instance(eResource::CopyFlag);
    entity = tRef<eEntity>(static_cast<eEntity*>(copy.Get()));
  } else {
    // A model that doesn't want copying is itself placed and registered, so the changes below
    // apply to the shared object.
    entity = tRef<eEntity>(model);
  }
  entity->SetLayer((flags_ & LayerGiven) ? layer_ : SceneCalls().getEditingLayer());
  // Sent before placement and registration, so a handler sees the entity not yet placed by this
  // request. The parameter is 0 when no source was given.
  entity->SendEvent(eEntity::EventSpawned, reinterpret_cast<intptr_t>(source));
  entity->SetPlacement(&position, &direction, mask);
  // Create-only requests skip registration, the entity's Spawn, the scale and the editor event.
  if (!(flags_ & CreateOnly)) {
    SceneCalls().registerEntity(entity.Get(), true);
    entity->Spawn();
    if (flags_ & ScaleGiven) entity->SetScale(scale_);
    if (!SceneCalls().isPlayRunning()) {
      eEvent event;
      event.id = kEventSpawnedInEditor;
      event.param = reinterpret_cast<intptr_t>(entity.Get());
      eEvent::Send(event);
    }
  }
  // The human model's breed is applied by the human class, which is not
  // built yet: no spawned entity is a human.
  return entity;
}

}  // namespace Entity
