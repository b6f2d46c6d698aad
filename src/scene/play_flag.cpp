/*
 * Answers the play and editor questions by asking one registered probe for the manager's facts at
 * each call. Nothing is cached, so a change in the manager shows at the next query. Without a
 * manager, play follows a local switch and the editor counts as inactive.
 */
#include "scene/play_flag.h"

#include <atomic>

#include "core/console.h"
#include "scene/services.h"

namespace Scene {

namespace {

std::atomic<eManagerProbe> g_managerProbe{nullptr};
bool g_playWithoutManager = false;

// Keeps the land editor available while a mission is loaded.
Core::eConsoleVariable s_alwaysEnableLandEditor("ed_alwaysEnableLandEditor", 0);

bool ProbeManager(eManagerFacts& facts) {
  // Loaded once, so the pointer tested is the pointer called even if SetManagerProbe stores null
  // in between.
  const eManagerProbe probe = g_managerProbe.load();
  return probe && probe(facts);
}

}  // namespace

void SetManagerProbe(eManagerProbe probe) { g_managerProbe.store(probe); }

bool IsPlayRunning() {
  eManagerFacts facts;
  if (!ProbeManager(facts)) return g_playWithoutManager;
  return facts.playing;
}

bool IsEditorActive() {
  eManagerFacts facts;
  if (!ProbeManager(facts) || facts.modeName != "editor") return false;
  return s_alwaysEnableLandEditor.GetInt() != 0 || facts.missionName.empty();
}

bool HasGameControl() { return GameControlCalls().exists(); }

void SetPlayRunning(bool running) { g_playWithoutManager = running; }

}  // namespace Scene
