// Changes a control makes while code, not the user, fills or sets it: its
// notifications reach nobody meanwhile.
#pragma once

#include <cstdint>

#include "gui/dialog.h"

namespace SceneEditor {

template <class F>
void Quietly(eDialog& control, F&& change) {
  const uint32_t quiet = control.flags & eDialog::kNotifyOff;
  control.flags |= eDialog::kNotifyOff;
  change();
  control.flags = (control.flags & ~eDialog::kNotifyOff) | quiet;
}

}  // namespace SceneEditor
