/*
 * Fills the help box with two static texts, each created at the origin first and moved once its
 * measured size is known.
 */
#include "viewer/help_dialog.h"

#include "core/version.h"
#include "gui/widgets/static_text.h"

namespace ERV {

// Adjacent literals join into one string, so a source break may fall inside a phrase such as
// "Mouse scroll" without showing. Every command row puts the same <x(180)> mark before its action;
// a new row needs it too.
const char* const eHelpDialog::kCommands =
    "\r\nZoom commands:\n  Gray+\t\t\t\t<x(180)>- zoom in;\n  Gray-\t\t\t\t<x(180)>- zoom out;\n  Mouse "
    "scroll\t\t\t<x(180)>- zoom in/out;\n\nMove commands:\n  mouse + LBUTTON\t\t<x(180)>- move resource (x, y, 0);\n"
    "  Alt + mouse + LBUTTON<x(180)>- move resource (0, 0, x+y);\n  cursor arrows\t\t<x(180)>- scroll the view by x "
    "and y;\n  C\t\t\t\t\t<x(180)>- move resource to the center;\n\nRotate commands:\n  mouse + RBUTTON\t\t<x(180)>- "
    "rotate by x and y axes;\n  Alt + mouse + RBUTTON<x(180)>- rotate by z axis;\n  X + mouse + RBUTTON\t<x(180)>- "
    "rotate by x axis;\n  Y + mouse + RBUTTON\t<x(180)>- rotate by y axis;\n  Z + mouse + RBUTTON\t<x(180)>- rotate "
    "by z axis;\n\nOther commands:\n  <<\t\t\t\t\t<x(180)>- view prev frame of texture;\n  >\t\t\t\t\t<x(180)>- view "
    "next frame of texture;\n  R\t\t\t\t\t<x(180)>- draw shared texture rects;\n  B\t\t\t\t\t<x(180)>- change "
    "background colour;\n  A\t\t\t\t\t<x(180)>- hide/show animation panel;\n  S\t\t\t\t\t<x(180)>- hide/show "
    "statistics;\n  Esc\t\t\t\t\t<x(180)>- quit;\n\nNote:\n  Use Shift for slowing down operation;\n  Use Ctrl for "
    "speeding-up operation;\n";

void eHelpDialog::Create() {
  eDialogBox::Create();
  SetTitle("Help");
  // Comes before the texts are placed, since their x is worked out from the box's width: a name
  // 150 wide in a box of 450 starts at 150.
  Resize(450, 500);
  SetLocation({kCentre, kCentre});
  eStaticText* name = CreateStaticText(this, Core::GetAppTitle(), {0, 0});
  name->SetLocation({(GetSize().x - name->GetSize().x) / 2, 30});
  eStaticText* commands = CreateStaticText(this, kCommands, {0, 0});
  commands->SetLocation({(GetSize().x - commands->GetSize().x) / 2, 30 + name->GetSize().y + 10});
}

}  // namespace ERV
