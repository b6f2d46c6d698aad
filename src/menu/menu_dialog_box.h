// The menu box: the menus' message box for confirmations, the game-over box,
// the shut-down box and the save box. A "window2" frame holds a centred text
// line (at most 960 pixels wide, the client at least 40 wider) above a row of
// menu text buttons; a modal box darkens the desktop behind it (a fade of
// 0.6). It ends as every dialog box does (the button's command raised as its
// own notify code, then destroyed), and every open menu box closes on event
// 1014 without raising anything.
#pragma once

#include <cstdint>
#include <string>

#include "gui/widgets/dialog_box.h"

class eFadeDialog;
class eFrameView;
class eStaticText;

class eMenuDialogBox : public eDialogBox {
 public:
  static constexpr int32_t kMaxLineWidth = 960;
  static constexpr int32_t kLineMargin = 40;
  static constexpr int32_t kLineY = 30;
  static constexpr int32_t kButtonGap = 32;
  static constexpr float kFadeValue = 0.6f;

  eMenuDialogBox();

  // 1014 destroys the box; the rest as any dialog box.
  void HandleEvent(eEvent& event) override;
  // Under the menu skin: the dialog box, the fade (hidden), the frame, the
  // text line and the button row.
  void Create() override;
  // The text line takes the text; the box is laid out again.
  void OnTextChanged() override;
  GUI::eSkinner* GetDefaultSkinner() override;

  // --- Added operations, in this order ------------------------------------------------
  // The fade is shown while the box is modal.
  virtual void UpdateModal();
  // The height of the text part: the line's and 60.
  virtual int32_t ContentHeight();
  // The client holds the text and the buttons; the box takes the frame's
  // size; the button row at the bottom.
  virtual void Layout();

  void SetTitle(const std::string& text);
  // For each flag: 1 OK (3), 2 Cancel (4), 4 Yes (5), 8 No (6), with their
  // localised texts; then the row at x.
  void AddButtons(uint32_t buttons, int32_t x);
  // A menu text button in the row raising the command on the box, with the
  // standard keys of its command.
  eDialog* AddButton(const std::string& text, int32_t command);
  void SetButtonsX(int32_t x);

  // The dialog keys; 2 "dialogbox/text_style".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  eFrameView* GetFrame() const { return frame_; }
  eDialog* GetClient() const { return client_; }
  eDialog* GetButtonRow() const { return buttonRow_; }
  eStaticText* GetTextLine() const { return textLine_; }
  eFadeDialog* GetFade() const { return fade_; }

  int32_t modal = 0;

 private:
  eFrameView* frame_ = nullptr;
  eDialog* client_ = nullptr;
  eDialog* buttonRow_ = nullptr;
  eStaticText* textLine_ = nullptr;
  eFadeDialog* fade_ = nullptr;
  int32_t buttonRowX_ = kCentre;
};

namespace GUI {

// A menu box with the text, modal or not, under the menu skin; the caller
// adds the title, the buttons and the mappings of its codes.
eMenuDialogBox* OpenMenuBox(const std::string& text, bool modal);

}  // namespace GUI
