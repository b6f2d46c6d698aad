#include "geometry/line_mesh_hook.h"

#include <atomic>

namespace Geometry {

namespace {

std::atomic<eAddLineFunction>& AddLineFunction() {
  static std::atomic<eAddLineFunction> function{nullptr};
  return function;
}

}  // namespace

void SetAddLineFunction(eAddLineFunction function) { AddLineFunction().store(function, std::memory_order_release); }

bool AddDebugLine(eLineMesh* mesh, const Vec3& from, const Vec3& to, uint32_t argb) {
  // The views area has not installed its line mesh yet: nothing to draw into.
  const eAddLineFunction function = AddLineFunction().load(std::memory_order_acquire);
  return function != nullptr && function(mesh, from, to, argb);
}

}  // namespace Geometry
