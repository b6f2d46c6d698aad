// The scene's diagnostic overlays: the "v_" console switches that draw
// outlines, boxes, axes and labels over the 3D scene, read every frame by
// the scene's draw (frame_draw.h), which calls DebugDrawView for every
// entity the camera sees, DebugDrawGameEntity for it and DebugDrawActor
// when it is an actor, then DebugDrawWorld once. Many switches are
// registered only so that the console lists them: nothing reads them.
//
// Lines go to render layer 18 with the identity transform unless said
// otherwise; labels are world-space text labels keyed by (owner, label id)
// on layer 19, centred above the point. Render step only.
#pragma once

#include <string>

class eActor;
class eGameEntity;

namespace Render {
class eContext;
}

namespace Scene {

// The overlays of the entity's model: "v_boxView".
void DebugDrawView(Render::eContext& context, eGameEntity& entity);
// The game entity's overlays; its hit volumes and armour always draw their
// own diagnostics, which check their own switches.
void DebugDrawGameEntity(Render::eContext& context, eGameEntity& entity);
// The overlays of the actor the entity is.
void DebugDrawActor(Render::eContext& context, eGameEntity& entity, eActor* actor);
// The "v_MIDs" label of an actor: its mission id, white when the id is its
// own (its second flag word's 0x400000), magenta when it is linked to a
// parent, red otherwise.
std::string MissionIdLabel(eGameEntity& entity, const eActor* actor);
// The overlays of the whole world: the path planner's special areas and
// the camera clip regions.
void DebugDrawWorld(Render::eContext& context);

}  // namespace Scene
