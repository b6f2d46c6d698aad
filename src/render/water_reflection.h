// The water reflection: with the video option `video/water_reflection` at 2
// ("real"), the scene is drawn a second time, mirrored in the water plane,
// into a 512 x 512 render target that the water material samples.
//
// Each frame the scene says whether water is in sight (Activate, with the
// map's water level): the reflection camera becomes the perspective camera
// mirrored in the water plane, and from then on every producer that submits
// a primitive of a mirrored layer (0 to 9 and 12 to 16: not the water
// itself, not the overlays) also hands it to Submit, which queues a copy
// with its culling turned round into the reflection layer ("water_reflection",
// id -6). The main context draws that layer first among the scene's layers:
// into the target, with the mirrored camera, clipped at the water plane,
// the opaque layers (0 to 4) before the rest, which draw with a depth bias
// and, from 12 on, without writing depth.
//
// Module state belongs to the thread that renders.
#pragma once

class eCamera;

namespace Render {
class eContext;
class ePrimitive;
class eSurface;
class eTarget;
}  // namespace Render

namespace Render::WaterReflection {

constexpr int kTargetSize = 512;
constexpr unsigned kTargetFlags = 3;  // colour texture and depth

// Makes the target when there is none and the option is 2 (render
// start-up, and a change of the option).
void CreateTarget();
// Releases the target; safe when there is none.
void ReleaseTarget();
// The target; null while reflections are off.
eTarget* GetTarget();

// The frame's answer to "is water in sight": with the option at 2 and a
// target, mirrors the perspective camera in the plane z = waterLevel and
// turns mirroring on until the next call; false (and mirroring off)
// otherwise.
bool Activate(float waterLevel);
// Mirroring off: no water in sight this frame.
void Deactivate();
bool IsActive();
// The water plane (a, b, c, d) of the last activation.
const float* GetWaterPlane();

// Called by producers right after they queue a primitive: while mirroring
// is on, a copy of a primitive of layers 0 to 9 or 12 to 16 goes to the
// context's reflection layer, culled the other way round.
void Submit(eContext& context, const ePrimitive& primitive);
// The mirrored camera, for producers that turn geometry to face it.
eCamera& GetCamera();
// The target's colour surface, which the water material samples; null
// while there is none.
eSurface* GetTargetSurface();

}  // namespace Render::WaterReflection
