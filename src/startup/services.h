// The calls that the start-up, the main loop, the shut-down and the data
// cycles make into the subsystems above them (devices, rendering, entities,
// scene, GUI, editor, game rules, menu pages). Those subsystems sit above this
// area, so the start-up cannot call them by name: each owns one service group
// here and binds its entries when its code is linked in, with one binding
// object beside the function it binds:
//
//   const Core::tBinding g_splashStep(Startup::Devices().splashStep, &Device::SplashStep);
//
// An entry nobody has bound does the least its caller needs: nothing, a zero
// window id, no options saved; the device pump waits on the terminal instead
// of a window (see headless_pump.cpp). Core::Init writes the stand-in report
// (Core::LogStandIns): one log line for each group of any area that still
// has unbound entries, naming only those, so a log tells what the run went
// without.
//
// Every call also goes to the journal (Core::SetJournal), which tests observe
// to check the order of the start-up and shut-down sequences. Bind entries
// before Core::Main runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"

namespace DDA {
class eServer;
}

namespace Startup {

// The service machinery (tService, groups, the journal) is the core's
// (core/service.h); the groups here use its names unqualified.
using Core::eCall;
using Core::eServiceBase;
using Core::eServiceGroup;
using Core::tService;

// Window ids are the first word of the instance block: 32 bits.
using eWindowId = uint32_t;

struct eDeviceServices : eServiceGroup {
  eDeviceServices();

  // Shows the splash window on its own thread; its id, or 0 without one.
  tService<eWindowId()> showSplash{*this, "Device::ShowSplash", "no splash window"};
  // One step of the start-up's progress (a text), or the end of it (null).
  tService<void(const char*)> splashStep{*this, "Device::SplashStep"};
  eCall closeSplash{*this, "Device::CloseSplash"};
  tService<eWindowId()> createMainWindow{*this, "Device::eWindowMain::Create", "no main window"};
  // Shows the main window and gives it the foreground and the focus.
  eCall activateMainWindow{*this, "Device::eWindow::Activate"};
  // Brings the window with that id to the front when it is a live window
  // (the running copy's, for a second copy that ends).
  tService<void(eWindowId)> activateWindow{*this, "Device::eWindow::ActivateById",
                                           "a second copy brings no window to the front"};
  // One step of the main window's message pump. Unbound: the headless pump
  // (headless_pump.h).
  eCall pumpMessage;
  eCall initInput{*this, "Device::InitInput", "no input"};
  eCall initScreen{*this, "Device::eScreen::Init", "no screen"};
  eCall initMouse{*this, "Device::Input::eMouse::Init"};
  eCall initKeyboard{*this, "Device::Input::eKeyboard::Init"};
  // Acquires mouse and keyboard, discarding what they buffered meanwhile.
  eCall acquireAllInput{*this, "Device::Input::AcquireAll"};
  eCall initSound{*this, "Device::Sound::eManager::Init", "no sound"};
  eCall shutdownSound{*this, "Device::Sound::eManager::Shutdown"};
  eCall initMedia{*this, "Device::Media::eManager::Init", "no media"};
  eCall shutdownMedia{*this, "Device::Media::eManager::Shutdown"};
  eCall shutdownScreen{*this, "Device::eScreen::Shutdown"};
  eCall releaseMouse{*this, "Device::Input::eMouse::Release"};
  eCall releaseKeyboard{*this, "Device::Input::eKeyboard::Release"};
  eCall releaseInput{*this, "Device::ReleaseInput"};
  // The private close message (1044) sent to the main window.
  eCall closeMainWindow{*this, "Device::eWindowMain::Close"};
};

struct eRenderServices : eServiceGroup {
  eRenderServices();

  eCall initCameras{*this, "eCamera::InitAll", "no camera settings"};
  eCall loadQualityPresets{*this, "Bitmap::LoadQualityPresets", "no texture presets"};
  eCall clearQualityPresets{*this, "Bitmap::ClearQualityPresets"};
  eCall initText{*this, "Render::InitText"};
  eCall releaseText{*this, "Render::ShutdownText"};
  eCall loadFonts{*this, "Render::LoadFonts", "no fonts"};
  eCall releaseFonts{*this, "Render::ReleaseFonts"};
  eCall loadTextureMap{*this, "Bitmap::LoadTextureMap", "no texture map"};
  eCall clearTextureMap{*this, "Bitmap::ClearTextureMap"};
  eCall loadTextureAliases{*this, "Bitmap::LoadTextureAliases", "no texture sets"};
  eCall clearTextureAliases{*this, "Bitmap::ClearTextureAliases"};
  // The sprite clock follows game time (true) or real time.
  tService<void(bool)> setSpriteClockFollowsGameTime{*this, "Sprite::FollowGameTime",
                                                     "the sprite clock keeps real time"};
};

struct eEntityServices : eServiceGroup {
  eEntityServices();

  eCall initLodControl{*this, "View::LODControl::Init", "no level-of-detail classes"};
  eCall clearLodControl{*this, "View::LODControl::Clear"};
  eCall initDescriptions{*this, "Entity::Raw::Init", "no entity descriptions"};
  // true: also forget the descriptions; false: only their prototypes.
  tService<void(bool)> clearDescriptions{*this, "Entity::Raw::eDescs::Clear"};
  eCall initManager{*this, "Entity::eManager::Init", "no manager settings"};
  eCall clearManagerSettings{*this, "Entity::eManager::ClearSettings"};
  eCall loadColliders{*this, "eGameEntityColliders::Load", "no colliders"};
  eCall clearColliders{*this, "eGameEntityColliders::Clear"};
  eCall loadMaterials{*this, "Entity::LoadMaterials", "no materials"};
  eCall clearMaterials{*this, "Entity::ClearMaterials"};
};

struct eExtenderServices : eServiceGroup {
  eExtenderServices();

  eCall loadEnumerators{*this, "Entity::eEnumeratorGroups::Load", "no enumerator groups"};
  eCall clearEnumerators{*this, "Entity::Enumerators::Clear"};
};

struct eSceneServices : eServiceGroup {
  eSceneServices();

  eCall loadEnvironment{*this, "Scene::Environment::LoadData", "no environment data"};
  eCall clearEnvironment{*this, "Scene::Environment::ClearData"};
  eCall loadGrass{*this, "Scene::Grass::LoadPatterns", "no grass"};
  eCall clearGrass{*this, "Scene::Grass::ClearPatterns"};
};

struct eGuiServices : eServiceGroup {
  eGuiServices();

  eCall createDesktop{*this, "GUI::CreateDesktop", "no desktop or dialogs"};
  eCall destroyDesktop{*this, "GUI::DestroyDesktop"};
  eCall loadDefaultSkin{*this, "GUI::LoadDefaultSkin", "no skin"};
};

struct eEditorServices : eServiceGroup {
  eEditorServices();

  eCall buildCatalogue{*this, "SceneEditor::eEntityBrowser::BuildCatalogue", "no entity catalogue"};
  eCall clearCatalogue{*this, "SceneEditor::eEntityBrowser::ClearCatalogue"};
};

struct eInteractionServices : eServiceGroup {
  eInteractionServices();

  eCall load{*this, "Interaction::Init", "no interaction rules"};
  eCall clear{*this, "Interaction::Deinit"};
  eCall reload{*this, "Interaction::Reload"};
};

struct eStuffServices : eServiceGroup {
  eStuffServices();

  eCall init{*this, "Stuff::Init", "no stuff kinds"};
  eCall clear{*this, "Stuff::Deinit"};
  eCall loadBallistics{*this, "Actor::Weapon::LoadBallistics", "no ballistics"};
  eCall clearBallistics{*this, "Actor::Weapon::eBallistics::Clear"};
};

struct eActorServices : eServiceGroup {
  eActorServices();

  eCall loadTalks{*this, "Talk::Load", "no talks"};
  eCall clearTalks{*this, "Talk::Clear"};
};

struct eAiServices : eServiceGroup {
  eAiServices();

  eCall loadTargetSelection{*this, "TargetSelection::Load", "no target selectors"};
  eCall clearTargetSelection{*this, "TargetSelection::Clear"};
};

struct ePerceptionServices : eServiceGroup {
  ePerceptionServices();

  eCall loadVisions{*this, "Vision::Load", "no visions"};
  eCall clearVisions{*this, "Vision::Clear"};
};

struct eHumanServices : eServiceGroup {
  eHumanServices();

  eCall loadBlows{*this, "Human::Blows::Load", "no blows"};
  eCall clearBlows{*this, "Human::Blows::Clear"};
  eCall loadAbilities{*this, "Human::Abilities::Load", "no abilities"};
  eCall clearAbilities{*this, "Human::Abilities::Clear"};
  // The program-wide vector of human breeds, one file per breed in
  // "/set/breed/": read again, and emptied.
  eCall loadBreeds{*this, "DDA::eVectorFolderSerializer::Load", "no breeds"};
  eCall clearBreeds{*this, "DDA::eGenericVector::Clear"};
};

struct eGameControlServices : eServiceGroup {
  eGameControlServices();

  eCall initSharedSprite{*this, "GameControl::InitSharedSprite", "no shared sprite"};
  eCall shutdown{*this, "GameControl::Shutdown"};
  eCall loadSettings{*this, "GameControl::eSettings::Load", "no interface settings"};
  eCall clearSettings{*this, "GameControl::eSettings::Clear"};
};

struct eMenuServices : eServiceGroup {
  eMenuServices();

  eCall initUsers{*this, "User::Init", "no user profiles"};
  eCall clearUsers{*this, "User::Shutdown"};
  // Finds or creates the named user (empty: the current one) and makes it
  // current.
  tService<void(const std::string&)> selectUser{*this, "User::Select"};
  eCall saveOptions{*this, "User::SaveGroups"};
  // The current user's option server, which holds the property "mods".
  // Unbound, a server of the start-up's own that holds only that property in
  // memory.
  tService<DDA::eServer*()> currentOptions;
  // The menus' location tree, built again with the game data and emptied
  // with it.
  eCall loadPages{*this, "GUI::Pages::Load", "no pages"};
  // Shut-down, before the game data goes: the page the start opened is
  // closed, and the level it loaded unloaded with its scene manager. (The
  // start itself is the GUI's first page, shown when the desktop is made.)
  eCall closeStartPage{*this, "GUI::Pages::CloseStartPage"};
  eCall clearPages{*this, "GUI::Pages::Clear"};
  // Stops the interface music (at once with true).
  tService<void(bool)> stopMusic{*this, "GUI::Media::StopMusic", "no music"};
  // The user's quit (the main window closed by the window manager, q typed
  // on the terminal): the editor asks about every changed document first,
  // as for Alt+X, and quits when nothing is left to ask. Unbound, the exit
  // request (event 1) at once.
  eCall requestQuit;
  // Set by the shut-down manager of the menu pages, which then receives the
  // exit request (event 1) itself. While it is false the start-up answers the
  // request by ending the main loop (Core::Quit).
  bool ownsExitRequest = false;

  bool IsExitRequestOwned() const { return ownsExitRequest; }
  // The unbound entries, and the exit request while the start-up answers it.
  std::vector<std::string> StandIns() const override;
};

eDeviceServices& Devices();
eRenderServices& Rendering();
eEntityServices& Entities();
eExtenderServices& Extenders();
eSceneServices& Scene();
eGuiServices& Gui();
eEditorServices& Editor();
eInteractionServices& Interaction();
eStuffServices& Stuff();
eActorServices& Actors();
eAiServices& Ai();
ePerceptionServices& Perception();
eHumanServices& Humans();
eGameControlServices& GameControl();
eMenuServices& Menus();

// The stand-in option server's own list (what Mod::SaveOptions wrote while
// no user profiles exist). For tests.
DDA::eServer& StandInOptions();

}  // namespace Startup
