/*
 * Implements the base of game entities: it ties the optional parts (linker, placer, boarder,
 * extenders, armour, occluder, simulator) to the entity's state and passes changes on to them. The
 * first four pointers start at shared empty objects and get an object of their own from the Create
 * methods or on the first extender, so they can be read without a null test but must not be
 * changed or deleted while shared. Links form a chain of parents, and questions about fog, fading
 * or marks go up that chain. Entities with tags also stand in one process-wide list, which the tag
 * searches walk; that list and the result list belong to a single thread.
 */
#include "entity/game_entity/game_entity.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "dda/server.h"
#include "entity/class_registry.h"
#include "entity/entity_names.h"
#include "entity/entity_type_tags.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/body_simulator.h"
#include "render/draw_state.h"

namespace {

// Registered here; nothing reads it.
Core::eConsoleVariable dbg_checkWindow("dbg_checkWindow", false);

constexpr int32_t kGameSceneRunning = 1;
// Links are never this deep; a longer chain is a ring.
constexpr int kMaxLinkDepth = 64;

tRef<eEntity> CreateGameEntity() { return tRef<eEntity>(new eGameEntity(), kAdoptRef); }
// Registers the factory at static initialisation, so that entities can be made from the class name
// "game_entity".
const Entity::eClassRegistration g_gameEntityClass("game_entity", &CreateGameEntity);

// Every game entity with tags of its own, in the order they joined.
std::vector<eGameEntity*>& TaggedEntities() {
  // Never freed, so that an entity destroyed at exit can still take itself off the list.
  static auto* list = new std::vector<eGameEntity*>;
  return *list;
}

// One buffer serves both tag searches, so each search overwrites the result of the one before.
std::vector<eGameEntity*>& TaggedResults() {
  static auto* results = new std::vector<eGameEntity*>;
  return *results;
}

// The sizes are compared as well because containment alone runs one way: {a, b} contains all of
// {a}, yet the two differ.
bool SameTags(const eTags& a, const eTags& b) { return a.Size() == b.Size() && a.ContainsAll(b); }

bool g_dynamicDecals = false;

}  // namespace

// --- What every game entity shares ----------------------------------------------------------

namespace Entity {

std::vector<ePendingVelocity>& PendingVelocities() {
  static auto* list = new std::vector<ePendingVelocity>;
  return *list;
}

void ClearPendingVelocities() { PendingVelocities().clear(); }

bool GetDynamicDecals() { return g_dynamicDecals; }

void SetDynamicDecals(bool on) { g_dynamicDecals = on; }

bool CameraClipFlag() { return Render::GetDrawState().insideClipRegion; }

void RefreshSharedState() {
  // The bar's sprite belongs to the device it was made on: the next bar
  // drawn makes it again.
  eEntityBar::ReleaseSprite();
}

}  // namespace Entity

void eGameEntity::CheckScratchThread() {
  // The first thread to call becomes the owner for the rest of the run, so the first use of the
  // tag lists must come from the thread that is to keep them.
  static const std::thread::id owner = std::this_thread::get_id();
  if (std::this_thread::get_id() != owner) ERROR_REPORT("Game entities' scratch lists used from a second thread");
}

// --- Life ---------------------------------------------------------------------------------------

eGameEntity::eGameEntity()
    : linker_(&Entity::eLinker::Empty()),
      placer_(&Entity::ePlacer::Empty()),
      boarder_(&Entity::eBoarder::Empty()),
      extenders_(&Entity::eExtenders::Empty()) {
  // Code that holds a plain eEntity tests this kind before it casts down to eGameEntity, as the
  // entity manager does.
  SetKind(KindGameEntity);
  SetUpBodyZone();
}

void eGameEntity::SetUpBodyZone() {
  bodyZone_.SetKind(eGameEntityZone::KindArea)
      .SetCopyFlags(false, true)
      .SetDetector(true)
      .SetMotion(eGameEntityZone::MotionRotate)
      .SetMasks(eGameEntityZone::MaskBody, 0)
      .Attach(this);
  bodyZone_.SetFlag(eGameEntityZone::FlagBody, true);
}

eGameEntity::~eGameEntity() {
  // First, so that no tag search can return an entity that is already partly taken apart.
  LeaveTagged();
  // The member is null before the handler is destroyed, so code called back during the destruction
  // finds no handler. The occluder goes the same way.
  if (handler_) Entity::InteractionCalls().destroyHandler(std::exchange(handler_, nullptr));
  if (occluder_) Entity::VisibilityCalls().deleteOccluder(std::exchange(occluder_, nullptr));
  generic_.Reset();
  armour_.reset();
  DropZone(&bodyZone_);
  DropZones();
  volumes_.Clear();
  simulator_.reset();
  // The root holder's graph forgets this holder's vertices while the link
  // that leads to it still stands.
  if (!boarder_->IsSharedEmpty()) boarder_->OnOwnerGone();
  // Each part gone is the shared empty one again: the extenders go last,
  // and an extender that leaves asks the entity whether it is still
  // quantable, which reads the boarder.
  if (!linker_->IsSharedEmpty()) delete std::exchange(linker_, &Entity::eLinker::Empty());
  if (!placer_->IsSharedEmpty()) {
    // The placer is released, not deleted, so another reference may keep it alive; without this it
    // would still point at the entity that has gone.
    placer_->SetOwner(nullptr);
    std::exchange(placer_, &Entity::ePlacer::Empty())->Release();
  }
  if (!boarder_->IsSharedEmpty()) std::exchange(boarder_, &Entity::eBoarder::Empty())->Release();
  if (!extenders_->IsSharedEmpty()) delete extenders_;
}

tRef<eResource> eGameEntity::New() const { return tRef<eResource>(new eGameEntity(), kAdoptRef); }

eResource* eGameEntity::CopyFrom(const eResource& source, uint32_t flags) {
  eEntity::CopyFrom(source, flags);
  const auto* prototype = dynamic_cast<const eGameEntity*>(&source);
  if (!prototype) return this;
  constexpr uint32_t kCopied =
      FlagSimulationAble | FlagDisableLinked | FlagStartOnLoad | FlagHearsSignals | FlagExplosive;
  // Only the flags in kCopied come from the prototype. The others, such as FlagStanding, describe
  // this entity's present state and keep their values.
  flags_ = (flags_ & ~kCopied) | (prototype->flags_ & kCopied);
  generic_ = prototype->generic_;
  mass_ = prototype->mass_;
  volumes_.CopyFrom(prototype->volumes_);
  // The copied volumes belong to this entity from here on, not to the prototype.
  volumes_.Bind(this);
  if (prototype->armour_) {
    armour_ = std::make_unique<eGameEntityArmor>();
    armour_->CopyFrom(*prototype->armour_);
  }
  if (Entity::dbg_volumes.GetInt() != 0) volumes_.CheckThickness();
  CopyAreasFrom(*prototype, false);
  tags_ = prototype->tags_;
  // The prototype's extenders replace this entity's list as a whole; they are not merged. They are
  // cloned, so the two entities share none. The old list is deleted only when it is not the shared
  // empty one.
  if (prototype->extenders_->Size() != 0) {
    std::unique_ptr<Entity::eExtenders> list = prototype->extenders_->Clone();
    if (!extenders_->IsSharedEmpty()) delete extenders_;
    extenders_ = list.release();
    extenders_->SetOwner(this);
  }
  if (!prototype->placer_->IsSharedEmpty()) CreatePlacer().CopyFrom(*prototype->placer_, flags);
  if (!prototype->boarder_->IsSharedEmpty()) CreateBoarder().CopyFrom(*prototype->boarder_, flags);
  // Comes after the placer was copied, since it asks whether this entity now has one of its own.
  // An entity with a placer also gets a linker.
  if (linker_->IsSharedEmpty() && !placer_->IsSharedEmpty()) CreateLinker();
  return this;
}

// --- The entity's operations ----------------------------------------------------------------------

void eGameEntity::UpdateState() {
  // The base goes first, and the parts below then follow the hidden state as it stands after that.
  eEntity::UpdateState();
  const bool hidden = HasState(StateHidden);
  linker_->SetChildrenHidden(hidden);
  if (handler_) Entity::InteractionCalls().notify(handler_, Entity::eInteractionCalls::NoticeHidden, hidden ? 1 : 0);
  ShowZones(!hidden);
  // A linked entity keeps its obstacles off even while it is visible; being shown alone does not
  // bring them back.
  EnableObstacles(!hidden && !IsLinked());
  UpdateOccluder(true);
  SetObstaclesStatic(!hidden);
  if (hidden) Entity::ItemCalls().notifyReceivers(this, 3);
  SendExtenderEvent(Entity::eExtender::EventState);
}

void eGameEntity::UpdateMeshGroup() {
  eEntity::UpdateMeshGroup();
  // A structure is grouped, or not, as a whole: its parts follow it.
  if (!Entity::eStructureRoot::Has(this)) return;
  const bool ungrouped = HasState(StateNoGroupMesh);
  for (const Entity::ePlacer::ePlace& place : placer_->GetPlaces()) {
    eGameEntity* part = place.GetOccupant();
    // Only parts of the structure follow it. Other occupants of its places keep their own
    // grouping.
    if (!part || !Entity::eStructureBone::Find(part)) continue;
    part->SetState(StateNoGroupMesh, ungrouped);
    part->UpdateMeshGroup();
  }
}

void eGameEntity::Reactivate() {
  eEntity::Reactivate();
  linker_->SetChildrenVisible(HasState(StateShown));
}

float eGameEntity::GetRadius() const {
  // A negative factor stands for a size not computed. At scale 2 a factor of 1.5 gives a radius of
  // 3, while -1 gives twice the base radius.
  const float factor = generic_ ? generic_->sizeFactor : -1.0f;
  // An entity whose size was never computed has the base radius.
  return GetScale() * (factor >= 0.0f ? factor : eEntity::GetRadius());
}

bool eGameEntity::IsLinked() const { return linker_->GetParent() != nullptr; }

bool eGameEntity::IsHiddenByFog() {
  // Asks up the chain, so the topmost parent decides for everything linked below it.
  if (eGameEntity* parent = linker_->GetParent()) return parent->IsHiddenByFog();
  return eEntity::IsHiddenByFog();
}

void eGameEntity::UpdateFogState() {
  if (eGameEntity* parent = linker_->GetParent()) {
    // The parent is brought up to date first, as its answer is read on the next line; the other
    // order would take over an old state.
    parent->UpdateFogState();
    SetState(StateFoggedAtSpawn, parent->IsFogable());
    return;
  }
  eEntity::UpdateFogState();
}

bool eGameEntity::IsShownThroughFog() {
  eGameEntity* parent = linker_->GetParent();
  if (parent) UpdateFogState();
  if (Entity::SceneCalls().isPlayRunning()) {
    // While play is running, an undiscovered entity is not shown, nor is one whose direct parent
    // is undiscovered. Outside play the flag has no say.
    if (!HasFlag(FlagDiscovered) || (parent && !parent->HasFlag(FlagDiscovered))) return false;
  }
  return eEntity::IsShownThroughFog();
}

float eGameEntity::GetZNearFade(const Box3* box) {
  // A structure fades as a whole, over the boxes of its parts.
  if (Entity::eStructureRoot::Has(this)) {
    Box3 parts;
    bool any = false;
    for (const Entity::ePlacer::ePlace& place : placer_->GetPlaces()) {
      eGameEntity* part = place.GetOccupant();
      const eSkeleton* skeleton = part && Entity::eStructureBone::Find(part) ? part->GetSkeleton() : nullptr;
      if (!skeleton) continue;
      const eBoundingBox3& bounds = skeleton->GetBounds();
      // The first part sets the box outright, so that its starting value does not count. Parts
      // from 0 to 2 and from 5 to 7 along an axis give a box from 0 to 7.
      if (!any) parts = Box3(bounds.min, bounds.max);
      parts.Extend(bounds.min);
      parts.Extend(bounds.max);
      any = true;
    }
    // A structure in which no part has a skeleton falls through and is treated like any other
    // entity.
    if (any) return eEntity::GetZNearFade(&parts);
  }
  if (eGameEntity* parent = linker_->GetParent()) return parent->GetZNearFade(box);
  return eEntity::GetZNearFade(box);
}

const View::eLODClass* eGameEntity::GetLODClass() const {
  // An item held by a linked stuff holder takes its holder's class; holders
  // come with the stuff extender.
  return eEntity::GetLODClass();
}

// --- The game entity's own operations --------------------------------------------------------------

void eGameEntity::OnRestChanged() {
  Box3 box;
  // GetObstacleBox stands last because it fills the box: it is asked only when the cheaper
  // conditions hold, and the box is used only if it succeeds.
  if (GetObstacleArea() && !(generic_ && generic_->props.Contains(Entity::TypeTags().nocover)) &&
      Entity::SceneCalls().getState() == kGameSceneRunning && GetObstacleBox(box)) {
    Entity::VisibilityCalls().coverChanged(this, box);
  }
  UpdateOccluder(false);
}

void eGameEntity::StandingChanged() {
  // Reads the new state from the flag, so the flag must be set before this is called, as
  // SetOnGround does.
  const bool standing = HasFlag(FlagStanding);
  EnableObstacles(standing);
  if (simulator_) simulator_->OnGround(standing);
  if (!generic_) return;
  const Entity::eInteractionCalls& rules = Entity::InteractionCalls();
  const int32_t handler =
      rules.getHandler(generic_->interactionType,
                       standing ? Entity::eInteractionCalls::SlotStanding : Entity::eInteractionCalls::SlotNotStanding);
  if (handler != Entity::eInteractionCalls::kNoHandler) rules.runHandler(this, handler);
}

void eGameEntity::UpdateSimulatorMode() {
  if (simulator_) simulator_->SetWaterMode(HasFlag(FlagSimulatorMode));
}

void eGameEntity::LeaveCollisionTracks() {
  if (!HasFlag(FlagExplosive)) Entity::PathfindingCalls().removeCollisionTracks(this);
}

uint32_t eGameEntity::GetMarkColor() const {
  eGameEntity* parent = linker_->GetParent();
  // Goes on up only while the parent is an actor; an entity that is not linked to one has mark
  // colour 0.
  if (parent && (parent->GetKind() & KindActor)) return parent->GetMarkColor();
  return 0;
}

Vec3 eGameEntity::GetVelocityFromLink() const {
  if (eGameEntity* parent = linker_->GetParent()) return parent->GetVelocity();
  return Vec3::Zero;
}

void eGameEntity::ApplyModifiers() { Entity::MissionCalls().applyModifierFiles(this); }

// --- What the body simulators see ------------------------------------------------------------------

void eGameEntity::SetOnGround(bool onGround) {
  // The simulator may report the same state again and again; without this test the standing
  // handler would run each time and not only on a change.
  if (HasFlag(FlagStanding) == onGround) return;
  SetFlag(FlagStanding, onGround);
  StandingChanged();
}

void eGameEntity::SetInWater(bool inWater) {
  if (HasFlag(FlagSimulatorMode) == inWater) return;
  SetFlag(FlagSimulatorMode, inWater);
  UpdateSimulatorMode();
}

bool eGameEntity::CanCollideWith(const Physics::eSimulatedEntity& other) const {
  // Only game entities carry collider profiles.
  const auto* entity = dynamic_cast<const eGameEntity*>(&other);
  return entity && eGameEntityColliders::CanCollide(*this, *entity);
}

int eGameEntity::GetImpactHandler() const {
  if (!generic_) return Entity::eInteractionCalls::kNoHandler;
  return Entity::InteractionCalls().getHandler(generic_->interactionType, Entity::eInteractionCalls::SlotImpact);
}

// --- Its own parts ------------------------------------------------------------------------------------

Interaction::eEntityHandler* eGameEntity::CreateInteractionHandler() {
  if (!handler_) handler_ = Entity::InteractionCalls().createHandler(this);
  return handler_;
}

bool eGameEntity::UpdateOccluder(bool force) {
  const Entity::eVisibilityCalls& visibility = Entity::VisibilityCalls();
  // Returns before anything is noted, so a move made meanwhile still differs from
  // occluderRevision_ and the next ordinary call rebuilds. True here does not mean that an
  // occluder exists; false means that there is none.
  if (visibility.areOccludersSuspended()) return true;
  if (!occluder_) return false;
  bool inMap = false;
  if (!HasState(StateHidden)) {
    // Rebuilds when forced, the first time, or after a move: built at move count 7, it is left
    // alone until the counter shows another value.
    if (force || !occluderBuilt_ || occluderRevision_ != moveCounter_) {
      visibility.rebuildOccluder(occluder_);
      occluderRevision_ = moveCounter_;
      occluderBuilt_ = true;
    }
    inMap = HasFlag(FlagResting);
  }
  // The map is told only of a change. A hidden entity, or one that is not at rest, is taken out of
  // it.
  if (inMap != occluderInMap_) {
    visibility.placeOccluder(occluder_, inMap);
    occluderInMap_ = inMap;
  }
  return true;
}

Visibility::eOccluder* eGameEntity::CreateOccluder() {
  if (occluder_) return occluder_;
  constexpr uint16_t kVisibleVolume = 0x1;
  for (const Entity::eVolume* volume : volumes_.Volumes()) {
    // One volume with this bit is enough: flags 0x5 pass, 0x4 do not. Without such a volume no
    // occluder is made and the result is null.
    if (volume->flags & kVisibleVolume) {
      occluder_ = Entity::VisibilityCalls().createOccluder(this);
      break;
    }
  }
  return occluder_;
}

Entity::eExtender* eGameEntity::GetOrCreateExtender(const eTag& kind) {
  if (Entity::eExtender* found = extenders_->Find(kind)) return found;
  const tRef<Entity::eExtender> extender = Entity::eExtender::Create(kind);
  if (!extender) ERROR_REPORT("Extender not found");
  // Skipped if the extender already has this owner. OnAttach runs before the extender joins the
  // list, so a search by kind from inside it does not find the new one yet.
  if (extender->GetOwner() != this) {
    extender->SetOwner(this);
    extender->OnAttach();
  }
  // The empty list is shared between entities; adding to it would give the extender to all of
  // them.
  if (extenders_->IsSharedEmpty()) extenders_ = new Entity::eExtenders;
  extenders_->Add(extender.Get(), true);
  return extender.Get();
}

void eGameEntity::RunExtenderBinding(int32_t position, int32_t handler, const Interaction::eInfo& info) {
  // The position is an index into the present list, so a binding may point past its end after the
  // list has changed. Such a call is reported and dropped.
  if (position < 0 || static_cast<size_t>(position) >= extenders_->Size()) {
    ERROR_WARNING_FMT(eFormat("Extender binding %1% out of range in %2%") << position << Entity::GetDebugName(this));
    return;
  }
  extenders_->At(static_cast<size_t>(position))->OnInteraction(handler, info);
}

void eGameEntity::SendExtenderEvent(int32_t kind, intptr_t argument) {
  if (extenders_->Wants(kind)) extenders_->HandleEvent(Entity::eExtenderEvent{kind, argument});
}

Entity::eLinker& eGameEntity::CreateLinker() {
  // The first call replaces the shared empty linker and later calls return the same object, so a
  // caller may ask again freely. The placer and the boarder work alike.
  if (linker_->IsSharedEmpty()) linker_ = new Entity::eLinker(this);
  return *linker_;
}

Entity::ePlacer& eGameEntity::CreatePlacer() {
  if (placer_->IsSharedEmpty()) {
    placer_ = new Entity::ePlacer();
    placer_->SetOwner(this);
  }
  return *placer_;
}

Entity::eBoarder& eGameEntity::CreateBoarder() {
  if (boarder_->IsSharedEmpty()) {
    boarder_ = new Entity::eBoarder();
    boarder_->SetOwner(this);
  }
  return *boarder_;
}

// Without armour of its own the entity returns the common default, and not as const: a change
// meant for one entity has to go through MakeOwnArmour.
eGameEntityArmor& eGameEntity::GetArmour() const { return armour_ ? *armour_ : eGameEntityArmor::Default(); }

eGameEntityArmor& eGameEntity::MakeOwnArmour() {
  if (!armour_) armour_ = std::make_unique<eGameEntityArmor>();
  return *armour_;
}

// --- Mass, tags, obstacles -----------------------------------------------------------------------------

void eGameEntity::SetMass(float mass) {
  if (mass == mass_) return;
  mass_ = mass;
  UpdateCarriedMass();
  // Set even when the carried mass came out the same, because the entity's own mass has changed.
  flags_ |= FlagMassChanged;
}

void eGameEntity::UpdateCarriedMass() {
  eGameEntity* entity = this;
  // Starts with this entity and goes up through its parents, for what it carries also weighs on
  // them: an item in a crate on a truck updates all three. The depth limit ends the walk if the
  // links form a ring.
  for (int depth = 0; entity && depth < kMaxLinkDepth; ++depth) {
    const float carried = Entity::ItemCalls().getCarriedMass(entity);
    if (carried != entity->carriedMass_) {
      entity->carriedMass_ = carried;
      entity->flags_ |= FlagMassChanged;
    }
    entity = entity->linker_->GetParent();
  }
}

void eGameEntity::SetTags(const eTags& tags) {
  if (SameTags(tags, tags_)) return;
  tags_ = tags;
  // tags_ is already the new set here, which JoinTagged needs because it refuses an entity without
  // tags. An entity that is listed already keeps its place.
  if (tags_.IsEmpty()) {
    LeaveTagged();
  } else {
    JoinTagged();
  }
  ApplyModifiers();
}

void eGameEntity::JoinTagged() {
  if (tagged_ || tags_.IsEmpty()) return;
  CheckScratchThread();
  TaggedEntities().push_back(this);
  tagged_ = true;
}

void eGameEntity::LeaveTagged() {
  if (!tagged_) return;
  CheckScratchThread();
  std::vector<eGameEntity*>& list = TaggedEntities();
  // tagged_ is true only while the entity is in the list, so the search finds it; erasing at the
  // end position would be undefined. The others keep their order.
  list.erase(std::find(list.begin(), list.end(), this));
  tagged_ = false;
}

// The result lives in the shared buffer and holds until the next tag search. A caller that may
// start another search while walking it needs a copy.
const std::vector<eGameEntity*>& eGameEntity::FindTaggedAll(const eTags& tags) {
  CheckScratchThread();
  std::vector<eGameEntity*>& results = TaggedResults();
  results.clear();
  for (eGameEntity* entity : TaggedEntities()) {
    if (entity->tags_.ContainsAll(tags)) results.push_back(entity);
  }
  return results;
}

const std::vector<eGameEntity*>& eGameEntity::FindTagged(const eTag& tag) {
  CheckScratchThread();
  std::vector<eGameEntity*>& results = TaggedResults();
  results.clear();
  for (eGameEntity* entity : TaggedEntities()) {
    if (entity->tags_.Contains(tag)) results.push_back(entity);
  }
  return results;
}

void eGameEntity::CollectTags(eTags& tags) {
  CheckScratchThread();
  // Merges into the caller's set without clearing it first, so tags already there remain.
  for (const eGameEntity* entity : TaggedEntities()) tags.Merge(entity->tags_);
}

void eGameEntity::SetObstacleByName(const eTag& name) {
  if (generic_) {
    for (const eGeneric::eObstacleId& entry : generic_->obstacleIds) {
      if (!(entry.name == name)) continue;
      // The old id is kept for the event, which goes out only after the new one has been applied
      // and published, so a listener already finds the new obstacle in place.
      const uint8_t old = obstacleId_;
      obstacleId_ = entry.id;
      ApplyObstacleId();
      PublishObstacles();
      SendEvent(EventObstacleChanged, old);
      return;
    }
  }
  // An empty name without an entry of its own is no error: the obstacle stays as it is and nothing
  // is reported.
  if (name.IsEmpty()) return;
  char line[512];
  Core::Sprintf(line, sizeof line, "Obstacle \"%s\" not defined in %s", name.GetText().c_str(),
                Entity::GetDebugName(this).c_str());
  ERROR_WARNING(line);
}

bool eGameEntity::HearsSignal(const Entity::eSignal& signal) const {
  const float bias = generic_ ? generic_->hearingBias : 0.0f;
  // The radius must exceed the bias: with a bias of 10 a signal of radius 10 is not heard, one of
  // 10.5 is. Without generic data the bias is 0.
  return HasFlag(FlagHearsSignals) && bias < signal.radius;
}
