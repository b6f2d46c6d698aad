/*
 * Keeps one draw record; a reset overwrites it in place, so references stay valid.
 */
#include "render/draw_state.h"

namespace Render {

eDrawState& GetDrawState() {
  static eDrawState state;
  return state;
}

void ResetDrawState() { GetDrawState() = eDrawState(); }

}  // namespace Render
