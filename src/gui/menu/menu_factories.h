// The menu widgets' factories: each makes the toolkit's widget at (0, 0),
// gives it the menu look (an alpha surface, no fill where the menus draw
// their own backgrounds) and applies the layout record when one is given.
// The menus, the options window, the property editor's game look and the
// in-game windows make their widgets here; callers select the menu skin
// (GUI::eSkinSelector) around the calls that should take it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"
#include "gui/widgets/button_looks.h"

class eCombobox;
class eDialog;
class eFadeDialog;
class eFrameSheetSkinned;
class eFrameView;
class eInputLine;
class eMenuCheckbox;
class eMenuPictureTextButton;
class eStaticText;

namespace GUI {

struct eMenuLayout;

// The text button of the menus: margins 11 and 5, sized to its text.
using eMenuTextButton = eButtonWithText<eButton>;

// A label with the text.
eStaticText* CreateLabel(eDialog* parent, const std::string& text, const eMenuLayout* layout);
// A combo box with the entries, no frame around its open list.
eCombobox* CreateMenuCombobox(eDialog* parent, const std::vector<std::string>& entries, const eMenuLayout* layout);
// An input line of the width, without fill.
eInputLine* CreateMenuInputLine(eDialog* parent, int32_t width, const eMenuLayout* layout);
// A text button sized to its text; of the layout only the location counts.
eMenuTextButton* CreateMenuTextButton(eDialog* parent, const std::string& text, const eMenuLayout* layout);
// A picture button with a text over it, in the light menu button look; the
// picture's frames 0 to 4 are the states normal, under the mouse, pressed,
// disabled and focused by the keyboard. Sized to the picture.
eMenuPictureTextButton* CreateMenuPictureButton(eDialog* parent, const std::string& text, const std::string& picture,
                                                const eMenuLayout* layout);
eMenuCheckbox* CreateMenuCheckbox(eDialog* parent, const std::string& text, const eMenuLayout* layout);
// A tabbed sheet with the menu's tab pieces ("/interface/skin/game/sheet_menu/").
eFrameSheetSkinned* CreateMenuSheet(eDialog* parent, const eMenuLayout* layout);
// A darkening over the whole desktop behind the parent's children drawn
// after it: value 0 is opaque black, 1 clear.
eFadeDialog* CreateFade(eDialog* parent, float value);
// A frame view of the kind with the title, attached and created, whose
// client has the size (the frame sized around it).
eFrameView* CreateFrameWindow(eDialog* parent, int32_t kind, const std::string& title, const tPoint2<int>& clientSize);
eFrameView* CreateWindow2(eDialog* parent, const std::string& title, const tPoint2<int>& clientSize);
// Wraps the dialog in a frame view of the kind under the dialog's parent:
// the dialog goes into the frame's client at (0, 0), and the frame lies
// where the dialog was less its border. A non-zero frame size is the
// frame's border; a non-zero coordinate of the frame location is the
// frame's.
eFrameView* CreateFrame(eDialog* dialog, int32_t kind, const tPoint2<int>& frameSize,
                        const tPoint2<int>& frameLocation);

}  // namespace GUI
