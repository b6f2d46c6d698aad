/*
 * Submit holds the operation in a unique_ptr from its first statement, so an operation that finds
 * no layer is deleted on return.
 */
#include "render/operation.h"

#include <memory>

#include "render/context.h"
#include "render/layer_registry.h"
#include "render/material/material.h"

namespace Render {

void eOperation::Submit(eContext& context) {
  std::unique_ptr<eOperation> self(this);
  if (layer == LAYER_ENTITY_ALPHATEST && IsAlphaTestOff()) layer = LAYER_ENTITY_OPAQUE;
  if (eLayer* target = context.FindLayer(layer)) target->Add(std::move(self));
}

}  // namespace Render
