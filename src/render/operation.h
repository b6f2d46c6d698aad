// Render operations: the queued draws of one frame. A producer makes an
// operation, fills it and submits it to a render context by layer id; the
// context's layer of that id owns it from then on, executes it in its draw
// and deletes it when the layer is cleared after the frame. Kinds: the
// primitive (one draw of a mesh range with a material, primitive.h) and the
// cleared rectangle (clear_rect.h).
#pragma once

#include <cstdint>

namespace Render {

class eContext;

class eOperation {
 public:
  enum eKind { KindOperation = 0, KindClearRect = 1, KindPrimitive = 2 };

  virtual ~eOperation() = default;
  eOperation& operator=(const eOperation&) = delete;

  virtual int GetKind() const { return KindOperation; }
  // Draws the operation; called only by a layer's draw, after the layer's
  // PrepareOperation.
  virtual void Execute(eContext& context) { (void)context; }
  // Hands this operation (made with new) to the context's layer of its id,
  // which owns it from then on. With r_noAlphaTest on, an operation of the
  // alpha-tested entity layer (4) moves to the opaque one (1) for good. A
  // context without a layer of the id (a reduced set receiving a shadow or
  // reflection draw) drops the operation: it is deleted at once.
  virtual void Submit(eContext& context);

  int32_t layer = -1;  // the id of the layer the operation goes to; -1 when not set

 protected:
  eOperation() = default;
  eOperation(const eOperation&) = default;
};

}  // namespace Render
