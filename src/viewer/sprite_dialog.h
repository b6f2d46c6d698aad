// The viewer's picture: a dialog with an effect viewer whose slot 0 holds
// the viewed bitmap. It does not take the mouse, so the page under it turns
// and moves as everywhere else.
#pragma once

#include "gui/dialog.h"
#include "gui/fx_dialog.h"

namespace ERV {

class eSpriteDialog : public eFXDialog<eDialog> {
 public:
  // Created as a child of the parent, without input.
  using eDialog::Create;
  void Create(eDialog* parent);
  // The sprite of slot 0, or null.
  eSprite* GetSprite() const;

  bool reverse = false;
};

}  // namespace ERV
