/*
 * Holds the behaviour shared by entities: a state word of flag bits, a world matrix and a counted
 * skeleton that serves as the model. Requests such as removal, shutdown or a new scale end in
 * SendEvent, which wraps them for HandleEvent, where the state and the scene are brought up to
 * date. Movement goes the other way, from the world matrix through OnTransformChanged into the
 * skeleton. The skeleton points back at its entity, so code that lets a model go first clears that
 * pointer, if it still names this entity.
 */
#include "entity/entity.h"

#include <algorithm>
#include <cmath>

#include "bone/animation_system.h"
#include "bone/services.h"
#include "bone/skeleton.h"
#include "core/checksum.h"
#include "core/crc32.h"
#include "core/string_helpers.h"
#include "entity/drawing/lod_control.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"

namespace {

// SetScale clamps to this range: 0 becomes 0.1 and 50 becomes 10.
constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 10.0f;
constexpr int32_t kSceneRunning = 1;

}  // namespace

eEntity::eEntity() = default;

// The skeleton is counted and may outlive the entity, so its back pointer is cleared here. One
// that has since been given to another owner is left alone.
eEntity::~eEntity() {
  if (skeleton_ && skeleton_->GetOwner() == this) skeleton_->SetOwner(nullptr);
}

tRef<eResource> eEntity::New() const { return tRef<eResource>(new eEntity(), kAdoptRef); }

std::string eEntity::GetDebugIdentification() const { return Core::IntToString(id_, true); }

// --- Copying ----------------------------------------------------------------------------

eResource* eEntity::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eEntity*>(&source);
  // A source that is not an entity gives only the resource part, and no skeleton is made.
  if (!other) return this;
  // A copy made from a prototype must not count as one itself: Shutdown, for one, sends no event
  // for prototypes.
  state_ &= ~StatePrototype;
  constexpr uint32_t kCopied =
      StateStoreable | StateConstraintMask | StateZNearFade | StateFogModeMask | StateForceQuantable | StateNoGroupMesh;
  // The listed bits are taken from the source whether set or clear; the others keep this entity's
  // own value. A storeable target copied from a source that is not storeable ends up not
  // storeable.
  state_ = (state_ & ~kCopied) | (other->state_ & kCopied);
  descName_ = other->descName_;
  colour_ = other->colour_;
  if (other->skeleton_) {
    if (skeleton_ && skeleton_->GetOwner() == this) skeleton_->SetOwner(nullptr);
    skeleton_.Reset();
    // A copy of a copy takes the model fresh from the prototype.
    eSkeleton* model = other->skeleton_.Get();
    // Without a prototype of that name, or with one that has no model, the source's own skeleton
    // is instanced.
    if (!other->HasState(StatePrototype)) {
      const eEntity* prototype = Entity::Raw::GetPrototype(other->descName_);
      if (prototype && prototype->skeleton_) model = prototype->skeleton_.Get();
    }
    tRef<eResource> instance = model->Instance(flags);
    skeleton_ = tRef<eSkeleton>(static_cast<eSkeleton*>(instance.Get()));
  }
  // Needed even after instancing, as it makes this entity the owner. If the source had no model,
  // it keeps the present one or creates an empty one.
  GetOrCreateSkeleton();
  return this;
}

// --- Events and life ----------------------------------------------------------------------

void eEntity::SendEvent(int32_t kind, intptr_t first, intptr_t second) {
  eEntityEvent event{kind, first, second};
  HandleEvent(event);
}

// Kinds without a case, such as EventScaleChanged, have no effect here.
void eEntity::HandleEvent(eEntityEvent& event) {
  switch (event.kind) {
    case EventLoadEnd:
      if (skeleton_) skeleton_->BindViews();
      break;
    case EventShutdown:
      if (skeleton_) skeleton_->SwitchViewsOff();
      // A removed entity already told the scene when EventRemove was handled.
      if (!(state_ & StateRemoved)) Entity::SceneCalls().markEntitiesChanged();
      break;
    case EventRemove:
      state_ |= StateRemoved;
      Entity::SceneCalls().markEntitiesChanged();
      break;
    case EventRefresh:
      UpdateQuantable();
      break;
    default:
      break;
  }
}

// Mode 1 sets the bit, 0 leaves it as it was, and other values clear it. This comes before the
// event, so its handling sees the new bit.
void eEntity::Remove(int mode) {
  if (mode == 1) {
    state_ |= StateRemoveMode;
  } else if (mode != 0) {
    state_ &= ~StateRemoveMode;
  }
  SendEvent(EventRemove);
}

void eEntity::Shutdown() {
  // Makes a second call harmless. The bit is set after the event, so during EventShutdown it still
  // reads as clear.
  if (state_ & StateShutDown) return;
  if (!(state_ & StatePrototype)) SendEvent(EventShutdown);
  state_ |= StateShutDown;
}

void eEntity::UpdateQuantable() {
  // Being hidden overrules IsQuantable.
  const bool quantable = (state_ & StateHidden) ? false : IsQuantable();
  // Only a change goes further, so an entity that stays quantable is not added to the scene again
  // by each refresh.
  if (quantable == ((state_ & StateQuantable) != 0)) return;
  SetState(StateQuantable, quantable);
  if (quantable) Entity::SceneCalls().addQuantable(this);
  SendEvent(EventQuantableChanged);
}

void eEntity::SetInactive(bool inactive) {
  if (inactive == HasState(StateHidden)) return;
  // The bit changes before the two calls, so both see the new state.
  SetState(StateHidden, inactive);
  UpdateState();
  OnActivationChanged();
}

// --- Fog ------------------------------------------------------------------------------------

bool eEntity::IsFogable() const {
  switch (GetFogMode()) {
    case FogAlways:
      return true;
    case FogNever:
      return false;
    default:
      return (state_ & StateFoggedAtSpawn) != 0;
  }
}

// Tests a sphere around the model's box: its centre and half its diagonal. A box from (0,0,0) to
// (2,4,4) has diagonal 6, giving centre (1,2,2) and radius 3. Without a model it is a point at the
// entity's position.
bool eEntity::IsHiddenByFog() {
  Vec3 centre = world_.T;
  float radius = 0.0f;
  if (skeleton_) {
    const Box3& box = skeleton_->GetBounds();
    centre = Vec3((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    radius = std::sqrt(Vec3::DistanceSquared(box.min, box.max)) * 0.5f;
  }
  return Entity::VisibilityCalls().isSphereFogged(centre, radius);
}

void eEntity::UpdateFogState() { SetState(StateFoggedAtSpawn, HasState(StateSpawnedInFog)); }

bool eEntity::IsShownThroughFog() {
  // The sphere test comes last and runs only with fog of war on and a fogable entity.
  return !(Entity::VisibilityCalls().isFogOfWarOn() && IsFogable() && IsHiddenByFog());
}

bool eEntity::IsVisibleInMode() const {
  const uint16_t flags = skeleton_ ? skeleton_->GetSkeletonFlags() : 0;
  const Entity::eGameControlCalls& control = Entity::GameControlCalls();
  // The human flag is tested first, so it decides when both are set. Without a skeleton the flags
  // are 0 and the answer is false.
  if (flags & eSkeleton::OwnerHuman) return control.isDisplaySwitchOn(0) || control.isDisplaySwitchOn(1);
  if (flags & eSkeleton::OwnerVital) return control.isDisplaySwitchOn(2) && !IsLinked();
  return false;
}

// --- The checksum -------------------------------------------------------------------------

void eEntity::AddToChecksum(eChecksum& checksum) const {
  // The low 16 bits of the id, low byte first on every platform: 0x1234 gives 0x34, 0x12.
  const uint8_t id[2] = {static_cast<uint8_t>(id_), static_cast<uint8_t>(id_ >> 8)};
  checksum.Add(id, sizeof id);
  // Taken over the raw bytes, so even 0.0 against -0.0 gives a different value.
  const uint32_t matrix = Core::Crc32Update(&world_, sizeof world_, 0xFFFFFFFFu);
  checksum.Add(&matrix, sizeof matrix);
  // The hidden bit as it stands in the state word.
  const uint32_t hidden = state_ & StateHidden;
  checksum.Add(&hidden, sizeof hidden);
}

// --- The skeleton's owner -------------------------------------------------------------------

bool eEntity::IsScenePlaceholder() const { return Entity::SceneCalls().isPlaceholder(this); }

void eEntity::SendOwnerEvent(int32_t kind, intptr_t first, intptr_t second) { SendEvent(kind, first, second); }

std::string eEntity::GetOwnerDebugName() const { return Entity::GetDebugName(this); }

void eEntity::ConstrainOwner(Mat34& out, const Vec3& position, const Vec3& direction) {
  Constrain(out, &position, &direction);
}

void eEntity::MoveOwner(const Mat34& world) {
  // The matrix must be stored first, since OnTransformChanged passes world_ on to the skeleton.
  world_ = world;
  OnTransformChanged(ChangedPosition | ChangedRotation, 0);
}

// --- The model ------------------------------------------------------------------------------

eSkeleton& eEntity::GetOrCreateSkeleton() {
  if (!skeleton_) skeleton_ = tRef<eSkeleton>(new eSkeleton(), kAdoptRef);
  skeleton_->SetOwner(this);
  return *skeleton_;
}

void eEntity::ReplaceSkeleton(tRef<eSkeleton> skeleton, const std::string& sourceName) {
  if (!skeleton) return;
  // Read while the old model is still in place; the new one may bring a different scale.
  const float oldScale = GetScale();
  tRef<eSkeleton> old = std::move(skeleton_);
  if (old) old->SwitchViewsOff();
  skeleton_ = std::move(skeleton);
  skeleton_->SetOwner(this);
  skeleton_->BindViews();
  // The old skeleton is kept until here so that its display settings can be carried over.
  if (old) {
    skeleton_->SetSkeletonFlag(eSkeleton::DecalOn, old->IsDecalOn());
    skeleton_->SetSkeletonFlag(eSkeleton::ShadowOn, old->IsShadowOn());
    skeleton_->SetOrderValue(old->GetOrder());
    skeleton_->SetLODClass(old->GetLODClass());
    if (old->GetOwner() == this) old->SetOwner(nullptr);
    old.Reset();
  }
  skeletonSource_ = sourceName;
  // SetScale runs only on a real difference, as it may add a scale bone and send events of its
  // own.
  if (std::fabs(GetScale() - oldScale) > 0.00001f) SetScale(oldScale);
  SendEvent(EventRefresh);
  Reactivate();
}

// Returns a reference, so an entity without a model answers with the empty system.
Bone::eAnimationSystem& eEntity::GetAnimationSystem() const {
  return skeleton_ ? skeleton_->GetAnimationSystem() : Bone::eAnimationSystem::Empty();
}

// Needs a skeleton: the pointer is not tested. SetScale writes a uniform scale without rotation,
// so one diagonal element is enough. No scale bone means 1.
float eEntity::SkeletonScale() const {
  eBone* scale = skeleton_->GetScaleBone(false);
  return scale ? scale->GetLocalMatrix().R0.x : 1.0f;
}

void eEntity::SetScale(float scale) {
  scale = std::clamp(scale, kMinScale, kMaxScale);
  eBone* bone = GetOrCreateSkeleton().GetScaleBone(true);
  if (!bone) return;  // a model without bones has nothing to scale
  Mat34 local = Mat34::Identity;
  local.Scale(scale);
  // Replaces the bone's whole local matrix, so repeated calls do not multiply: 2 and then 3 gives
  // 3.
  bone->SetLocalMatrix(local);
  if (Bone::SceneCalls().getState() == kSceneRunning) {
    SendEvent(EventRefresh);
    SendEvent(EventScaleChanged);
  }
}

const View::eLODClass* eEntity::GetLODClass() const { return skeleton_ ? skeleton_->GetLODClass() : nullptr; }

void eEntity::OnTransformChanged(int what, int unused) {
  (void)what;
  (void)unused;
  // The whole matrix is handed over whatever part changed.
  if (skeleton_) skeleton_->SetLocalMatrix(world_);
}
