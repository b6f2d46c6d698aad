// The menu background ("dp_background"): the one layer behind every menu page
// (the menu pages hand it on to whichever of them is shown). It shows the
// current mission location's background picture, its logo and the notice
// and version lines, and plays the location's media tree. While a game runs
// (the page "singleplayer" exists) it leaves the scene and the media alone.
// Page scripts reach it through its reflected functions "Update",
// "CreateDialogs" and "CloseScene".
//
// The shutter ("shutter_dialog", the in-game interface's cinematic bands) is
// made when that dialog class is registered: it is switched on by the
// location's flag, and the notice lines lie in its band.
//
// It lays itself out on the 1024 x 768 reference screen scaled to the
// desktop: the logo at (30, 30) reference pixels, scaled. Events: 4 (shut
// down now) closes the scene and destroys the page; 127 (the desktop sized)
// builds the children again and shows the location again; 999 (the skin
// changed) forgets the location shown; without a game, 108 (a camera
// trajectory moved the camera) moves the sound listener, 1059 (a scenario
// message) plays its camera path and 1013 (the scene goes) stops it.
#pragma once

#include <string>

#include "gui/dialog.h"
#include "gui/menu/locator.h"

class ePictureDialog;
class eStaticText;

class eDP_Background : public eLocator<eDialog> {
 public:
  static constexpr const char* kName = "dp_background";
  static constexpr const char* kLogo = "/interface/logo_small";
  static constexpr int32_t kLogoAt = 30;

  // Under the menu skin: the dialog, its events, its children.
  void Create() override;
  void HandleEvent(eEvent& event) override;
  // The functions "Update", "CreateDialogs", "CloseScene".
  void DDA_Handle() override;

  // The desktop's size and a fresh set of children: the background picture,
  // the logo, the notice and version lines.
  void CreateDialogs();
  // Shows the current location.
  void Update();
  // The picture goes; without a game the scene closes; the media stops.
  void CloseScene();

  ePictureDialog* GetPicture() const { return picture_; }
  ePictureDialog* GetLogo() const { return logo_; }
  eStaticText* GetNotice() const { return notice_; }
  eStaticText* GetVersion() const { return version_; }
  // The identifier of the location shown last; empty before one is (and
  // after the skin changed).
  const std::string& GetShownId() const { return shownId_; }
  bool HasShownLocation() const { return shown_; }

 private:
  // Closes the installed manager's scene, unless a game runs.
  void CloseManagerScene();

  // The last location shown, by identifier and picture: the tree it came
  // from may have been built anew since.
  bool shown_ = false;
  std::string shownId_;
  std::string shownPicture_;
  ePictureDialog* picture_ = nullptr;
  // Null until the in-game interface registers it.
  eDialog* shutter_ = nullptr;
  ePictureDialog* logo_ = nullptr;
  eStaticText* notice_ = nullptr;
  eStaticText* version_ = nullptr;
};

namespace GUI {

// Whether a game runs: the page "singleplayer" exists.
bool IsGameRunning();

}  // namespace GUI
