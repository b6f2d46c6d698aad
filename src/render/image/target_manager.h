// The render-target manager: the render targets that the interface draws
// into, handed out through handles, released before every device reset.
#pragma once

namespace Render {

class eTargetManager {
 public:
  // Releases every target's device objects; safe when there are none.
  static void ReleaseAll();
};

}  // namespace Render
