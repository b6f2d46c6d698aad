// The cover markers of the 3D view: the editor's icons of the scene's placed
// covers (one sprite per kind, coloured by the cover's state, with the
// cover's name on a label above it) and the game overlay's posed soldier
// figures on the spots a cover search offered, fading in from the moment
// game control switched the display on. The icons are loaded with the
// interface settings; the figures (eight copies of the "human_for_cover"
// model used in turn) and their six recorded poses are made by the first
// figure drawn. Everything is released with the interface settings.
//
// Icons: "/interface/scene/cover/<kind>_e", else "/interface/scene/cover/
// <kind>"; a kind with neither is drawn as a 10 x 10 unit cross.
//
// Lengths are world units, angles radians. The thread that builds frames
// only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/mat34.h"
#include "math/vec3.h"

class eBone;

namespace Render {
class eContext;
}

namespace Cover {

class eSpot;
struct eRecord;

// What one marker is drawn from.
struct eMarker {
  int32_t kind = 0;
  // z on the ground.
  Vec3 position;
  // The icon's scale.
  float size = 1.0f;
  float angle = 0.0f;
  // True: the kind's icon; false: a posed figure.
  bool icon = true;
  // ARGB, of icons and crosses only.
  uint32_t colour = 0xFFFFFFFF;
};

namespace Paint {

// The recorded poses, in the order they are made.
enum ePose : int32_t { PoseStand, PoseSquat, PoseLie, PoseLeftLook, PoseRightLook, PoseSnipe, kPoseCount };

// The number of figures used in turn.
inline constexpr int32_t kFigureCount = 8;

// Releases everything, then loads the thirteen icons.
void Init();
// Every icon and figure released, the figure index back to 0.
void Release();
// Restarts the timer channels of every icon.
void UpdateIcons();

// A placed scene cover as its icon (and label), unless its place is out of
// view.
void DrawSceneCover(Render::eContext& context, const eRecord& record);
// A cover spot as a posed figure; the size and colour are kept in the
// marker, which figures do not use.
void DrawSpot(Render::eContext& context, const eSpot& spot, float size, uint32_t colour);
void DrawMarker(const eMarker& marker, Render::eContext& context);

// Builds the figures and records the poses; nothing without the
// "human_for_cover" description.
void SetupPoses();

// --- Observers (the overlay's tests and diagnostics) ----------------------------------------------
// Whether the kind has an icon.
bool HasIcon(int32_t kind);
// The figures (empty before the first figure marker) and the index of the
// one drawn last.
const std::vector<eBone*>& GetFigures();
int32_t GetFigureIndex();
// The pose record (one world matrix per bone, depth first) and the record
// each kind is shown in.
std::vector<Mat34>& GetPoseRecord(ePose pose);
ePose GetKindPose(int32_t kind);

}  // namespace Paint

}  // namespace Cover
