/*
 * Builds the service groups through which the scene's frame reaches the subsystems above it, one
 * shared instance per group, made on the first call of its accessor. Owners that bind entries and
 * the frame that calls them thus meet at the same object, whichever comes first.
 */
#include "scene/draw/draw_services.h"

namespace Scene {

// The base is built with its name before the entries, which register with it through *this in
// their member initializers.
eGameControlDrawCalls::eGameControlDrawCalls() : eServiceGroup("Game control (for the scene's frame)") {}
eActorDrawCalls::eActorDrawCalls() : eServiceGroup("Actors (for the scene's frame)") {}
ePathfindingDrawCalls::ePathfindingDrawCalls() : eServiceGroup("Pathfinding (for the scene's frame)") {}
ePerceptionDrawCalls::ePerceptionDrawCalls() : eServiceGroup("Perception (for the scene's frame)") {}
eItemDrawCalls::eItemDrawCalls() : eServiceGroup("Items (for the scene's frame)") {}
eEditorDrawCalls::eEditorDrawCalls() : eServiceGroup("Editor (for the scene's frame)") {}

// Never destroyed: a frame drawn at exit still finds its groups.
eGameControlDrawCalls& GameControlDrawCalls() {
  // The language runs this initializer once, even when threads make the first call together.
  static auto* group = new eGameControlDrawCalls;
  return *group;
}

eActorDrawCalls& ActorDrawCalls() {
  static auto* group = new eActorDrawCalls;
  return *group;
}

ePathfindingDrawCalls& PathfindingDrawCalls() {
  static auto* group = new ePathfindingDrawCalls;
  return *group;
}

ePerceptionDrawCalls& PerceptionDrawCalls() {
  static auto* group = new ePerceptionDrawCalls;
  return *group;
}

eItemDrawCalls& ItemDrawCalls() {
  static auto* group = new eItemDrawCalls;
  return *group;
}

eEditorDrawCalls& EditorDrawCalls() {
  static auto* group = new eEditorDrawCalls;
  return *group;
}

}  // namespace Scene
