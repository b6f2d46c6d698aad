// The entity API (entity_api.h): views by name, impulses, wrecks, finding a
// free place and cloning.
#include "entity/entity_api.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/string_helpers.h"
#include "entity/entity_names.h"
#include "entity/entity_type_tags.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/body_simulator.h"
#include "geometry/bounding_object.h"
#include "geometry/bounding_volume.h"
#include "view/decal/decal_view.h"
#include "view/services.h"
#include "view/view.h"

namespace Entity {

namespace {

// A keep-out radius at or below this counts as none, so IsFree skips the circle test.
constexpr float kNoKeepOut = 0.00001f;
// Clone sets this on copies whose kind has the actor bit, after the spawn has succeeded.
constexpr uint32_t kActorCloneFlag = 0x400;
// The scene state in which RestampDecalsInBox does its work; in other states it returns at once.
constexpr int32_t kRunningScene = 1;

// The distance from the circle's centre (in the plane) to the nearest point
// of the box is below the radius.
bool BoxTouchesCircle(const Box3& box, const Vec3& centre, float radius) {
  // Each axis gives 0 when the centre lies within the box's span and the gap to the nearer side
  // otherwise: a span of 0 to 10 with the centre at 12 gives 2. The comparison is on squares and
  // strict, so gaps of 3 and 4 against a radius of 5 (25 < 25) do not count as touching.
  const float dx = std::fmax(std::fmax(box.min.x - centre.x, 0.0f), centre.x - box.max.x);
  const float dy = std::fmax(std::fmax(box.min.y - centre.y, 0.0f), centre.y - box.max.y);
  return dx * dx + dy * dy < radius * radius;
}

// What one search tests at every position: the entity's shape moved there.
class eFreePlaceTest {
 public:
  // Picks the shape and the step once for the whole search. The obstacle outline is used when it
  // has a world shape and the entity is not a vehicle, otherwise the body; obstacle_ stays null in
  // the second case, and IsFree reads that to choose its test.
  eFreePlaceTest(eGameEntity& entity, const Vec3& keepOutCentre, float keepOutRadius)
      : entity_(entity), centre_(keepOutCentre), radius_(keepOutRadius) {
    // Vehicles measure with their body: their obstacle outline is drawn
    // tight for pathfinding and would let clones overlap.
    eGameEntityZone* obstacle = entity.GetObstacleArea();
    // The generic may be null; such an entity is not taken for a vehicle and keeps its obstacle
    // outline.
    const eGeneric* generic = entity.GetGeneric();
    if (obstacle && obstacle->GetWorld() && !(generic && generic->props.Contains(TypeTags().vehicle))) {
      obstacle_ = obstacle;
    }
    const eBoundingObject* shape = obstacle_ ? obstacle_->GetWorld() : entity.GetBodyZone().GetWorld();
    origin_ = entity.GetPosition();
    if (shape) {
      // The search moves a clone, so the entity's own shape stays where it is while positions are
      // tried.
      shape_ = shape->Clone();
      eBoundingBox3 box;
      shape->GetBoundingBox(box);
      Vec3 half = Difference(box.max, box.min);
      half = Vec3(half.x * 0.5f, half.y * 0.5f, half.z * 0.5f);
      // The bounding circle of an obstacle, the bounding sphere of a body.
      step_ = obstacle_ ? std::sqrt(half.x * half.x + half.y * half.y) : half.Length();
    }
    // Without a shape, or with one of no extent, the entity's radius takes over. A step of zero
    // would put every ring position on the given point.
    if (!(step_ > 0.0f)) step_ = entity.GetRadius();
  }

  // The grid spacing FindFreePlace uses between neighbouring positions.
  float Step() const { return step_; }

  // Not const, because the shape is carried along from one tried position to the next. Without a
  // shape the box is the bare position and only the keep-out circle can refuse it.
  bool IsFree(const Vec3& position) {
    Box3 box(position, position);
    if (shape_) {
      // The move is relative, so origin_ must follow at once; otherwise the next call would add
      // its offset to a stale starting point. The bounds are read after the move for the same
      // reason.
      shape_->Move(Difference(position, origin_));
      origin_ = position;
      eBoundingBox3 bounds;
      shape_->GetBoundingBox(bounds);
      box = bounds;
    }
    if (radius_ > kNoKeepOut && BoxTouchesCircle(box, centre_, radius_)) return false;
    if (!shape_) return true;
    if (obstacle_) {
      if (PathfindingCalls().hasObstacleUnder(*shape_, obstacle_->GetObstacleId())) return false;
      // The outline being clear is enough for other entities, but an actor must also accept the
      // point itself.
      return !(entity_.GetKind() & eEntity::KindActor) || ActorCalls().acceptsPoint(&entity_, position);
    }
    // A body shape is checked against the scene instead of the pathfinding obstacles, with the
    // entity passed along.
    return !SceneCalls().isShapeOccupied(&entity_, *shape_);
  }

 private:
  using eGeneric = eGameEntity::eGeneric;

  eGameEntity& entity_;
  Vec3 centre_;
  float radius_;
  // Null means that the body shape is being tested.
  eGameEntityZone* obstacle_ = nullptr;
  std::unique_ptr<eBoundingObject> shape_;
  // Where shape_ currently stands: the entity's position at first, then the last position tried.
  Vec3 origin_;
  float step_ = 0.0f;
};

}  // namespace

// Tests the given point first, then square rings of growing size around it, and stops at the first
// free position. The entity itself is not moved; the result comes back in point. Every try
// overwrites point, so after a false return it no longer holds the position the caller gave.
bool FindFreePlace(eGameEntity& entity, Vec3& point, float radius) {
  const Vec3 given = point;
  eFreePlaceTest test(entity, given, radius);
  if (test.IsFree(point)) return true;

  const float g = test.Step();
  auto tryAt = [&](int x, int y) {
    // Offsets are counted from the saved given point, not from the last try. Ring positions have
    // height 0; only the given point is tested at its own height.
    point = Vec3(given.x + static_cast<float>(x) * g, given.y + static_cast<float>(y) * g, 0.0f);
    return test.IsFree(point);
  };
  // Ring k has 8k positions. For k = 1 the order is (-1,0), (1,0), then (-1,-1), (-1,1), (0,-1),
  // (0,1), (1,-1), (1,1), in steps of g.
  for (int k = 1; k <= kFreePlaceRings; ++k) {
    // The side columns first, without their corners, then the rows.
    for (int y = -k + 1; y <= k - 1; ++y) {
      if (tryAt(-k, y) || tryAt(k, y)) return true;
    }
    for (int x = -k; x <= k; ++x) {
      if (tryAt(x, -k) || tryAt(x, k)) return true;
    }
  }
  return false;
}

// Copies the entity through a spawn, then clones its occupants one by one into the same places of
// the copy. The call recurses, so an occupant that has occupants of its own brings them along.
// Returns null when the spawn gives no game entity.
tRef<eGameEntity> Clone(eGameEntity& entity, const Vec3& position) {
  // The copy's places that the entity's occupants fill are given clones of
  // them below: spawning must not fill them with the description's crew.
  // The copy takes the place flags over, so they are marked unlinked on the
  // entity for the time of the spawn.
  ePlacer& placer = entity.GetPlacer();
  // Remembers exactly the places marked here. Those that were unlinked beforehand are skipped, so
  // their flag is not cleared later and their occupants are not cloned.
  std::vector<int16_t> occupied;
  for (size_t i = 0; i < placer.Size(); ++i) {
    ePlacer::ePlace* place = placer.GetPlace(static_cast<int32_t>(i));
    if (!place->occupant || place->Has(ePlacer::FlagUnlinked)) continue;
    place->Set(ePlacer::FlagUnlinked, true);
    occupied.push_back(static_cast<int16_t>(i));
  }
  const Vec3 direction = entity.GetWorldMatrix().R0;
  tRef<eEntity> spawned = eSpawn()
                              .SetName(entity.GetDescName())
                              .SetEntity(&entity)
                              .SetSource(&entity, false)
                              .SetPosition(position)
                              .SetDirection(direction)
                              .SpawnGameEntity();
  // Restored before the null check below, so the source gets its flags back even when the spawn
  // failed.
  for (int16_t index : occupied) placer.GetPlace(index)->Set(ePlacer::FlagUnlinked, false);
  tRef<eGameEntity> copy(dynamic_cast<eGameEntity*>(spawned.Get()));
  if (!copy) return copy;
  if (copy->GetKind() & eEntity::KindActor) ActorCalls().addActorFlags(copy.Get(), kActorCloneFlag);
  ePlacer& copied = copy->GetPlacer();
  for (int16_t index : occupied) {
    // The copy's placer need not have every index of the source.
    if (!copied.IsValidPlace(index)) continue;
    // The copy took the temporary flag over from the source; it is cleared before the crew clone
    // takes the place.
    copied.GetPlace(index)->Set(ePlacer::FlagUnlinked, false);
    eGameEntity* occupant = placer.GetPlaces()[static_cast<size_t>(index)].GetOccupant();
    if (!occupant) continue;
    // The crew clone is made at the occupant's own position first, and TakePlace then puts it into
    // the copy. An occupant that cannot be cloned leaves its place empty without failing the whole
    // call.
    const tRef<eGameEntity> crew = Clone(*occupant, occupant->GetPosition());
    if (crew) (void)copied.TakePlace(crew.Get(), index);
  }
  return copy;
}

// Gives the entity an instance of another description's skeleton. The new skeleton is prepared
// fully before the swap, and a missing prototype or skeleton returns false with the entity
// unchanged.
bool SetSkeleton(eEntity& entity, const std::string& description, bool transfer) {
  const eEntity* prototype = Raw::GetPrototype(description);
  if (!prototype || !prototype->GetSkeleton()) {
    ERROR_WARNING_FMT(eFormat("SetSkeleton() failed: entity '%1%'") << description);
    return false;
  }
  tRef<eResource> instance = prototype->GetSkeleton()->Instance(eResource::CopyFlag);
  tRef<eSkeleton> skeleton(static_cast<eSkeleton*>(instance.Get()));
  // The old model's modifiers go on, and a plain texture's pass to the new
  // model's "_x" texture of the same name.
  eSkeleton::eTexModEntries texMods;
  if (eSkeleton* old = entity.GetSkeleton()) {
    for (const eTexModContext::eChoice& choice : old->GetAppliedTexMods()) {
      texMods.push_back({true, choice.variant, choice.entry});
    }
    // Must come before ReplaceSkeleton, while the old model is still the entity's own.
    skeleton->CarryTexMods(texMods);
  }
  if (eSkeleton* old = entity.GetSkeleton()) {
    skeleton->SetLocalMatrix(old->GetLocalMatrix());
    if (transfer) {
      // The pose is adopted with the skeleton of the entity's own prototype as a further argument,
      // or null when its description has no prototype.
      const eEntity* own = Raw::GetPrototype(entity.GetDescName());
      skeleton->AdoptPose(old, own ? own->GetSkeleton() : nullptr);
    }
  }
  // The model changed: event 6 goes out with the swap.
  entity.ReplaceSkeleton(std::move(skeleton), description);
  // The local reference was moved away by the swap, so the new model is reached through the
  // entity.
  if (!texMods.empty()) entity.GetSkeleton()->ApplyTexMods(texMods, false);
  auto* game = dynamic_cast<eGameEntity*>(&entity);
  const auto* gamePrototype = dynamic_cast<const eGameEntity*>(prototype);
  if (game && gamePrototype) {
    // A prototype without volumes leaves the entity's own set in place. A copied set is bound to
    // this entity afterwards.
    if (gamePrototype->GetVolumeSet().Size() > 0) {
      game->GetVolumeSet().CopyFrom(gamePrototype->GetVolumeSet());
      game->GetVolumeSet().Bind(game);
    }
    // The areas follow the new model as well; the second argument tells whether the entity already
    // stands in the world. The obstacle id is applied after the copy because the areas have just
    // been replaced.
    game->CopyAreasFrom(*gamePrototype, game->HasState(eEntity::StateSpawned));
    game->ApplyObstacleId();
  }
  return true;
}

// Gathers the sprite, particle, light and poly views from the whole skeleton of the description's
// prototype and hangs copies on a single bone. All copies get the same name, so one ProcessView
// call with that tag reaches them together. An empty tag means the bone or the model was not
// found; the name comes back even if no view qualified.
eTag AttachViewToBone(eEntity& entity, const std::string& description, const eTag& view, const eTag& bone) {
  eBone* target = entity.GetSkeleton() ? entity.GetSkeleton()->FindBone(bone) : nullptr;
  const eEntity* prototype = Raw::GetPrototype(description);
  if (!target || !prototype || !prototype->GetSkeleton()) return eTag();
  std::vector<eBone*> pending{prototype->GetSkeleton()};
  while (!pending.empty()) {
    eBone* current = pending.back();
    pending.pop_back();
    for (const ViewEntry& entry : current->GetViews()) {
      eView* source = entry.view.Get();
      if (!source) continue;
      const int kind = source->GetKind();
      if (kind != eView::KindSprite && kind != eView::KindParticle && kind != eView::KindLight &&
          kind != eView::KindPoly) {
        continue;
      }
      // The prototype is shared, so its views are instanced rather than attached directly. The
      // level-of-detail settings belong to the entry, not the view, and are passed on separately.
      tRef<eResource> instance = source->Instance(static_cast<uint32_t>(source->GetCopyFlags()));
      auto* copy = static_cast<eView*>(instance.Get());
      copy->SetName(view);
      target->AttachView(copy, entry.lodLevel, entry.andCoarser != 0);
    }
    const auto& children = current->GetChildren();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->Get());
  }
  return view;
}

// Switches the bone's enabled state and its visible flag together and returns the flags after the
// change, or 0 without a skeleton or such a bone.
uint16_t SetBoneVisible(eEntity& entity, const eTag& bone, bool visible) {
  eBone* found = entity.GetSkeleton() ? entity.GetSkeleton()->FindBone(bone) : nullptr;
  if (!found) return 0;
  found->SetEnabled(visible);
  found->SetFlag(eBone::FlagVisible, visible);
  return found->GetFlags();
}

// Applies one action to the views of a bone and everything below it. An empty bone tag starts at
// the skeleton's root, and an empty view tag matches every view. An unknown bone or action gives a
// warning and changes nothing.
void ProcessView(eEntity& entity, int32_t action, const eTag& view, const eTag& bone) {
  eBone* root = entity.GetSkeleton();
  if (!root) return;
  eBone* top = bone.IsEmpty() ? root : root->FindBone(bone);
  if (!top) {
    char line[512];
    Core::Sprintf(line, sizeof line, "bone %s not present in entity %s", bone.GetText().c_str(),
                  GetDebugName(&entity).c_str());
    Error::Warning("eEntityAPI", 273, line);
    return;
  }
  // Checked before the walk, so the default case of the switch is reached by 3 and 4 alone.
  if (action < 0 || action > 4) {
    char line[128];
    Core::Sprintf(line, sizeof line, "Unimplemented ProcessView() action = %d", action);
    Error::Warning("eEntityAPI", 295, line);
    return;
  }
  std::vector<eBone*> pending{top};
  while (!pending.empty()) {
    eBone* current = pending.back();
    pending.pop_back();
    for (const ViewEntry& entry : current->GetViews()) {
      eView* target = entry.view.Get();
      if (!target || (!view.IsEmpty() && target->GetName() != view)) continue;
      switch (action) {
        case 0:
          // Actions 0 and 1 also restart the view's timers; action 2 deactivates and leaves them
          // as they are.
          target->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
          break;
        case 1:
          target->SetActive(eView::CommandDeactivate | eView::CommandRestartTimers);
          break;
        case 2:
          target->SetActive(eView::CommandDeactivate);
          break;
        default:
          // Action 4 hides and action 3 shows again, without touching whether the view is active.
          target->SetFlag(eView::FlagHidden, action == 4);
          break;
      }
    }
    // Depth first, the children in their order.
    const auto& children = current->GetChildren();
    // Pushed in reverse because the stack hands out the last one first.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->Get());
  }
}

// Pushes the entity's simulated body at a point, starting the simulation first. Where the push
// would spin the body too fast, part of it is applied without leverage. False means that no
// simulation could be had and nothing was applied.
bool ApplyImpulse(eGameEntity& entity, const Vec3& point, const Vec3& impulse) {
  if (!entity.StartSimulation(0, "API:ImpulsiveForce")) return false;
  eBodySimulator* simulator = entity.GetSimulator();
  if (!simulator) return false;
  if (std::fabs(point.x) <= 0.00001f && std::fabs(point.y) <= 0.00001f && std::fabs(point.z) <= 0.00001f) {
    Core::eLogMessage(Core::eLogMessage::Debug) << "impulse point for " << GetDebugName(&entity) << " is zero\n";
  }
  eRigidBody& body = simulator->GetBody();
  // Metres per second to world units per millisecond.
  const Vec3 push(impulse.x * 0.02f, impulse.y * 0.02f, impulse.z * 0.02f);
  const Vec3& moments = body.GetInertia();
  const float smallest = std::min({moments.x, moments.y, moments.z});
  // The estimate below divides by the smallest moment, so a body with practically none gets the
  // plain push without any turn.
  if (smallest <= 1e-6f) {
    body.AddImpulse(push);
    return true;
  }
  const Vec3 torque = CrossProduct(Difference(point, body.GetPosition()), push);
  const Vec3& spin = body.GetAngularVelocity();
  auto largest = [](const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); };
  // A rough high estimate: the largest torque component over the smallest moment, plus the largest
  // component of the present spin, whatever their axes or signs.
  const float predicted = largest(torque) / smallest + largest(spin);
  // A quarter turn a quant, in radians per millisecond.
  const float quantSeconds = static_cast<float>(Core::GetQuantControl().GetQuantStep()) * 0.001f;
  // With a quant of 100 ms this is 0.00157 / 0.1 = 0.0157 radians a millisecond, which over 100 ms
  // makes 1.57, a quarter turn.
  const float limit = (0.25f * 2.0f * std::numbers::pi_v<float> / 1000.0f) / quantSeconds;
  if (limit >= predicted) {
    body.AddImpulseAtPoint(push, point);
    return true;
  }
  // The two parts add up to the whole push, so only the turning is reduced. With an estimate of
  // twice the limit, k is 0.5: half acts at the point and half as a plain impulse.
  const float k = limit / predicted;
  body.AddImpulseAtPoint(Vec3(push.x * k, push.y * k, push.z * k), point);
  body.AddImpulse(Vec3(push.x * (1.0f - k), push.y * (1.0f - k), push.z * (1.0f - k)));
  return true;
}

// Entities already simulated or linked to a parent are left alone, and an actor may refuse. Humans
// are handled without the simulation; everything else starts to simulate with a small random spin.
void Falldown(eGameEntity& entity) {
  if (entity.HasFlag(eGameEntity::FlagSimulated) || entity.IsLinked()) return;
  const uint8_t kind = entity.GetKind();
  if ((kind & eEntity::KindActor) && ActorCalls().refusesFalldown(&entity)) return;
  if (kind & eEntity::KindHuman) {
    if (HumanCalls().isStateSteady(&entity)) {
      entity.MoveTo(nullptr, nullptr);
    } else {
      // Made on first use and kept for the life of the process.
      static const eTag* falldown = new eTag("falldown");
      InteractionCalls().raise(&entity, *falldown);
    }
    return;
  }
  if (!entity.StartSimulation(0, "Entity::Falldown") || !entity.GetSimulator()) return;
  const float x = Core::RandomUnit() * 2.0f - 1.0f;
  const float y = Core::RandomUnit() * 2.0f - 1.0f;
  // Degrees a second to radians a millisecond.
  const float speed = Core::RandomUnit() * 30.0f * std::numbers::pi_v<float> / 180.0f / 1000.0f;
  const float length = std::sqrt(x * x + y * y);
  // Dividing by the length makes the axis a unit vector, so x and y choose only the direction: 0.3
  // and 0.4 give (0.6, 0.8) times the speed. When both are zero the spin goes about the vertical
  // axis, which avoids the division by zero.
  const Vec3 spin = length > 0.0f ? Vec3(x / length * speed, y / length * speed, 0.0f) : Vec3(0.0f, 0.0f, speed);
  entity.GetSimulator()->GetBody().SetAngularVelocity(spin);
}

namespace {

// Starts at the parent, so an entity is not its own ancestor.
bool IsAncestorOf(const eGameEntity* ancestor, const eGameEntity* entity) {
  for (const eGameEntity* parent = entity->GetLinker().GetParent(); parent; parent = parent->GetLinker().GetParent()) {
    // Finite: the linker refuses a link that would make a cycle.
    if (parent == ancestor) return true;
  }
  return false;
}

}  // namespace

// True in either order when one entity stands above the other in the chain of parents, at any
// depth. Two entities that merely share a parent do not count, nor does an entity with itself;
// null or anything other than a game entity gives false.
bool IsLinkedTo(const eEntity* a, const eEntity* b) {
  const auto* first = dynamic_cast<const eGameEntity*>(a);
  const auto* second = dynamic_cast<const eGameEntity*>(b);
  if (!first || !second) return false;
  return IsAncestorOf(first, second) || IsAncestorOf(second, first);
}

// Null counts as not wrecked; otherwise the overload taking a reference decides.
bool IsWrecked(const eGameEntity* actor) { return actor && IsWrecked(*actor); }

// Invalidates the decal views of every entity whose skeleton bounds meet the box in the plane.
// Height plays no part in the choice.
void RestampDecalsInBox(const Box3& box) {
  if (SceneCalls().getState() != kRunningScene) return;
  const Box3 column(Vec3(box.min.x, box.min.y, -10000.0f), Vec3(box.max.x, box.max.y, 10000.0f));
  // The scene's list stands in for a box query of the view pyramid, which
  // keeps none yet.
  for (eEntity* entity : SceneCalls().getEntities()) {
    // Entities that have been shut down may still be in the list and are passed over.
    if (!entity || entity->HasState(eEntity::StateShutDown)) continue;
    eSkeleton* skeleton = entity->GetSkeleton();
    if (!skeleton) continue;
    const Box3& bounds = skeleton->GetBounds();
    // The comparisons are strict, so bounds that only touch the box's edge are included.
    if (bounds.max.x < column.min.x || bounds.min.x > column.max.x || bounds.max.y < column.min.y ||
        bounds.min.y > column.max.y) {
      continue;
    }
    std::vector<eBone*> pending{skeleton};
    while (!pending.empty()) {
      eBone* current = pending.back();
      pending.pop_back();
      for (const ViewEntry& entry : current->GetViews()) {
        if (auto* decal = dynamic_cast<eDecalView*>(entry.view.Get())) decal->Invalidate();
      }
      // The order of the bones does not matter here, so the children are pushed as they come.
      for (const tRef<eBone>& child : current->GetChildren()) pending.push_back(child.Get());
    }
  }
}

}  // namespace Entity

namespace {

// The views reach this API through the slots bound below. An entity that is not a game entity, or
// null, is ignored, and the result of ApplyImpulse is dropped.
const Core::tBinding g_viewApplyImpulse(View::EntityCalls().applyImpulse,
                                        [](eEntity* entity, const Vec3& point, const Vec3& impulse) {
                                          if (auto* game = dynamic_cast<eGameEntity*>(entity)) {
                                            Entity::ApplyImpulse(*game, point, impulse);
                                          }
                                        });

const Core::tBinding g_viewRestampDecals(View::EntityCalls().invalidateDecals, &Entity::RestampDecalsInBox);

// An effect hung on a spawned entity: its views named after the description.
const Core::tBinding g_viewAttachViewToBone(View::EntityCalls().attachViewToBone,
                                            [](eEntity* entity, const std::string& description, const eTag& bone) {
                                              // The description's name doubles as the view tag, so
                                              // a later processView call can address the effect by
                                              // it.
                                              if (entity)
                                                Entity::AttachViewToBone(*entity, description, eTag(description), bone);
                                            });

const Core::tBinding g_viewProcessView(View::EntityCalls().processView,
                                       [](eEntity* entity, int32_t action, const eTag& view, const eTag& bone) {
                                         if (entity) Entity::ProcessView(*entity, action, view, bone);
                                       });

}  // namespace
