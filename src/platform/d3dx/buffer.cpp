/*
 * Counts a buffer's references down and deletes it with the last.
 */
#include "platform/d3dx/buffer.h"

namespace D3DX {

uint32_t eBuffer::Release() {
  if (references_ == 0) return 0;
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

}  // namespace D3DX
