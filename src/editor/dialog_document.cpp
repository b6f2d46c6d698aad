/*
 * Handles apply and confirm itself; both return early, since the base would close the box.
 */
#include "editor/dialog_document.h"

namespace GUI {

void eRsc<eDialogBox>::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandApply) {
    Apply();
    return;
  }
  if (info.command == kCommandConfirmed) {
    SendNotify(kCommandWrite, nullptr);
    return;
  }
  eDialogBox::OnNotify(info);
}

}  // namespace GUI
