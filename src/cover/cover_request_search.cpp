#include "cover/cover_request.h"

#include "core/tag.h"

namespace Cover {

bool Validator::eDirection::Reject(const eSpot&) const { return false; }

bool eRequest::Find() { return false; }
void eRequest::AddGridCovers() {}
void eRequest::AddEntityScanCovers() {}
void eRequest::AddSceneCovers() {}

bool eRequest::PickRandom(eSpot& out) const {
  out.Reset();
  return false;
}
bool eRequest::PickWeighted(float, eSpot& out) const {
  out.Reset();
  return false;
}

eDirectionRequest::eDirectionRequest(const eActor* actor, const Vec2& at, float within, const eSpot&)
    : eRequest(actor, at, within) {}

int32_t DrawGeometric(float, int32_t) { return 0; }
bool FindNearest(eSpot&, const eActor*, const Vec2&, int32_t) { return false; }
bool FindSceneSpot(eSpot&, const eActor*, const eTag&) { return false; }

}  // namespace Cover
