// A game entity over time: its per-quant update with the rest detection,
// every move, the refresh after loading, spawning and description changes,
// the entity events, the placement of a fallen pillar, its share of the
// simulation checksum and the scene signals it hears.
//
// A placed entity is moving or resting. Every move of a quantable entity
// clears the resting flag and withdraws its static obstacles; the per-quant
// update sets it again once the entity has not moved for more than 100 ms.
// An entity that is not quantable rests at once, so idle entities cost
// nothing per quant.
//
// The checksum folds, in this order: the move counter (2 bytes), the entity
// base's values, the last seen move counter (2 bytes), the idle time (4),
// flag bits 4-5 and the resting bit, each as a 32-bit word as they stand in
// the flag word, the interaction state (16 bytes; made when missing),
// a simulated body's velocity, angular velocity and centre of mass (12
// bytes each), then the inventory's values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/checksum.h"
#include "core/console.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/string_helpers.h"
#include "entity/entity_names.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/body_simulator.h"
#include "math/rotation.h"

namespace {

// Non-zero: every signal an entity hears is logged.
Core::eConsoleVariable dbg_signal("dbg_signal", 0);

constexpr int32_t kUpdateSceneRunning = 1;
constexpr int32_t kAnimationEnded = 2;

void AddWord(eChecksum& checksum, uint32_t word) { checksum.Add(&word, sizeof word); }

void AddVector(eChecksum& checksum, const Vec3& v) {
  const float values[3] = {v.x, v.y, v.z};
  checksum.Add(values, sizeof values);
}

}  // namespace

bool eGameEntity::IsQuantable() const {
  return HasFlag(FlagSimulated) || volumes_.NeedsUpdates() ||
         (handler_ && Entity::InteractionCalls().hasPendingWork(handler_)) || boarder_->HasWalkers() ||
         extenders_->Wants(Entity::eExtender::EventQuant) || HasState(StateForceQuantable);
}

// --- Per quant ---------------------------------------------------------------------------------

void eGameEntity::ApplySavedStillness() {
  savedStillness_.pending = false;
  idleTime_ = savedStillness_.idle;
  moveCounter_ = savedStillness_.moves;
  lastMoveCounter_ = savedStillness_.lastMoves;
  // The areas and the occluder were built at the load's counts: the counter
  // put back could meet those revisions again after a move, and a moved
  // entity would keep its old areas.
  areaRevision_ = static_cast<int16_t>(moveCounter_ - 1);
  occluderRevision_ = static_cast<uint16_t>(moveCounter_ - 1);
}

void eGameEntity::NextQuant() {
  if (HasState(StateShutDown)) return;
  if (savedStillness_.pending) ApplySavedStillness();
  if (!boarder_->IsSharedEmpty()) boarder_->Quant();
  volumes_.StepOverlaps();
  if (HasFlag(FlagSimulated) && simulator_) simulator_->Advance();
  if (static_cast<int16_t>(moveCounter_) == lastMoveCounter_) {
    const int32_t step = Core::GetQuantControl().GetQuantStep();
    // Saturates: an entity idle for weeks stays idle.
    idleTime_ =
        idleTime_ > std::numeric_limits<int32_t>::max() - step ? std::numeric_limits<int32_t>::max() : idleTime_ + step;
    if (idleTime_ > kRestMs) {
      if (!HasFlag(FlagResting)) {
        flags_ |= FlagResting;
        OnRestChanged();
      }
      SetObstaclesStatic(true);
    }
  } else {
    lastMoveCounter_ = static_cast<int16_t>(moveCounter_);
    idleTime_ = 0;
  }
  if (Core::CheckPeriod(&boneCheckDue_, kBoneCheckMs) && volumes_.CheckBoneRevisions()) RefreshHandler();
  if (handler_ && Entity::InteractionCalls().hasPendingWork(handler_)) Entity::InteractionCalls().step(handler_);
  if (!linker_->IsSharedEmpty()) linker_->UpdateChildren();
  SendExtenderEvent(Entity::eExtender::EventQuant);
  pushingMass_ = 0.0f;
}

int32_t eGameEntity::ProcessContacts() {
  // Handlers may change the list: a copy is walked. Every entry of the
  // storages the zones live in is a zone's.
  const std::vector<eSpatialStorage::eContact> contacts = bodyZone_.GetHandle().Contacts();
  for (const eSpatialStorage::eContact& contact : contacts) {
    const auto* handle = static_cast<const Entity::eZoneHandle*>(contact.partner);
    ProcessContact(contact.side, handle ? handle->owner : nullptr);
  }
  if (HasFlag(FlagSimulated) && simulator_) simulator_->Simulate();
  return 0;
}

// --- Moves ---------------------------------------------------------------------------------------

void eGameEntity::OnTransformChanged(int change, int flag) {
  eEntity::OnTransformChanged(change, flag);
  if (savedStillness_.pending && Entity::SceneCalls().isPlayRunning()) ApplySavedStillness();
  ++moveCounter_;
  // Until it is placed (a position read or set, or spawned) an entity only
  // counts its moves.
  if (!HasState(StatePositionGiven)) return;
  UpdateZones();
  SetObstaclesStatic(false);
  if (HasState(StateQuantable)) {
    if (HasFlag(FlagResting)) {
      flags_ &= ~FlagResting;
      OnRestChanged();
    }
  } else {
    SetObstaclesStatic(true);
  }
  if (flag == 0 && HasFlag(FlagSimulated) && simulator_) simulator_->PlaceAtEntity(GetWorldMatrix());
  const uint16_t terrain = Entity::SceneCalls().getTerrainType(GetPosition());
  if (terrain != terrainType_) {
    const uint16_t old = terrainType_;
    terrainType_ = terrain;
    SendEvent(EventTerrainChanged, old, terrain);
  }
  if (!linker_->IsSharedEmpty()) linker_->UpdateChildren();
  if (handler_) Entity::InteractionCalls().notify(handler_, Entity::eInteractionCalls::NoticeMove, change);
  SendExtenderEvent(Entity::eExtender::EventTransform, change);
  if (!HasState(StateQuantable)) UpdateOccluder(false);
}

void eGameEntity::Constrain(Mat34& out, const Vec3* position, const Vec3* direction) {
  if (!HasFlag(FlagPillarFallen)) {
    eEntity::Constrain(out, position, direction);
    return;
  }
  // A fallen pillar lies on its side on the ground, its top towards the
  // direction it fell.
  const Vec3 at = position ? *position : GetPosition();
  out.T = Vec3(at.x, at.y, Entity::SceneCalls().getTerrainHeight(at));
  if (!direction) {
    static_cast<Mat3&>(out) = GetWorldMatrix();
    return;
  }
  Vec3 d(direction->x, direction->y, 0.0f);
  const float length = d.x * d.x + d.y * d.y;
  d = length <= 0.00001f ? Vec3::UnitX : Vec3(d.x / std::sqrt(length), d.y / std::sqrt(length), 0.0f);
  const Vec3 axis = CrossProduct(d, Vec3::UnitZ);
  const float angle = std::acos(std::clamp(DotProduct(Vec3::UnitZ, d), -1.0f, 1.0f));
  MakeAxisAngleRotation(out, axis, angle);
}

float eGameEntity::ConstrainedHeight(const Vec3& at) {
  if (!HasFlag(FlagPillarFallen)) return eEntity::ConstrainedHeight(at);
  return Entity::SceneCalls().getTerrainHeight(at);
}

void eGameEntity::NotifyTransform() {
  OnTransformChanged(ChangedPosition | ChangedRotation, 0);
  if (!placer_->IsSharedEmpty()) placer_->ApplyObstacleModes();
}

void eGameEntity::SettleOnGround() {
  CheckScratchThread();
  static std::vector<eBodySimulator::eSamplePoint> points;
  points.clear();
  eBodySimulator::CollectPoints(*this, Entity::eVolume::kContactGround, points);
  if (points.empty()) return;
  float lowest = points.front().point.z;
  float highest = lowest;
  for (const eBodySimulator::eSamplePoint& sample : points) {
    lowest = std::min(lowest, sample.point.z);
    highest = std::max(highest, sample.point.z);
  }
  const float middle = (lowest + highest) * 0.5f;
  const float ground = Entity::SceneCalls().getTerrainHeight(GetPosition());
  if (ground <= middle) return;
  WorldMatrix().T.z += ground - middle;
  OnTransformChanged(ChangedPosition, 0);
}

// --- Refresh -----------------------------------------------------------------------------------------

void eGameEntity::Refresh() {
  volumes_.Validate(this);
  if (obstacleId_ == kNoObstacleId) SetObstacleByName(eTag::Empty());
  RebuildAreas();
  ApplyObstacleId();
  UpdateZones();
  eEntity::Refresh();
  if (HasFlag(FlagStartOnLoad)) {
    flags_ |= FlagSimulationAble;
    if (StartSimulation(1, "simulation_start_on_load") && simulator_) {
      for (const Entity::ePendingVelocity& pending : Entity::PendingVelocities()) {
        if (pending.id != GetId()) continue;
        simulator_->GetBody().SetVelocity(pending.velocity);
        simulator_->GetBody().SetAngularVelocity(pending.angular);
        if (pending.splashDue != 0) simulator_->SetSplashDue(pending.splashDue);
        break;
      }
    }
  }
  UpdateQuantable();
  if (!HasState(StateQuantable)) {
    if (!HasFlag(FlagResting)) {
      flags_ |= FlagResting;
      OnRestChanged();
    }
    SetObstaclesStatic(true);
  }
  CreateOccluder();
  UpdateOccluder(true);
  if (generic_) {
    const Entity::eInteractionCalls& rules = Entity::InteractionCalls();
    const int32_t handler = rules.getHandler(generic_->interactionType, Entity::eInteractionCalls::SlotRefresh);
    if (handler != Entity::eInteractionCalls::kNoHandler) rules.runHandler(this, handler);
  }
  if (!placer_->IsSharedEmpty()) placer_->Refresh();
  if (!boarder_->IsSharedEmpty()) boarder_->AddPlaceNodes();
  SendExtenderEvent(Entity::eExtender::EventRefresh);
  if (armour_) armour_->RefreshWounds(this);
  JoinTagged();
  if (obstacleId_ == kNoObstacleId && GetObstacleArea()) {
    char line[512];
    Core::Sprintf(line, sizeof line, "No obstacle ID in %s", Entity::GetDebugName(this).c_str());
    ERROR_WARNING(line);
  }
  if (HasFlag(FlagObstaclesDisabled)) EnableObstacles(false);
  UpdateCarriedMass();
  if (!boarder_->IsSharedEmpty()) boarder_->RestoreWalkers();
}

// --- Events ---------------------------------------------------------------------------------------------

void eGameEntity::HandleEvent(eEntityEvent& event) {
  eEntity::HandleEvent(event);
  const Entity::eInteractionCalls& rules = Entity::InteractionCalls();
  switch (event.kind) {
    case EventLoadBegin:
      if (!generic_) generic_ = tRef<eGeneric>(new eGeneric(), kAdoptRef);
      break;
    case EventLoadEnd: {
      volumes_.Bind(this);
      volumes_.RemoveShapeless();
      ComputeSize(false);
      if (generic_) {
        const eTag name(GetDescName());
        if (!name.IsEmpty()) generic_->props.Add(name);
        generic_->interactionType = rules.chooseType(this);
      }
      SendExtenderEvent(Entity::eExtender::EventLoadEnd);
      break;
    }
    case EventShutdown: {
      Box3 box;
      if (GetObstacleArea() && !(generic_ && generic_->props.Contains(Entity::TypeTags().nocover)) &&
          Entity::SceneCalls().getState() == kUpdateSceneRunning && GetObstacleBox(box)) {
        Entity::VisibilityCalls().coverChanged(this, box);
      }
      Entity::ItemCalls().notifyReceivers(this, 7);
      if (occluder_) {
        Entity::VisibilityCalls().deleteOccluder(occluder_);
        occluder_ = nullptr;
        occluderInMap_ = occluderBuilt_ = false;
      }
      DropZones();
      linker_->DetachAll();
      placer_->ShutdownOccupants();
      SendExtenderEvent(Entity::eExtender::EventShutdown);
      if (handler_) rules.notify(handler_, Entity::eInteractionCalls::NoticeShutdown, 0);
      Entity::PathfindingCalls().removeCollisionTracks(this);
      break;
    }
    case EventRemove:
      linker_->RemoveLinked();
      placer_->ShutdownOccupants();
      SetZoneHandlesEnabled(false, 0, 0);
      break;
    case EventAnimation: {
      if (event.first != kAnimationEnded || !event.second || !generic_) break;
      const eTag& name = *reinterpret_cast<const eTag*>(event.second);
      const int32_t handler = rules.findAnimationEnd(generic_->interactionType, name);
      if (handler != Entity::eInteractionCalls::kNoHandler) rules.runHandler(this, handler);
      break;
    }
    case EventRefresh:
      volumes_.Rebind();
      if (armour_) armour_->BindWounds(this);
      if (handler_) rules.notify(handler_, Entity::eInteractionCalls::NoticeRefresh, 0);
      if (simulator_) simulator_->SetupBody();
      SendExtenderEvent(Entity::eExtender::EventSkeleton);
      linker_->RebindBones();
      placer_->Rebind();
      boarder_->OnSkeletonChanged(event.first);
      break;
    case EventQuantableChanged:
      if (HasState(StateQuantable)) break;
      if (!HasFlag(FlagResting)) {
        flags_ |= FlagResting;
        OnRestChanged();
      }
      SetObstaclesStatic(true);
      break;
    case EventTexModsChanged:
      rules.raise(this, eTag("texmod_changed"));
      break;
    case EventScaleChanged:
      RefreshObstacleZone(false);
      break;
    case EventSimulation:
      OnSimulationChanged(event.first == 1);
      break;
    case EventLinkChanged: {
      UpdateFogState();
      auto* parent = reinterpret_cast<eEntity*>(event.second);
      if (event.first == Entity::eLinker::LinkHeld && parent) {
        parent->SendEvent(EventItemUnlinked, reinterpret_cast<intptr_t>(static_cast<eEntity*>(this)));
      }
      const int32_t kind = linker_->GetLinkKind();
      if (kind == Entity::eLinker::LinkPlace) {
        if (eGameEntity* holder = linker_->GetParent()) holder->GetPlacer().ApplyObstacleModeOf(this);
      } else if (kind != Entity::eLinker::LinkHitched) {
        EnableObstacles(!IsLinked());
      }
      if (!boarder_->IsSharedEmpty()) {
        boarder_->OnLinkChanged();
        auto* former = dynamic_cast<eGameEntity*>(parent);
        if (!IsLinked() && former && !former->boarder_->IsSharedEmpty()) former->boarder_->OnLinkChanged();
      }
      SendExtenderEvent(Entity::eExtender::EventLink);
      break;
    }
    case EventUnlinking:
      if (linker_->GetLinkKind() == Entity::eLinker::LinkPlace) {
        if (eGameEntity* holder = linker_->GetParent()) holder->GetPlacer().FreePlaceOf(this);
      }
      break;
    case EventInventoryChanged:
    case EventInventoryChangedToo:
      UpdateCarriedMass();
      break;
    default:
      break;
  }
}

// --- The checksum and signals ------------------------------------------------------------------------------

void eGameEntity::AddToChecksum(eChecksum& checksum) const {
  const uint8_t moves[2] = {static_cast<uint8_t>(moveCounter_), static_cast<uint8_t>(moveCounter_ >> 8)};
  checksum.Add(moves, sizeof moves);
  eEntity::AddToChecksum(checksum);
  const auto last = static_cast<uint16_t>(lastMoveCounter_);
  const uint8_t seen[2] = {static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)};
  checksum.Add(seen, sizeof seen);
  AddWord(checksum, static_cast<uint32_t>(idleTime_));
  AddWord(checksum, flags_ & (FlagSimulated | FlagSimulationAble));
  AddWord(checksum, flags_ & FlagResting);
  uint8_t state[16] = {};
  // The interaction state counts even before anything used it.
  if (Interaction::eEntityHandler* handler = const_cast<eGameEntity*>(this)->CreateInteractionHandler()) {
    Entity::InteractionCalls().getState(handler, state);
  }
  checksum.Add(state, sizeof state);
  if (HasFlag(FlagSimulated) && simulator_) {
    const eRigidBody& body = simulator_->GetBody();
    AddVector(checksum, body.GetVelocity());
    AddVector(checksum, body.GetAngularVelocity());
    AddVector(checksum, body.GetPosition());
  }
  Entity::ItemCalls().addToChecksum(this, checksum);
}

void eGameEntity::HandleSignal(const Entity::eSignal& signal) {
  if (dbg_signal.GetInt() != 0) {
    Core::eLogMessage(Core::eLogMessage::Debug) << "Signal -> " << Entity::GetDebugName(this) << " : "
                                                << Entity::SceneCalls().getSignalName(signal.type) << "\n";
  }
  SendExtenderEvent(Entity::eExtender::EventSignal, reinterpret_cast<intptr_t>(&signal));
}
