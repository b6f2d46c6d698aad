// A rectangle of the context's colour target filled with one colour: how the
// GUI clears the areas behind its dialogs.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "render/operation.h"

namespace Render {

class eClearRect final : public eOperation {
 public:
  eClearRect() = default;

  int GetKind() const override { return KindClearRect; }
  // Fills the rectangle of the context's colour target (eSurface::Fill).
  void Execute(eContext& context) override;

  Rect rect;            // left, top, right, bottom in target pixels
  uint32_t colour = 0;  // ARGB
};

}  // namespace Render
