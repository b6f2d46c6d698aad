// Matrices, positions and transforms in text data files: how the loaders read
// them and the savers write them.
//
// A 3x3 matrix is nine numbers, row by row. A transform (a rotation with a
// position) is either twelve numbers (the three rows, then the position) or
// a run of blocks, each overriding what earlier ones set:
//   {pos x y z}      the position
//   {xform a b c}    the rotation of the angles (b, a, c) (see Mat3::SetRotationScale)
//   {nxform a b c}   the same rotation with its second row negated: a mirror
//   {qnion x y z}    a unit quaternion, w = sqrt(|1 - x^2 - y^2 - z^2|)
// starting from the identity rotation at the origin. Writing rounds every
// number to three decimals (half away from zero) and always uses the block
// form; the scale of a rotation is not written, so it reads back as 1.
#pragma once

#include "math/mat3.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eSDLReader;
class eSDLWriter;

// Nine numbers (eSDLReader::GetFloat), row by row.
eSDLReader& ReadMatrix(eSDLReader& reader, Mat3& m);
// Twelve numbers, or the blocks above; another block name is the fatal error
// "unexpected token".
eSDLReader& ReadTransform(eSDLReader& reader, Mat34& m);

// On a new line, three rounded numbers per row, each row ended by a new line.
eSDLWriter& WriteMatrix(eSDLWriter& writer, const Mat3& m);
// "{pos x y z}" with the coordinates rounded, then a new line.
eSDLWriter& WritePosition(eSDLWriter& writer, const Vec3& position);
// On a new line "{pos ...}", then on the next "{xform ...}" or, for a
// mirrored rotation (rows with a triple product not above 0), "{nxform ...}",
// then a new line.
eSDLWriter& WriteTransform(eSDLWriter& writer, const Mat34& m);
