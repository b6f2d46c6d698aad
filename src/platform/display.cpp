/*
 * Answers the depth question from the first source that has one: a nonzero override, then a fixed
 * 32 when headless, then SDL, with 32 again if SDL fails.
 */
#include "platform/display.h"

#include <atomic>

#include "platform/message_box.h"
#include "platform/sdl2_desktop.h"

namespace Platform {
namespace {

std::atomic<int> g_override{0};

}  // namespace

int GetDisplayBitsPerPixel() {
  if (const int overridden = g_override.load()) return overridden;
  if (IsHeadless()) return 32;
  int bits = 32;
  if (!Sdl2DisplayBitsPerPixel(bits)) return 32;
  return bits;
}

void ReleaseDisplayConnection() { Sdl2ReleaseDisplay(); }

void SetDisplayDepthOverride(int bitsPerPixel) { g_override.store(bitsPerPixel); }

}  // namespace Platform
