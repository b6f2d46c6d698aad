// Console commands over the land's mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/log_message.h"
#include "editor/land/land_context.h"
#include "io/active_template.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

// A number argument, with a leading minus sign read as one; false when the
// next argument is no number.
bool ReadLandNumber(ActiveTemplate::eParser& parser, float& out) {
  parser.NextToken();
  float sign = 1.0f;
  if (parser.GetType() == ActiveTemplate::eParser::Punctuation && parser.GetText() == "-") {
    sign = -1.0f;
    parser.NextToken();
  }
  const int type = parser.GetType();
  if (type != ActiveTemplate::eParser::FloatNumber && type != ActiveTemplate::eParser::IntNumber) return false;
  out = sign * parser.GetFloat();
  return std::isfinite(out);
}

// r_landScaleColor scale: every vertex's blue, green and red (not alpha)
// times the scale, capped at 255. A negative scale would wrap the channels:
// refused.
void LandScaleColorCommand(ActiveTemplate::eParser& parser) {
  eLandContext& land = LandContext();
  if (!land.IsBound()) return;
  float scale = 0.0f;
  if (!ReadLandNumber(parser, scale)) return;
  if (scale < 0.0f) {
    Core::eLogMessage(Core::eLogMessage::Error) << "r_landScaleColor: a negative scale is refused\n";
    return;
  }
  eBigMesh& mesh = *land.bigMesh;
  eBigMesh::eFaceMask faces;
  faces.SetAll(mesh);
  eBigMesh::eVertexMask vertices(faces);
  for (int32_t v = 0; v < vertices.lock.GetVertexCount(); ++v) {
    uint8_t* colour = vertices.lock.GetVertex(v).GetElement(eVideoMesh::eLock::Diffuse);
    if (!colour) continue;
    for (int channel = 0; channel < 3; ++channel) {
      const double scaled = std::trunc(static_cast<double>(colour[channel]) * static_cast<double>(scale));
      colour[channel] = static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));
    }
  }
  vertices.Release();
  mesh.changes.rebuilt = true;
  land.changedFlags |= eLandContext::kChangedMesh;
}

const Core::eCommandRegistrar s_landScaleColor("r_landScaleColor", &LandScaleColorCommand,
                                               "landScaleColor {scale}");

}  // namespace

}  // namespace SceneEditor
