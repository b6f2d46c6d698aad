/*
 * Multiplies 4 x 4 matrices and inverts them by row reduction in a 4 x 8 working array; neither
 * function keeps state between calls.
 */
#include "platform/d3d9/matrix.h"

#include <cmath>
#include <utility>

namespace D3D9 {

eMatrix Multiply(const eMatrix& a, const eMatrix& b) {
  eMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

eMatrix Inverse(const eMatrix& matrix) {
  double a[4][8];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = matrix.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int row = column + 1; row < 4; ++row) {
      if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
    }
    // The swap search has put the largest entry left in this column at pivot, so one below 1e-12
    // leaves nothing usable to divide by.
    if (std::fabs(a[pivot][column]) < 1e-12) return eMatrix::Identity();
    if (pivot != column) {
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[column][j]);
    }
    const double scale = 1.0 / a[column][column];
    for (int j = 0; j < 8; ++j) a[column][j] *= scale;
    // Rows above and below the pivot are both cleared, so the left half ends as the identity and
    // no back substitution is needed.
    for (int row = 0; row < 4; ++row) {
      if (row == column) continue;
      const double factor = a[row][column];
      for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[column][j];
    }
  }
  eMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(a[i][j + 4]);
  }
  return r;
}

}  // namespace D3D9
