// Crews: a weapon mount hands the holder's placer a request that lists the
// places its weapon needs manned (the gunner places with priority 3, the
// charger places with 2). The placer keeps a copy of every request it was
// asked to satisfy and, whenever one changes, assigns its soldiers again:
// each listed place keeps its occupant, or is given a soldier from a worker
// place of the same group. A soldier from a duty place (another crew's
// place, a place with a visor) moves only when the crew he serves does not
// protect him: a satisfied request protects its places when it is firm or
// when its priority value is not above the asking one (smaller values take
// crew from larger ones).
#include <algorithm>

#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"

namespace Entity {

int32_t ePlacer::RegisterCrew(eCrewRequest& request, int16_t priority) {
  for (const eTag& name : request.places) {
    if (ePlace* place = FindPlace(name)) place->Set(FlagCrew, true);
  }
  request.id = nextCrewId_++;
  request.priority = priority;
  return nextCrewId_;
}

bool ePlacer::IsCrewComplete(const std::vector<eTag>& names) const {
  if (!crew_) return true;
  if (IsCrewLocked()) return false;
  return std::all_of(names.begin(), names.end(), [this](const eTag& name) {
    const int16_t index = FindPlaceIndexByTag(name);
    return index >= 0 && places_[static_cast<size_t>(index)].occupant;
  });
}

bool ePlacer::SetCrewRequest(const eCrewRequest& request, bool passive) {
  if (!crew_) return true;
  if (IsCrewLocked()) return false;
  auto stored =
      std::find_if(requests_.begin(), requests_.end(), [&](const eCrewRequest& held) { return held.id == request.id; });
  size_t at = static_cast<size_t>(stored - requests_.begin());
  if (stored == requests_.end()) {
    requests_.push_back(request);
    requests_.back().satisfied = false;
    at = requests_.size() - 1;
  }
  requests_[at].firm = !passive;
  UpdateAllCrews();
  return requests_[at].satisfied;
}

void ePlacer::RemoveCrewRequest(const eCrewRequest& request) {
  const auto stored =
      std::find_if(requests_.begin(), requests_.end(), [&](const eCrewRequest& held) { return held.id == request.id; });
  if (stored != requests_.end()) requests_.erase(stored);
  UpdateAllCrews();
}

void ePlacer::UpdateAllCrews() {
  for (size_t i = 0; i < requests_.size(); ++i) (void)UpdateCrew(requests_[i]);
}

bool ePlacer::UpdateCrew(eCrewRequest& request) {
  std::vector<std::pair<int16_t, int16_t>> pairs;
  request.satisfied = AssignCrew(request, pairs) && pairs.size() == request.places.size();
  if (!request.satisfied) return false;
  bool moved = false;
  for (const auto& [target, source] : pairs) {
    if (target == source) continue;
    eGameEntity* soldier = places_[static_cast<size_t>(source)].GetOccupant();
    if (!soldier || !(soldier->GetKind() & eEntity::KindActor)) continue;
    tRef<eGameEntity> keep(soldier);
    Release(source);
    (void)Link(soldier, target);
    moved = true;
  }
  if (moved) SendOccupancyChanged();
  return true;
}

bool ePlacer::AssignCrew(const eCrewRequest& request, std::vector<std::pair<int16_t, int16_t>>& pairs) {
  std::vector<int16_t> claimed;
  const auto finish = [&](bool complete) {
    for (int16_t index : claimed) places_[static_cast<size_t>(index)].Set(FlagClaimed, false);
    return complete;
  };
  for (const eTag& name : request.places) {
    const int16_t target = FindPlaceIndexByTag(name);
    if (target < 0) return finish(false);
    const ePlace& place = places_[static_cast<size_t>(target)];
    if (place.Has(FlagDisabled) || place.Has(FlagBroken) || place.reservation) return finish(false);
    const int16_t source = place.occupant ? target : FindWorker(place, request.priority);
    if (source < 0) return finish(false);
    places_[static_cast<size_t>(source)].Set(FlagClaimed, true);
    claimed.push_back(source);
    pairs.emplace_back(target, source);
  }
  return finish(true);
}

int16_t ePlacer::FindWorker(const ePlace& target, int16_t priority) const {
  for (int16_t index : workers_) {
    const ePlace& place = places_[static_cast<size_t>(index)];
    if (place.group == target.group && !IsDutyPlace(index) && !place.Has(FlagClaimed)) return index;
  }
  for (int16_t index : workers_) {
    const ePlace& place = places_[static_cast<size_t>(index)];
    if (place.group == target.group && IsDutyPlace(index) && !place.Has(FlagClaimed) && !IsProtected(place, priority)) {
      return index;
    }
  }
  return kNone;
}

bool ePlacer::IsProtected(const ePlace& place, int16_t priority) const {
  for (const eCrewRequest& held : requests_) {
    if (!held.satisfied || (!held.firm && held.priority > priority)) continue;
    if (std::find(held.places.begin(), held.places.end(), place.name) != held.places.end()) return true;
  }
  return false;
}

bool ePlacer::CanCompleteCrew(const eCrewRequest& request) {
  if (!crew_) return true;
  if (IsCrewLocked()) return false;
  if (IsCrewComplete(request.places)) return true;
  std::vector<std::pair<int16_t, int16_t>> pairs;
  return AssignCrew(request, pairs) && pairs.size() == request.places.size();
}

bool ePlacer::IsPlaceNeededByActiveCrew(int32_t index) const {
  const ePlace* place = GetPlace(index);
  if (!place) return false;
  return std::any_of(requests_.begin(), requests_.end(), [&](const eCrewRequest& held) {
    return held.satisfied && held.firm &&
           std::find(held.places.begin(), held.places.end(), place->name) != held.places.end();
  });
}

bool ePlacer::ClearOutsidePlaces(const std::vector<eTag>& names) {
  for (const eTag& name : names) {
    const int16_t index = FindPlaceIndexByTag(name);
    if (index < 0) continue;
    const ePlace& outside = places_[static_cast<size_t>(index)];
    if (!outside.linkBone || !outside.occupant || IsPlaceNeededByActiveCrew(index)) continue;
    for (size_t i = 0; i < places_.size(); ++i) {
      const ePlace& inside = places_[i];
      if (inside.group != outside.group || !inside.IsFree() || inside.linkBone) continue;
      tRef<eGameEntity> soldier(outside.GetOccupant());
      Release(index);
      if (soldier) (void)Link(soldier.Get(), static_cast<int32_t>(i));
      return true;
    }
  }
  return false;
}

bool ePlacer::AreOutsidePlacesFree(const std::vector<eTag>& names) const {
  for (const eTag& name : names) {
    const int16_t index = FindPlaceIndexByTag(name);
    if (index < 0) continue;
    const ePlace& place = places_[static_cast<size_t>(index)];
    if (place.linkBone && place.occupant) return false;
  }
  return true;
}

}  // namespace Entity
