// The interface's event ids: every name has the number the interface speaks.
// The ids built libraries declare are tied to these numbers at compile time
// (interface_events.h); this table keeps the rest from drifting.
#include <gtest/gtest.h>

#include "gamecontrol/interface_events.h"

namespace InterfaceEventsTests {

// Each row pairs a constant from interface_events.h with its number written out by hand, so a
// constant whose value shifts no longer equals its row and the test names it. If kEventQuantPassed
// became 1024, say, its row would still hold 1023 and the comparison would fail with "quant
// passed". A deliberate change of number therefore takes two edits, the constant and its row, and
// a new event is checked only once it has a row here.
TEST(InterfaceEvents, EveryIdHasItsNumber) {
  using namespace GameControl;
  // The rows stand in strictly ascending order of number, from 1 to 1129, so a number used twice
  // or a row put in the wrong place is easy to spot. Gaps are ordinary: the table goes from 1 to 3
  // and from 127 to 999, and a number that is absent fails no check.
  struct eCase {
    // Goes only into the failure text of both loops, since two unequal numbers alone would not say
    // which constant is meant.
    const char* name;
    // Filled from the header's constant, so it follows any change made there; as an int it
    // compares directly with the plain number beside it.
    int id;
    // A literal on purpose: a value derived from the constant would move together with it, and the
    // comparison could never fail.
    int number;
  } const cases[] = {
      {"exit request", kEventExitRequest, 1},
      {"shut-down begins", kEventShutdownBegins, 3},
      {"shut down now", kEventShutdownNow, 4},
      {"hold the shut-down", kEventShutdownHold, 5},
      {"device lost", kEventDeviceLost, 103},
      {"device reset", kEventDeviceReset, 104},
      {"modal changed", kEventModalChanged, 105},
      {"camera changed", kEventCameraChanged, 107},
      {"camera trajectory", kEventCameraTrajectory, 108},
      {"screen edge", kEventScreenEdge, 109},
      {"screen inside", kEventScreenInside, 110},
      {"media ended", kEventMediaEnded, 112},
      {"media stopped", kEventMediaStopped, 114},
      {"mods tab", kEventModsTab, 115},
      {"session flag", kEventSessionFlag, 116},
      {"scenario answer", kEventScenarioAnswer, 117},
      {"toggle objectives", kEventToggleObjectives, 118},
      {"task changed", kEventTaskChanged, 119},
      {"toggle history", kEventToggleHistory, 120},
      {"toggle map", kEventToggleMap, 121},
      {"minimap zoom", kEventMinimapZoom, 122},
      {"return to game", kEventReturnToGame, 123},
      {"keys changed", kEventKeysChanged, 124},
      {"game options changed", kEventGameOptionsChanged, 125},
      {"desktop sized", kEventDesktopSized, 127},
      {"skin changed", kEventSkinChanged, 999},
      {"inventory changed", kEventInventoryChanged, 1001},
      {"weapons changed", kEventWeaponsChanged, 1002},
      {"equipment changed", kEventEquipmentChanged, 1003},
      {"active unit died", kEventActiveUnitDied, 1004},
      {"health changed", kEventHealthChanged, 1005},
      {"holder changed", kEventHolderChanged, 1006},
      {"local player changed", kEventLocalPlayerChanged, 1007},
      {"new scene", kEventNewScene, 1008},
      {"scene destroyed", kEventSceneDestroyed, 1010},
      {"scene initialised", kEventSceneInitialised, 1011},
      {"scene destroying", kEventSceneDestroying, 1013},
      {"close pop-ups", kEventClosePopups, 1014},
      {"leave game", kEventLeaveGame, 1015},
      {"reload level", kEventReloadLevel, 1016},
      {"open strategy map", kEventOpenStrategyMap, 1017},
      {"mission ended", kEventMissionEnded, 1018},
      {"run game over", kEventRunGameOver, 1019},
      {"completed mission left", kEventCompletedMissionLeft, 1020},
      {"exchange opens", kEventExchangeOpens, 1021},
      {"exchange closed", kEventExchangeClosed, 1022},
      {"quant passed", kEventQuantPassed, 1023},
      {"hint: slow machine", kEventHintSlowMachine, 1025},
      {"game control changed", kEventGameControlChanged, 1026},
      {"entities placed", kEventEntitiesPlaced, 1028},
      {"actions changed", kEventActionsChanged, 1030},
      {"manual control", kEventManualControl, 1031},
      {"autosave", kEventAutosave, 1039},
      {"load step", kEventLoadStep, 1043},
      {"load begins", kEventLoadBegins, 1044},
      {"load ends", kEventLoadEnds, 1045},
      {"pauses changed", kEventPausesChanged, 1047},
      {"open game menu", kEventOpenGameMenu, 1048},
      {"open the editor's game menu", kEventOpenEditorGameMenu, 1049},
      {"game menu, first", kEventGameMenuFirst, 1050},
      {"game menu, second", kEventGameMenuSecond, 1051},
      {"game menu, third", kEventGameMenuThird, 1052},
      {"game menu, fourth", kEventGameMenuFourth, 1053},
      {"mission starts", kEventMissionStarts, 1055},
      {"simulation ends", kEventSimulationEnds, 1056},
      {"mission clock", kEventMissionClock, 1057},
      {"show main bar", kEventShowMainBar, 1058},
      {"scenario message", kEventScenarioMessage, 1059},
      {"cover spots", kEventCoverSpots, 1063},
      {"set editor state", kEventSetEditorState, 1064},
      {"editor state set", kEventEditorStateSet, 1065},
      {"history changed", kEventHistoryChanged, 1066},
      {"hint: notification", kEventHintNotification, 1069},
      {"speed applied", kEventSpeedApplied, 1070},
      {"map history changed", kEventMapHistoryChanged, 1072},
      {"mission history changed", kEventMissionHistoryChanged, 1073},
      {"current action changed", kEventCurrentActionChanged, 1075},
      {"refresh interface", kEventRefreshInterface, 1076},
      {"message added", kEventMessageAdded, 1077},
      {"chat", kEventChat, 1088},
      {"close options", kEventCloseOptions, 1105},
      {"show statistics", kEventShowStatistics, 1114},
      {"hint: out of sync", kEventHintOutOfSync, 1120},
      {"hint: waiting", kEventHintWaiting, 1121},
      {"hint: coming up", kEventHintComingUp, 1122},
      {"equipment bar opened", kEventEquipmentBarOpened, 1129},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every id that
  // drifted. This loop ties each id to its row; the one after it catches what this one cannot, a
  // constant and its row both changed to 102.
  for (const eCase& c : cases) EXPECT_EQ(c.id, c.number) << c.name;
  // 102 is the GUI's own update event and nobody else's.
  for (const eCase& c : cases) EXPECT_NE(c.id, 102) << c.name;
}

}  // namespace InterfaceEventsTests
