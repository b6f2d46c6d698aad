// Console commands over the land's mesh.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/land/land_context.h"
#include "io/active_template.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

// A number argument, with a leading minus sign read as one; false when the
// next argument is no number.
// The number at the current token.
bool ReadLandNumberHere(ActiveTemplate::eParser& parser, float& out) {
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

bool ReadLandNumber(ActiveTemplate::eParser& parser, float& out) {
  parser.NextToken();
  return ReadLandNumberHere(parser, out);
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

// The land texture's size in pixels.
float s_landTexSize = 512.0f;

std::string LandNumberText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

float LandLength(const Vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Vec2 LandScaled(const Vec2& v, float length) {
  const float now = LandLength(v);
  return now > 0.0f ? Vec2(v.x / now * length, v.y / now * length) : v;
}

// r_landTexDim [value ["m"]]: the land texture laid at `value` pixels a
// metre, or, with "m", one texture over `value` metres; every vertex's first
// texture coordinates follow. Then the size, the pixels a metre and the
// metres a texture are logged. A value that is not positive, or a net
// basis whose axes are (nearly) parallel, would make coordinates that are
// no numbers: refused.
// The arguments from the current token on.
void LandTexDim(ActiveTemplate::eParser& parser) {
  eLandContext& land = LandContext();
  if (!land.IsBound()) return;
  eBigMesh& mesh = *land.bigMesh;
  eBigMesh::eBasis& basis = mesh.basis;
  if (!basis.HasEdges()) basis.Create(mesh);
  float value = 0.0f;
  if (ReadLandNumberHere(parser, value)) {
    const Vec2 a = basis.edge1;
    const Vec2 b = basis.edge2;
    const float det = a.x * b.y - b.x * a.y;
    if (!(value > 0.0f)) {
      Core::eLogMessage(Core::eLogMessage::Error) << "r_landTexDim: the value must be positive\n";
      return;
    }
    if (!(std::fabs(det) >= 1e-6f)) {
      Core::eLogMessage(Core::eLogMessage::Error) << "r_landTexDim: the mesh basis has no area\n";
      return;
    }
    parser.NextToken();
    const bool metres = parser.GetType() == ActiveTemplate::eParser::Identifier && parser.GetText() == "m";
    const float perMetre = metres ? s_landTexSize / value : value;
    const float s = LandLength(a) * 0.05f * perMetre / s_landTexSize;
    basis.texEdge1 = LandScaled(basis.texEdge1, s);
    basis.texEdge2 = LandScaled(basis.texEdge2, s);
    eBigMesh::eFaceMask faces;
    faces.SetAll(mesh);
    eBigMesh::eVertexMask vertices(faces);
    for (int32_t v = 0; v < vertices.lock.GetVertexCount(); ++v) {
      const auto vertex = vertices.lock.GetVertex(v);
      const uint8_t* position = vertex.GetElement(eVideoMesh::eLock::Position);
      uint8_t* tex = vertex.GetElement(eVideoMesh::eLock::TexCoord0);
      if (!position || !tex) continue;
      float p[2];
      std::memcpy(p, position, sizeof p);
      const float dx = p[0] - basis.origin.x;
      const float dy = p[1] - basis.origin.y;
      const float u = (dx * b.y - dy * b.x) / det;
      const float w = (a.x * dy - a.y * dx) / det;
      const float t[2] = {basis.texOrigin.x + u * basis.texEdge1.x + w * basis.texEdge2.x,
                          basis.texOrigin.y + u * basis.texEdge1.y + w * basis.texEdge2.y};
      std::memcpy(tex, t, sizeof t);
    }
    vertices.Release();
    mesh.changes.rebuilt = true;
    land.changedFlags |= eLandContext::kChangedMesh;
  }
  const double net = LandLength(basis.edge1) * 0.05;
  const double tex = LandLength(basis.texEdge1);
  Core::eLogMessage(Core::eLogMessage::Message) << LandNumberText(s_landTexSize) << " pix\n";
  Core::eLogMessage(Core::eLogMessage::Message) << LandNumberText(net > 0.0 ? tex * s_landTexSize / net : 0.0) << " pix/m\n";
  Core::eLogMessage(Core::eLogMessage::Message) << LandNumberText(tex > 0.0 ? net / tex : 0.0) << " m\n";
}

void LandTexDimCommand(ActiveTemplate::eParser& parser) {
  parser.NextToken();
  LandTexDim(parser);
}

// r_landTexSize [size [value ["m"]]]: a whole number first is the land
// texture's size in pixels (one that is not positive would scale every
// texture to a point: refused); the rest is r_landTexDim's.
void LandTexSizeCommand(ActiveTemplate::eParser& parser) {
  if (!LandContext().IsBound()) return;
  parser.NextToken();
  if (parser.GetType() == ActiveTemplate::eParser::IntNumber) {
    const int size = parser.GetInt();
    if (size <= 0) {
      Core::eLogMessage(Core::eLogMessage::Error) << "r_landTexSize: the size must be positive\n";
      return;
    }
    s_landTexSize = static_cast<float>(size);
    parser.NextToken();
  }
  LandTexDim(parser);
}

std::string LandPair(const Vec2& v) { return (eFormat("%1% %2%") << v.x << v.y).GetText(); }

// r_bigmeshBasis: the mesh's net and texture basis (made first when it has
// none), two lines.
void BigMeshBasisCommand(ActiveTemplate::eParser&) {
  eLandContext& land = LandContext();
  if (!land.IsBound()) return;
  eBigMesh& mesh = *land.bigMesh;
  eBigMesh::eBasis& basis = mesh.basis;
  if (!basis.HasEdges()) basis.Create(mesh);
  Core::eLogMessage(Core::eLogMessage::Message)
      << "Net(" << LandPair(basis.origin) << ") - (" << LandPair(basis.edge1) << "; " << LandPair(basis.edge2) << ")\n";
  Core::eLogMessage(Core::eLogMessage::Message)
      << "Tex(" << LandPair(basis.texOrigin) << "; " << LandPair(basis.texEdge1) << ") - (" << LandPair(basis.texEdge2)
      << ")\n";
}

const Core::eCommandRegistrar s_landTexSizeCommand("r_landTexSize", &LandTexSizeCommand, "landTexSize {texSizePix}");

const Core::eCommandRegistrar s_bigmeshBasis("r_bigmeshBasis", &BigMeshBasisCommand, "bigmesh_basis");

const Core::eCommandRegistrar s_landTexDim("r_landTexDim", &LandTexDimCommand,
                                           "landTexDim {pixPerMeter} | {texSizeMeter} m");

const Core::eCommandRegistrar s_landScaleColor("r_landScaleColor", &LandScaleColorCommand,
                                               "landScaleColor {scale}");

}  // namespace

}  // namespace SceneEditor
