// The entries of the actor's cover part: the actors' and orders' cover
// entries, the placer's placed soldiers, the mission logic's cover filter,
// the weapons' turning test and the bullets' shield, and the rules' damage
// softening and cover clearing.
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/service.h"
#include "core/tag.h"
#include "cover/actor_cover.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "editor/mission/cover_record.h"
#include "entity/placement/placement_services.h"
#include "items/services.h"
#include "math/mat34.h"
#include "mission/unit_services.h"
#include "rules/services.h"

namespace {

using Actor::AsCover;
using Actor::eCover;

// The cover part of an entity that is an actor, or null.
eCover* CoverOfEntity(const eGameEntity* entity) {
  const eActor* actor = Actor::FromEntity(entity);
  return actor ? AsCover(actor->GetCover()) : nullptr;
}

bool EntityCoveredFrom(const eGameEntity* entity, const Vec3& from) {
  const eCover* cover = CoverOfEntity(entity);
  return cover && cover->IsCoveredFrom(from);
}

void ClearEntityCover(eGameEntity* entity) {
  if (eCover* cover = CoverOfEntity(entity)) cover->Clear();
}

// The name of the scene cover the held spot stands for: for a spot of a
// scene cover, the first placed cover of its kind at its place; for an
// edge cover, the record its link matches.
eTag SceneCoverName(const eGameEntity* entity) {
  const eCover* cover = CoverOfEntity(entity);
  if (!cover || !cover->HasSpot()) return eTag();
  const Cover::eSpot& spot = cover->GetSpot();
  if (!spot.fromScene) {
    // A spot of no entity (ground, bushes) stands for no scene cover: the
    // links of placed covers, which have no entity either, would match it
    // wherever they are.
    if (spot.link.entity < 0) return eTag();
    const Cover::eRecord* record = Cover::FindMatchingSceneCover(spot);
    return record ? record->name : eTag();
  }
  constexpr float kSame = 0.6f * Cover::kMetre;
  for (const Cover::eRecord& record : Cover::GetSceneCovers()) {
    if (record.IsAutomatic() || record.GetKind() != spot.kind) continue;
    const float dx = record.x - spot.position.x;
    const float dy = record.y - spot.position.y;
    if (dx * dx + dy * dy < kSame * kSame) return record.name;
  }
  return eTag();
}

// A placed soldier takes the cover of its place: a scene cover's spot at
// the placement, facing along its x axis.
void TakePlacedCover(eGameEntity* entity, const Mat34& placement, int32_t kind) {
  eCover* cover = CoverOfEntity(entity);
  if (!cover) return;
  Cover::eRecord record;
  record.x = placement.T.x;
  record.y = placement.T.y;
  record.SetKind(kind);
  Cover::SetOrientation(record, Vec2(placement.R0.x, placement.R0.y));
  Cover::eSpot spot;
  spot.InitFromScene(record);
  cover->SetCover(spot);
}

// The target selection's firing positions: the spots round the centre in
// the order they were gathered, unrated and unfiltered.
bool SearchPositions(eActor* actor, const Vec3& centre, float radius, std::vector<Vec3>& out) {
  out.clear();
  Cover::eRequest request(actor, Vec2(centre.x, centre.y), radius);
  request.options.evaluate = false;
  if (!request.Find()) return false;
  for (const Cover::eSpot& spot : request.results) out.emplace_back(spot.position.x, spot.position.y, 0.0f);
  return !out.empty();
}

// A search with the caller's weights; bit 8 of its options asks for bush
// covers, which a grenade's blast goes through.
bool SearchSpots(eActor* actor, const Vec2& centre, float radius, const Actor::eCoverCalls::eSearchSettings& settings,
                 std::vector<Cover::eSpot>& out) {
  out.clear();
  Cover::eRequest request(actor, centre, radius);
  request.options.bushes = (settings.options & (1u << 8)) != 0;
  for (int32_t k = 0; k < Cover::eCriteria::kCount; ++k) request.weights.values[k] = settings.tuning[k];
  if (!request.Find()) return false;
  out = request.results;
  return !out.empty();
}

// --- The actors and their orders -----------------------------------------------------------

Actor::eCoverCalls& Calls() { return Actor::CoverCalls(); }

const Core::tBinding g_attach(Calls().attach, [](eResource* resource, eActor*) {
  if (eCover* cover = AsCover(resource)) cover->ApplyPending();
});
const Core::tBinding g_leave(Calls().leave, [](eResource* resource) {
  if (eCover* cover = AsCover(resource)) cover->Clear();
});
const Core::tBinding g_hasSpot(Calls().hasSpot, [](const eResource* resource) {
  const eCover* cover = AsCover(resource);
  return cover && cover->HasSpot();
});
// A human makes its own part; every other actor shares the empty one.
const Core::tBinding g_instance(Calls().instance, [](eResource*, eActor* owner) {
  if (owner && (owner->GetKind() & eEntity::KindHuman)) return tRef<eResource>(new eCover(owner), kAdoptRef);
  return tRef<eResource>(&eCover::Empty());
});
const Core::tBinding g_status(Calls().status, [](const eResource* resource) {
  const eCover* cover = AsCover(resource);
  return cover ? cover->GetStatus() : 0;
});
const Core::tBinding g_shields(Calls().shields, [](const eResource* resource, const Vec3& from) {
  const eCover* cover = AsCover(resource);
  return cover && cover->IsCoveredFrom(from);
});
const Core::tBinding g_reserveSpot(Calls().reserveSpot, [](Cover::eSpot& spot, eActor* actor) {
  if (actor) spot.Reserve(*actor);
});
const Core::tBinding g_releaseSpot(Calls().releaseSpot, [](Cover::eSpot& spot) { spot.Release(); });
const Core::tBinding g_setCover(Calls().setCover, [](eResource* resource, const Cover::eSpot& spot) {
  if (eCover* cover = AsCover(resource)) cover->SetCover(spot);
});
const Core::tBinding g_positionKind(Calls().positionKind, [](const eResource* resource) {
  const eCover* cover = AsCover(resource);
  return cover ? cover->GetPose() : 0;
});
const Core::tBinding g_requestPositionKind(Calls().requestPositionKind, [](eResource* resource, int32_t pose) {
  if (eCover* cover = AsCover(resource)) cover->RequestPose(pose);
});
const Core::tBinding g_positionState(Calls().positionState,
                                     [](int32_t pose) { return std::string(eCover::GetPoseTag(pose).GetText()); });
const Core::tBinding g_spotType(Calls().spotType, [](const eResource* resource) {
  const eCover* cover = AsCover(resource);
  return cover ? cover->GetSpot().kind : 0;
});
const Core::tBinding g_aimPositions(Calls().aimPositions, [](const eResource* resource, const Vec3& target) {
  const eCover* cover = AsCover(resource);
  return cover ? cover->GetSpot().GetSides(Vec2(target.x, target.y)) : 0u;
});
const Core::tBinding g_findPosition(Calls().findPosition, [](const eResource* resource, uint32_t mask) {
  const eCover* cover = AsCover(resource);
  return cover ? cover->FindPose(mask) : 0;
});
const Core::tBinding g_positionFlags(Calls().positionFlags, [](int32_t pose) { return eCover::GetPoseActions(pose); });
const Core::tBinding g_heldSpot(Calls().heldSpot, [](const eResource* resource, Cover::eSpot& out) {
  const eCover* cover = AsCover(resource);
  if (!cover || !cover->HasSpot()) return false;
  out = cover->GetSpot();
  return true;
});
const Core::tBinding g_searchPositions(Calls().searchPositions, &SearchPositions);
const Core::tBinding g_searchSpots(Calls().searchSpots, &SearchSpots);
const Core::tBinding g_spotShields(Calls().spotShields,
                                   [](const Cover::eSpot& spot, const Vec3&, const Vec3& source) {
                                     return spot.IsCoveredFrom(source);
                                   });

// --- The placer, the mission logic, the weapons and the rules -------------------------------

const Core::tBinding g_takeCover(Entity::CoverCalls().takeCover, &TakePlacedCover);
const Core::tBinding g_clearCover(Entity::CoverCalls().clearCover, &ClearEntityCover);
const Core::tBinding g_isInCover(Helper::CoverCalls().isInCover, [](const eGameEntity* entity) {
  const eCover* cover = CoverOfEntity(entity);
  return cover && cover->HasSpot();
});
const Core::tBinding g_coverName(Helper::CoverCalls().getCoverName, &SceneCoverName);
// The cover's status: its spot's group, 1 for a corner the actor leans out
// of, where its weapon does not turn it.
const Core::tBinding g_coverState(Actor::Weapon::ActorCalls().getCoverState, [](const eGameEntity* entity) {
  const eCover* cover = CoverOfEntity(entity);
  return cover ? cover->GetStatus() : 0;
});
const Core::tBinding g_bulletShields(Actor::Weapon::CoverCalls().shields, &EntityCoveredFrom);
const Core::tBinding g_protects(Rules::PerceptionCalls().protects, &EntityCoveredFrom);
const Core::tBinding g_ruleClearCover(Rules::CoverWordCalls().clearCover, &ClearEntityCover);

}  // namespace
