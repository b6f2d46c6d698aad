// A dialog class T with an effect viewer: T first, the viewer second, the
// viewer's owner the dialog itself. Its preferred size is per axis the larger
// of T's and the viewer's, a point hits it when it hits T and the viewer's
// current mask, and its content is the viewer's current slot. Destroying it
// destroys the viewer first, then the dialog.
#pragma once

#include <algorithm>

#include "gui/dialog.h"
#include "gui/fx_viewer.h"

template <class T>
class eFXDialog : public T, public GUI::eFXViewer {
 public:
  eFXDialog() { SetOwner(this); }

  tPoint2<int> GetPreferredSize() override {
    const tPoint2<int> dialog = T::GetPreferredSize();
    const tPoint2<int> viewer = GUI::eFXViewer::GetPreferredSize();
    return {std::max(dialog.x, viewer.x), std::max(dialog.y, viewer.y)};
  }
  bool HitTest(const tPoint2<int>& point) override { return T::HitTest(point) && GUI::eFXViewer::HitTest(point); }
  void DrawContent(GUI::eDrawContext& context) override { GUI::eFXViewer::Draw(context); }
};
