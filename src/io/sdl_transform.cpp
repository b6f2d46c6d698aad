/*
 * Reads and writes matrices, positions and transforms as SDL text. Reading looks at the next token
 * to choose between bare numbers and named blocks; writing a transform emits a position block,
 * then one of angles. Reader and writer must agree on two conventions: the swapped order of the
 * first two angles, and the negated second row that marks a mirror.
 */
#include "io/sdl_transform.h"

#include <cmath>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/quaternion.h"
#include "math/rotation_scale.h"

namespace {

// Registered with the readers; nothing reads it.
Core::eConsoleVariable dbg_matrixLoad("dbg_matrixLoad", false);

void WriteRounded(eSDLWriter& writer, float value) { writer.Stream().WriteThousandths(value); }

void ReadVec3(eSDLReader& reader, Vec3& v) {
  v.x = reader.GetFloat();
  v.y = reader.GetFloat();
  v.z = reader.GetFloat();
}

// The angles a b c of an xform block: the rotation of (b, a, c).
void ReadAngles(eSDLReader& reader, Mat3& m) {
  RotationScale r;
  // Separate statements fix the order of the reads: the first number goes to angle2, so "10 20 30"
  // gives angle1 = 20, angle2 = 10, angle3 = 30.
  r.angle2 = reader.GetFloat();
  r.angle1 = reader.GetFloat();
  r.angle3 = reader.GetFloat();
  r.scale = 1.0f;
  m.SetRotationScale(r);
}

void WriteBlock(eSDLWriter& writer, const char* name, float a, float b, float c) {
  eSDLWriter::eWriteStream& stream = writer.Stream();
  stream.WriteToken(eSDLToken::BlockStart);
  stream.WriteIdent(name, -1);
  WriteRounded(writer, a);
  WriteRounded(writer, b);
  WriteRounded(writer, c);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

}  // namespace

eSDLReader& ReadMatrix(eSDLReader& reader, Mat3& m) {
  ReadVec3(reader, m.R0);
  ReadVec3(reader, m.R1);
  ReadVec3(reader, m.R2);
  return reader;
}

eSDLReader& ReadTransform(eSDLReader& reader, Mat34& m) {
  if (!reader.Peek(eSDLToken::BlockStart)) {
    ReadMatrix(reader, m);
    ReadVec3(reader, m.T);
    return reader;
  }
  static_cast<Mat3&>(m) = Mat3::Identity;
  m.T = Vec3::Zero;
  // Takes every consecutive block, so a caller's own block right after the transform would be read
  // as part of it.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "pos") {
      ReadVec3(reader, m.T);
    } else if (name == "xform") {
      ReadAngles(reader, m);
    } else if (name == "nxform") {
      ReadAngles(reader, m);
      // Undoes the negation WriteTransform makes before it extracts the angles.
      m.R1.Scale(-1.0f);
    } else if (name == "qnion") {
      Quat q;
      q.x = reader.GetFloat();
      q.y = reader.GetFloat();
      q.z = reader.GetFloat();
      // The absolute value keeps the root real when the sum of squares passes 1: 0.6 0.8 0.1
      // leaves -0.01, so w is about 0.1, not NaN. w is never negative.
      q.w = std::sqrt(std::fabs(1.0f - q.x * q.x - q.y * q.y - q.z * q.z));
      q.ToMatrix(m);
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  return reader;
}

eSDLWriter& WriteMatrix(eSDLWriter& writer, const Mat3& m) {
  writer << eSDLWriter::NewLine;
  for (const Vec3* row : {&m.R0, &m.R1, &m.R2}) {
    WriteRounded(writer, row->x);
    WriteRounded(writer, row->y);
    WriteRounded(writer, row->z);
    writer << eSDLWriter::NewLine;
  }
  return writer;
}

eSDLWriter& WritePosition(eSDLWriter& writer, const Vec3& position) {
  WriteBlock(writer, "pos", position.x, position.y, position.z);
  return writer;
}

eSDLWriter& WriteTransform(eSDLWriter& writer, const Mat34& m) {
  writer << eSDLWriter::NewLine;
  WritePosition(writer, m.T);
  Vec3 cross;
  cross.SetCross(m.R0, m.R1);
  Mat3 rotation = m;
  // Rows (1,0,0), (0,-1,0), (0,0,1) give -1, so they are mirrored. The negated test also sends 0
  // and NaN this way.
  const bool mirrored = !(DotProduct(cross, m.R2) > 0.0f);
  // Negating one row flips the sign of the triple product, leaving a plain rotation that angles
  // can express.
  if (mirrored) rotation.R1.Scale(-1.0f);
  RotationScale r;
  Mat3::GetRotationScale(rotation, r);
  // The reader takes the first number as the second angle.
  WriteBlock(writer, mirrored ? "nxform" : "xform", r.angle2, r.angle1, r.angle3);
  return writer;
}
