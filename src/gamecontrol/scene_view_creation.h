// Game control's scene view on a game page: the editor framework's scene
// view (editor/control/scene_view.h) as the page's child, the desktop's
// size, with the cinematic bands ("shutter_dialog", named "shutter") as its
// own child, closed. The view's "shutter/on" and "shutter/frame" reach the
// bands; while no dialog class "shutter_dialog" is registered the view
// works without bands and those properties reach nothing.
//
// Main thread only.
#pragma once

class eDialog;
class eSceneView;

namespace GameControl {

// The new view; it is the desktop's scene view from here on.
eSceneView* CreateSceneView(eDialog* page);

}  // namespace GameControl
