#include "render/draw_state.h"

namespace Render {

eDrawState& GetDrawState() {
  static eDrawState state;
  return state;
}

}  // namespace Render
