#include "scene/unbuilt_parts.h"

#include "core/service.h"

namespace Scene {

namespace {

// The shell's call under its owner's name, with the one line that says the
// owner is missing.
void ShellCall(const char* name, const char* standIn) {
  Core::Journal(name);
  Core::NoteStandIn(standIn);
}

}  // namespace

namespace Unbuilt {

void ApplyTexMods(eGameEntity* entity) {
  (void)entity;
  ShellCall("eSkeleton::ApplyTexMods",
            "Scene: skeletons' texture modifiers are not built yet: spawned entities keep their textures");
}

bool HasRailway(const eGameEntity* entity) {
  (void)entity;
  ShellCall("Entity::eRailway::Find", "Scene: railways are not built yet: no entity runs on rails");
  return false;
}

std::vector<ePlace> GetPlaces(const eGameEntity* entity) {
  (void)entity;
  ShellCall("Entity::ePlacer::GetPlaces", "Scene: placers are not built yet: no entity has places");
  return {};
}

// Neither argument is read, so any entity and any index, even a negative one, is allowed.
bool CanEnterPlace(const eGameEntity* entity, int32_t place) {
  (void)entity;
  (void)place;
  Core::Journal("Entity::eBoarder::CanEnter");
  return true;
}

// Changes nothing on the entity; the journal entry is its only effect.
void ClearEnterable(eGameEntity* entity, int32_t place) {
  (void)entity;
  (void)place;
  Core::Journal("Entity::ePlacer::ClearEnterable");
}

}  // namespace Unbuilt

}  // namespace Scene
