// The layout record of the menu widgets: where a factory puts the widget it
// made, how large it makes it, and whether it wraps it in a frame view of a
// kind (with a location and a border of its own, or the defaults). The
// factories of menu_factories.h take one by pointer; a null record leaves the
// widget where and as large as it was made. Locations may hold the
// toolkit's centring and far-edge values.
#pragma once

#include <cstdint>

#include "core/rect.h"

class eDialog;

namespace GUI {

struct eMenuLayout {
  // flags
  static constexpr uint8_t kApplyLocation = 0x01;
  static constexpr uint8_t kApplySize = 0x02;
  static constexpr uint8_t kWrapInFrame = 0x04;
  static constexpr uint8_t kUseRowHeight = 0x20;
  // frameFlags
  static constexpr uint16_t kUseFrameLocation = 0x08;
  static constexpr uint16_t kUseFrameSize = 0x10;

  // Flag 2: the size (when it differs); flag 4: the widget wrapped in a
  // frame of the frame kind, which takes the widget's location (less its
  // border), or the frame location with frame flag 8, and the frame size
  // as its border with frame flag 0x10; flag 1: the location (when it
  // differs).
  void Apply(eDialog& widget) const;

  tPoint2<int> location{0, 0};
  tPoint2<int> size{0, 0};
  tPoint2<int> frameLocation{0, 0};
  tPoint2<int> frameSize{0, 0};
  int32_t frameKind = 0;
  int32_t rowHeight = 0;
  uint8_t flags = 0;
  uint16_t frameFlags = 0;
};

}  // namespace GUI
