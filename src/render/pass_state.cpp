#include "render/pass_state.h"

namespace Render {
namespace {

// Only the thread that renders reads and writes these.
uint32_t g_passMask = PASS_NORMAL;
bool g_depthOnly = false;

}  // namespace

uint32_t GetPassMask() { return g_passMask; }

uint32_t SetPassMask(uint32_t mask) {
  const uint32_t previous = g_passMask;
  g_passMask = mask;
  return previous;
}

bool IsDepthOnlyPass() { return g_depthOnly; }

bool SetDepthOnlyPass(bool on) {
  const bool previous = g_depthOnly;
  g_depthOnly = on;
  return previous;
}

}  // namespace Render
