// The viewer's help box (F1): the program's name and the list of the
// viewer's commands.
#pragma once

#include "gui/widgets/dialog_box.h"

namespace ERV {

class eHelpDialog : public eDialogBox {
 public:
  static const char* const kCommands;

  eHelpDialog() : eDialogBox(true) {}
  // Titled "Help", 450 x 500 and centred in its parent: the name at the top,
  // the commands 10 pixels below it.
  void Create() override;
};

}  // namespace ERV
