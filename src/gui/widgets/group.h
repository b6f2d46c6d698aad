// The group box: a frame with a caption centred on its top edge and a client
// panel inside for the contents. An empty caption hides.
#pragma once

#include <string>

#include "gui/dialog.h"

class eStaticText;

class eGroup : public eDialog {
 public:
  void OnTextChanged() override;
  // Caption centred at the top; the frame from half the caption's height
  // down; the client inside, half a caption's height in on the sides.
  void OnSize() override;
  void Create() override;
  // The client's preferred size plus the caption's height across and twice
  // it down.
  tPoint2<int> GetPreferredSize() override;
  GUI::eSkinner* GetDefaultSkinner() override;

  // The dialog keys with text style 2 "group/text_style".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  eDialog* frame = nullptr;
  eStaticText* caption = nullptr;
  eDialog* client = nullptr;
};

namespace GUI {

eGroup* CreateGroup(eDialog* parent, const std::string& caption, const tPoint2<int>& location);

}  // namespace GUI
