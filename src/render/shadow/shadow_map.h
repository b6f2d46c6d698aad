// Shadow maps: the scene's shadows in five qualities chosen by the option
// "video/shadow". From type 2 on, the primitives that cast are drawn from
// the sun (light slot 2) into one square map, fitted every frame to what
// the scene camera shows (trapezoid.h), and receiving materials sample that
// map through the shadow texture matrix.
//
// Types: 0 none, 1 sprite shadows (no map), 2 a colour map that holds how
// much is shadowed (cleared to 0 where nothing casts), 3 and 4 the cross
// types, which store the light's depth and compare it: in a hardware depth
// texture where the device offers one (sampled with comparison), else in a
// single-channel float target cleared to the far depth, compared by the
// receiver's shader. Type 4 adds the soft variant.
//
// Who calls: the render start-up and shut-down (Init, Shutdown), the video
// options (SetType), the scene once per frame before it fills the layers
// (CollectBoxes) and at scene start (RaiseHeightLimit), the mesh views for
// each primitive they submit (AddCasterItem), receiving materials
// (BindShadowMap). The views, the view pyramid and the scene are reached
// through the renderer's service groups (services.h, scene_services.h).
// Everything here belongs to the thread that renders; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/box3.h"
#include "math/mat44.h"
#include "math/vec3.h"

class eView;

namespace Render {

class eContext;
class ePrimitive;

// The shadow type in use, for the geometry's owner shadows and the map
// mesh's cell query (1: sprite shadows; 2 and up: a shadow map).
int32_t GetShadowMode();

namespace Shadow {

// The option's value with the device's limits applied: 2 when the user's
// video options do not exist; a cross type becomes 2 without pixel shaders
// 1.4 and depth textures, and type 4 becomes 3 below pixel shaders 2.0.
int32_t ReadOption();
// Starts the shadows (reading the option unless skipOption); the type that
// results. A screen with low-video-memory restrictions gets type 1 at most.
int32_t Init(bool skipOption);
// Releases the resources and marks the shadows stopped; safe when stopped.
void Shutdown();
// A negative type reads the option. A changed type restarts running
// shadows without reading the option again; the same type changes nothing.
void SetType(int32_t type);
bool IsRunning();

// The shadow type in use (0 to 4); receivers draw shadows from type 2 on.
int32_t GetType();
// Whether the map is a hardware depth texture of the first or the second
// kind.
bool HasDepthTexture();
bool HasSecondDepthTexture();
// The cross types without a depth texture: depth goes to the colour target.
bool UsesColourDepth();
// Bind the map for a receiving material's first pass, and unbind it.
void BindShadowMap();
void UnbindShadowMap();

// The light view-projection (the trapezoidal fit writes it) and the shadow
// texture matrix that receivers get (kept transposed, rows as registers).
const Mat44& GetTextureMatrix();
void SetLightViewProjection(const Mat44& matrix);
const Mat44& GetShadowTextureMatrix();
// The shadow height limit: it only grows, at scene start, to the top of the
// view pyramid's root cell.
float GetHeightLimit();
void RaiseHeightLimit();
void ResetHeightLimit();
// |light direction z| times the environment's shadow scale, published for
// receiving materials by the caster pass.
float GetShadowStrength();
// The slab heights and the light-space reference the fit keeps for the
// shaders.
struct eFitOutputs {
  float low = 0.0f;
  float high = 0.0f;
  Vec3 depthOrigin;
  float inverseDepthLength = 0.0f;
};
eFitOutputs& FitOutputs();

// The receiver boxes of this frame and the found-objects flag (the map
// mesh's shadow part has boxes); the main view volume's corners.
const std::vector<Box3>& GetReceiverBoxes();
bool FoundObjects();
const std::array<Vec3, 8>& GetViewCorners();

// Once per frame before the layers are filled: the receiver boxes, the
// views that take part in the shadow pass appended to `views` (the map
// mesh's view last).
void CollectBoxes(eContext& context, std::vector<eView*>& views);
// The receiver boxes one view adds (see CollectBoxes).
void AddViewBoxes(eView& view);

// Whether a primitive receives the sun's shadow: bit 9 of its flags, the
// type above 2 or a ground layer (2, 3, 5, 6, 7), and an alpha above 50.
bool IsCasterPrimitive(const ePrimitive& primitive);
// A mesh view's primitive, considered for the caster layer of the context.
void AddCasterItem(eContext& context, const ePrimitive& primitive);

// The smallest and largest z / w of the corners of every box through the
// matrix; (1e38, -1e38) for an empty list.
void GetDepthRange(const std::vector<Box3>& boxes, const Mat44& matrix, float& zmin, float& zmax);
// The eight points ((x, y, depth, 1) x matrix) / w: point i has x = 1 when
// bit 0 is set, y = 1 when bit 1 is, and depthA when bit 2 is set, else
// depthB.
void GetFrustumCorners(std::array<Vec3, 8>& out, const Mat44& inverseViewProjection, float depthA, float depthB);

}  // namespace Shadow
}  // namespace Render
