/*
 * Tints and samples the diffuse colours held in the land mesh's vertices. A brush step moves the
 * world point into land space, gathers the faces of the grid cells under the brush square, and
 * nudges the colours of their vertices that lie inside the radius. Picking runs the other way: it
 * blends the corner colours of one face near the point into the tool's colour, which later brush
 * steps read.
 */
#include "editor/land/color_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/land/land_context.h"
#include "geometry/planar_tests.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

eLandEditorTool* CreateColorTool() { return new eLE_ColorTool(); }
const eLandToolRegistration s_colorTool("color", &CreateColorTool);

// The faces listed in the grid cells under the square around the centre.
eBigMesh::eFaceMask ColorFacesAround(eBigMesh& mesh, const Vec2& centre, float r) {
  const eBigMesh::eCellRange range(mesh, Box2(Vec2(centre.x - r, centre.y - r), Vec2(centre.x + r, centre.y + r)));
  eBigMesh::eFaceMask faces;
  faces.AddCells(range);
  return faces;
}

uint32_t ReadVertexColor(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Channel shift of red, green and blue in 0xAARRGGBB.
constexpr int kColorChannelShifts[] = {16, 8, 0};

}  // namespace

void eLE_ColorTool::ApplyBrush(const Vec3& point, const eBrushParams& params) {
  if (!land_ || !land_->bigMesh) return;
  eBigMesh& mesh = *land_->bigMesh;
  const Vec3 c = land_->WorldToLand(point);
  const float r = radius;
  const float r2 = r * r;
  const eBigMesh::eFaceMask faces = ColorFacesAround(mesh, Vec2(c.x, c.y), r);
  eBigMesh::eVertexMask vertices(faces);
  // A sign other than 1 or -1 pulls toward black. The target's alpha is never used, as only the
  // three colour channels are walked below.
  const uint32_t target = params.sign == 1 ? color : params.sign == -1 ? ~color : 0u;
  for (int v = vertices.bits.FindNext(-1); v >= 0; v = vertices.bits.FindNext(v)) {
    const eVideoMesh::eVertexRef vertex = vertices.lock.GetVertex(v);
    uint8_t* position = vertex.GetElement(eVideoMesh::eLock::Position);
    uint8_t* diffuse = vertex.GetElement(eVideoMesh::eLock::Diffuse);
    if (!position || !diffuse) continue;
    // Every touched face's vertex goes to the upload, inside the radius or
    // not: the view copies whole faces' corners.
    mesh.changes.vertices.push_back(static_cast<uint32_t>(v));
    Vec3 p;
    std::memcpy(&p, position, sizeof p);
    const float d2 = Vec3::DistanceSquared(p, c);
    // The negated test also skips a NaN distance. With a zero radius no vertex passes, so the
    // division by r2 below never meets zero.
    if (!(d2 < r2)) continue;
    // Linear in the squared distance, from intensity at the centre to sharpness * intensity at the
    // rim: with sharpness 0.5 and intensity 1, half the radius gives 0.25 * -0.5 + 1 = 0.875.
    const float factor = (d2 * (sharpness - 1.0f) / r2 + 1.0f) * intensity;
    uint32_t value = ReadVertexColor(diffuse);
    for (const int shift : kColorChannelShifts) {
      const auto current = static_cast<int32_t>((value >> shift) & 0xFFu);
      // The difference is signed, so channels move down as well as up. From 100 toward 200 the
      // step is 3; a factor of 0.5 gives 101.5, stored as 101.
      const int32_t step = std::clamp(static_cast<int32_t>((target >> shift) & 0xFFu) - current, -kMaxStep, kMaxStep);
      const float next = std::clamp(factor * static_cast<float>(step) + static_cast<float>(current), 0.0f, 255.0f);
      value = (value & ~(0xFFu << shift)) | (static_cast<uint32_t>(next) << shift);
    }
    std::memcpy(diffuse, &value, sizeof value);
  }
}

void eLE_ColorTool::Pick(const Vec3& point) {
  if (!land_ || !land_->bigMesh) return;
  eBigMesh& mesh = *land_->bigMesh;
  const Vec3 p = land_->WorldToLand(point);
  const Vec2 centre(p.x, p.y);
  const eBigMesh::eFaceMask faces = ColorFacesAround(mesh, centre, 1.0f);
  const uint32_t faceCount = mesh.GetFaceCount();
  for (int face = faces.bits.FindNext(-1); face >= 0; face = faces.bits.FindNext(face)) {
    if (static_cast<uint32_t>(face) >= faceCount) break;
    Vec3 corners[3];
    mesh.GetTriangle(static_cast<uint32_t>(face), corners);
    // Sharing a cell does not put a face near the point, so each is tested against a circle of
    // radius 1. The first hit in index order decides the colour.
    if (!Triangle::IntersectsCircleXY(corners[0], corners[1], corners[2], centre, 1.0f)) continue;
    eVideoMesh::eLock lock;
    lock.Init(mesh, 0);
    uint32_t colors[3] = {};
    for (size_t corner = 0; corner < 3; ++corner) {
      const uint32_t v = mesh.indexList[3 * static_cast<size_t>(face) + corner];
      const uint8_t* diffuse = lock.GetVertex(static_cast<int32_t>(v)).GetElement(eVideoMesh::eLock::Diffuse);
      if (!diffuse) return;
      colors[corner] = ReadVertexColor(diffuse);
    }
    float distances[3];
    for (size_t corner = 0; corner < 3; ++corner) distances[corner] = std::sqrt(Vec3::DistanceSquared(corners[corner], p));
    const float s = distances[0] + distances[1] + distances[2];
    float weights[3] = {1.0f, 0.0f, 0.0f};
    // A face collapsed onto the point has no distances to weigh: its first
    // corner's colour.
    if (s > 0.0f) {
      // The weights sum to (3 - 1) * 0.5 = 1 and the nearest corner counts most: distances 1, 1
      // and 2 give 0.375, 0.375 and 0.25.
      for (size_t corner = 0; corner < 3; ++corner) weights[corner] = (1.0f - distances[corner] / s) * 0.5f;
    }
    uint32_t picked = color & 0xFF000000u;
    for (const int shift : kColorChannelShifts) {
      float value = 0.0f;
      for (size_t corner = 0; corner < 3; ++corner)
        value += weights[corner] * static_cast<float>((colors[corner] >> shift) & 0xFFu);
      value /= 255.0f;
      picked |= (static_cast<uint32_t>(std::clamp(value * 255.0f, 0.0f, 255.0f)) & 0xFFu) << shift;
    }
    color = picked;
    return;
  }
}

}  // namespace SceneEditor
