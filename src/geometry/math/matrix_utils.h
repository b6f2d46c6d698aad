// Small operations on 3x3, affine and 4x4 matrices that the camera, the
// shadow maps, animation and the editor share. All matrices are row-major and
// used with row vectors (see mat3.h).
#pragma once

#include "geometry/math/mat3.h"
#include "geometry/math/mat34.h"
#include "geometry/math/mat44.h"
#include "geometry/math/vec3.h"
#include "geometry/math/vec4.h"

// The identities of the affine and 4x4 matrices (Mat3::Identity is the 3x3 one).
inline constexpr Mat34 kMat34Identity{Mat3::Identity, Vec3::Zero};
inline constexpr Mat44 kMat44Identity{
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};

inline Mat3& SetIdentity(Mat3& m) { return m = Mat3::Identity; }
inline Mat34& SetIdentity(Mat34& m) { return m = kMat34Identity; }
inline Mat44& SetIdentity(Mat44& m) { return m = kMat44Identity; }

// Every element times s.
Mat3& ScaleMat3(Mat3& m, float s);

// out = (R0 . v, R1 . v, R2 . v): v multiplied by the transpose, which for a
// rotation is the inverse rotation (RotateVector is the forward one). out may
// be v.
Vec3& TransformByRows(Vec3& out, const Mat3& m, const Vec3& v);

// Turn the columns of every row in place, with c and s the cosine and sine of
// the angle: X turns (y, z) to (c y - s z, s y + c z), Z turns (x, y) to
// (c x - s y, s x + c y), and Y turns (x, z) to (c x + s z, c z - s x).
// RotateMat3Z(m, a) equals m times Mat3::RotationZ(a).
Mat3& RotateMat3X(Mat3& m, float angle);
Mat3& RotateMat3Y(Mat3& m, float angle);
Mat3& RotateMat3Z(Mat3& m, float angle);

// The point p in the local frame of the rigid transform m: TransformByRows of
// m's rotation applied to p - m.T. out may be p.
Vec3& InverseTransformPoint(Vec3& out, const Mat34& m, const Vec3& p);

// Drops the translation and the w column: m03, m13, m23, m30, m31, m32 become
// 0 and m33 becomes 1.
Mat44& ClearTranslationAndW(Mat44& m);

// out = the row v times m. TransformDirection takes (x, y, z, 0), TransformPoint
// (x, y, z, 1); neither divides by w (ProjectPoint does).
Vec4& TransformVec4(Vec4& out, const Vec4& v, const Mat44& m);
Vec4& TransformDirection(Vec4& out, const Vec3& v, const Mat44& m);
Vec4& TransformPoint(Vec4& out, const Vec3& v, const Mat44& m);
