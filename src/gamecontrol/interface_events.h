// Game control: the player's side of the running engine (scene modes and the
// scene view, game control, the player's commands, the user actions, manual
// control, the selection and groups). It sits above every engine library and
// the user profiles, calls them directly, and is called by the in-game
// interface and the menu pages above it. Today it holds the interface's
// event ids (this file), the bindings of the entries the scene, the editor
// and the mission commands declare for the user profiles
// (user_bindings.cpp), the interface settings of "/set/interface.set"
// (interface_settings.h) and the game page's scene view
// (scene_view_creation.h: the editor framework's scene view with the
// cinematic bands as its child).
//
// The interface's event ids: the fixed numbers through which game control,
// the in-game interface and the pages talk to each other and to the engine
// (eEvent::Send, eEvent::Post, eEventable::Subscribe), one name per id, so
// every part uses one set of constants. An id a lower library already
// declares is taken from that library, and a static_assert ties it to its
// number here: a changed built value breaks the build, not a run. The
// parameters each event carries are given beside it (param, data).
#pragma once

#include "core/quant_control.h"
#include "device/sound/media_manager.h"
#include "editor/control/scene_view.h"
#include "editor/history.h"
#include "entity/drawing/entity_tex_mods.h"
#include "entity/extenders/speaker.h"
#include "gui/desktop.h"
#include "gui/input_root.h"
#include "mission/commands/scenario_commands.h"
#include "mission/commands/scene_commands.h"
#include "mission/objects/tasks.h"
#include "render/camera.h"
#include "scene/files/load_progress.h"
#include "scene/files/scene_manager.h"
#include "scene/play/message_history.h"
#include "scene/play/mission_timer.h"
#include "scene/play/scenario_message.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "startup/core_init.h"

namespace GameControl {

// --- Program and shut-down --------------------------------------------------------------------

// The quit request (the console command "quit" or "q").
inline constexpr int kEventExitRequest = Core::kEventExitRequest;
// The shut-down begins; a receiver may hold it with kEventShutdownHold.
inline constexpr int kEventShutdownBegins = 3;
// Shut down now.
inline constexpr int kEventShutdownNow = 4;
// Hold (+n) or release (-n) the shut-down.
inline constexpr int kEventShutdownHold = 5;

// --- Display, GUI and camera ------------------------------------------------------------------

// The display device was lost; it was reset.
inline constexpr int kEventDeviceLost = eScene::kEventDeviceLost;
inline constexpr int kEventDeviceReset = GUI::kEventScreenReset;
// A dialog's modal state changed (now modal).
inline constexpr int kEventModalChanged = GUI::kEventModalChanged;
// The scene camera changed (eCamera::SetLookAt).
inline constexpr int kEventCameraChanged = eCamera::kEventCameraChanged;
// A camera trajectory moved the camera.
inline constexpr int kEventCameraTrajectory = eSceneView::kEventCameraTrajectory;
// The cursor is pushed against a screen edge (the raw movement along the
// edge axes, 0 on the other axis); it is back more than 4 pixels inside.
inline constexpr int kEventScreenEdge = GUI::kEventScreenEdge;
inline constexpr int kEventScreenInside = GUI::kEventScreenInside;
// A playing media file ended (its handle). The media manager never sends
// it: it announces an end and a failed start alike with kEventMediaStopped,
// so nothing waits for this one.
inline constexpr int kEventMediaEnded = 112;
// A playing media file ended, stopped or failed (its handle).
inline constexpr int kEventMediaStopped = Device::Media::kEventStreamEnded;
// The event of the options window's mods tab.
inline constexpr int kEventModsTab = 115;
// The scene's session flag (the cinematic shutter) changed (on); the
// interface hides while it is on.
inline constexpr int kEventSessionFlag = Scene::kEventSessionFlag;
// A scenario answer was executed (0 or 1).
inline constexpr int kEventScenarioAnswer = 117;
// Toggle the objectives window, the message history, the map window (1);
// zoom the minimap (+1 or -1).
inline constexpr int kEventToggleObjectives = 118;
inline constexpr int kEventToggleHistory = 120;
inline constexpr int kEventToggleMap = 121;
inline constexpr int kEventMinimapZoom = 122;
// A mission task changed (task, state).
inline constexpr int kEventTaskChanged = Helper::eTask::kEventTaskChanged;
// Leave the game menu and return to the game.
inline constexpr int kEventReturnToGame = 123;
// The key bindings changed; the game options changed.
inline constexpr int kEventKeysChanged = 124;
inline constexpr int kEventGameOptionsChanged = 125;
// The desktop was resized.
inline constexpr int kEventDesktopSized = GUI::kEventDesktopSized;
// The skin changed: sent once the key tree, which holds the skins, is read.
inline constexpr int kEventSkinChanged = Core::kEventRegistryLoaded;

// --- The active unit --------------------------------------------------------------------------

// Its inventory; its weapons or ammunition; its equipment (the human and
// vehicle bars refresh); it died; its health, energy or fuel; an item
// holder (hand, mount) of it changed what it holds.
inline constexpr int kEventInventoryChanged = 1001;
inline constexpr int kEventWeaponsChanged = 1002;
inline constexpr int kEventEquipmentChanged = 1003;
inline constexpr int kEventActiveUnitDied = 1004;
inline constexpr int kEventHealthChanged = 1005;
inline constexpr int kEventHolderChanged = 1006;

// --- Scene and mission ------------------------------------------------------------------------

// The local player changed.
inline constexpr int kEventLocalPlayerChanged = Scene::kEventCurrentPlayerChanged;
// A new scene is being created; its destruction has finished; it was
// initialised; its destruction begins.
inline constexpr int kEventNewScene = eScene::kEventNewWorld;
inline constexpr int kEventSceneDestroyed = eScene::kEventWorldDestroyed;
inline constexpr int kEventSceneInitialised = eScene::kEventInitDone;
inline constexpr int kEventSceneDestroying = eScene::kEventDestroying;
// Close open menu boxes and interface pop-ups (a parameter above 0 keeps
// the game menu).
inline constexpr int kEventClosePopups = 1014;
// Leave the game (completed); reload the level; open the strategy map.
inline constexpr int kEventLeaveGame = 1015;
inline constexpr int kEventReloadLevel = 1016;
inline constexpr int kEventOpenStrategyMap = 1017;
// The mission ended (the message's text key).
inline constexpr int kEventMissionEnded = Helper::eCmd_gameover::kEventGameOver;
// Run the game-over sequence (the game page posts it to itself); a
// completed mission was left.
inline constexpr int kEventRunGameOver = 1019;
inline constexpr int kEventCompletedMissionLeft = 1020;
// An inventory exchange opens; it closed (unit, container).
inline constexpr int kEventExchangeOpens = 1021;
inline constexpr int kEventExchangeClosed = 1022;
// One quant passed.
inline constexpr int kEventQuantPassed = eQuantControl::kEventAfterQuant;
// Hint: the machine is too slow (shown).
inline constexpr int kEventHintSlowMachine = 1025;
// Game control became active, the selection changed or a unit left play.
inline constexpr int kEventGameControlChanged = Entity::eSelectionMods::kEventGameControlActive;
// The selected entities were placed again.
inline constexpr int kEventEntitiesPlaced = Entity::eSelectionMods::kEventSelectionChanged;
// The selection's available actions or summary states changed.
inline constexpr int kEventActionsChanged = 1030;
// Manual control switched (on).
inline constexpr int kEventManualControl = 1031;
// Save the game at the next quant.
inline constexpr int kEventAutosave = Helper::eCmd_autosave::kEventAutosave;
// A step of a scene load or save; a load or save begins; it ends.
inline constexpr int kEventLoadStep = Scene::LoadProgress::kEventAdvanced;
inline constexpr int kEventLoadBegins = Scene::LoadProgress::kEventBegins;
inline constexpr int kEventLoadEnds = Scene::LoadProgress::kEventEnds;
// The set of pauses changed (paused).
inline constexpr int kEventPausesChanged = eQuantControl::kEventPauseChanged;
// Open the game menu (its mode): from a game page; from the editor page.
inline constexpr int kEventOpenGameMenu = 1048;
inline constexpr int kEventOpenEditorGameMenu = 1049;
// Four events the game menu subscribes to without acting on them.
inline constexpr int kEventGameMenuFirst = 1050;
inline constexpr int kEventGameMenuSecond = 1051;
inline constexpr int kEventGameMenuThird = 1052;
inline constexpr int kEventGameMenuFourth = 1053;
// A mission starts to run, after a load or when the editor starts a
// simulation; the editor's simulation finishes (0 before, 1 after).
inline constexpr int kEventMissionStarts = Scene::kEventPlayStarts;
inline constexpr int kEventSimulationEnds = Scene::kEventEditorRestore;
// The mission clock changed.
inline constexpr int kEventMissionClock = Scene::MissionTimer::kEventTimerChanged;
// Show or hide the main bar (shown).
inline constexpr int kEventShowMainBar = 1058;
// A new scenario message.
inline constexpr int kEventScenarioMessage = Helper::eCmd_scenario::kEventScenarioStep;
// Cover spots to show (the list of cover spots).
inline constexpr int kEventCoverSpots = 1063;
// Set the editor state (state, value); the editor state was set (0 game, 1
// map, 2 mission); the undo history changed (1 or 2).
inline constexpr int kEventSetEditorState = SceneEditor::History::kEventRefused;
inline constexpr int kEventEditorStateSet = Entity::eSpeakerExtender::kEventEditorPage;
inline constexpr int kEventHistoryChanged = SceneEditor::History::kEventChanged;
// Hint: a notification (its text).
inline constexpr int kEventHintNotification = 1069;
// A speed request was applied, or the speed ramp reached its target.
inline constexpr int kEventSpeedApplied = eQuantControl::kEventSpeedRequest;
// The undo history changed, forwarded for parameter 1 and for 2.
inline constexpr int kEventMapHistoryChanged = 1072;
inline constexpr int kEventMissionHistoryChanged = 1073;
// The current action or the action counts changed.
inline constexpr int kEventCurrentActionChanged = 1075;
// Refresh the interface (the command-panel buttons).
inline constexpr int kEventRefreshInterface = 1076;
// A message was added to the message history.
inline constexpr int kEventMessageAdded = Scene::eMessageHistory::kEventHistoryChanged;
// Chat (0 all, 1 team).
inline constexpr int kEventChat = 1088;
// Close the options window.
inline constexpr int kEventCloseOptions = 1105;
// Show the statistics.
inline constexpr int kEventShowStatistics = 1114;
// Hints: out of sync (shown), the waiting text, coming up.
inline constexpr int kEventHintOutOfSync = 1120;
inline constexpr int kEventHintWaiting = 1121;
inline constexpr int kEventHintComingUp = 1122;
// The equipment bar opened (the bar).
inline constexpr int kEventEquipmentBarOpened = 1129;

// The built constants keep the numbers the interface speaks.
static_assert(kEventExitRequest == 1);
static_assert(kEventDeviceLost == 103 && kEventDeviceReset == 104);
static_assert(kEventModalChanged == 105 && kEventCameraChanged == 107);
static_assert(kEventScreenEdge == 109 && kEventScreenInside == 110);
static_assert(kEventMediaStopped == 114 && kEventSessionFlag == 116 && kEventTaskChanged == 119);
static_assert(kEventDesktopSized == 127 && kEventSkinChanged == 999);
static_assert(kEventLocalPlayerChanged == 1007 && kEventNewScene == 1008);
static_assert(kEventSceneDestroyed == 1010 && kEventSceneInitialised == 1011 && kEventSceneDestroying == 1013);
static_assert(kEventMissionEnded == 1018 && kEventQuantPassed == 1023);
static_assert(kEventGameControlChanged == 1026 && kEventEntitiesPlaced == 1028);
static_assert(kEventAutosave == 1039);
static_assert(kEventLoadStep == 1043 && kEventLoadBegins == 1044 && kEventLoadEnds == 1045);
static_assert(kEventPausesChanged == 1047 && kEventMissionStarts == 1055 && kEventSimulationEnds == 1056);
static_assert(kEventMissionClock == 1057 && kEventScenarioMessage == 1059);
static_assert(kEventSetEditorState == 1064 && kEventEditorStateSet == 1065 && kEventHistoryChanged == 1066);
static_assert(kEventSpeedApplied == 1070 && kEventMessageAdded == 1077);

}  // namespace GameControl
