// Products and inverses of the platform's 4 x 4 matrices (row vectors, as the
// transform states hold them), for the back ends that compose transforms on
// the CPU.
#pragma once

#include "platform/d3d9/records.h"

namespace D3D9 {

// a then b: a row vector v becomes v a b.
eMatrix Multiply(const eMatrix& a, const eMatrix& b);

// The inverse by Gauss-Jordan elimination in double precision; a singular
// matrix gives the identity, which leaves what it should transform unchanged.
eMatrix Inverse(const eMatrix& matrix);

}  // namespace D3D9
