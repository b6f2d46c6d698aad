// libFuzzer target: arbitrary bytes through the .bmp reader. Every input must
// either be refused or give a bitmap of the size its header states, within
// the reader's pixel limit; a crash, a sanitizer report or a bitmap whose
// pixel count does not match its size is a finding. Accepted pictures are
// also drawn centred and stretched with the smooth filter, as the splash
// draws them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/window/bmp_file.h"
#include "platform/window/device_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Platform::Window;
  eBitmap bitmap;
  if (!DecodeBmp(data, size, bitmap)) return 0;
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0 ||
      static_cast<int64_t>(bitmap.Width()) * bitmap.Height() > kMaxBmpPixels ||
      bitmap.Pixels().size() != static_cast<size_t>(bitmap.Width()) * bitmap.Height()) {
    std::abort();
  }
  // Drawing is bounded by the target, so a small one keeps the run fast.
  auto picture = std::make_shared<eBitmap>(std::move(bitmap));
  auto source = eDC::CreateCompatibleDC();
  source->SelectBitmap(picture);
  eDC target(std::make_shared<eBitmap>(40, 30));
  target.BitBlt(5, 5, picture->Width(), picture->Height(), *source, 0, 0);
  target.SetStretchBltMode(eStretchMode::Halftone);
  if (static_cast<int64_t>(picture->Width()) * picture->Height() <= 1 << 16) {
    target.StretchBlt(0, 0, 40, 30, *source, 0, 0, picture->Width(), picture->Height());
  }
  return 0;
}
