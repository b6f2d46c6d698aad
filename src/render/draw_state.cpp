#include "render/draw_state.h"

namespace Render {
namespace {

// Only the thread that renders reads and writes it.
eDrawState g_drawState;

}  // namespace

eDrawState& GetDrawState() { return g_drawState; }

void ResetDrawState() { g_drawState = eDrawState(); }

}  // namespace Render
