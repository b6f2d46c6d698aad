// The cover entries of the scene (the grid's set-up and release), the
// entities (an obstacle changed), the mission commands (a named cover's
// spot, the reservation test and a search round a point) and the cover
// orders (the spot nearest to a point, a search with a weighted pick),
// bound to the cover grid and the cover request.
#include "actor/actor.h"
#include "actor/services.h"
#include "core/service.h"
#include "core/tag.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "entity/services.h"
#include "math/box3.h"
#include "mission/commands/services.h"
#include "scene/services.h"

namespace {

// The commands take the spot they are given by pointer and copy it before
// they ask again; one spot per entry holds the latest answer.
Cover::eSpot& NamedCoverSpot() {
  static Cover::eSpot spot;
  return spot;
}

Cover::eSpot& SearchedSpot() {
  static Cover::eSpot spot;
  return spot;
}

Cover::eSpot* FindNamedSpot(eActor* actor, const eTag& name) {
  Cover::eSpot& spot = NamedCoverSpot();
  return Cover::FindSceneSpot(spot, actor, name) ? &spot : nullptr;
}

Cover::eSpot* SearchFirstSpot(eActor* actor, const Vec2& point, float radius) {
  Cover::eRequest request(actor, point, radius);
  if (!request.Find()) return nullptr;
  Cover::eSpot& spot = SearchedSpot();
  spot = request.results.front();
  return &spot;
}

bool SearchWeighted(eActor* actor, const Vec2& centre, float radius, float pick, Cover::eSpot& out) {
  Cover::eRequest request(actor, centre, radius);
  if (!request.Find()) return false;
  return request.PickWeighted(pick, out);
}

const Core::tBinding g_buildCoverGrid(Scene::PerceptionCalls().buildCoverGrid, [] {
  Cover::GetGrid().Init();
  Cover::ResetRequestWarnings();
});
const Core::tBinding g_releaseCoverGrid(Scene::PerceptionCalls().releaseCoverGrid, [] { Cover::GetGrid().Clear(); });
const Core::tBinding g_coverChanged(Entity::VisibilityCalls().coverChanged, [](eGameEntity* entity, const Box3& box) {
  Cover::GetGrid().OnEntityChanged(entity, box);
});
const Core::tBinding g_findNamedSpot(Helper::CoverControlCalls().findSpot, &FindNamedSpot);
const Core::tBinding g_namedSpotOccupied(Helper::CoverControlCalls().isSpotOccupied, [](const Cover::eSpot* spot) {
  return spot && Cover::IsTaken(spot->position);
});
const Core::tBinding g_searchFirstSpot(Helper::CoverControlCalls().search, &SearchFirstSpot);
const Core::tBinding g_findSpotNear(Actor::CoverCalls().findSpotNear, [](eActor* actor, const Vec2& point,
                                                                         Cover::eSpot& out) {
  return Cover::FindNearest(out, actor, point, 0);
});
const Core::tBinding g_searchWeighted(Actor::CoverCalls().search, &SearchWeighted);

}  // namespace
