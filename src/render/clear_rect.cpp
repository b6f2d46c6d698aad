/*
 * Fills a rectangle of the context's colour target, and does nothing without a target.
 */
#include "render/clear_rect.h"

#include "render/context.h"
#include "render/surface.h"

namespace Render {

void eClearRect::Execute(eContext& context) {
  if (eSurface* target = context.GetTarget()) target->Fill(rect, colour);
}

}  // namespace Render
