#include "gui/menu/menu_layout.h"

#include "gui/dialog.h"
#include "gui/menu/menu_factories.h"

namespace GUI {

void eMenuLayout::Apply(eDialog& widget) const {
  if ((flags & kApplySize) && widget.GetSize() != size) widget.Resize(size.x, size.y);
  if (flags & kWrapInFrame) {
    // The location goes to the frame: the widget stands there first, and the
    // frame takes its place less the border.
    if ((flags & kApplyLocation) && widget.GetLocation() != location) widget.SetLocation(location);
    const tPoint2<int> border = (frameFlags & kUseFrameSize) ? frameSize : tPoint2<int>(0, 0);
    const tPoint2<int> at = (frameFlags & kUseFrameLocation) ? frameLocation : tPoint2<int>(0, 0);
    (void)CreateFrame(&widget, frameKind, border, at);
    return;
  }
  if ((flags & kApplyLocation) && widget.GetLocation() != location) widget.SetLocation(location);
}

}  // namespace GUI
