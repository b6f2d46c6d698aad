/*
 * Builds, combines, inverts and applies 4x4 transforms to points held as rows, so the left factor
 * of a product acts first. Results go into an object the caller supplies. Where that object may
 * also be an input, the values still needed are read into locals before it is written. The
 * direction and point transforms only choose a fourth component and hand over to TransformVec4,
 * while ProjectPoint also divides by w.
 */
#include "math/mat44.h"

#include <cmath>
#include <utility>

#include "math/math_constants.h"

Vec3& ProjectPoint(Vec3& out, const Vec3& p, const Mat44& mat) {
  const float* m = mat.m;
  float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  if (std::fabs(w) < GEOM_EPSILON) {
    // The sign of a tiny positive w is kept: 0.000002 becomes 0.00001, so a numerator of 1 gives
    // about 100000 instead of 500000.
    w = w > 0.0f ? GEOM_EPSILON : -GEOM_EPSILON;
  }
  const Vec3 r((p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]) / w, (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]) / w,
               (p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]) / w);
  out = r;
  return out;
}

Vec3& Vec3::TransformProjective(const Mat44& m) { return ProjectPoint(*this, *this, m); }

bool Mat44::Invert(Mat44& dst, const Mat44& src) {
  // Work on copies so that a singular matrix leaves dst untouched and dst may
  // be src.
  float a[4][4];
  // Starts as the identity and receives every row operation that a does, so once a has been
  // reduced to the identity this holds the inverse.
  float inv[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = src.m[r * 4 + c];
      inv[r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    // Rows above col have already served as pivots, so the search only looks down. Dividing by the
    // largest candidate limits the growth of rounding errors.
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
        pivot = r;
      }
    }
    if (std::fabs(a[pivot][col]) < 1e-10f) {
      return false;
    }
    if (pivot != col) {
      std::swap(a[pivot], a[col]);
      std::swap(inv[pivot], inv[col]);
    }
    // Taken before the loop, which turns a[col][col] itself into 1. A pivot of 4 gives k = 0.25.
    const float k = 1.0f / a[col][col];
    for (int c = 0; c < 4; ++c) {
      a[col][c] *= k;
      inv[col][c] *= k;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == col) {
        continue;
      }
      // Copied because the loop below clears a[r][col] while later columns still need the factor.
      const float f = a[r][col];
      if (f == 0.0f) {
        continue;
      }
      for (int c = 0; c < 4; ++c) {
        a[r][c] -= f * a[col][c];
        inv[r][c] -= f * inv[col][c];
      }
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      dst.m[r * 4 + c] = inv[r][c];
    }
  }
  return true;
}

void Mat44::TransformRow(float (&dst)[4], const float (&row)[4], const Mat34& m) {
  // All four are read first because dst may be row. A w of 0 leaves the translation out, a w of 1
  // adds it once.
  const float x = row[0], y = row[1], z = row[2], w = row[3];
  dst[0] = x * m.R0.x + y * m.R1.x + z * m.R2.x + w * m.T.x;
  dst[1] = x * m.R0.y + y * m.R1.y + z * m.R2.y + w * m.T.y;
  dst[2] = x * m.R0.z + y * m.R1.z + z * m.R2.z + w * m.T.z;
  dst[3] = w;
}

Mat44& Mat44::Multiply(Mat44& dst, const Mat44& a, const Mat44& b) {
  Mat44 r;  // a local, so that dst may be an input
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + column];
      r.m[row * 4 + column] = sum;
    }
  }
  dst = r;
  return dst;
}

Mat44& Mat44::FromMat34(Mat44& dst, const Mat34& m) {
  const Vec3* rows[4] = {&m.R0, &m.R1, &m.R2, &m.T};
  for (int row = 0; row < 4; ++row) {
    dst.m[row * 4 + 0] = rows[row]->x;
    dst.m[row * 4 + 1] = rows[row]->y;
    dst.m[row * 4 + 2] = rows[row]->z;
    dst.m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
  }
  return dst;
}

Mat44& Mat44::ClearTranslationAndW(Mat44& mat) {
  mat.m[3] = mat.m[7] = mat.m[11] = 0.0f;
  mat.m[12] = mat.m[13] = mat.m[14] = 0.0f;
  mat.m[15] = 1.0f;
  return mat;
}

Vec4& Mat44::TransformVec4(Vec4& out, const Vec4& v, const Mat44& mat) {
  const float* m = mat.m;
  const Vec4 r(v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
               v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
               v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
  out = r;
  return out;
}

Vec4& Mat44::TransformDirection(Vec4& out, const Vec3& v, const Mat44& mat) {
  // The fourth component 0 cancels m[12] to m[15], so the translation has no effect.
  return TransformVec4(out, Vec4(v.x, v.y, v.z, 0.0f), mat);
}

Vec4& Mat44::TransformPoint(Vec4& out, const Vec3& v, const Mat44& mat) {
  return TransformVec4(out, Vec4(v.x, v.y, v.z, 1.0f), mat);
}

Mat44& Mat44::Scaling(Mat44& out, const Vec3& v) {
  out = Mat44{};
  out.m[0] = v.x;
  out.m[5] = v.y;
  out.m[10] = v.z;
  out.m[15] = 1.0f;
  return out;
}

Mat44& Mat44::RotateZ(Mat44& m, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The translation row is turned too, so the turn acts after m. A quarter turn takes (1, 0) to
  // (0, 1).
  for (int row = 0; row < 4; ++row) {
    float* r = &m.m[row * 4];
    const float x = r[0];
    const float y = r[1];
    r[0] = c * x - s * y;
    r[1] = s * x + c * y;
  }
  return m;
}

Mat44& Mat44::ScaleXY(Mat44& m, const Vec2& s) {
  // Row 3 is included, so the scale also acts after m: a translation of 3 in x with s.x = 2
  // becomes 6.
  for (int row = 0; row < 4; ++row) {
    m.m[row * 4] *= s.x;
    m.m[row * 4 + 1] *= s.y;
  }
  return m;
}

Mat44& Mat44::MultiplyMat3(Mat44& out, const Mat44& a, const Mat3& r) {
  for (int row = 0; row < 4; ++row) {
    const float x = a.m[row * 4];
    const float y = a.m[row * 4 + 1];
    const float z = a.m[row * 4 + 2];
    out.m[row * 4] = x * r.R0.x + y * r.R1.x + z * r.R2.x;
    out.m[row * 4 + 1] = x * r.R0.y + y * r.R1.y + z * r.R2.y;
    out.m[row * 4 + 2] = x * r.R0.z + y * r.R1.z + z * r.R2.z;
    out.m[row * 4 + 3] = a.m[row * 4 + 3];
  }
  return out;
}

Vec4& Mat44::TransformByMat3(Vec4& out, const Vec4& v, const Mat3& r) {
  const Vec4 result(v.x * r.R0.x + v.y * r.R1.x + v.z * r.R2.x, v.x * r.R0.y + v.y * r.R1.y + v.z * r.R2.y,
                    v.x * r.R0.z + v.y * r.R1.z + v.z * r.R2.z, v.w);
  out = result;
  return out;
}
